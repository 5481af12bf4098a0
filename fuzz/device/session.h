// SPDX-License-Identifier: Apache-2.0
// The session of one fuzz_device input: the library on a virtual machine whose
// module is the hostile one, driven through a dozen device exports and
// enrollments, each checked against its documented outcomes. Its driver is in
// fuzz_device.cpp, the checks of detection, captures and information in
// session_outputs.cpp, those of enrollment and null arguments in
// session_enroll.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "byte_stream.h"
#include "hostile_module.h"
#include "quorvane/quorvane.h"
#include "sim/virtual_platform.h"

namespace quorvane::fuzzing {

constexpr uint8_t kUntouched = 0xEE;
constexpr int32_t kUnset = -7;
// The largest image the module of the plain capture sends, and the buffer
// its caller holds for it.
constexpr size_t kPlainImage = 65536;
// No device export may take longer than this on the virtual clock, nor an
// enrollment (four attempts of two finger waits of at most 5 s each).
constexpr int64_t kMostMicroseconds = 60'000'000;
constexpr int64_t kMostEnrollMicroseconds = 300'000'000;

// A caller's buffer of exactly n bytes (at least one), all kUntouched.
struct Buffer {
    explicit Buffer(size_t n) : size(n), bytes(new uint8_t[n ? n : 1]) { std::memset(bytes.get(), kUntouched, n ? n : 1); }
    bool UntouchedFrom(size_t from) const {
        for (size_t i = from; i < size; ++i)
            if (bytes[i] != kUntouched) return false;
        return true;
    }
    size_t size;
    std::unique_ptr<uint8_t[]> bytes;
};

// A caller's int32 output, alone in its heap block.
struct Out {
    Out() : value(new int32_t(kUnset)) {}
    int32_t* get() { return value.get(); }
    int32_t operator*() const { return *value; }
    std::unique_ptr<int32_t> value;
};

// A capacity for an Ex export: negative, zero, the two image sizes, small or large.
int32_t Capacity(ByteStream& s);

inline bool IsOneOf(int32_t status, std::initializer_list<int32_t> allowed) {
    for (int32_t a : allowed)
        if (status == a) return true;
    return false;
}

class Session {
public:
    explicit Session(ByteStream& s) : s_(s), module_(s) {}

    void Run();

private:
    template <class F>
    void Timed(F call) {
        const int64_t start = machine_.now;
        call();
        Check(machine_.now - start <= kMostMicroseconds);
    }

    void Step(int op);
    void Detect();
    void CapturePlain();
    void CaptureEx(int32_t capacity);
    void CheckImage(int32_t status, const Buffer& image, const Out& w, const Out& h);
    void InfoPlain();
    void InfoEx(int32_t capacity);
    // Three sensor impressions of one synthetic finger, made once.
    static const std::vector<std::vector<uint8_t>>& Impressions();

    // What the message handler saw during the enrollment running now.
    struct Events {
        int count = 0;
        bool sound = true;
    };
    static Events& Seen();
    static void QUORVANE_CALL OnEvent(int32_t event, const void* payload);
    void Enroll();
    // Null arguments are refused before any traffic.
    void NullArguments();

    ByteStream& s_;
    HostileModule module_;
    sim::VirtualPlatform machine_;
};

}  // namespace quorvane::fuzzing
