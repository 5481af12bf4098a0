// SPDX-License-Identifier: Apache-2.0
#include "eval/protocol.h"

namespace eval {

// Starting j after i gives each unordered pair once, n * (n - 1) / 2 in all: 80 images make 3,160
// pairs.
ImpressionPairs MakeImpressionPairs(const std::vector<DatasetImage>& images) {
    ImpressionPairs pairs;
    const int32_t n = static_cast<int32_t>(images.size());
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(j);
            (images[a].finger == images[b].finger ? pairs.genuine : pairs.impostor).push_back({i, j});
        }
    }
    return pairs;
}

EnrollmentProtocol MakeEnrollmentProtocol(const std::vector<DatasetImage>& images) {
    EnrollmentProtocol protocol;
    const int32_t n = static_cast<int32_t>(images.size());
    for (int32_t i = 0; i < n; ++i) {
        const DatasetImage& image = images[static_cast<size_t>(i)];
        // Taken before the enrollment checks, so a finger that cannot be enrolled still supplies
        // probes, which then count only as impostor attempts.
        if (image.impression >= kFirstProbeImpression) protocol.probes.push_back(i);
        if (image.impression != kEnrollImpressions[0]) continue;
        EnrolledFinger finger;
        finger.finger = image.finger;
        int found = 0;
        // Relies on the order of ListDataset: a finger's images are adjacent, and impressions 2
        // and 3 come after the 1 at i.
        for (int32_t j = i; j < n && images[static_cast<size_t>(j)].finger == image.finger; ++j) {
            for (int k = 0; k < 3; ++k) {
                if (images[static_cast<size_t>(j)].impression == kEnrollImpressions[k]) {
                    finger.images[k] = j;
                    ++found;
                }
            }
        }
        // Three hits mean all three impressions only because ListDataset refuses duplicates.
        if (found == 3) protocol.fingers.push_back(finger);
    }
    // The reference stored is the position in protocol.fingers, not the finger number. Ten
    // complete fingers of 8 impressions give 50 genuine and 450 impostor comparisons.
    for (size_t f = 0; f < protocol.fingers.size(); ++f) {
        for (const int32_t p : protocol.probes) {
            const bool same = images[static_cast<size_t>(p)].finger == protocol.fingers[f].finger;
            (same ? protocol.genuine : protocol.impostor).push_back({static_cast<int32_t>(f), p});
        }
    }
    return protocol;
}

}  // namespace eval
