// The virtual fingerprint module: a software module that honours everything
// the library relies on at the module's end, over both transports (USB SCSI
// requests and a serial byte stream), and misbehaves on request.
//
// It answers the probe; returns filler for a configurable number of polls
// before each reply and data head; keeps the finger on or off the sensor by a
// script; captures images from a source; serves them as two raw halves (USB)
// or a train of 512-byte data packets (serial); serves an information block.
// It records every command packet and command block it received.
//
// A scripted exchange is a table row:
//   {"status 5 on detect", {Fault::Reply(CMD_DETECT_FINGER, FaultKind::Status, 5)}, ...}
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "sim/virtual_platform.h"

namespace quorvane::sim {

// Where a fault strikes.
enum class Stage : uint8_t {
    Send,       // the request that carries the command to the module (USB)
    Reply,      // the reply packet, and the request that carries it
    Data,       // a data packet (index: its place in the train), and the head request
    DataBody,   // the request that carries the rest of a data packet (USB)
    ImageHalf,  // the raw image half (index 0 or 1) (USB)
};

enum class FaultKind : uint8_t {
    // Packet faults (Reply, Data).
    NeverReady,     // filler forever (USB); nothing is sent (serial)
    BadChecksum,    // the stored checksum is one off
    WrongEcho,      // bytes 4-5 carry another command code (checksum right)
    WrongStart,     // a wrong start word (checksum right)
    ForeignReply,   // a reply addressed to another node comes first, then the real one
    Status,         // the status word is value
    Length,         // Reply of CMD_GET_INFO: the block length is value; Data: a packet of L = value
    // Request faults (any stage).
    ScsiError,      // the request ends with SCSI status value (0 means check condition)
    ShortTransfer,  // only value bytes are transferred (a command cut short gets no answer;
                    // serial: sent, then silence)
    SystemError,    // the system call fails
};

struct Fault {
    uint16_t command = 0;   // 0: every command
    Stage stage = Stage::Reply;
    FaultKind kind = FaultKind::NeverReady;
    uint32_t value = 0;
    int32_t index = -1;     // Data, ImageHalf: which one; -1 every one

    static Fault Reply(uint16_t command, FaultKind kind, uint32_t value = 0) {
        return {command, Stage::Reply, kind, value, -1};
    }
    static Fault Data(uint16_t command, FaultKind kind, uint32_t value = 0, int32_t index = -1) {
        return {command, Stage::Data, kind, value, index};
    }
    static Fault At(Stage stage, uint16_t command, FaultKind kind, uint32_t value = 0, int32_t index = -1) {
        return {command, stage, kind, value, index};
    }
};

// Presence answered by successive finger detections: a list of steps, each
// holding one presence byte for a number of polls; the last step holds on.
//   FingerScript().Absent(3).Present(5)  absent for 3 polls, then present
//   FingerScript::PlacedAfter(3).LiftedAfter(5)  the same, then absent again
class FingerScript {
public:
    FingerScript& Absent(int32_t polls) { return Hold(0, polls); }
    FingerScript& Present(int32_t polls) { return Hold(1, polls); }
    FingerScript& Hold(uint8_t presence, int32_t polls);

    static FingerScript Always(uint8_t presence) { return FingerScript().Hold(presence, 1); }
    static FingerScript PlacedAfter(int32_t polls) { return FingerScript().Absent(polls).Present(1); }
    // Keeps the finger on for polls detections from its placement, then lifts it.
    FingerScript& LiftedAfter(int32_t polls);
    // A person who touches the sensor count times: absent for absentPolls
    // detections, present for presentPolls, and so on; absent at the end.
    static FingerScript Touches(int32_t count, int32_t absentPolls, int32_t presentPolls);
    // The same without an end: absent, present, absent, ... for ever.
    static FingerScript TouchesForever(int32_t absentPolls, int32_t presentPolls);

