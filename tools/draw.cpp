// SPDX-License-Identifier: Apache-2.0
#include "draw.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/geometry.h"

namespace draw {

namespace {

// Clips to the picture, so rings, lines and squares may run over an edge without checks of their
// own. The test has to come before the index is computed, since a negative coordinate would turn
// into a huge size_t.
void Put(imageio::RgbImage& p, int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    uint8_t* px = &p.pixels[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 3];
    px[0] = c.r;
    px[1] = c.g;
    px[2] = c.b;
}

// Centre of working pixel (x, y) in the picture.
int Centre(int v, int scale, int offset) { return offset + v * scale + scale / 2; }

// Scans the bounding square and keeps the pixels whose squared distance from the centre lies above
// inner squared and up to radius squared, which avoids square roots. With radius 4 and thickness
// 1, squared distances 10 to 16 are drawn, and the middle stays open so the print shows through.
void Ring(imageio::RgbImage& p, int cx, int cy, int radius, int thickness, Colour c) {
    const int inner = radius - thickness;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int d2 = dx * dx + dy * dy;
            if (d2 <= radius * radius && d2 > inner * inner) Put(p, cx + dx, cy + dy, c);
        }
}

// A line drawn thickness pixels wide (a square pen).
void ThickLine(imageio::RgbImage& p, int x1, int y1, int x2, int y2, int thickness, Colour c) {
    // The pen is centred for odd thickness and leans right and down for even: 1 gives 0..0, 2
    // gives 0..1, 3 gives -1..1.
    const int lo = -(thickness - 1) / 2, hi = thickness / 2;
    for (int oy = lo; oy <= hi; ++oy)
        for (int ox = lo; ox <= hi; ++ox) DrawLine(p, x1 + ox, y1 + oy, x2 + ox, y2 + oy, c);
}

void Square(imageio::RgbImage& p, int x, int y, int size, Colour c) {
    for (int dy = 0; dy < size; ++dy)
        for (int dx = 0; dx < size; ++dx) Put(p, x + dx, y + dy, c);
}

}  // namespace

// Expects grey.pixels row by row with no padding, width bytes to a row. Both sides grow by scale,
// so the buffer grows with its square.
imageio::RgbImage FromGrey(const imageio::GreyImage& grey, int scale) {
    imageio::RgbImage p;
    p.width = grey.width * scale;
    p.height = grey.height * scale;
    p.pixels.assign(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3, 0);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x) {
            const uint8_t v = grey.pixels[static_cast<size_t>(y) * static_cast<size_t>(grey.width) + static_cast<size_t>(x)];
            Square(p, x * scale, y * scale, scale, Colour{v, v, v});
        }
    return p;
}

void DrawSkeleton(imageio::RgbImage& picture, const uint8_t* skeleton, int32_t w, int32_t h, int scale, int offsetX,
                  int offsetY) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t v = skeleton[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            if (v > 1) continue;
            Square(picture, offsetX + x * scale, offsetY + y * scale, scale, v == 0 ? kSkeletonColour : kBridgeColour);
        }
}

