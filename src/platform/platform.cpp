#include "platform/platform.h"

namespace quorvane {

namespace {

// Constant-initialised, so it is valid before and after every static object.
Platform* g_installed = nullptr;

}  // namespace

Platform& CurrentPlatform() { return g_installed ? *g_installed : OsPlatform(); }

void SetPlatform(Platform* platform) { g_installed = platform; }

}  // namespace quorvane
