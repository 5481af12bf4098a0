// SPDX-License-Identifier: Apache-2.0
// Reading, fitting and extracting the images of an evaluation.
#include "eval_images.h"

#include <chrono>
#include <mutex>
#include <new>
#include <vector>

#include "extraction/image_path.h"
#include "tool_io.h"

namespace tool {

namespace {

// Takes one image file from disk to an extracted record, timing the two stages separately.
// ExtractOne calls LoadFitted to read, decode and fit the image, then passes the fitted pixels to
// the extraction with the caller's work area. Failures are reported in the result, so one bad file
// need not stop a run.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A TIFF starts with its byte order mark, II or MM.
bool IsTiff(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'));
}

}  // namespace

bool LoadFitted(const std::string& path, eval::FitMode mode, imageio::GreyImage& fitted, int32_t& width,
                int32_t& height, std::string& error) {
    // Being static, the lock is shared by all threads; only TIFF decoding waits for it.
    static std::mutex tiffLock;  // the TIFF reader sets library-wide handlers
    std::vector<uint8_t> bytes;
    if (!tool::ReadImageBytes(path, bytes, error)) return false;
    imageio::GreyImage image;
    bool ok;
    if (IsTiff(bytes)) {
        std::lock_guard<std::mutex> lock(tiffLock);
        ok = imageio::DecodeGrey(bytes.data(), bytes.size(), image, error);
    } else {
        ok = imageio::DecodeGrey(bytes.data(), bytes.size(), image, error);
    }
    if (!ok) return false;
    // The size reported is that of the decoded image, before fitting changes it.
    width = image.width;
    height = image.height;
    fitted = eval::FitImage(image, mode);
    return true;
}

void ExtractOne(const eval::DatasetImage& image, eval::FitMode mode, quorvane::WorkArea& area, ImageResult& out) {
    const auto start = std::chrono::steady_clock::now();
    imageio::GreyImage fitted;
    try {
        if (!LoadFitted(image.path, mode, fitted, out.width, out.height, out.error)) return;
    } catch (const std::bad_alloc&) {
        out.error = "out of memory";  // one huge image fails alone; the others go on
        return;
    }
    // Set before extraction, so a file that was read but gave no record differs from an unreadable
    // one.
    out.read = true;
    out.readMs = 1000.0 * Seconds(start);
    const auto path = std::chrono::steady_clock::now();
    out.recordMade =
        Succeeded(quorvane::PrepareAndExtract(area, fitted.pixels.data(), fitted.width, fitted.height, out.record));
    out.pathMs = 1000.0 * Seconds(path);
    // The count is taken from the record only if one was made.
    out.minutiae = out.recordMade ? out.record[3] : 0;
}

// Cuts at the last dot: "1_2.png" gives "1_2".
std::string Stem(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace tool
