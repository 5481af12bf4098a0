// SPDX-License-Identifier: Apache-2.0
// The literal model's types and its Matcher, the state every step works on.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/feature_record.h"
#include "core/geometry.h"

namespace model {

using quorvane::MinutiaList;

// Matcher holds the whole state of one comparison, and MatchRecords takes it from decoding through
// Prepare to MatchProbe. Angles are counted in 240 steps to the circle, which the helpers wrap and
// compare. Pairs refer to minutiae by index, so they are valid only for the lists they were built
// from.
inline int Mod240(int v) {
    int r = v % 240;
    return r < 0 ? r + 240 : r;
}
inline int AbsI(int v) { return v < 0 ? -v : v; }
// Both angles must already lie in 0..239: 235 and 5 differ by 230, which becomes 10.
inline int AngDiff(int a, int b) {
    int d = AbsI(a - b);
    return d > 120 ? 240 - d : d;
}

struct Entry {
    int first, second, length, f, a, b;
};

struct PairMatch {
    int ref, probe, sim;
};

struct Result {
    int pairCount = 0;
    int refIndex[120] = {};
    int probeIndex[120] = {};
    int score = 0, dx = 0, dy = 0, rotation = 0;
};

struct Matcher {
    MinutiaList ref{}, probe{};
    // Room for 200 pairs in both orientations; the probe stores one.
    Entry refPairs[400]{};
    int refCount = 0;
    Entry probePairs[200]{};
    int probeCount = 0;
    int pcx = 0, pcy = 0;
    // Each of the 400 reference entries is filed in four buckets, hence 1600.
    int bucketCount[144]{}, bucketStart[144]{}, bucketEntries[1600]{};
    PairMatch matches[200]{};
    int matchCount = 0;
    int kept[200]{};
    int keptCount = 0;
    int rotHist[240]{};
    int hx[512]{}, hy[512]{};

    // The steps (match_model_pair_table.h, match_model_alignment.h).
    static int Centre(const MinutiaList& l, int& cx, int& cy);
    static int Build(const MinutiaList& l, Entry* out, bool both);
    int Prepare();
    void Correlate();
    int Rotation();
    void Rotate(int r);
    static int Peak(const int* h, int low, int high);
    int MatchProbe(Result& res, bool withPairs);

    // MatchRecords with a reference (reference != null).
    int MatchRecords(const uint8_t* reference, const uint8_t* probeRecord, Result* resultOut = nullptr,
                     bool withPairs = false) {
        Result res;
        int score = 0;
        refCount = 0;
        const bool ok = quorvane::DecodeRecord(reference, ref, nullptr) == quorvane::FeatureResult::kOk;
        const bool okP = quorvane::DecodeRecord(probeRecord, probe, nullptr) == quorvane::FeatureResult::kOk;
        if (ok && okP && Prepare()) score = MatchProbe(res, withPairs);
        if (resultOut) *resultOut = res;
        // Only the returned score is clamped; the one in resultOut is not.
        return score < 2047 ? score : 2047;
    }
};

}  // namespace model
