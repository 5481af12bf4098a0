// SPDX-License-Identifier: Apache-2.0
// A shared library the tool opens by its SONAME the first time a command
// needs it (instead of linking it, which costs every start), and the
// functions looked up in it. Failures become one message for the user.
#pragma once

#include <dlfcn.h>

#include <string>

namespace ondemand {

class OnDemandLibrary {
public:
    // purpose says what needs the library ("PNG images"); package is the
    // Debian package that holds it. Never closed: the library stays for the
    // rest of the process.
    OnDemandLibrary(const char* soname, const char* purpose, const char* package)
        : soname_(soname), purpose_(purpose), handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) {
            const char* why = dlerror();
            error_ = purpose_ + " need " + soname_ + " (" + (why ? why : "not found") + "; on Debian it is in the package " +
                     package + ")";
        }
    }

    bool Opened() const { return handle_ != nullptr; }

    // Looks name up into f; false, with the reason in Error(), when the
    // library is not open or lacks it.
    template <typename F>
    bool Find(const char* name, F& f) {
        f = handle_ ? reinterpret_cast<F>(dlsym(handle_, name)) : nullptr;
        if (!f && handle_) error_ = purpose_ + " need " + soname_ + ", which lacks " + name;
        return f != nullptr;
    }

    const std::string& Error() const { return error_; }

private:
    std::string soname_, purpose_, error_;
    void* handle_;
};

}  // namespace ondemand
