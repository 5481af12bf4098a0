// Corpus producers of the geometry lookups (tests/corpus/geometry.manifest).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "core/geometry.h"
#include "corpus.h"

namespace quorvane::test {
namespace {

bool Int32Range(int64_t lo, int64_t hi, CorpusRun& run) {
    if (lo < INT32_MIN || hi > INT32_MAX || lo > hi) {
        run.error = "range must lie within int32 and not be empty";
        return false;
    }
    return true;
}

// direction-of-vector LO HI STEP: DirectionOfVector(dx, dy) over the grid,
// dy outer, dx inner; one byte each.
void DirectionOfVectorGrid(const CorpusArgs& args, CorpusRun& run) {
    std::vector<int64_t> v;
    if (!CorpusInts(args, 3, v, run) || !Int32Range(v[0], v[1], run)) return;
    if (v[0] <= INT32_MIN || v[2] <= 0) {
        run.error = "components must be above INT32_MIN and the step positive";
        return;
    }
    for (int64_t dy = v[0]; dy <= v[1]; dy += v[2])
        for (int64_t dx = v[0]; dx <= v[1]; dx += v[2])
            run.bytes.push_back(DirectionOfVector(static_cast<int32_t>(dx), static_cast<int32_t>(dy)));
}

// direction-between-points X1 Y1 LO HI STEP: DirectionBetweenPoints from
// (X1, Y1) to every (x2, y2) of the grid, y2 outer; one byte each.
void DirectionBetweenPointsGrid(const CorpusArgs& args, CorpusRun& run) {
    std::vector<int64_t> v;
    if (!CorpusInts(args, 5, v, run) || !Int32Range(v[2], v[3], run)) return;
    if (v[4] <= 0 || std::max({std::abs(v[0]), std::abs(v[1]), std::abs(v[2]), std::abs(v[3])}) > 1000000) {
        run.error = "points must lie within +-1000000 and the step be positive";
        return;
    }
    const auto x1 = static_cast<int32_t>(v[0]), y1 = static_cast<int32_t>(v[1]);
    for (int64_t y2 = v[2]; y2 <= v[3]; y2 += v[4])
        for (int64_t x2 = v[2]; x2 <= v[3]; x2 += v[4])
            run.bytes.push_back(DirectionBetweenPoints(x1, y1, static_cast<int32_t>(x2), static_cast<int32_t>(y2)));
}

// integer-sqrt LO HI: IntegerSqrt(n) for every n, 32-bit little-endian each.
void IntegerSqrtRange(const CorpusArgs& args, CorpusRun& run) {
    std::vector<int64_t> v;
    if (!CorpusInts(args, 2, v, run) || !Int32Range(v[0], v[1], run)) return;
    for (int64_t n = v[0]; n <= v[1]; ++n)
        PutLe32(run.bytes, static_cast<uint32_t>(IntegerSqrt(static_cast<int32_t>(n))));
}

// wrap-direction LO HI: WrapDirection(v) for every v, one byte each.
void WrapDirectionRange(const CorpusArgs& args, CorpusRun& run) {
    std::vector<int64_t> v;
    if (!CorpusInts(args, 2, v, run) || !Int32Range(v[0], v[1], run)) return;
    for (int64_t n = v[0]; n <= v[1]; ++n)
        run.bytes.push_back(static_cast<uint8_t>(WrapDirection(static_cast<int32_t>(n))));
}

// direction-pairs: AngularDifference(a, b) for all a, b in 0..239 (a outer),
// then ReverseDirection(d) for d in 0..239; one byte each.
void DirectionPairs(const CorpusArgs& args, CorpusRun& run) {
    if (!CorpusArgCount(args, 0, run)) return;
    for (int32_t a = 0; a < kDirectionSteps; ++a)
        for (int32_t b = 0; b < kDirectionSteps; ++b)
            run.bytes.push_back(static_cast<uint8_t>(AngularDifference(a, b)));
    for (int32_t d = 0; d < kDirectionSteps; ++d) run.bytes.push_back(static_cast<uint8_t>(ReverseDirection(d)));
}

// geometry-tables: AngleTable, SqrtSeedTable, then SquaresTable, CosTable and
// SinTable as 32-bit little-endian.
void GeometryTables(const CorpusArgs& args, CorpusRun& run) {
    if (!CorpusArgCount(args, 0, run)) return;
    run.bytes.insert(run.bytes.end(), std::begin(AngleTable), std::end(AngleTable));
    run.bytes.insert(run.bytes.end(), std::begin(SqrtSeedTable), std::end(SqrtSeedTable));
    for (int32_t v : SquaresTable) PutLe32(run.bytes, static_cast<uint32_t>(v));
    for (int32_t v : CosTable) PutLe32(run.bytes, static_cast<uint32_t>(v));
    for (int32_t v : SinTable) PutLe32(run.bytes, static_cast<uint32_t>(v));
}

QUORVANE_CORPUS_PRODUCER("direction-of-vector", DirectionOfVectorGrid);
QUORVANE_CORPUS_PRODUCER("direction-between-points", DirectionBetweenPointsGrid);
QUORVANE_CORPUS_PRODUCER("integer-sqrt", IntegerSqrtRange);
QUORVANE_CORPUS_PRODUCER("wrap-direction", WrapDirectionRange);
QUORVANE_CORPUS_PRODUCER("direction-pairs", DirectionPairs);
QUORVANE_CORPUS_PRODUCER("geometry-tables", GeometryTables);

}  // namespace
}  // namespace quorvane::test
