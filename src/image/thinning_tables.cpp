// SPDX-License-Identifier: Apache-2.0
// Deletion tables of the two thinning sub-iterations, built at compile time
// from the 34 neighbourhood codes each one deletes.
#include "image/ridge_tables.h"

#include <cstddef>

#include "image/thinning_logic.h"

namespace quorvane {
namespace {

constexpr uint8_t kDeletedFirst[34] = {4,   5,   20,  21,  64,  65,  66,  67,  69,  71,  74,  75,
                                       79,  85,  87,  106, 107, 148, 149, 150, 151, 168, 169, 170,
                                       171, 180, 181, 182, 184, 185, 186, 188, 213, 234};
constexpr uint8_t kDeletedSecond[34] = {8,   10,  40,  42,  69,  71,  74,  75,  79,  85,  87,  90,
                                        91,  101, 103, 106, 107, 117, 122, 128, 144, 148, 149, 160,
                                        168, 170, 176, 180, 181, 184, 186, 188, 213, 234};

constexpr std::array<std::array<uint8_t, 256>, 2> BuildThinningTables() {
    std::array<std::array<uint8_t, 256>, 2> tables{};
    for (uint8_t code : kDeletedFirst) tables[0][code] = 1;
    for (uint8_t code : kDeletedSecond) tables[1][code] = 1;
    return tables;
}

// The bit-parallel formulas of ThinRidges decide exactly as the tables.
constexpr bool FormulasMatchTables(const std::array<std::array<uint8_t, 256>, 2>& tables) {
    for (unsigned c = 0; c < 256; ++c) {
        const Neighbours n = NeighboursOfCode(c);
        if ((DeletedBySubIteration1(n) != 0) != (tables[0][c] != 0)) return false;
        if ((DeletedBySubIteration2(n) != 0) != (tables[1][c] != 0)) return false;
    }
    return true;
}
static_assert(FormulasMatchTables(BuildThinningTables()), "thinning formulas differ from the tables");

}  // namespace

constexpr std::array<std::array<uint8_t, 256>, 2> ThinningTables = BuildThinningTables();


}  // namespace quorvane
