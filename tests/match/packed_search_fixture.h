// SPDX-License-Identifier: Apache-2.0
// What the packed search tests share: the SIMD paths this build and processor
// run, prepared references and probe sides in exact-size heap blocks, the
// comparison of every score with MatchRecords, and hostile records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/simd_dispatch.h"
#include "match/matcher.h"
#include "match/packed_reference.h"
#include "match/probe_side.h"
#include "match/score_packed.h"
#include "support/synthetic_records.h"

namespace quorvane::packedtest {

using synthetic::Rng;
using Bytes = std::vector<uint8_t>;

inline std::vector<SimdPath> RunningPaths() {
    std::vector<SimdPath> paths;
    for (SimdPath p : {SimdPath::kPlain, SimdPath::kSse2, SimdPath::kAvx2})
        if (SimdPathRuns(p)) paths.push_back(p);
    return paths;
}

// Prepared references and probe sides in exact-size heap blocks, so that the
// sanitizer build sees any read past their ends.
struct Search {
    std::unique_ptr<WorkArea> area = std::make_unique<WorkArea>();
    std::unique_ptr<ProbeSide> probe = std::make_unique<ProbeSide>();
    std::unique_ptr<PackedScratch> scratch = std::make_unique<PackedScratch>();

    std::unique_ptr<uint8_t[]> Pack(const uint8_t* record, size_t& size) {
        alignas(16) uint8_t packed[kMaxPackedSize];
        size = PackReference(*area, record, packed);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
        std::copy(packed, packed + size, exact.get());
        return exact;
    }
};

inline int32_t Reference(WorkArea& area, const uint8_t* reference, const uint8_t* probe) {
    std::unique_ptr<uint8_t[]> a(new uint8_t[kRecordSize]), b(new uint8_t[kRecordSize]);
    std::copy(reference, reference + kRecordSize, a.get());
    std::copy(probe, probe + kRecordSize, b.get());
    int32_t score = -1;
    MatchRecords(area, a.get(), b.get(), &score);
    return score;
}

// Scores every probe against every reference on every path and compares
// with MatchRecords; returns the number of comparisons with a score above 0.
inline int ExpectAllEqual(const std::vector<Bytes>& references, const std::vector<Bytes>& probes, const char* what) {
    Search s;
    WorkArea oneToOne;
    std::vector<std::unique_ptr<uint8_t[]>> packed;
    for (const Bytes& r : references) {
        size_t size = 0;
        packed.push_back(s.Pack(r.data(), size));
        EXPECT_EQ(size, PackedSizeOf(packed.back().get()));
        EXPECT_LE(size, kMaxPackedSize);
    }
    int positive = 0;
    for (size_t j = 0; j < probes.size(); ++j) {
        std::unique_ptr<uint8_t[]> probe(new uint8_t[kRecordSize]);
        std::copy(probes[j].begin(), probes[j].begin() + kRecordSize, probe.get());
        PrepareProbeSide(*s.area, probe.get(), *s.probe);
        for (size_t k = 0; k < references.size(); ++k) {
            const int32_t expected = Reference(oneToOne, references[k].data(), probes[j].data());
            positive += expected > 0;
            for (SimdPath path : RunningPaths()) {
                const int32_t got = ScorePacked(*s.probe, packed[k].get(), *s.scratch, path);
                if (got != expected) {
                    ADD_FAILURE() << what << ": reference " << k << " probe " << j << " path "
                                  << SimdPathName(path) << ": " << got << " instead of " << expected;
                    return positive;
                }
            }
        }
    }
    return positive;
}

// A record of plausible structure but hostile contents: any count, types
// 0..3 (mostly valid), coordinates anywhere in the 10-bit range or packed
// into a small area, directions up to 255.
inline Bytes HostileRecord(Rng& rng) {
    Bytes r(kRecordSize);
    for (auto& b : r) b = static_cast<uint8_t>(rng.Next());
    r[3] = static_cast<uint8_t>(rng.Chance(90) ? rng.Range(6, 60) : rng.Range(0, 255));
    const int32_t span = rng.Chance(30) ? 1023 : rng.Chance(50) ? rng.Range(0, 40) : rng.Range(10, 200);
    const int32_t base = rng.Range(0, 1023 - span);
    const bool oneDirection = rng.Chance(20);
    for (size_t i = 0; i < 60; ++i) {
        const uint32_t type = rng.Chance(98) ? static_cast<uint32_t>(rng.Range(1, 2)) : static_cast<uint32_t>(rng.Range(0, 3));
        const uint32_t x = static_cast<uint32_t>(base + rng.Range(0, span)), y = static_cast<uint32_t>(base + rng.Range(0, span));
        const uint32_t p = (rng.Next() & 3u) << 22 | type << 20 | x << 10 | y;
        r[4 + 6 * i] = static_cast<uint8_t>(p);
        r[5 + 6 * i] = static_cast<uint8_t>(p >> 8);
        r[6 + 6 * i] = static_cast<uint8_t>(p >> 16);
        if (oneDirection) r[9 + 6 * i] = 17;
        if (rng.Chance(20)) r[9 + 6 * i] = static_cast<uint8_t>(rng.Range(240, 255));
    }
    return r;
}

inline Bytes FromRecord(const synthetic::Record& r) { return Bytes(r.begin(), r.end()); }

}  // namespace quorvane::packedtest
