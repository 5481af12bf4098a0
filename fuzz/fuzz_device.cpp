// The device exports and enrollment against a module that answers with
// fuzzer-chosen bytes (replies, data heads, data trains, information blocks,
// image sizes, images), over USB or serial, on the virtual clock. Every export must end in one of its
// documented statuses in bounded virtual time, write nothing past the
// caller's buffers (each output is a heap block of its exact size, so the
// sanitizer sees any byte beyond it) and leave its outputs untouched on
// failure.
#include <cstdint>
#include <cstring>
#include <memory>

#include "api/enroll_driver.h"
#include "api/library_state.h"
#include "core/feature_record.h"
#include "hostile_module.h"
#include "link/communication.h"
#include "link/notify.h"
#include "link/serial/serial_port.h"
#include "platform/platform.h"
#include "quorvane/quorvane.h"
#include "quorvane/quorvane_ext.h"
#include "sim/virtual_module.h"
#include "template/format/template_format.h"

using namespace quorvane;
using fuzzing::Check;

namespace {

constexpr uint8_t kUntouched = 0xEE;
constexpr int32_t kUnset = -7;
// The largest image the module of the plain capture sends, and the buffer
// its caller holds for it.
constexpr size_t kPlainImage = 65536;
// No device export may take longer than this on the virtual clock, nor an
// enrollment (four attempts of two finger waits of at most 5 s each).
constexpr int64_t kMostMicroseconds = 60'000'000;
constexpr int64_t kMostEnrollMicroseconds = 300'000'000;

// A caller's buffer of exactly n bytes (at least one), all kUntouched.
struct Buffer {
    explicit Buffer(size_t n) : size(n), bytes(new uint8_t[n ? n : 1]) { std::memset(bytes.get(), kUntouched, n ? n : 1); }
    bool UntouchedFrom(size_t from) const {
        for (size_t i = from; i < size; ++i)
            if (bytes[i] != kUntouched) return false;
        return true;
    }
    size_t size;
    std::unique_ptr<uint8_t[]> bytes;
};

// A caller's int32 output, alone in its heap block.
struct Out {
    Out() : value(new int32_t(kUnset)) {}
    int32_t* get() { return value.get(); }
    int32_t operator*() const { return *value; }
    std::unique_ptr<int32_t> value;
};

int32_t Capacity(fuzzing::ByteStream& s) {
    switch (s.Byte() % 6) {
        case 0: return -1 - s.Byte();
        case 1: return 0;
        case 2: return 30400;
        case 3: return 59148;
        case 4: return s.Byte();
        default: return s.U16() * 2;
    }
}

class Session {
public:
    explicit Session(fuzzing::ByteStream& s) : s_(s), module_(s) {}

    void Run() {
        ResetLibraryState();
        SetPlatform(&machine_);
        module_.impressions = Impressions();
        module_.clock = &machine_.now;
        Check(Quorvane_SetTimeout(5) == STATUS_OK);
        const uint8_t setup = s_.Byte();
        if (setup & 1) {
            machine_.AddSerialPort(L"COM1", module_);
            Check(Serial().OpenPort(L"COM1", 0, 0, true) == 0);
            Link().transport = kTransportSerial;
        } else {
            const char letter = static_cast<char>('C' + (setup >> 1) % 24);
            if (setup & 0x80 && letter > 'C') machine_.AddFlashDrive(static_cast<char>(letter - 1));
            machine_.SetDrive(letter, (setup & 0x40) ? DriveKind::CdRom : DriveKind::Removable, &module_);
            Timed([] { Check(IsOneOf(Quorvane_OpenDevice(), {STATUS_OK, STATUS_DEVICE_ERROR})); });
        }
        for (int op = 0; op < 12 && !s_.Empty(); ++op) Step(s_.Byte() % 8);
        Check(Quorvane_CloseDevice() == STATUS_OK);
        Serial().ClosePort();
        Check(machine_.OpenDrives() == 0 && machine_.badCloses == 0);
        ResetLibraryState();
    }

private:
    static bool IsOneOf(int32_t status, std::initializer_list<int32_t> allowed) {
        for (int32_t a : allowed)
            if (status == a) return true;
        return false;
    }

    template <class F>
    void Timed(F call) {
        const int64_t start = machine_.now;
        call();
        Check(machine_.now - start <= kMostMicroseconds);
    }

