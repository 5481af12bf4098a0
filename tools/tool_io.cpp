#include "tool_io.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "fileio/file_io.h"

namespace tool {

namespace {

// The files this run has read, by identity, with the path each was read by.
struct InputFiles {
    std::mutex lock;
    std::map<fileio::FileId, std::string> paths;
};

InputFiles& Inputs() {
    static InputFiles inputs;
    return inputs;
}

// False, with a message, when path names a file this run has read.
bool NotAnInput(const std::string& path) {
    fileio::FileId id;
    if (!fileio::IdentityOf(path, id)) return true;
    InputFiles& inputs = Inputs();
    std::lock_guard<std::mutex> guard(inputs.lock);
    const auto it = inputs.paths.find(id);
    if (it == inputs.paths.end()) return true;
    Error(path + ": is an input of this command" + (it->second == path ? "" : " (" + it->second + ")") +
          "; not overwritten");
    return false;
}

// Reads path and notes it among the inputs (also when it is too large: it is
// still the user's file).
fileio::ReadStatus Read(const std::string& path, size_t limit, std::vector<uint8_t>& out, std::string& error) {
    fileio::FileId id;
    const fileio::ReadStatus status = fileio::ReadWhole(path, limit, out, error, &id);
    if (status != fileio::ReadStatus::kFailed) {
        InputFiles& inputs = Inputs();
        std::lock_guard<std::mutex> guard(inputs.lock);
        inputs.paths.emplace(id, path);
    }
    return status;
}

}  // namespace

void Error(const std::string& message) { std::fprintf(stderr, "quorvane: %s\n", message.c_str()); }

bool ReadFile(const std::string& path, size_t limit, const char* what, std::vector<uint8_t>& out) {
    std::string error;
    const fileio::ReadStatus status = Read(path, limit, out, error);
    if (status == fileio::ReadStatus::kRead) return true;
    Error(path + ": " + (status == fileio::ReadStatus::kTooLarge ? "not " + std::string(what) + " (" + error + ")"
                                                                 : error));
    return false;
}

bool ReadImageBytes(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    const fileio::ReadStatus status = Read(path, imageio::kMaxFileBytes, out, error);
    if (status == fileio::ReadStatus::kTooLarge) error = imageio::TooLargeForAnImage(error);
    return status == fileio::ReadStatus::kRead;
}

bool ReadImage(const std::string& path, imageio::GreyImage& image) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadImageBytes(path, bytes, error) || !imageio::DecodeGrey(bytes.data(), bytes.size(), image, error)) {
        Error(path + ": " + error);
        return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    if (!NotAnInput(path)) return false;
    std::string error;
    if (!fileio::WriteAtomically(path, data, size, error)) {
        Error(path + ": " + error);
        return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
    return WriteFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool WritePng(const std::string& path, const imageio::GreyImage& image) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!imageio::EncodePng(image, bytes, error)) {
        Error(path + ": " + error);
        return false;
    }
    return WriteFile(path, bytes.data(), bytes.size());
}

bool WritePng(const std::string& path, const imageio::RgbImage& image) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!imageio::EncodePng(image, bytes, error)) {
        Error(path + ": " + error);
        return false;
    }
    return WriteFile(path, bytes.data(), bytes.size());
}

std::string TakeOutputOption(std::vector<std::string>& args) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-o") {
            std::string path = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            return path;
        }
    }
    return {};
}

}  // namespace tool
