// SPDX-License-Identifier: Apache-2.0
// Work spread over threads for the tool's long commands. The library keeps
// one static WorkArea per process for the exports; the tool's threads each
// take a WorkArea of their own and call the C++ entry points that take it.
#pragma once

#include <cstddef>
#include <functional>

#include "core/work_area.h"

namespace tool {

// Threads to use by default: one per core.
int DefaultJobs();

// Runs task(index, area) for every index below count on up to jobs threads
// (the calling thread among them), handing out indices in order. Each thread
// has its own WorkArea. When stderr is a terminal, "label done/count" is
// shown there while the work runs. An exception of a task ends the handing
// out and is thrown again here once every thread has ended.
void ParallelFor(size_t count, int jobs, const char* label,
                 const std::function<void(size_t index, quorvane::WorkArea& area)>& task);

}  // namespace tool