    void Step(int op) {
        module_.viewKnown = true;  // every export starts its exchange on a purged line
        switch (op) {
            case 0: Timed([this] { Detect(); }); break;
            case 1: Timed([this] { CapturePlain(); }); break;
            case 2: Timed([this] { CaptureEx(Capacity(s_)); }); break;
            case 3: Timed([this] { InfoPlain(); }); break;
            case 4: Timed([this] { InfoEx(Capacity(s_)); }); break;
            case 5: NullArguments(); break;
            case 6: Enroll(); break;
            default:
                if (Link().transport == kTransportUsbStorage) {
                    Check(Quorvane_CloseDevice() == STATUS_OK);
                    Timed([] { Check(IsOneOf(Quorvane_OpenDevice(), {STATUS_OK, STATUS_DEVICE_ERROR})); });
                }
                break;
        }
    }

    void Detect() {
        Out present;
        const int32_t status = Quorvane_DetectFinger(present.get());
        Check(IsOneOf(status, {STATUS_OK, STATUS_DEVICE_ERROR}));
        if (status == STATUS_OK)
            Check(!module_.viewKnown || *present == module_.lastReply[kPacketResult]);
        else
            Check(*present == kUnset);
    }

    void CapturePlain() {
        Buffer image(kPlainImage);
        Out w, h;
        module_.imageBuffer = image.bytes.get();
        module_.imageCapacity = image.size;
        module_.plainImageLimit = kPlainImage;
        module_.announcedPixels = -1;
        const int32_t status = Quorvane_CaptureImage(image.bytes.get(), w.get(), h.get());
        module_.imageBuffer = nullptr;
        module_.plainImageLimit = 0;
        Check(IsOneOf(status, {STATUS_OK, STATUS_DEVICE_ERROR}));
        CheckImage(status, image, w, h);
    }

    void CaptureEx(int32_t capacity) {
        Buffer image(capacity > 0 ? static_cast<size_t>(capacity) : 0);
        Out w, h;
        module_.imageBuffer = image.bytes.get();
        module_.imageCapacity = image.size;
        module_.announcedPixels = -1;
        const int32_t status = Quorvane_CaptureImageEx(image.bytes.get(), capacity, w.get(), h.get());
        module_.imageBuffer = nullptr;
        if (capacity < 0) {
            Check(status == STATUS_INVALID_PARAM && image.UntouchedFrom(0));
            return;
        }
        Check(IsOneOf(status, {STATUS_OK, STATUS_DEVICE_ERROR}));
        // An image larger than the buffer is refused before any pixel is written.
        if (module_.viewKnown && module_.announcedPixels > capacity) Check(status == STATUS_DEVICE_ERROR && image.UntouchedFrom(0));
        CheckImage(status, image, w, h);
    }

    void CheckImage(int32_t status, const Buffer& image, const Out& w, const Out& h) {
        if (status != STATUS_OK) {
            Check(*w == kUnset && *h == kUnset);
            return;
        }
        if (module_.viewKnown) Check(*w == module_.announcedWidth && *h == module_.announcedHeight);
        const size_t pixels = static_cast<size_t>(*w) * static_cast<size_t>(*h);
        Check(pixels <= image.size && image.UntouchedFrom(pixels));
    }

    void InfoPlain() {
        Buffer info(65536);
        module_.announcedInfo = -1;
        const int32_t status = Quorvane_GetDeviceInfo(info.bytes.get());
        Check(IsOneOf(status, {STATUS_OK, STATUS_DEVICE_ERROR}));
        if (status == STATUS_OK)
            Check(!module_.viewKnown ||
                  (module_.announcedInfo >= 0 && info.UntouchedFrom(static_cast<size_t>(module_.announcedInfo))));
        else
            Check(info.UntouchedFrom(0));
    }

    void InfoEx(int32_t capacity) {
        Buffer info(capacity > 0 ? static_cast<size_t>(capacity) : 0);
        Out length;
        module_.announcedInfo = -1;
        const int32_t status = Quorvane_GetDeviceInfoEx(info.bytes.get(), capacity, length.get());
        if (capacity < 0) {
            Check(status == STATUS_INVALID_PARAM && *length == kUnset && info.UntouchedFrom(0));
            return;
        }
        Check(IsOneOf(status, {STATUS_OK, STATUS_DEVICE_ERROR}));
        if (status == STATUS_OK) {
            Check(!module_.viewKnown || *length == module_.announcedInfo);
            Check(*length >= 0 && *length <= capacity);
            Check(info.UntouchedFrom(static_cast<size_t>(*length)));
        } else {
            Check(*length == kUnset && info.UntouchedFrom(0));
        }
    }

