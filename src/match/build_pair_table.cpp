#include "match/pair_tables.h"
#include "minutiae/geometry.h"

namespace quorvane {

namespace {

constexpr int32_t kMaxAxisDistance = 120;
constexpr int32_t kMinSquaredDistance = 400;    // 20 pixels
constexpr int32_t kMaxSquaredDistance = 14400;  // 120 pixels
constexpr int kDenseRow = 16;                   // from here rows are thinned by whole radii

// The eighth smallest of n >= 8 values.
uint32_t EighthSmallest(const uint32_t* values, int n) {
    uint32_t s[kMaxNeighbours];
    int filled = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t v = values[i];
        if (filled == kMaxNeighbours && v >= s[kMaxNeighbours - 1]) continue;
        int p = filled < kMaxNeighbours ? filled++ : kMaxNeighbours - 1;
        while (p > 0 && s[p - 1] > v) {
            s[p] = s[p - 1];
            --p;
        }
        s[p] = v;
    }
    return s[kMaxNeighbours - 1];
}

// Step 3: every two minutiae 20..120 pixels apart are linked, in both rows.
// Each row lists its links in ascending order of the other minutia.
void LinkNeighbours(MatcherScratch& s, const MinutiaList& list, int n) {
    for (int i = 0; i < n; ++i) s.linkCount[i] = 0;
    for (int i = 0; i < n; ++i) {
        const int64_t xi = list.minutiae[i].x, yi = list.minutiae[i].y;
        for (int j = i + 1; j < n; ++j) {
            const int64_t dx = list.minutiae[j].x - xi, dy = list.minutiae[j].y - yi;
            if (dx < -kMaxAxisDistance || dx > kMaxAxisDistance || dy < -kMaxAxisDistance ||
                dy > kMaxAxisDistance)
                continue;
            const int32_t d2 = static_cast<int32_t>(dx * dx + dy * dy);
            if (d2 < kMinSquaredDistance || d2 > kMaxSquaredDistance) continue;
            s.linkIndex[i][s.linkCount[i]] = static_cast<uint8_t>(j);
            s.linkDistance[i][s.linkCount[i]++] = static_cast<uint16_t>(d2);
            s.linkIndex[j][s.linkCount[j]] = static_cast<uint8_t>(i);
            s.linkDistance[j][s.linkCount[j]++] = static_cast<uint16_t>(d2);
        }
    }
}

// Step 4 for row i alone (the other rows keep their links to i).
// Up to 15 links, dropping the farthest link (count - 8) times, the lowest
// position first among equal distances, keeps the first eight by ascending
// distance and then descending position. From 16 links the row keeps every
// link within the radius t of its eighth nearest (by whole pixels of
// IntegerSqrt) and, at radius t, the links of the lowest positions.
void ThinRow(MatcherScratch& s, int i) {
    const int c = s.linkCount[i];
    const uint8_t* index = s.linkIndex[i];
    const uint16_t* d2 = s.linkDistance[i];
    int kept = 0;
    uint64_t mask = 0;
    auto keep = [&](int e) {
        s.keptIndex[i][kept] = index[e];
        s.keptDistance[i][kept] = d2[e];
        ++kept;
        mask |= uint64_t{1} << index[e];
    };
    uint32_t key[kMaxMinutiae - 1];
    if (c <= kMaxNeighbours) {
        for (int e = 0; e < c; ++e) keep(e);
    } else if (c < kDenseRow) {
        for (int e = 0; e < c; ++e) key[e] = uint32_t{d2[e]} << 6 | (63u - index[e]);
        const uint32_t cut = EighthSmallest(key, c);
        for (int e = 0; e < c; ++e)
            if (key[e] <= cut) keep(e);
    } else {
        for (int e = 0; e < c; ++e) key[e] = d2[e];
        const int32_t t = IntegerSqrt(static_cast<int32_t>(EighthSmallest(key, c)));
        const int32_t inner = t * t, outer = (t + 1) * (t + 1);
        int room = kMaxNeighbours;
        for (int e = 0; e < c; ++e)
            if (d2[e] < inner) --room;
        for (int e = 0; e < c; ++e) {
            if (d2[e] < inner) {
                keep(e);
            } else if (d2[e] < outer && room > 0) {
                keep(e);
                --room;
            }
        }
    }
    s.keptCount[i] = static_cast<uint8_t>(kept);
    s.keptMask[i] = mask;
}

PairEntry MakePair(const MinutiaList& list, int j, int k, int32_t squaredDistance) {
    const Minutia& a = list.minutiae[j];
    const Minutia& b = list.minutiae[k];
    const int32_t f = DirectionBetweenPoints(a.x, a.y, b.x, b.y);
    PairEntry e;
    e.first = static_cast<uint8_t>(j);
    e.second = static_cast<uint8_t>(k);
    e.length = static_cast<uint8_t>(IntegerSqrt(squaredDistance));
    e.segment = static_cast<uint8_t>(f);
    e.angleFirst = static_cast<uint8_t>(WrapDirection(f - a.direction));
    e.angleSecond = static_cast<uint8_t>(WrapDirection(f + 120 - b.direction));
    return e;
}

// Step 5: a pair exists when at least one of its minutiae kept the other; it
// is seen from the lower position when that one kept it. At most 200 pairs,
// those of the earliest minutiae.
int32_t GeneratePairs(const MatcherScratch& s, const MinutiaList& list, int n, PairEntry* out) {
    int32_t pairs = 0;
    for (int j = 0; j < n; ++j) {
        for (int q = 0; q < s.keptCount[j]; ++q) {
            const int k = s.keptIndex[j][q];
            if (k < j && (s.keptMask[k] >> j & 1)) continue;  // generated from row k already
            if (pairs == kMaxPairs) return pairs;
            out[pairs++] = MakePair(list, j, k, s.keptDistance[j][q]);
        }
    }
    return pairs;
}

// Step 7: counting sort by length; equal lengths come out in the reverse of
// their generation order. Each pair yields itself and its reverse.
void SortBothDirections(const PairEntry* generated, int32_t pairs, PairEntry* entries) {
    int32_t end[kMaxAxisDistance + 1] = {};
    for (int32_t p = 0; p < pairs; ++p) ++end[generated[p].length];
    int32_t running = 0;
    for (int32_t l = 0; l <= kMaxAxisDistance; ++l) {
        running += end[l];
        end[l] = running;
    }
    for (int32_t p = 0; p < pairs; ++p) {
        const PairEntry& g = generated[p];
        const int32_t q = --end[g.length];
        entries[2 * q] = g;
        PairEntry& r = entries[2 * q + 1];
        r.first = g.second;
        r.second = g.first;
        r.length = g.length;
        r.segment = static_cast<uint8_t>(ReverseDirection(g.segment));
        r.angleFirst = g.angleSecond;
        r.angleSecond = g.angleFirst;
    }
}

}  // namespace

int32_t BuildPairTable(WorkArea& area, const MinutiaList& list, PairEntry* entries, bool bothDirections) {
    const int n = ListCount(list);
    if (n < 3) return 0;
    MatcherScratch& s = MatcherTablesOf(area).scratch;
    LinkNeighbours(s, list, n);
    for (int i = 0; i < n; ++i) ThinRow(s, i);
    if (!bothDirections) return GeneratePairs(s, list, n, entries);
    const int32_t pairs = GeneratePairs(s, list, n, s.generated);
    SortBothDirections(s.generated, pairs, entries);
    return 2 * pairs;
}

}  // namespace quorvane
