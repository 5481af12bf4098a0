#include "tool_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tool {

void Error(const std::string& message) { std::fprintf(stderr, "quorvane: %s\n", message.c_str()); }

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        Error(path + ": " + std::strerror(errno));
        return false;
    }
    out.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) Error(path + ": read error");
    return ok;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        Error(path + ": " + std::strerror(errno));
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok) {
        Error(path + ": write error");
        std::remove(path.c_str());
        return false;
    }
    return true;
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
