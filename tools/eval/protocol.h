// SPDX-License-Identifier: Apache-2.0
// The comparisons of an evaluation.
//
// Impression pairs: every two impressions of one finger are a genuine pair
// (28 per finger of 8 impressions); every two impressions of different
// fingers are an impostor pair (2,880 in a set of 10 x 8). Each unordered pair
// is compared once, the image that comes first in finger-then-impression order
// as the reference. FVC's own impostor rule (first impression against first
// impression) gives only 45 pairs for the 10 fingers of a B set, too few to
// measure a false-match rate at the upper security levels; with every
// impression the set gives 64 times as many, at the price that they are not
// independent (they still come from only 45 pairs of fingers).
//
// Enrollment: each finger with impressions 1, 2 and 3 is enrolled from them
// into a template; every template is verified against every verification
// probe, impressions 4 and later (4-8 in an FVC set) of every finger: its own
// finger's are genuine, the other fingers' impostor attempts.
#pragma once

#include <cstdint>
#include <vector>

#include "eval/dataset.h"

namespace eval {

// reference and probe index the image list (impression pairs) or, for the
// enrollment protocol, the enrolled finger list and the image list.
struct Comparison {
    int32_t reference = 0;
    int32_t probe = 0;
};

struct ImpressionPairs {
    std::vector<Comparison> genuine;
    std::vector<Comparison> impostor;
};

// images in the order ListDataset gives.
ImpressionPairs MakeImpressionPairs(const std::vector<DatasetImage>& images);

inline constexpr int64_t kEnrollImpressions[3] = {1, 2, 3};
inline constexpr int64_t kFirstProbeImpression = 4;

struct EnrolledFinger {
    int64_t finger = 0;
    int32_t images[3] = {0, 0, 0};  // the impressions 1, 2, 3, in capture order
};

struct EnrollmentProtocol {
    std::vector<EnrolledFinger> fingers;  // fingers lacking one of impressions 1-3 are left out
    std::vector<int32_t> probes;          // images of impression 4 or later
    std::vector<Comparison> genuine;      // (finger, probe of that finger)
    std::vector<Comparison> impostor;     // (finger, probe of another finger)
};

EnrollmentProtocol MakeEnrollmentProtocol(const std::vector<DatasetImage>& images);

}  // namespace eval
