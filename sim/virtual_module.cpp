#include "sim/virtual_module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quorvane::sim {

namespace {

// The module's side of the protocol, written out here on its own rather than
// taken from the library, so the two can be held against each other.
constexpr uint8_t kFiller = 0xAF;
constexpr uint32_t kPacket = 26;
constexpr uint16_t kCmdProbe = 1, kCmdInfo = 4, kCmdCapture = 32, kCmdDetect = 33, kCmdUpload = 34, kCmdMode = 36;
constexpr uint16_t kStatusUnknownCommand = 1;
constexpr uint32_t kChunk = 512;
// Images larger than this are reported but hold no pixels.
constexpr uint64_t kMaxStoredImage = 16u << 20;

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint16_t Sum(const uint8_t* p, size_t total) {
    uint32_t s = 0;
    for (size_t i = 0; i + 2 < total; ++i) s += p[i];
    return static_cast<uint16_t>(s);
}

void Seal(std::vector<uint8_t>& packet) { Put16(packet.data() + packet.size() - 2, Sum(packet.data(), packet.size())); }

}  // namespace

FingerScript& FingerScript::Hold(uint8_t presence, int32_t polls) {
    steps_.push_back({presence, polls < 0 ? 0 : polls});
    return *this;
}

FingerScript& FingerScript::LiftedAfter(int32_t polls) {
    if (!steps_.empty()) steps_.back().polls = polls;
    return Absent(1);
}

FingerScript FingerScript::Touches(int32_t count, int32_t absentPolls, int32_t presentPolls) {
    FingerScript script;
    for (int32_t i = 0; i < count; ++i) script.Absent(absentPolls).Present(presentPolls);
    return script.Absent(1);
}

FingerScript FingerScript::TouchesForever(int32_t absentPolls, int32_t presentPolls) {
    FingerScript script;
    script.Absent(absentPolls).Present(presentPolls);
    script.cycles_ = true;
    return script;
}

uint8_t FingerScript::At(int64_t poll) const {
    if (steps_.empty()) return 0;
    if (cycles_) {
        int64_t period = 0;
        for (const Step& s : steps_) period += s.polls;
        if (period > 0) poll %= period;
    }
    for (const Step& s : steps_) {
        if (poll < s.polls) return s.presence;
        poll -= s.polls;
    }
    return steps_.back().presence;
}

void TestPattern(uint8_t* pixels, int32_t width, int32_t height) {
    // Slanted stripes about 8 pixels apart, dark ridges on a light ground.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                ((x + 2 * y) / 4) % 2 ? 60 : 200;
}

bool ReadPgm(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
             std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot open";
        return false;
    }
    int w = 0, h = 0, maxval = 0;
    const bool header = std::fscanf(f, "P5 %d %d %d", &w, &h, &maxval) == 3 && std::fgetc(f) != EOF;
    bool ok = header && w > 0 && h > 0 && w <= 65535 && h <= 65535 && maxval > 0 && maxval <= 255;
    if (ok) {
        pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        ok = std::fread(pixels.data(), 1, pixels.size(), f) == pixels.size();
    }
    std::fclose(f);
    if (!ok) {
        error = path + ": not a binary 8-bit PGM image";
        return false;
    }
    width = w;
    height = h;
    return true;
}

VirtualModule::VirtualModule() {
    const char text[] = "Quorvane virtual fingerprint module; sensor 152x200; firmware 1.0";
    info.assign(text, text + sizeof text - 1);
    const uint8_t serial[] = {0x00, 0x01, 0x51, 0x56, 0xFF, 0x7F};
    info.insert(info.end(), serial, serial + sizeof serial);
}

bool VirtualModule::UseImageFiles(const std::vector<std::string>& paths, std::string& error) {
    for (const std::string& p : paths) {
        std::vector<uint8_t> pixels;
        int32_t w = 0, h = 0;
        if (!ReadPgm(p, pixels, w, h, error)) return false;
    }
    files_ = paths;
    return true;
}

std::vector<uint16_t> VirtualModule::CommandCodes() const {
    std::vector<uint16_t> codes;
    for (const auto& c : commands) codes.push_back(Get16(c.data() + 4));
    return codes;
}

