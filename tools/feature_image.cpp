// SPDX-License-Identifier: Apache-2.0
#include "feature_image.h"

#include <cstring>

#include "cli/image_sizes.h"
#include "extraction/extract_features.h"
#include "extraction/image_path.h"
#include "minutiae/candidates.h"
#include "tool_io.h"

namespace tool {

namespace {

// The work area of the image path for the commands, which run it on one
// thread: zero static storage whose pages are touched only as the steps use
// them (a fresh area would be written whole first), reused from one image to
// the next as the exports reuse theirs.
quorvane::WorkArea& PathArea() {
    // Both extraction functions below share this one area, so its contents last only until the
    // next image; whatever a caller needs must be copied out.
    static quorvane::WorkArea area;
    return area;
}

}  // namespace

bool ExtractImageFile(const std::string& path, ExtractedImage& out) {
    imageio::GreyImage image;
    if (!ReadImage(path, image)) return false;
    out.width = image.width;
    out.height = image.height;
    if (!quorvane::ImagePathAcceptsSize(image.width, image.height)) {
        Error(InputName(path) + ": " + cli::UnsupportedSizeMessage(image.width, image.height));
        return false;
    }
    quorvane::WorkArea* work = &PathArea();
    // These receive the working size, which can differ from the size as read. Every plane taken
    // from the area below is measured by them.
    int32_t w = 0, h = 0;
    if (!Succeeded(quorvane::LoadWorkingImage(*work, image.pixels.data(), image.width, image.height, w, h))) {
        Error(InputName(path) + ": the image path refused the image");
        return false;
    }
    const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
    out.working.width = w;
    out.working.height = h;
    // Taken before PreprocessImage, which changes these bytes in place.
    out.working.pixels.assign(work->bytes, work->bytes + size);
    quorvane::PreprocessImage(*work, w, h);
    // A failure here does not end the function: the skeleton and the minutiae are still copied, so
    // a caller can show why no record was made.
    out.recordMade = Succeeded(quorvane::ExtractFeatures(*work, w, h, out.record));
    // The same plane as the working image above, now holding what extraction left in it.
    out.skeleton.assign(work->bytes, work->bytes + size);
    const quorvane::ExtractionPlanes planes = quorvane::ExtractionPlanesOf(*work, w, h);
    std::memcpy(&out.minutiae, &quorvane::MinutiaeListsOf(planes).minutiae, sizeof out.minutiae);
    return true;
}

bool RecordOfImage(const std::string& path, const imageio::GreyImage& image, std::vector<uint8_t>& record) {
    if (!quorvane::ImagePathAcceptsSize(image.width, image.height)) {
        Error(InputName(path) + ": " + cli::UnsupportedSizeMessage(image.width, image.height));
        return false;
    }
    quorvane::WorkArea* work = &PathArea();
    // Sized first because the extraction writes through data(). The former contents are gone even
    // when it then fails.
    record.assign(quorvane::kRecordSize, 0);
    if (!quorvane::Succeeded(
            quorvane::PrepareAndExtract(*work, image.pixels.data(), image.width, image.height, record.data()))) {
        Error(InputName(path) + ": feature extraction failed (fewer than " +
              std::to_string(quorvane::kMinRecordMinutiae) + " minutiae)");
        return false;
    }
    return true;
}

bool ReadRecordTemplateOrImage(const std::string& path, std::vector<uint8_t>& bytes) {
    constexpr size_t kTemplateSize = 512;
    if (!ReadFile(path, imageio::kMaxFileBytes, "a record, template or image", bytes)) return false;
    // The size alone decides: a file of exactly 370 or 512 bytes is checked as a record or
    // template and never tried as an image.
    if (bytes.size() == quorvane::kRecordSize || bytes.size() == kTemplateSize) return CheckRecordOrTemplate(path, bytes);
    imageio::GreyImage image;
    std::string error;
    // The pixels are in image by now, so bytes can be reused for the record, replacing the file's
    // contents. A failure in RecordOfImage has its own message and does not reach the one below.
    if (imageio::DecodeGrey(bytes.data(), bytes.size(), image, error)) return RecordOfImage(path, image, bytes);
    Error(InputName(path) + ": " + std::to_string(bytes.size()) +
          " bytes; expected a 370-byte record, a 512-byte template or an image (" + error + ")");
    return false;
}

std::string TooFewMessage(const ExtractedImage& image) {
    // With 4 minutiae this gives "fewer than 6 minutiae (4 found)"; the count is there because
    // ExtractImageFile copies the list even without a record.
    return "fewer than " + std::to_string(quorvane::kMinRecordMinutiae) + " minutiae (" +
           std::to_string(image.minutiae.count) + " found)";
}

}  // namespace tool
