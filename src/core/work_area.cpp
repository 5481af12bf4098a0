/*
 * Holds the process's one shared work area, without locking its use.
 */
#include "core/work_area.h"

namespace quorvane {

WorkArea& SharedWorkArea() {
    static WorkArea area;
    return area;
}

}  // namespace quorvane
