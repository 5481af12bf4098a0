// SPDX-License-Identifier: Apache-2.0
// The scoring of candidate correspondences that the matcher (CorrelatePairs)
// and the packed search (ScorePacked) share: the similarity of a probe pair
// and a reference entry, and the keys a batch of candidates offers their
// probe pair and their reference entry, here in plain C++; the SSE2 and AVX2
// kernels of the same keys are in candidate_scores_sse2.h and _avx2.h. Every
// form of both steps includes the header of its own kind into its own
// translation unit: everything here has internal linkage and calls no inline
// function of another header, so that code compiled for AVX2 never stands in
// for the same function of another form.
#pragma once

#include <cstdint>

#include "match/matcher_tables.h"

namespace quorvane {
namespace {

inline constexpr int32_t kBaseSimilarity = 963;
inline constexpr int32_t kMinSimilarity = 165;  // a candidate must exceed it

inline int32_t CandidateAbs(int32_t v) { return v < 0 ? -v : v; }
inline int32_t CandidateAngle(int32_t a, int32_t b) {
    const int32_t d = CandidateAbs(a - b);
    return d > 120 ? 240 - d : d;
}
inline int32_t CandidateFeature(const PairFeatures& f, int k) {
    return static_cast<int32_t>((k < 8 ? f.low >> (8 * k) : f.high >> (8 * (k - 8))) & 0xFFu);
}

// Similarity of a probe pair and a reference entry whose lengths differ by at
// most 12 and angles by at most 10 (the index and the candidate sets find only
// such), 0 when the candidate is rejected. All values are positive, so the
// integer divisions truncate toward zero.
[[maybe_unused]] inline int32_t Similarity(const PairFeatures& probe, const PairFeatures& entry) {
    const auto diff = [&](int k) { return CandidateAbs(CandidateFeature(probe, k) - CandidateFeature(entry, k)); };
    const int32_t da =
        CandidateAngle(CandidateFeature(probe, kFeatureAngleFirst), CandidateFeature(entry, kFeatureAngleFirst));
    const int32_t db =
        CandidateAngle(CandidateFeature(probe, kFeatureAngleSecond), CandidateFeature(entry, kFeatureAngleSecond));
    int32_t s = kBaseSimilarity - 44 * diff(kFeatureLength) - 30 * (da + db);
    if (s <= kMinSimilarity) return 0;
    const int agreeing = (diff(kFeatureTypeFirst) == 0) + (diff(kFeatureTypeSecond) == 0);
    if (agreeing == 2) s = (s * 1229 + 512) / 1024;
    if (agreeing == 0) s = (s * 853 + 512) / 1024;
    const int32_t u = diff(kFeatureSpreadFirst), v = diff(kFeatureSpreadSecond);
    if (u >= 16 || v >= 16) return 0;
    s = (32 - u - v) * s / 32;
    const int32_t w = diff(kFeaturePeriodFirst), t = diff(kFeaturePeriodSecond);
    if (w >= 32 || t >= 32 || w + t >= 40) return 0;
    return (40 - w - t) * s / 40;
}

// The keys that candidates 0..count-1 (probe pair << 16 | reference entry)
// offer their probe pair (similarity << 10 | 1023 - entry) and their
// reference entry (similarity << 8 | 255 - probe pair), 0 for a rejected
// candidate.
[[maybe_unused]] inline void ScoreCandidatesPlain(const uint32_t* candidates, int32_t count,
                                                  const PairFeatures* entries, const PairFeatures* probes,
                                                  int32_t* probeKeys, int32_t* entryKeys) {
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t c = candidates[j];
        const int32_t e = static_cast<int32_t>(c & 0xFFFFu), i = static_cast<int32_t>(c >> 16);
        const int32_t sim = Similarity(probes[i], entries[e]);
        probeKeys[j] = sim > 0 ? sim << 10 | (1023 - e) : 0;
        entryKeys[j] = sim > 0 ? sim << 8 | (255 - i) : 0;
    }
}

}  // namespace
}  // namespace quorvane
