// SPDX-License-Identifier: Apache-2.0
// The choice between the machine's own drives and the virtual module (sim/):
// Quorvane_UseVirtualModule, and the QUORVANE_DEVICE environment variable
// that Quorvane_OpenDevice reads for programs that know only the twelve
// exports. The virtual module is a platform of its own; the device road
// above it is the same for both.
#pragma once

#include <cstdint>

namespace quorvane {

// Installs a fresh virtual machine pressed by synthetic finger 1 of the set
// of seed, or for a negative seed the OS platform again; closes the link
// first. The environment no longer chooses afterwards. STATUS_OK, or
// QUORVANE_STATUS_NO_MEMORY (the OS platform is then in use).
int32_t UseVirtualModule(int32_t seed);

// Called by Quorvane_OpenDevice before it scans: reads QUORVANE_DEVICE at
// the first call and installs the virtual machine it names. STATUS_OK, or
// STATUS_DEVICE_ERROR for a value that names no device.
int32_t ChooseDeviceFromEnvironment();

// The value QUORVANE_DEVICE names: 1 for the real machine ("", "auto" or
// unset, text null), 2 for the virtual module with seed, 0 for anything else.
int ParseDeviceVariable(const char* text, int32_t& seed);

}  // namespace quorvane
