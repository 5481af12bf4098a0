// The corpus that every build must reproduce byte for byte (Linux x86-64,
// Linux i386, Windows under Wine). A producer turns the arguments of a
// manifest line into bytes; tests/corpus/*.manifest hold, line by line, the
// SHA-256 and size of what each producer must give (tests/corpus/README.md).
//
// Producers live in test sources (corpus_*_test.cpp) and register themselves:
//   void MyProducer(const CorpusArgs& args, CorpusRun& run) { ... run.bytes ... }
//   QUORVANE_CORPUS_PRODUCER("my-producer", MyProducer);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::test {

using CorpusArgs = std::vector<std::string>;

struct CorpusRun {
    std::vector<uint8_t> bytes;  // the output
    std::string skipped;         // why the entry cannot run here (an absent dataset)
    std::string error;           // why the arguments are unusable
};

using CorpusProducer = void (*)(const CorpusArgs& args, CorpusRun& run);

// Registers a producer under a unique name; returns true (for static set-up).
bool RegisterCorpusProducer(const char* name, CorpusProducer producer);

// Reads a corpus input whole: "datasets/REST" is REST in the datasets folder
// (run.skipped when that folder is absent), anything else is relative to
// tests/corpus. On failure sets run.skipped or run.error and returns false.
bool ReadCorpusInput(const std::string& name, std::vector<uint8_t>& out, CorpusRun& run);

// Parses a decimal integer argument; sets run.error and returns false otherwise.
bool ParseCorpusInt(const std::string& text, int64_t& value, CorpusRun& run);

// Checks the number of arguments; sets run.error and returns false otherwise.
bool CorpusArgCount(const CorpusArgs& args, size_t count, CorpusRun& run);

// Exactly count arguments, all integers, into values; sets run.error otherwise.
bool CorpusInts(const CorpusArgs& args, size_t count, std::vector<int64_t>& values, CorpusRun& run);

inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace quorvane::test

#define QUORVANE_CORPUS_PRODUCER(name, function) \
    [[maybe_unused]] static const bool function##Registered = ::quorvane::test::RegisterCorpusProducer(name, function)