int VirtualModule::Requests(uint8_t function) const {
    return static_cast<int>(
        std::count_if(cdbs.begin(), cdbs.end(), [function](const auto& c) { return c[1] == function; }));
}

void VirtualModule::ClearRecords() {
    commands.clear();
    cdbs.clear();
}

const Fault* VirtualModule::Find(Stage stage, FaultKind kind, int32_t index) const {
    for (const Fault& f : faults)
        if (f.stage == stage && f.kind == kind && (f.command == 0 || f.command == code_) &&
            (f.index < 0 || f.index == index))
            return &f;
    return nullptr;
}

VirtualModule::Packet VirtualModule::MakeReply(const uint8_t* command, uint16_t status, const uint8_t* result,
                                               uint32_t resultLength) {
    Packet p;
    p.bytes.assign(kPacket, 0);
    uint8_t* b = p.bytes.data();
    b[0] = 0xAA;
    b[1] = 0x55;
    b[2] = command[3];
    b[3] = command[2];
    Put16(b + 4, code_);
    Put16(b + 6, 2 + resultLength);
    Put16(b + 8, status);
    if (resultLength) std::memcpy(b + 10, result, std::min<uint32_t>(resultLength, 14));
    ApplyPacketFaults(p, Stage::Reply);
    return p;
}

VirtualModule::Packet VirtualModule::MakeData(uint16_t status, const uint8_t* payload, uint32_t payloadLength,
                                              int32_t index) {
    Packet p;
    p.index = index;
    p.fillers = dataFillers;
    p.bytes.assign(10 + 2 + payloadLength, 0);
    uint8_t* b = p.bytes.data();
    b[0] = 0xA5;
    b[1] = 0x5A;
    b[2] = self_;
    b[3] = host_;
    Put16(b + 4, code_);
    Put16(b + 6, 2 + payloadLength);
    Put16(b + 8, status);
    if (payloadLength) std::memcpy(b + 10, payload, payloadLength);
    ApplyPacketFaults(p, Stage::Data);
    return p;
}

void VirtualModule::ApplyPacketFaults(Packet& p, Stage stage) {
    if (const Fault* f = Find(stage, FaultKind::Length, p.index)) {
        if (stage == Stage::Data) {
            // A well-formed packet of the announced length: cut or zero-padded.
            p.bytes.resize(size_t{f->value} + 10, 0);
            Put16(p.bytes.data() + 6, f->value);
        } else if (code_ == kCmdInfo) {
            Put16(p.bytes.data() + 10, f->value);
        }
    }
    uint8_t* b = p.bytes.data();
    if (const Fault* f = Find(stage, FaultKind::Status, p.index)) Put16(b + 8, f->value);
    if (Find(stage, FaultKind::WrongEcho, p.index)) Put16(b + 4, static_cast<uint32_t>(code_) + 1);
    if (Find(stage, FaultKind::WrongStart, p.index)) std::swap(b[0], b[1]);
    Seal(p.bytes);
    if (Find(stage, FaultKind::BadChecksum, p.index)) ++p.bytes[p.bytes.size() - 2];
    p.neverReady = Find(stage, FaultKind::NeverReady, p.index) != nullptr;
}

void VirtualModule::TakeImage() {
    ++captures;
    if (!files_.empty()) {
        std::vector<uint8_t> pixels;
        int32_t w = 0, h = 0;
        std::string error;
        if (ReadPgm(files_[static_cast<size_t>(captures - 1) % files_.size()], pixels, w, h, error)) {
            imageWidth = static_cast<uint16_t>(w);
            imageHeight = static_cast<uint16_t>(h);
            image_ = std::move(pixels);
            return;
        }
    }
    const uint64_t n = uint64_t{imageWidth} * imageHeight;
    image_.assign(n <= kMaxStoredImage ? static_cast<size_t>(n) : 0, 0);
    if (!image_.empty() && source) source(image_.data(), imageWidth, imageHeight);
}

uint8_t VirtualModule::ImageByte(uint64_t offset) const {
    return offset < image_.size() ? image_[static_cast<size_t>(offset)] : 0;
}

