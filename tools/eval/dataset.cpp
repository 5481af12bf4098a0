// SPDX-License-Identifier: Apache-2.0
#include "eval/dataset.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace eval {

namespace {

// Accepts plain digits only: no sign, no spaces. The limit of 12 characters keeps the result below
// 10^12, so the int64_t sum cannot overflow. value is written only on success.
bool ParseNumber(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 12) return false;
    int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Splits at the last dot and the first underscore. "12_3.PNG" gives finger 12, impression 3;
// "1_2_3.png" is refused because "2_3" is not a number. finger may already be set when the
// impression fails.
bool ParseImageName(const std::string& fileName, int64_t& finger, int64_t& impression) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = Lower(fileName.substr(dot + 1));
    if (ext != "png" && ext != "pgm" && ext != "tif" && ext != "tiff") return false;
    const std::string stem = fileName.substr(0, dot);
    const size_t bar = stem.find('_');
    if (bar == std::string::npos) return false;
    return ParseNumber(stem.substr(0, bar), finger) && ParseNumber(stem.substr(bar + 1), impression);
}

bool ListDataset(const std::string& folder, std::vector<DatasetImage>& images, std::string& error,
                 std::vector<std::string>* skipped) {
    namespace fs = std::filesystem;
    images.clear();
    if (skipped) skipped->clear();
    std::error_code ec;
    // Stepped with an error code: a folder that fails half way is an error, not an exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // A separate error code, so that an entry whose type cannot be read is passed over without
        // ending the loop through ec. Such entries and subfolders are not listed in skipped.
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        DatasetImage image;
        image.name = entry.path().filename().string();
        if (!ParseImageName(image.name, image.finger, image.impression)) {
            if (skipped) skipped->push_back(image.name);
            continue;
        }
        image.path = entry.path().string();
        images.push_back(std::move(image));
    }
    // Reached when opening or stepping failed; images may then hold a partial, unsorted list.
    if (ec) {
        error = ec.message();
        return false;
    }
    if (skipped) std::sort(skipped->begin(), skipped->end());
    if (images.empty()) {
        error = "no images named FINGER_IMPRESSION.png (or .pgm, .tif, .tiff)";
        return false;
    }
    // Directory order is unspecified, so sorting makes the result repeatable. The name breaks
    // ties, which fixes the order in the message about duplicates.
    std::sort(images.begin(), images.end(), [](const DatasetImage& a, const DatasetImage& b) {
        if (a.finger != b.finger) return a.finger < b.finger;
        if (a.impression != b.impression) return a.impression < b.impression;
        return a.name < b.name;
    });
    // After the sort, equal pairs are neighbours, so one pass finds them. Different names can
    // collide: "1_1.png" and "01_1.png" both parse to finger 1, impression 1.
    for (size_t i = 1; i < images.size(); ++i) {
        if (images[i].finger == images[i - 1].finger && images[i].impression == images[i - 1].impression) {
            error = "finger " + std::to_string(images[i].finger) + " impression " +
                    std::to_string(images[i].impression) + " is there twice (" + images[i - 1].name + ", " +
                    images[i].name + ")";
            return false;
        }
    }
    return true;
}

// Takes the last component of the path: "sets/a/" gives "a". Names that say nothing, such as "."
// or "..", are resolved against the file system first, and a path with no last component, such as
// the root, gives "/".
std::string SetName(const std::string& folder) {
    auto last = [](std::filesystem::path path) {
        if (!path.empty() && path.filename().empty()) path = path.parent_path();  // "set/" ends in an empty name
        return path.filename().string();
    };
    std::string name = last(std::filesystem::path(folder).lexically_normal());
    if (name.empty() || name == "." || name == "..") {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), ec);
        name = ec ? std::string() : last(absolute);
    }
    return name.empty() ? std::string("/") : name;
}

}  // namespace eval
