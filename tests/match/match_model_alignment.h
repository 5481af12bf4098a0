// SPDX-License-Identifier: Apache-2.0
// The literal model's correspondence and alignment: the candidates of every
// probe pair, the rotation and translation peaks and the score.
#pragma once

#include <cstring>

#include "match_model_matcher.h"

namespace model {

// Finds how the probe lies on the reference and scores the pairs that agree. MatchProbe drives the
// steps: Correlate picks mutual best pairs and votes on the rotation, Rotation finds the peak,
// Rotate turns the probe, and Peak reads the shift from the offset histograms. Prepare must have
// filled refPairs and the bucket index first. The steps pass data through Matcher's members, so
// their order is fixed; matches holds indices into the pair tables and kept holds indices into
// matches.
inline void Matcher::Correlate() {
    int probeBest[200], probePartner[200], refBest[400], refPartner[400];
    for (int i = 0; i < 200; ++i) probeBest[i] = 0, probePartner[i] = -1;
    for (int i = 0; i < 400; ++i) refBest[i] = 0, refPartner[i] = -1;
    for (int i = 0; i < probeCount; ++i) {
        const Entry& p = probePairs[i];
        // Both angles lie in 0..239, giving a 12 by 12 grid: a = 45 and b = 130 fall in bucket 2 *
        // 12 + 6 = 30. One bucket is enough, because Prepare files each reference pair under every
        // cell within 10 steps of its angles.
        int b = (p.a / 20) * 12 + p.b / 20;
        for (int q = 0; q < bucketCount[b]; ++q) {
            int e = bucketEntries[bucketStart[b] + q];
            const Entry& r = refPairs[e];
            // Entries of a bucket come in ascending length, so nothing after this one can fit; a
            // shorter one is merely skipped.
            if (r.length > p.length + 12) break;
            if (r.length < p.length - 12) continue;
            int da = AngDiff(p.a, r.a), db = AngDiff(p.b, r.b);
            if (da > 10 || db > 10) continue;
            // A length difference of 2 and angle differences of 3 and 2 give 963 - 88 - 150 = 725.
            int s = 963 - 44 * AbsI(r.length - p.length) - 30 * (da + db);
            if (s <= 165) continue;
            const auto& pf = probe.minutiae[p.first];
            const auto& ps = probe.minutiae[p.second];
            const auto& rf = ref.minutiae[r.first];
            const auto& rs = ref.minutiae[r.second];
            // Two agreeing types raise the value by about a fifth, two differing ones lower it by
            // about a sixth, and one of each leaves it: 725 becomes 870, 604 or stays 725.
            bool t1 = pf.type == rf.type, t2 = ps.type == rs.type;
            if (t1 && t2)
                s = (s * 1229 + 512) / 1024;
            else if (!t1 && !t2)
                s = (s * 853 + 512) / 1024;
            int u = AbsI((pf.attributes & 63) - (rf.attributes & 63));
            int v = AbsI((ps.attributes & 63) - (rs.attributes & 63));
            if (u >= 16 || v >= 16) continue;
            s = (32 - u - v) * s / 32;
            if (s == 0) continue;
            int w = AbsI(((pf.attributes >> 6) & 63) - ((rf.attributes >> 6) & 63));
            int t = AbsI(((ps.attributes >> 6) & 63) - ((rs.attributes >> 6) & 63));
            // The sum limit keeps the factor 40 - w - t at 1 or more.
            if (w >= 32 || t >= 32 || w + t >= 40) continue;
            s = (40 - w - t) * s / 40;
            if (s == 0) continue;
            // The strict comparison lets the first candidate win a tie, here and for the reference
            // side.
            if (s > probeBest[i]) probeBest[i] = s, probePartner[i] = e;
            if (s > refBest[e]) refBest[e] = s, refPartner[e] = i;
        }
    }
    // Entries 2p and 2p + 1 are the two orientations of one reference pair. Only the better may
    // match, and a tie keeps 2p.
    for (int p = 0; 2 * p + 1 < refCount; ++p) {
        if (refBest[2 * p] < refBest[2 * p + 1])
            refPartner[2 * p] = -1;
        else
            refPartner[2 * p + 1] = -1;
    }
    for (int& h : rotHist) h = 0;
    matchCount = 0;
    for (int i = 0; i < probeCount; ++i) {
        if (matchCount >= 200) break;
        int e = probePartner[i];
        // A pair counts only when each side is the other's best partner.
        if (e < 0 || refPartner[e] != i) continue;
        matches[matchCount++] = PairMatch{e, i, refBest[e]};
        const Entry& r = refPairs[e];
        const Entry& p = probePairs[i];
        // Each end votes for the turn that takes the probe to the reference: directions 10 and 230
        // give -220, which is bin 20.
        rotHist[Mod240(ref.minutiae[r.first].direction - probe.minutiae[p.first].direction)] += refBest[e];
        rotHist[Mod240(ref.minutiae[r.second].direction - probe.minutiae[p.second].direction)] += refBest[e];
    }
}

inline int Matcher::Rotation() {
    const int w[9] = {1, 2, 4, 8, 16, 8, 4, 2, 1};
    // Smoothing needs its own array, since each bin reads four raw neighbours on both sides,
    // wrapping at 240.
    int sm[240];
    for (int n = 0; n < 240; ++n) {
        sm[n] = 0;
        for (int k = -4; k <= 4; ++k) sm[n] += w[k + 4] * rotHist[Mod240(n + k)];
    }
    int best = 0;
    for (int n = 0; n < 240; ++n) {
        rotHist[n] = sm[n];
        if (sm[n] > sm[best]) best = n;
    }
    return best;
}

inline void Matcher::Rotate(int r) {
    if (r == 0) return;
    // Only f turns with the probe; a and b are measured against the minutia directions and stay
    // the same.
    for (int i = 0; i < probeCount; ++i) probePairs[i].f = Mod240(probePairs[i].f + r);
    const int C = quorvane::CosTable[r], S = quorvane::SinTable[r];
    // The tables are scaled by 16384; halves round away from zero, so -1.5 becomes -2.
    auto R = [](long long v) { return static_cast<int>(v >= 0 ? (v + 8192) / 16384 : (v - 8192) / 16384); };
    for (int i = 0; i < probe.count; ++i) {
        auto& m = probe.minutiae[i];
        m.direction = static_cast<uint8_t>(Mod240(m.direction + r));
        long long ex = m.x - pcx, ey = m.y - pcy;
        m.x = pcx + R(ex * C - ey * S);
        m.y = pcy + R(ey * C + ex * S);
    }
}

inline int Matcher::Peak(const int* h, int low, int high) {
    // The limits keep the 11-bin window inside the 512 bins.
    if (low < 5) low = 5;
    if (high > 506) high = 506;
    // Without any kept pair the caller's range is still reversed (511 to 0), and the shift is 0.
    if (high < low) return 0;
    int peak = low, best = -1;
    for (int t = low; t <= high; ++t) {
        int w = 0;
        for (int b = t - 5; b <= t + 5; ++b) w += h[b];
        if (w > best) best = w, peak = t;
    }
    return peak - 256;
}

inline int Matcher::MatchProbe(Result& res, bool withPairs) {
    if (!Centre(probe, pcx, pcy)) return 0;
    probeCount = Build(probe, probePairs, false);
    if (probeCount == 0) return 0;
    Correlate();
    int r = Rotation();
    res.rotation = r;
    Rotate(r);
    for (int& h : hx) h = 0;
    for (int& h : hy) h = 0;
    int xl = 511, xh = 0, yl = 511, yh = 0;
    keptCount = 0;
    for (int q = 0; q < matchCount; ++q) {
        const Entry& re = refPairs[matches[q].ref];
        const Entry& pe = probePairs[matches[q].probe];
        if (AngDiff(re.f, pe.f) > 11) continue;
        int ex1 = ref.minutiae[re.first].x - probe.minutiae[pe.first].x;
        int ey1 = ref.minutiae[re.first].y - probe.minutiae[pe.first].y;
        int ex2 = ref.minutiae[re.second].x - probe.minutiae[pe.second].x;
        int ey2 = ref.minutiae[re.second].y - probe.minutiae[pe.second].y;
        if (AbsI(ex1 - ex2) > 16 || AbsI(ey1 - ey2) > 16) continue;
        // Offsets of -255..255 map to bins 1..511, so the histogram index stays in range.
        if (AbsI(ex1) >= 256 || AbsI(ex2) >= 256 || AbsI(ey1) >= 256 || AbsI(ey2) >= 256) continue;
        int tx = (ex1 + ex2) / 2 + 256, ty = (ey1 + ey2) / 2 + 256;
        hx[tx] += matches[q].sim;
        hy[ty] += matches[q].sim;
        if (tx < xl) xl = tx;
        if (tx > xh) xh = tx;
        if (ty < yl) yl = ty;
        if (ty > yh) yh = ty;
        if (keptCount < 200) kept[keptCount++] = q;
    }
    int dx = Peak(hx, xl, xh), dy = Peak(hy, yl, yh);
    res.dx = dx;
    res.dy = dy;
    for (int i = 0; i < probe.count; ++i) probe.minutiae[i].x += dx, probe.minutiae[i].y += dy;
    // Verify and score.
    int acc = 0, S = 0;
    for (int q = 0; q < keptCount && acc < 160; ++q) {
        const PairMatch& m = matches[kept[q]];
        const Entry& re = refPairs[m.ref];
        const Entry& pe = probePairs[m.probe];
        auto near = [](const quorvane::Minutia& a, const quorvane::Minutia& b) {
            // The limits are 16 on each axis and 19 in distance: (16, 10) passes with 356, (14,
            // 13) fails with 365.
            int ex = a.x - b.x, ey = a.y - b.y;
            return ex * ex <= 256 && ey * ey <= 256 && ex * ex + ey * ey <= 361;
        };
        if (near(ref.minutiae[re.first], probe.minutiae[pe.first]) &&
            near(ref.minutiae[re.second], probe.minutiae[pe.second])) {
            // acc never runs ahead of q, so compacting in place overwrites no entry that is still
            // to be read.
            kept[acc++] = kept[q];
            S += m.sim;
        }
    }
    keptCount = acc;
    // refCount includes both orientations, so 100 there equals 50 probe pairs. S = 6000 with
    // counts 200 and 80 gives 3000 + 3750 = 6750 and a score of 237.
    int c = (refCount > 100 ? S * 100 / refCount : S) + (probeCount > 50 ? S * 50 / probeCount : S);
    int score = (36 * c + 512) / 1024;
    if (withPairs) {
        res.pairCount = 0;
        for (int q = 0; q < acc && res.pairCount < 120; ++q) {
            const PairMatch& m = matches[kept[q]];
            const int pr[2][2] = {{refPairs[m.ref].first, probePairs[m.probe].first},
                                  {refPairs[m.ref].second, probePairs[m.probe].second}};
            for (const auto& ip : pr) {
                if (res.pairCount >= 120) break;
                // A minutia can belong to several pairs, so the same correspondence may turn up
                // again.
                bool dup = false;
                for (int z = 0; z < res.pairCount; ++z)
                    if (res.refIndex[z] == ip[0] && res.probeIndex[z] == ip[1]) dup = true;
                if (!dup) {
                    res.refIndex[res.pairCount] = ip[0];
                    res.probeIndex[res.pairCount] = ip[1];
                    ++res.pairCount;
                }
            }
        }
    }
    res.score = score;
    return score;
}

}  // namespace model