// Bresenham's line in integers, for any slope and direction. Both end points are drawn, and equal
// end points give a single pixel.
void DrawLine(imageio::RgbImage& picture, int x1, int y1, int x2, int y2, Colour colour) {
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Put(picture, x1, y1, colour);
        if (x1 == x2 && y1 == y2) break;
        // The error is doubled once, before either step, so both tests judge the same state and
        // one pass can move diagonally. From (0,0) to (2,1), err starts at 1 and the pixels are
        // (0,0), (1,1), (2,1).
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void DrawMinutiae(imageio::RgbImage& picture, const quorvane::MinutiaList& minutiae, int scale, int offsetX,
                  int offsetY) {
    // Sizes follow the scale so that marks keep their proportion to the print: scale 1 gives
    // radius 4, stroke 12 and thickness 1; scale 2 gives 7, 24 and 2.
    const int radius = 3 * scale + 1;
    const int stroke = 12 * scale;
    const int thickness = scale > 1 ? scale / 2 + 1 : 1;
    // Bounds the loop by the list's capacity, whatever count says.
    const int count = std::clamp(minutiae.count, 0, quorvane::kMaxMinutiae);
    for (int i = 0; i < count; ++i) {
        const quorvane::Minutia& m = minutiae.minutiae[i];
        const Colour c = m.type == quorvane::kBifurcation ? kBifurcationColour : kEndingColour;
        const int cx = Centre(m.x, scale, offsetX), cy = Centre(m.y, scale, offsetY);
        Ring(picture, cx, cy, radius, thickness, c);
        const int d = m.direction % quorvane::kDirectionSteps;
        // The tables hold cosine and sine scaled by 16384. Multiplying before dividing keeps the
        // fraction: an entry of 8192 with a stroke of 24 moves the end by 12 pixels. Sine is added
        // to y, so a positive value points down the picture.
        const int ex = cx + quorvane::CosTable[d] * stroke / 16384;
        const int ey = cy + quorvane::SinTable[d] * stroke / 16384;
        ThickLine(picture, cx, cy, ex, ey, thickness, c);
    }
}

imageio::RgbImage DrawMatchedPairs(const imageio::GreyImage& a, const quorvane::MinutiaList& minutiaeA,
                                   const imageio::GreyImage& b, const quorvane::MinutiaList& minutiaeB,
                                   const std::vector<std::pair<int, int>>& pairs, int scale) {
    const imageio::RgbImage left = FromGrey(a, scale), right = FromGrey(b, scale);
    const int gap = kPairGap;
    imageio::RgbImage p;
    p.width = left.width + gap + right.width;
    p.height = std::max(left.height, right.height);
    // White fill, which stays visible below the shorter of the two images.
    p.pixels.assign(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3, 255);
    for (int y = 0; y < p.height; ++y)
        for (int x = left.width; x < left.width + gap; ++x) Put(p, x, y, kGapColour);
    // Copies whole rows straight into the buffer without Put's clipping. That holds because p is
    // as wide as both images plus the gap and as tall as the taller one.
    auto blit = [&p](const imageio::RgbImage& src, int ox) {
        for (int y = 0; y < src.height; ++y)
            std::copy_n(&src.pixels[static_cast<size_t>(y) * static_cast<size_t>(src.width) * 3],
                        static_cast<size_t>(src.width) * 3,
                        &p.pixels[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(ox)) * 3]);
    };
    blit(left, 0);
    blit(right, left.width + gap);
    DrawMinutiae(p, minutiaeA, scale, 0, 0);
    DrawMinutiae(p, minutiaeB, scale, left.width + gap, 0);
    // Drawn last, so the pair lines lie over both prints and their minutiae. Everything on the
    // right is shifted by the left width plus the gap.
    for (const auto& [i, j] : pairs) {
        if (i < 0 || j < 0 || i >= minutiaeA.count || j >= minutiaeB.count) continue;
        const quorvane::Minutia& ma = minutiaeA.minutiae[i];
        const quorvane::Minutia& mb = minutiaeB.minutiae[j];
        DrawLine(p, Centre(ma.x, scale, 0), Centre(ma.y, scale, 0), Centre(mb.x, scale, left.width + gap),
                 Centre(mb.y, scale, 0), kPairColour);
    }
    return p;
}

imageio::RgbImage WithCaption(const imageio::RgbImage& picture, const std::vector<std::string>& lines, int scale) {
    const int margin = 4 * scale, lineHeight = kCellHeight * scale + scale;
    // The last line needs no spacing after it, hence the final subtraction. Two lines at scale 1
    // have margin 4 and line height 10, so the strip is 8 + 20 - 1 = 27 pixels. No lines means no
    // strip.
    const int strip = lines.empty() ? 0 : 2 * margin + static_cast<int>(lines.size()) * lineHeight - scale;
    imageio::RgbImage out;
    out.width = picture.width;
    out.height = picture.height + strip;
    out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3, 235);
    // Both pictures have the same row width, so the old pixels are exactly the first rows of the
    // new buffer and one flat copy is enough.
    std::copy(picture.pixels.begin(), picture.pixels.end(), out.pixels.begin());
    const int room = std::max(0, out.width - 2 * margin);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string text = lines[i];
        // Only text that is too wide is touched. Characters come off the end until the rest fits
        // together with the dots; if even the dots are too wide, they are still drawn and clipped
        // at the edge.
        if (TextWidth(text, scale) > room) {
            while (!text.empty() && TextWidth(text + "...", scale) > room) text.pop_back();
            text += "...";
        }
        DrawText(out, margin, picture.height + margin + static_cast<int>(i) * lineHeight, text, Colour{20, 20, 20},
                 scale);
    }
    return out;
}

}  // namespace draw
