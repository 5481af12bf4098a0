// The main job on the built-in default. Until the virtual module and the
// feature road are in place it shows the device-free exports at work.
#include <cstdio>

#include "commands.h"
#include "quorvane/quorvane.h"

int CmdDemo(int, char**) {
    char version[64];
    Quorvane_GetSDKVersion(version);
    std::printf("Quorvane SDK %s\n", version);
    int32_t timeout = 0;
    Quorvane_GetTimeout(&timeout);
    std::printf("finger-wait timeout: %d s\n", timeout);
    const int32_t open = Quorvane_OpenDevice();
    std::printf("open device: %s\n", open == STATUS_OK ? "module found" : "no module found");
    Quorvane_CloseDevice();
    return 0;
}
