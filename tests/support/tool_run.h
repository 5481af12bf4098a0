// SPDX-License-Identifier: Apache-2.0
// The quorvane tool (QUORVANE_TOOL) run by sh as a user runs it, standard
// input empty: its exit status, whether a signal killed it, and what it wrote
// on standard output and error, apart or together.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace tooltest {

struct Outcome {
    int status = -1;         // exit status as sh reports it; -1 when sh did not exit
    bool signalled = false;  // a signal killed the tool
    int signal = 0;          // that signal
    std::string out;         // standard output (and error, when together)
    std::string err;         // standard error, when apart
};

// How to run it: How().Folder(dir).ErrFile(file), for example.
struct How {
    std::string prefix;   // shell text run first, such as "ulimit -f 0; "
    std::string folder;   // the working folder; empty: the test's own
    std::string errFile;  // standard error goes there and is read back; empty: together with standard output

    How& Prefix(std::string text) { prefix = std::move(text); return *this; }
    How& Folder(std::string path) { folder = std::move(path); return *this; }
    How& ErrFile(std::string path) { errFile = std::move(path); return *this; }
};

// Runs script in sh with $Q naming the tool. Standard output is read through
// a pipe (a file size limit would stop output into a file too).
inline Outcome Sh(const std::string& script, const How& how = {}) {
    std::string command = "Q='" + std::string(QUORVANE_TOOL) + "'; ";
    if (!how.folder.empty()) command += "cd '" + how.folder + "' && ";
    command += "{ " + how.prefix + script + " ; } </dev/null ";
    command += how.errFile.empty() ? std::string("2>&1") : "2>'" + how.errFile + "'";
    Outcome r;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int s = pclose(p);
    if (WIFEXITED(s)) r.status = WEXITSTATUS(s);
    // sh reports a child killed by signal N as 128 + N.
    if (WIFSIGNALED(s)) {
        r.signalled = true;
        r.signal = WTERMSIG(s);
    } else if (r.status > 128) {
        r.signalled = true;
        r.signal = r.status - 128;
    }
    if (!how.errFile.empty()) {
        std::ifstream e(how.errFile, std::ios::binary);
        r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    }
    return r;
}

// The tool with args (words as sh splits them).
inline Outcome Tool(const std::string& args, const How& how = {}) { return Sh("\"$Q\" " + args, how); }

}  // namespace tooltest
