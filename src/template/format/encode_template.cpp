// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "core/geometry.h"
#include "template/format/template_format.h"

namespace quorvane {

namespace {

// Links between every two minutiae 20..140 pixels apart, with the direction
// of the link seen from either end.
void ComputeLinks(TemplateEncoderWork& w) {
    const int32_t n = w.list.count;
    for (int32_t i = 0; i < n; ++i) {
        const Minutia& a = w.list.minutiae[i];
        for (int32_t j = i + 1; j < n; ++j) {
            const Minutia& b = w.list.minutiae[j];
            const int32_t dx = b.x - a.x;
            const int32_t dy = b.y - a.y;
            const int32_t q = dx * dx + dy * dy;  // coordinates are within -256..767
            if (q < kMinLinkLength * kMinLinkLength || q > kMaxLinkLength * kMaxLinkLength) continue;
            int32_t length = IntegerSqrt(q);
            if (length < kMinLinkLength) length = kMinLinkLength;
            if (length > kMaxLinkLength) length = kMaxLinkLength;
            const int32_t direction = DirectionOfVector(dx, dy);
            w.linkLength[i][j] = length;
            w.linkLength[j][i] = length;
            w.linkDirection[i][j] = direction;
            w.linkDirection[j][i] = ReverseDirection(direction);
        }
    }
}

// centreOrder: the minutiae from the middle of their bounding box outwards.
void OrderFromCentre(TemplateEncoderWork& w) {
    const int32_t n = w.list.count;
    int32_t minX = w.list.minutiae[0].x, maxX = minX;
    int32_t minY = w.list.minutiae[0].y, maxY = minY;
    for (int32_t i = 1; i < n; ++i) {
        const Minutia& m = w.list.minutiae[i];
        if (m.x < minX) minX = m.x;
        if (m.x > maxX) maxX = m.x;
        if (m.y < minY) minY = m.y;
        if (m.y > maxY) maxY = m.y;
    }
    const int32_t cx = (minX + maxX) / 2;
    const int32_t cy = (minY + maxY) / 2;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t ex = cx - w.list.minutiae[i].x;
        const int32_t ey = cy - w.list.minutiae[i].y;
        w.centreKey[i] = ey * ey + ex * ex;
        w.centreOrder[i] = i;
    }
    static_cast<void>(SortKeysWithIndex(w.centreKey, w.centreOrder, n, w.stack));  // never fills with 60 keys
}

// Sector of a link by its direction off the centre's direction: 0 ahead
// (within 30 steps either side), then 1, 2, 3 clockwise, 60 steps each.
int SectorOf(int32_t off) {
    if (off <= 30 || off >= 211) return 0;
    if (off <= 90) return 1;
    if (off <= 150) return 2;
    return 3;
}

// The structure of centre g from the nearest neighbour in each sector.
// False when fewer than three sectors hold a neighbour.
bool BuildStructure(const TemplateEncoderWork& w, int32_t g, LocalStructure& out) {
    const int32_t n = w.list.count;
    const int32_t h = w.list.minutiae[g].direction;
    int32_t best[4] = {kEmptySectorDistance, kEmptySectorDistance, kEmptySectorDistance, kEmptySectorDistance};
    int32_t neighbour[4] = {-1, -1, -1, -1};
    for (int32_t i = 0; i < n; ++i) {
        if (i == g || w.linkLength[g][i] == 0) continue;
        const int sector = SectorOf(WrapDirection(w.linkDirection[g][i] - h));
        if (w.linkLength[g][i] < best[sector]) {  // strictly nearer: the lowest index stays
            best[sector] = w.linkLength[g][i];
            neighbour[sector] = i;
        }
    }

    int occupied = 0;
    for (int s = 0; s < 4; ++s)
        if (neighbour[s] >= 0) ++occupied;
    if (occupied < 3) return false;
    int dropped = -1;
    if (occupied == 4) {
        dropped = 0;
        for (int s = 1; s < 4; ++s)
            if (best[s] > best[dropped]) dropped = s;  // lowest-numbered of the farthest
    }

    LocalStructure st{};
    int slot = 0;
    for (int sector = 0; sector < 4; ++sector) {
        if (neighbour[sector] < 0 || sector == dropped) continue;
        const int32_t a = neighbour[sector];
        const int32_t link = w.linkDirection[g][a];
        st.relativeDirection[slot] = static_cast<uint8_t>(WrapDirection(w.list.minutiae[a].direction - link) / 8);
        // Counted from 30 steps before the middle of sector `slot`: 1..60 when
        // the slot's own sector filled it, 61..120 (capped to 119) for the next.
        const int32_t off = WrapDirection(link - h);
        int32_t from;
        if (slot == 0)
            from = off <= 120 ? off + 30 : off - 210;
        else if (slot == 1)
            from = off - 30;
        else
            from = off - 90;
        if (from >= 120) from = 119;
        st.bearing[slot] = static_cast<uint8_t>(from / 8);
        st.distanceCode[slot] = static_cast<uint8_t>((best[sector] - kMinLinkLength) / 8);
        ++slot;
    }
    st.centre = static_cast<uint8_t>(g);
    st.centreDirection = static_cast<uint8_t>(h);
    out = st;
    return true;
}

}  // namespace

FeatureResult EncodeTemplate(TemplateEncoderWork& w, const uint8_t* record, uint8_t* block) {
    std::memset(&w, 0, sizeof w);
    if (const FeatureResult decoded = DecodeRecord(record, w.list, nullptr); !Succeeded(decoded)) return decoded;

    ComputeLinks(w);
    OrderFromCentre(w);

    w.structureCount = 0;
    for (int32_t k = 0; k < w.list.count && w.structureCount < kMaxStructureCandidates; ++k)
        if (BuildStructure(w, w.centreOrder[k], w.structures[w.structureCount])) ++w.structureCount;

    const int32_t kept = ThinStructures(w);
    PackLocalStructures(w.structures, kept, block);
    return FeatureResult::kOk;
}

}  // namespace quorvane
