// A plain, literal model of record matching for differential tests: the full
// 60 x 60 neighbour matrix, repeated removals when thinning, every step in
// the order written down for the matcher, no shortcuts. The library's matcher
// must agree with it on every input.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/feature_record.h"
#include "core/geometry.h"

namespace model {

using quorvane::MinutiaList;

inline int Mod240(int v) {
    int r = v % 240;
    return r < 0 ? r + 240 : r;
}
inline int AbsI(int v) { return v < 0 ? -v : v; }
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
    Entry refPairs[400]{};
    int refCount = 0;
    Entry probePairs[200]{};
    int probeCount = 0;
    int pcx = 0, pcy = 0;
    int bucketCount[144]{}, bucketStart[144]{}, bucketEntries[1600]{};
    PairMatch matches[200]{};
    int matchCount = 0;
    int kept[200]{};
    int keptCount = 0;
    int rotHist[240]{};
    int hx[512]{}, hy[512]{};

    static int Centre(const MinutiaList& l, int& cx, int& cy) {
        if (l.count == 0) {
            cx = cy = 0;
            return 0;
        }
        int x0 = l.minutiae[0].x, x1 = x0, y0 = l.minutiae[0].y, y1 = y0;
        for (int i = 0; i < l.count; ++i) {
            const auto& m = l.minutiae[i];
            if (m.x < x0) x0 = m.x;
            if (m.x > x1) x1 = m.x;
            if (m.y < y0) y0 = m.y;
            if (m.y > y1) y1 = m.y;
        }
        cx = (x0 + x1) / 2;
        cy = (y0 + y1) / 2;
        return 1;
    }

