#include <cstddef>
#include <cstring>

#include "match/matcher.h"

namespace quorvane {

void ClearMatcher(WorkArea& area) {
    MatcherTables& t = MatcherTablesOf(area);
    std::memset(&t, 0, offsetof(MatcherTables, matchCount) + sizeof t.matchCount);
    t.result = MatchResult{};
    t.referenceReady = 0;
}

}  // namespace quorvane
