/*
 * Keeps the settings in a function-local static, built with its defaults on the first call.
 */
#include "api/settings.h"

namespace quorvane {

LibrarySettings& Settings() {
    static LibrarySettings settings;
    return settings;
}

}  // namespace quorvane
