#include <cstdio>

#include "commands.h"
#include "quorvane/quorvane.h"

int CmdVersion(int, char**) {
    char buffer[64];
    if (Quorvane_GetSDKVersion(buffer) != STATUS_OK) return 1;
    std::printf("%s\n", buffer);
    return 0;
}
