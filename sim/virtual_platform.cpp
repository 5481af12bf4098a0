// SPDX-License-Identifier: Apache-2.0
// The virtual platform's drives (the module, flash drives, a silent CD-ROM,
// fixed disks) and pass-through requests, its clock and its notices; the
// serial ports are in virtual_serial_ports.cpp, their overlapped operations
// in virtual_serial_io.cpp.
#include "sim/virtual_platform.h"

#include <algorithm>
#include <cstring>

namespace quorvane::sim {

namespace {

// Stands in for the operating system's drives, clock and notices. A letter leads to a drive slot,
// opening it yields a handle, and PassThrough follows the handle back to the letter and its
// target, which produces the answer. Drive calls are logged in calls in the order they were made,
// and time moves only by simulated costs and sleeps, so a run does not depend on the real clock.
constexpr uint8_t kFiller = 0xAF;

// An ordinary flash drive: vendor commands end in check condition.
class FlashDrive final : public ScsiTarget {
public:
    ScsiAnswer Execute(const ScsiRequest&) override { return {true, kCheckCondition, 0}; }
};

// A drive that takes every request and never has an answer.
class SilentDrive final : public ScsiTarget {
public:
    ScsiAnswer Execute(const ScsiRequest& request) override {
        // Reads succeed at full length but carry only filler, as if an answer were still pending.
        if (request.direction == DataDirection::FromDevice && request.data)
            std::memset(request.data, kFiller, request.length);
        return {true, 0, request.length};
    }
};

}  // namespace

// Letters outside A to Z are ignored, and setting a letter again replaces its drive. The target is
// held as a plain pointer and must outlive its use here.
void VirtualPlatform::SetDrive(char letter, DriveKind kind, ScsiTarget* target, bool opens) {
    if (letter < 'A' || letter > 'Z') return;
    drives_[static_cast<size_t>(letter - 'A')] = Drive{kind, target, opens};
}

// The module stays the caller's; the drives made by the other Add methods are kept alive in
// owned_.
void VirtualPlatform::AddModule(char letter, ScsiTarget& module, DriveKind kind) {
    SetDrive(letter, kind, &module);
}

void VirtualPlatform::AddFlashDrive(char letter) {
    owned_.push_back(std::make_unique<FlashDrive>());
    SetDrive(letter, DriveKind::Removable, owned_.back().get());
}

void VirtualPlatform::AddSilentCdRom(char letter) {
    owned_.push_back(std::make_unique<SilentDrive>());
    SetDrive(letter, DriveKind::CdRom, owned_.back().get());
}

void VirtualPlatform::AddFixedDisk(char letter) {
    // Shares the flash drive's behaviour, since both refuse each request; only the reported kind
    // differs.
    owned_.push_back(std::make_unique<FlashDrive>());
    SetDrive(letter, DriveKind::Other, owned_.back().get());
}

// The letter still reports its kind, but OpenRawDrive fails on it.
void VirtualPlatform::AddUnopenableDrive(char letter, DriveKind kind) { SetDrive(letter, kind, nullptr, false); }

int VirtualPlatform::OpenDrives() const { return static_cast<int>(openDrives_.size()); }

int VirtualPlatform::Count(CallKind kind) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [kind](const Call& c) { return c.kind == kind; }));
}

// Includes attempts that failed, because OpenRawDrive logs the call before checking the letter.
// Repeats are kept, in call order.
std::vector<char> VirtualPlatform::LettersOpened() const {
    std::vector<char> letters;
    for (const Call& c : calls)
        if (c.kind == CallKind::OpenDrive) letters.push_back(c.letter);
    return letters;
}

DriveKind VirtualPlatform::GetDriveKind(char letter) {
    calls.push_back({CallKind::DriveKind, letter, kNullHandle, {}});
    if (letter < 'A' || letter > 'Z') return DriveKind::None;
    return drives_[static_cast<size_t>(letter - 'A')].kind;
}

OsHandle VirtualPlatform::OpenRawDrive(char letter) {
    calls.push_back({CallKind::OpenDrive, letter, kNullHandle, {}});
    if (letter < 'A' || letter > 'Z') return kInvalidHandle;
    const Drive& d = drives_[static_cast<size_t>(letter - 'A')];
    if (d.kind == DriveKind::None || !d.opens) return kInvalidHandle;
    // Each open gets a new handle, so one letter can be open several times and each handle is
    // closed separately.
    const OsHandle handle = nextHandle_++;
    openDrives_.emplace_back(handle, letter);
    // Completes the entry logged above; a failed open keeps kNullHandle there.
    calls.back().handle = handle;
    return handle;
}

void VirtualPlatform::CloseDrive(OsHandle drive) {
    char letter = 0;
    auto it = std::find_if(openDrives_.begin(), openDrives_.end(), [drive](const auto& p) { return p.first == drive; });
    if (it == openDrives_.end()) {
        // A handle that was never opened or is already closed is counted here and logged with
        // letter 0.
        ++badCloses;
    } else {
        letter = it->second;
        openDrives_.erase(it);
    }
    calls.push_back({CallKind::CloseDrive, letter, drive, {}});
}

bool VirtualPlatform::PassThrough(OsHandle drive, ScsiRequest& request) {
    // Time passes even for a request on an unknown handle.
    now += requestCost;
    auto it = std::find_if(openDrives_.begin(), openDrives_.end(), [drive](const auto& p) { return p.first == drive; });
    // This system failure stands when the handle is not open.
    ScsiAnswer answer{false, 0, 0};
    char letter = 0;
    if (it != openDrives_.end()) {
        letter = it->second;
        // Looked up by letter at each request, so a drive replaced while open answers through its
        // new target.
        ScsiTarget* target = drives_[static_cast<size_t>(letter - 'A')].target;
        answer = target ? target->Execute(request) : ScsiAnswer{true, kCheckCondition, 0};
    }
    // The target sees the request as const, so its outcome is stored here, before logging, and the
    // log entry shows the result.
    request.scsiStatus = answer.scsiStatus;
    request.transferred = answer.transferred;
    calls.push_back({CallKind::PassThrough, letter, drive, request});
    return answer.systemOk;
}

void VirtualPlatform::SleepMs(uint32_t milliseconds) {
    // The clock counts microseconds: 20 ms adds 20000. Widening before the multiplication keeps
    // long sleeps from wrapping at 32 bits.
    now += int64_t{milliseconds} * 1000;
    sleptMs += milliseconds;
    ++sleeps;
}

void VirtualPlatform::ShowWarning(const char* text, const char* caption) { warnings.push_back({text, caption}); }

void VirtualPlatform::SendNotification(OsHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    notifications.push_back({window, message, wParam, lParam});
}

}  // namespace quorvane::sim
