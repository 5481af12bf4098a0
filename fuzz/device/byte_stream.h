// SPDX-License-Identifier: Apache-2.0
// The fuzzer's input as a stream of bytes, and the check that stops a run
// where the library breaks a rule.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvane::fuzzing {

[[noreturn]] inline void Fail() { __builtin_trap(); }
inline void Check(bool condition) {
    if (!condition) Fail();
}

// Fuzzer bytes, front to back; reads past the end give zeros.
class ByteStream {
public:
    ByteStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return Empty() ? 0 : data_[pos_++]; }
    uint16_t U16() {
        const uint16_t lo = Byte();
        return static_cast<uint16_t>(lo | Byte() << 8);
    }
    void Fill(uint8_t* out, size_t n) {
        if (n == 0) return;
        const size_t take = std::min(n, size_ - std::min(pos_, size_));
        if (take) std::memcpy(out, data_ + pos_, take);
        std::memset(out + take, 0, n - take);
        pos_ += take;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace quorvane::fuzzing