void VirtualModule::OnCommand(const uint8_t* command, Transport transport) {
    std::array<uint8_t, 26> copy;
    std::memcpy(copy.data(), command, kPacket);
    commands.push_back(copy);
    replies_.clear();
    data_.clear();
    headRead_ = false;
    imageReady_ = false;
    // A packet that is not a well-formed command gets no answer.
    if (command[0] != 0x55 || command[1] != 0xAA || Get16(command + 24) != Sum(command, kPacket)) return;
    code_ = Get16(command + 4);
    host_ = command[2];
    self_ = command[3];

    uint8_t result[14] = {};
    uint32_t resultLength = 0;
    uint16_t status = 0;
    std::vector<Packet> data;
    switch (code_) {
        case kCmdProbe: break;
        case kCmdInfo:
            Put16(result, static_cast<uint32_t>(info.size()));
            resultLength = 2;
            data.push_back(MakeData(0, info.data(), static_cast<uint32_t>(info.size()), 0));
            break;
        case kCmdCapture: TakeImage(); break;
        case kCmdDetect:
            result[0] = finger.At(detections++);
            resultLength = 1;
            break;
        case kCmdUpload: {
            if (image_.empty() && captures == 0) TakeImage();
            Put16(result, imageWidth);
            Put16(result + 2, imageHeight);
            resultLength = 4;
            imageReady_ = true;
            if (transport == Transport::Serial) {
                const uint64_t n = uint64_t{imageWidth} * imageHeight;
                std::vector<uint8_t> chunk(kChunk + 2);
                int32_t index = 0;
                for (uint64_t at = 0; at < n; at += kChunk, ++index) {
                    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kChunk, n - at));
                    chunk[0] = chunk[1] = 0;  // two bytes the host does not interpret
                    for (uint32_t i = 0; i < count; ++i) chunk[2 + i] = ImageByte(at + i);
                    data.push_back(MakeData(0, chunk.data(), count + 2, index));
                }
            }
            break;
        }
        case kCmdMode: mode = Get16(command + 8); break;
        default:
            if (code_ != 37) status = kStatusUnknownCommand;
            break;
    }
    Packet reply = MakeReply(command, status, result, resultLength);
    // Data follows only a reply that says done.
    if (Get16(reply.bytes.data() + 8) != 0) data.clear();
    std::vector<Packet> answer;
    if (Find(Stage::Reply, FaultKind::ForeignReply)) {
        Packet foreign = reply;
        foreign.bytes[3] = static_cast<uint8_t>(host_ + 1);
        Seal(foreign.bytes);
        answer.push_back(foreign);
    }
    answer.push_back(reply);

    if (transport == Transport::Usb) {
        replies_.assign(answer.begin(), answer.end());
        replyFillersLeft_ = replyFillers;
        data_.assign(data.begin(), data.end());
        return;
    }
    // Serial: the whole answer goes out as one byte stream, up to a packet that
    // never comes or is cut short.
    std::vector<std::pair<const Packet*, Stage>> stream;
    for (const Packet& a : answer) stream.emplace_back(&a, Stage::Reply);
    for (const Packet& d : data) stream.emplace_back(&d, Stage::Data);
    for (const auto& [p, stage] : stream) {
        if (p->neverReady) return;
        const Fault* cut = Find(stage, FaultKind::ShortTransfer, p->index);
        const size_t n = cut ? std::min<size_t>(cut->value, p->bytes.size()) : p->bytes.size();
        output_.insert(output_.end(), p->bytes.begin(), p->bytes.begin() + static_cast<std::ptrdiff_t>(n));
        if (cut) return;
    }
}

ScsiAnswer VirtualModule::RequestFault(Stage stage, int32_t index, uint32_t asked) const {
    if (Find(stage, FaultKind::SystemError, index)) return {false, 0, 0};
    if (const Fault* f = Find(stage, FaultKind::ScsiError, index))
        return {true, f->value ? static_cast<uint8_t>(f->value) : kCheckCondition, 0};
    if (const Fault* f = Find(stage, FaultKind::ShortTransfer, index))
        return {true, 0, std::min(f->value, asked)};
    return {true, 0, asked};
}