    static int Build(const MinutiaList& l, Entry* out, bool both) {
        const int n = l.count;
        if (n < 3) return 0;
        static int mat[60][60];
        int cnt[60];
        for (int i = 0; i < 60; ++i) {
            cnt[i] = 0;
            for (int j = 0; j < 60; ++j) mat[i][j] = -1;
        }
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                int dx = l.minutiae[j].x - l.minutiae[i].x, dy = l.minutiae[j].y - l.minutiae[i].y;
                if (AbsI(dx) <= 120 && AbsI(dy) <= 120) {
                    int d2 = dx * dx + dy * dy;
                    if (d2 >= 400 && d2 <= 14400) {
                        mat[i][j] = mat[j][i] = d2;
                        ++cnt[i];
                        ++cnt[j];
                    }
                }
            }
        for (int i = 0; i < n; ++i) {
            if (cnt[i] <= 8) continue;
            if (cnt[i] <= 15) {
                for (int rep = 0; rep < cnt[i] - 8; ++rep) {
                    int best = -1, bk = -1;
                    for (int k = 0; k < n; ++k)
                        if (mat[i][k] != -1 && mat[i][k] > best) {
                            best = mat[i][k];
                            bk = k;
                        }
                    mat[i][bk] = -1;
                }
            } else {
                int hist[121] = {};
                for (int k = 0; k < n; ++k)
                    if (mat[i][k] != -1) ++hist[quorvane::IntegerSqrt(mat[i][k])];
                int t = 20, sum = 0;
                for (;; ++t) {
                    sum += hist[t];
                    if (sum >= 8 || t == 120) break;
                }
                int remaining = 0;
                for (int k = 0; k < n; ++k) {
                    if (mat[i][k] == -1) continue;
                    if (quorvane::IntegerSqrt(mat[i][k]) > t)
                        mat[i][k] = -1;
                    else
                        ++remaining;
                }
                for (int k = n - 1; k >= 0 && remaining > 8; --k)
                    if (mat[i][k] != -1 && quorvane::IntegerSqrt(mat[i][k]) == t) {
                        mat[i][k] = -1;
                        --remaining;
                    }
            }
        }
        Entry gen[200];
        int pairs = 0;
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                if (k == j || mat[j][k] == -1) continue;
                if (pairs >= 200) continue;
                const auto& a = l.minutiae[j];
                const auto& b = l.minutiae[k];
                int f = quorvane::DirectionBetweenPoints(a.x, a.y, b.x, b.y);
                gen[pairs++] = Entry{j, k, quorvane::IntegerSqrt(mat[j][k]), f, Mod240(f - a.direction),
                                     Mod240(f + 120 - b.direction)};
                mat[k][j] = -1;
            }
        if (!both) {
            for (int p = 0; p < pairs; ++p) out[p] = gen[p];
            return pairs;
        }
        // Counting sort, equal lengths in reverse generation order.
        int pos = 0;
        for (int len = 20; len <= 120; ++len)
            for (int p = pairs - 1; p >= 0; --p)
                if (gen[p].length == len) {
                    const Entry& g = gen[p];
                    out[2 * pos] = g;
                    out[2 * pos + 1] = Entry{g.second, g.first, g.length, g.f < 120 ? g.f + 120 : g.f - 120, g.b, g.a};
                    ++pos;
                }
        return 2 * pairs;
    }

    int Prepare() {
        int cx, cy;
        if (!Centre(ref, cx, cy)) return 0;
        refCount = Build(ref, refPairs, true);
        if (refCount == 0) return 0;
        for (int b = 0; b < 144; ++b) bucketCount[b] = 0;
        auto buckets = [](const Entry& e, int out[4]) {
            int a1 = Mod240(e.a - 10) / 20, a2 = Mod240(e.a + 10) / 20;
            int b1 = Mod240(e.b - 10) / 20, b2 = Mod240(e.b + 10) / 20;
            out[0] = a1 * 12 + b1;
            out[1] = a1 * 12 + b2;
            out[2] = a2 * 12 + b1;
            out[3] = a2 * 12 + b2;
        };
        int bs[4];
        for (int e = 0; e < refCount; ++e) {
            buckets(refPairs[e], bs);
            for (int b : bs) ++bucketCount[b];
        }
        int fill[144];
        int s = 0;
        for (int b = 0; b < 144; ++b) {
            bucketStart[b] = fill[b] = s;
            s += bucketCount[b];
        }
        for (int e = 0; e < refCount; ++e) {
            buckets(refPairs[e], bs);
            for (int b : bs) bucketEntries[fill[b]++] = e;
        }
        return 1;
    }

    void Correlate() {
        int probeBest[200], probePartner[200], refBest[400], refPartner[400];
        for (int i = 0; i < 200; ++i) probeBest[i] = 0, probePartner[i] = -1;
        for (int i = 0; i < 400; ++i) refBest[i] = 0, refPartner[i] = -1;
        for (int i = 0; i < probeCount; ++i) {
            const Entry& p = probePairs[i];
            int b = (p.a / 20) * 12 + p.b / 20;
            for (int q = 0; q < bucketCount[b]; ++q) {
                int e = bucketEntries[bucketStart[b] + q];
                const Entry& r = refPairs[e];
                if (r.length > p.length + 12) break;
                if (r.length < p.length - 12) continue;
                int da = AngDiff(p.a, r.a), db = AngDiff(p.b, r.b);
                if (da > 10 || db > 10) continue;
                int s = 963 - 44 * AbsI(r.length - p.length) - 30 * (da + db);
                if (s <= 165) continue;
                const auto& pf = probe.minutiae[p.first];
                const auto& ps = probe.minutiae[p.second];
                const auto& rf = ref.minutiae[r.first];
                const auto& rs = ref.minutiae[r.second];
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
                if (w >= 32 || t >= 32 || w + t >= 40) continue;
                s = (40 - w - t) * s / 40;
                if (s == 0) continue;
                if (s > probeBest[i]) probeBest[i] = s, probePartner[i] = e;
                if (s > refBest[e]) refBest[e] = s, refPartner[e] = i;
            }
        }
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
            if (e < 0 || refPartner[e] != i) continue;
            matches[matchCount++] = PairMatch{e, i, refBest[e]};
            const Entry& r = refPairs[e];
            const Entry& p = probePairs[i];
            rotHist[Mod240(ref.minutiae[r.first].direction - probe.minutiae[p.first].direction)] += refBest[e];
            rotHist[Mod240(ref.minutiae[r.second].direction - probe.minutiae[p.second].direction)] += refBest[e];
        }
    }

    int Rotation() {
        const int w[9] = {1, 2, 4, 8, 16, 8, 4, 2, 1};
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

    void Rotate(int r) {
        if (r == 0) return;
        for (int i = 0; i < probeCount; ++i) probePairs[i].f = Mod240(probePairs[i].f + r);
        const int C = quorvane::CosTable[r], S = quorvane::SinTable[r];
        auto R = [](long long v) { return static_cast<int>(v >= 0 ? (v + 8192) / 16384 : (v - 8192) / 16384); };
        for (int i = 0; i < probe.count; ++i) {
            auto& m = probe.minutiae[i];
            m.direction = static_cast<uint8_t>(Mod240(m.direction + r));
            long long ex = m.x - pcx, ey = m.y - pcy;
            m.x = pcx + R(ex * C - ey * S);
            m.y = pcy + R(ey * C + ex * S);
        }
    }

    static int Peak(const int* h, int low, int high) {
        if (low < 5) low = 5;
        if (high > 506) high = 506;
        if (high < low) return 0;
        int peak = low, best = -1;
        for (int t = low; t <= high; ++t) {
            int w = 0;
            for (int b = t - 5; b <= t + 5; ++b) w += h[b];
            if (w > best) best = w, peak = t;
        }
        return peak - 256;
    }

    int MatchProbe(Result& res, bool withPairs) {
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
                int ex = a.x - b.x, ey = a.y - b.y;
                return ex * ex <= 256 && ey * ey <= 256 && ex * ex + ey * ey <= 361;
            };
            if (near(ref.minutiae[re.first], probe.minutiae[pe.first]) &&
                near(ref.minutiae[re.second], probe.minutiae[pe.second])) {
                kept[acc++] = kept[q];
                S += m.sim;
            }
        }
        keptCount = acc;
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
        return score < 2047 ? score : 2047;
    }
};

}  // namespace model
