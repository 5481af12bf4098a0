// SPDX-License-Identifier: Apache-2.0
// The image sets that `quorvane eval` reads: a folder of files named
// {finger}_{impression}.{png,pgm,tif,tiff}, both numbers decimal, as the
// public fingerprint sets (and quorvane_synth_tool) lay them out. Images with
// the same finger number are impressions of one finger.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eval {

struct DatasetImage {
    std::string path;
    std::string name;    // file name without its folder
    int64_t finger = 0;
    int64_t impression = 0;
};

// Finger and impression of a file name such as "101_3.png"; false for names
// of another form (other extensions, "7_master.pgm", "a_1.png").
bool ParseImageName(const std::string& fileName, int64_t& finger, int64_t& impression);

// The images of a folder ordered by finger, then impression. Files of other
// names are skipped (their names, sorted, go to skipped when given). False
// with a reason when the folder cannot be read, holds no image or holds one
// finger and impression twice (e.g. 1_1.png, 1_1.pgm).
bool ListDataset(const std::string& folder, std::vector<DatasetImage>& images, std::string& error,
                 std::vector<std::string>* skipped = nullptr);

// The name a report gives the set: the last component of its folder as
// typed ("fvc2002-db1b" of "/data/fvc2002-db1b/"), never the rest of the
// path; for "." or "..", the name of the folder they stand for.
std::string SetName(const std::string& folder);

}  // namespace eval