ScsiAnswer VirtualModule::Execute(const ScsiRequest& r) {
    std::array<uint8_t, 6> cdb;
    std::memcpy(cdb.data(), r.cdb, 6);
    cdbs.push_back(cdb);
    if (r.cdb[0] != 0xEF) return {true, kCheckCondition, 0};
    const bool fromDevice = r.direction == DataDirection::FromDevice;
    auto filler = [&r] {
        if (r.data) std::memset(r.data, kFiller, r.length);
        return ScsiAnswer{true, 0, r.length};
    };
    // Copies bytes to the host as far as the request's fault lets them go.
    auto deliver = [&r](const uint8_t* bytes, size_t available, ScsiAnswer answer) {
        if (!answer.systemOk || answer.scsiStatus != 0) return answer;
        answer.transferred = static_cast<uint32_t>(std::min<size_t>(answer.transferred, available));
        if (answer.transferred) std::memcpy(r.data, bytes, answer.transferred);
        return answer;
    };
    switch (r.cdb[1]) {
        case 0x11: {
            if (fromDevice || r.length < kPacket || !r.data) return {true, kCheckCondition, 0};
            code_ = Get16(r.data + 4);
            ScsiAnswer a = RequestFault(Stage::Send, -1, r.length);
            if (!a.systemOk || a.scsiStatus != 0) return a;
            if (a.transferred < kPacket) {
                // Part of a command arrived: like any malformed command, no answer.
                replies_.clear();
                data_.clear();
                return a;
            }
            OnCommand(r.data, Transport::Usb);
            return a;
        }
        case 0x12: {
            if (!fromDevice) return {true, kCheckCondition, 0};
            if (replies_.empty() || replies_.front().neverReady) return filler();
            if (replyFillersLeft_ > 0) {
                --replyFillersLeft_;
                return filler();
            }
            const ScsiAnswer a = RequestFault(Stage::Reply, -1, r.length);
            const Packet p = replies_.front();
            if (a.systemOk && a.scsiStatus == 0) replies_.pop_front();
            return deliver(p.bytes.data(), p.bytes.size(), a);
        }
        case 0x14: {
            if (!fromDevice) return {true, kCheckCondition, 0};
            if (data_.empty() || data_.front().neverReady || headRead_) return filler();
            Packet& p = data_.front();
            if (p.fillers > 0) {
                --p.fillers;
                return filler();
            }
            const ScsiAnswer a = RequestFault(Stage::Data, p.index, r.length);
            if (a.systemOk && a.scsiStatus == 0) headRead_ = true;
            return deliver(p.bytes.data(), std::min<size_t>(8, p.bytes.size()), a);
        }
        case 0x15: {
            if (!fromDevice || !headRead_ || data_.empty()) return {true, kCheckCondition, 0};
            const Packet p = data_.front();
            data_.pop_front();
            headRead_ = false;
            const ScsiAnswer a = RequestFault(Stage::DataBody, p.index, r.length);
            return deliver(p.bytes.data() + 8, p.bytes.size() - 8, a);
        }
        case 0x17: {
            if (!fromDevice || !imageReady_ || r.cdb[2] > 1) return {true, kCheckCondition, 0};
            const int32_t half = r.cdb[2];
            const uint64_t h = uint64_t{imageWidth} * imageHeight / 2;
            ScsiAnswer a = RequestFault(Stage::ImageHalf, half, r.length);
            if (!a.systemOk || a.scsiStatus != 0) return a;
            for (uint32_t i = 0; i < a.transferred; ++i) r.data[i] = ImageByte(uint64_t(half) * h + i);
            return a;
        }
        default: return {true, kCheckCondition, 0};
    }
}

uint32_t VirtualModule::Receive(const uint8_t* data, uint32_t length) {
    input_.insert(input_.end(), data, data + length);
    while (input_.size() >= kPacket) {
        uint8_t command[kPacket];
        std::memcpy(command, input_.data(), kPacket);
        input_.erase(input_.begin(), input_.begin() + kPacket);
        OnCommand(command, Transport::Serial);
    }
    return length;
}

uint32_t VirtualModule::Send(uint8_t* out, uint32_t length) {
    uint32_t n = 0;
    for (; n < length && !output_.empty(); ++n) {
        out[n] = output_.front();
        output_.pop_front();
    }
    return n;
}

void VirtualModule::Purge() {
    input_.clear();
    output_.clear();
}

VirtualMachine::VirtualMachine() {
    platform.AddFixedDisk('C');
    platform.AddSilentCdRom('D');
    platform.AddFlashDrive('E');
    platform.AddModule('F', module);
}

}  // namespace quorvane::sim