    // Three sensor impressions of one synthetic finger, made once.
    static const std::vector<std::vector<uint8_t>>& Impressions() {
        static const std::vector<std::vector<uint8_t>> impressions = [] {
            sim::ImageSource source = sim::SyntheticFingerSource(sim::kDefaultFingerSeed);
            std::vector<std::vector<uint8_t>> out(3, std::vector<uint8_t>(152 * 200));
            for (auto& image : out) source(image.data(), 152, 200);
            return out;
        }();
        return impressions;
    }

    // What the message handler saw during the enrollment running now.
    struct Events {
        int count = 0;
        bool sound = true;
    };
    static Events& Seen() {
        static Events events;
        return events;
    }
    static void QUORVANE_CALL OnEvent(int32_t event, const void* payload) {
        Events& seen = Seen();
        ++seen.count;
        switch (event) {
            case EVENT_ATTEMPT: {
                const int32_t attempt = *static_cast<const int32_t*>(payload);
                seen.sound = seen.sound && attempt >= 1 && attempt <= 4;
                break;
            }
            case EVENT_IMAGE: {
                const auto* image = static_cast<const CapturedImageInfo*>(payload);
                seen.sound = seen.sound && image->image == EnrollmentView().enrollImage && image->width >= 0 &&
                             image->height >= 0 &&
                             int64_t{image->width} * image->height <= kEnrollImageBufferSize;
                break;
            }
            case EVENT_PLACE_FINGER:
            case EVENT_LIFT_FINGER: seen.sound = seen.sound && payload == nullptr; break;
            default: seen.sound = false;
        }
    }

    void Enroll() {
        Check(Quorvane_SetTimeout(1 + s_.Byte() % 5) == STATUS_OK);
        const bool handler = s_.Byte() & 1;
        Check(Quorvane_InstallMessageHandler(handler ? OnEvent : nullptr) == STATUS_OK);
        Seen() = Events{};
        Buffer templ(512);
        module_.imageBuffer = EnrollmentView().enrollImage;
        module_.imageCapacity = kEnrollImageBufferSize;
        const int64_t start = machine_.now;
        const int32_t status = Quorvane_FpEnroll(templ.bytes.get());
        Check(machine_.now - start <= kMostEnrollMicroseconds);
        module_.imageBuffer = nullptr;
        Check(Quorvane_InstallMessageHandler(nullptr) == STATUS_OK);
        Check(IsOneOf(status, {STATUS_OK, STATUS_DEVICE_ERROR, STATUS_TIMEOUT, STATUS_ENROLL_FAILED}));
        Check(Seen().sound && (handler || Seen().count == 0));
        if (status != STATUS_OK) {
            Check(templ.UntouchedFrom(0));
            return;
        }
        MinutiaList list;
        Check(Quorvane_GetQuality(templ.bytes.get()) > 0);  // a sound header and at least six minutiae
        Check(Succeeded(DecodeRecord(templ.bytes.get(), list, nullptr)));
        Check(ReadLe16(templ.bytes.get() + 510) == TemplateChecksum(templ.bytes.get()));
    }

    // Null arguments are refused before any traffic.
    void NullArguments() {
        const int before = module_.commandsReceived;
        uint8_t byte = 0;
        int32_t value = 0;
        Check(Quorvane_DetectFinger(nullptr) == STATUS_INVALID_PARAM);
        Check(Quorvane_CaptureImage(nullptr, &value, &value) == STATUS_INVALID_PARAM);
        Check(Quorvane_CaptureImage(&byte, nullptr, &value) == STATUS_INVALID_PARAM);
        Check(Quorvane_CaptureImageEx(&byte, 1, &value, nullptr) == STATUS_INVALID_PARAM);
        Check(Quorvane_GetDeviceInfo(nullptr) == STATUS_INVALID_PARAM);
        Check(Quorvane_GetDeviceInfoEx(&byte, 1, nullptr) == STATUS_INVALID_PARAM);
        Check(module_.commandsReceived == before);
        // Enrollment checks its argument first too, then puts the module in mode 1.
        Check(Quorvane_FpEnroll(nullptr) == STATUS_INVALID_PARAM);
    }

    fuzzing::ByteStream& s_;
    fuzzing::HostileModule module_;
    sim::VirtualPlatform machine_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::ByteStream stream(data, size);
    Session(stream).Run();
    return 0;
}