    // The presence at detection number poll (0-based).
    uint8_t At(int64_t poll) const;

private:
    struct Step {
        uint8_t presence;
        int32_t polls;
    };
    std::vector<Step> steps_;
    bool cycles_ = false;  // the steps start over after the last
};

// Fills one image of width x height pixels (grey, row by row).
using ImageSource = std::function<void(uint8_t* pixels, int32_t width, int32_t height)>;

// A striped pattern, the simplest stand-in for a finger.
void TestPattern(uint8_t* pixels, int32_t width, int32_t height);

// One synthetic finger, grown from seed at the first capture; every capture
// is a fresh impression of it (impression seeds 1, 2, ... of the finger). A
// 152 x 200 image is a sensor impression; other sizes are rendered at the
// working pitch, as the enrollment path takes them. The default source.
ImageSource SyntheticFingerSource(uint64_t seed);
inline constexpr uint64_t kDefaultFingerSeed = 1;

// Reads a binary PGM (P5, 8-bit). False with a message in error when it cannot.
bool ReadPgm(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
             std::string& error);

class VirtualModule final : public ScsiTarget, public SerialPeer {
public:
    VirtualModule();

    // Configuration.
    uint16_t imageWidth = 152;        // the size reported by CMD_UPLOAD_IMAGE
    uint16_t imageHeight = 200;
    ImageSource source = SyntheticFingerSource(kDefaultFingerSeed);
    std::vector<uint8_t> info;        // the information block
    FingerScript finger = FingerScript::Always(0);
    int32_t replyFillers = 0;         // filler answers before each reply (USB)
    int32_t dataFillers = 0;          // filler answers before each data head (USB)
    std::vector<Fault> faults;

    // Captures take the next of these files, and the size reported becomes its size.
    bool UseImageFiles(const std::vector<std::string>& paths, std::string& error);

    // What it received.
    std::vector<std::array<uint8_t, 26>> commands;
    std::vector<std::array<uint8_t, 6>> cdbs;
    int64_t detections = 0;
    int32_t captures = 0;
    uint16_t mode = 1;

    std::vector<uint16_t> CommandCodes() const;
    int Requests(uint8_t function) const;   // command blocks received with this function byte
    void ClearRecords();

    // USB transport.
    ScsiAnswer Execute(const ScsiRequest& request) override;

    // Serial transport.
    uint32_t Receive(const uint8_t* data, uint32_t length) override;
    uint32_t Available() override { return static_cast<uint32_t>(output_.size()); }
    uint32_t Send(uint8_t* out, uint32_t length) override;
    void Purge() override;

private:
    struct Packet {
        std::vector<uint8_t> bytes;
        bool neverReady = false;
        int32_t index = 0;         // place in the data train
        int32_t fillers = 0;
    };
    enum class Transport { Usb, Serial };

    void OnCommand(const uint8_t* command, Transport transport);
    const Fault* Find(Stage stage, FaultKind kind, int32_t index = -1) const;
    Packet MakeReply(const uint8_t* command, uint16_t status, const uint8_t* result, uint32_t resultLength);
    Packet MakeData(uint16_t status, const uint8_t* payload, uint32_t payloadLength, int32_t index);
    void ApplyPacketFaults(Packet& packet, Stage stage);
    void TakeImage();
    uint8_t ImageByte(uint64_t offset) const;
    ScsiAnswer RequestFault(Stage stage, int32_t index, uint32_t asked) const;

    uint16_t code_ = 0;            // the command being answered
    uint8_t host_ = 0;             // its source address
    uint8_t self_ = 0;             // its destination address
    std::deque<Packet> replies_;   // USB: replies waiting for the poll
    int32_t replyFillersLeft_ = 0;
    std::deque<Packet> data_;      // USB: data packets waiting for the head read
    bool headRead_ = false;
    bool imageReady_ = false;
    std::vector<uint8_t> image_;   // the captured image
    std::vector<uint8_t> input_;   // serial: bytes towards the next command
    std::deque<uint8_t> output_;   // serial: bytes for the host
    std::vector<std::string> files_;
};

// A ready machine for the tool and demos: C a fixed disk, D a CD-ROM that
// never answers, E an ordinary flash drive, F the module.
struct VirtualMachine {
    VirtualModule module;
    VirtualPlatform platform;
    VirtualMachine();
};

}  // namespace quorvane::sim
