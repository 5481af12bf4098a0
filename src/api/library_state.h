// SPDX-License-Identifier: Apache-2.0
// All the state the library keeps between calls, in one place: the lock of
// the exports, the platform installed, the two settings, the link and its
// serial port, the notification window, the packet buffer, the enrollment
// buffers, the work area of the exports and the choice of device (the
// machine's drives or the virtual module). One process-wide instance
// (State()). The layers reach their part through their own accessors
// (LibraryMutex, CurrentPlatform, Settings, Link, Serial, NotifyWindow,
// SharedPacketBuffer, SharedWorkArea), which are all defined in
// library_state.cpp over this one object; ResetLibraryState puts everything
// back as it is at load. Not here: what belongs to one thread, the message of
// its last failed Quorvane_GalleryOpen (exports_gallery_file.cpp), and what
// belongs to one handle (a context's work area, a gallery's lock).
#pragma once

#include <cstdint>
#include <mutex>

#include "api/settings.h"
#include "core/work_area.h"
#include "image/extraction_layout.h"
#include "image/preprocess.h"
#include "link/communication.h"
#include "link/packet.h"
#include "link/serial/serial_port.h"
#include "platform/platform.h"
#include "quorvane/quorvane.h"

namespace quorvane {

namespace sim {
struct VirtualMachine;
}

inline constexpr int32_t kEnrollImageBufferSize = 59148;  // 212 x 279, the largest image enrollment takes
inline constexpr int32_t kResampleSourceSize = 30400;     // 152 x 200, the sensor image
static_assert(kEnrollImageBufferSize == kWorkingWidth * kWorkingHeight);
static_assert(kResampleSourceSize == kSensorWidth * kSensorHeight);

// The library-wide buffers of enrollment. They keep their last contents
// after an enrollment returns.
struct EnrollmentBuffers {
    int32_t attemptCounter = 0;  // the attempt in progress, 1..4 (5 once four ran out); EVENT_ATTEMPT passes its address
    uint8_t enrollImage[kEnrollImageBufferSize] = {};  // uploads land here; ResampleImage writes here
    uint8_t resampleSource[kResampleSourceSize] = {};  // a 152 x 200 image is copied here before resampling
    CapturedImageInfo capturedImage = {};              // what EVENT_IMAGE passes: the size and enrollImage
};

// Who chose the device (api/virtual_device.cpp): nobody yet (QUORVANE_DEVICE
// is read at the first Quorvane_OpenDevice), the environment, or
// Quorvane_UseVirtualModule.
enum class DeviceChooser : uint8_t { kNobody, kEnvironment, kCall };

struct DeviceChoice {
    // The virtual machine installed as the platform, if any: freed when
    // another is chosen and by ResetLibraryState, never at exit (the
    // platform may be in use until the process ends).
    sim::VirtualMachine* machine = nullptr;
    DeviceChooser chooser = DeviceChooser::kNobody;
    bool environmentFailed = false;  // QUORVANE_DEVICE named no device, or its machine could not be made
};

struct LibraryState {
    std::recursive_mutex lock;     // LibraryLock: every export holds it
    Platform* platform = nullptr;  // installed by SetPlatform; null: the operating system's
    LibrarySettings settings;
    CCommunication link;
    CSerial serial;
    OsHandle notifyWindow = kNullHandle;  // nothing in the library sets it
    PacketBuffer packets = {};
    EnrollmentBuffers enrollment;
    WorkArea area = {};  // the one behind the exports
    DeviceChoice device;
};

// The one instance: built on first use in static storage and never destroyed,
// so that what runs at exit (the serial port closing) still finds it.
LibraryState& State();

// The enrollment buffers, to look at (tests, the fuzz targets).
inline const EnrollmentBuffers& EnrollmentView() { return State().enrollment; }

// Puts all the state back as it is at load: closes the serial port and a USB
// drive still open (with the platform installed now), then rebuilds every
// part, removes the installed platform and frees the virtual machine. For tests, between two of them;
// no export may run meanwhile (the lock is rebuilt too).
void ResetLibraryState();

}  // namespace quorvane
