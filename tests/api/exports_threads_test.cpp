// SPDX-License-Identifier: Apache-2.0
// The exports called from several threads at once: every answer is the one a
// single thread gets, and the settings read back what some thread wrote.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/template_header.h"
#include "match/matcher.h"
#include "quorvane/quorvane.h"
#include "support/synthetic_records.h"
#include "template/format/template_format.h"

namespace quorvane {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3;
constexpr int32_t kLevels[] = {1, 3, 5};
constexpr int kFingers = 10, kImpressions = 4;  // 40 templates

using Template = std::array<uint8_t, 512>;

// Four impressions each of ten unrelated fingers of 25..50 minutiae: turned,
// shifted up to 70 pixels (minutiae that leave the image are lost), jittered,
// with up to 65 % of the minutiae missing and spurious ones added, so that
// genuine pairs score from clear to doubtful and the levels answer
// differently.
std::vector<Template> Templates() {
    std::vector<Template> out;
    auto area = std::make_unique<WorkArea>();
    synthetic::Rng rng(12);
    for (int f = 0; f < kFingers; ++f) {
        // Seeds far apart: nearby seeds give overlapping random streams.
        const synthetic::MinutiaList finger =
            synthetic::Finger(static_cast<uint64_t>(f) * 100003 + 17, rng.Range(25, 50));
        for (int i = 0; i < kImpressions; ++i) {
            const synthetic::ImpressionChange c = synthetic::RandomChange(
                rng, {.rotation = 12, .shift = 70, .jitter = {1, 3}, .turn = {2, 8}, .dropPercent = {5, 65}, .extra = {0, 10}});
            const synthetic::Record record =
                synthetic::Encode(synthetic::Impression(finger, static_cast<uint64_t>(f * kImpressions + i), c));
            Template t{};
            EXPECT_EQ(AssembleTemplate(TemplateEncoderWorkOf(*area), record.data(), t.data()), FeatureResult::kOk);
            out.push_back(t);
        }
    }
    return out;
}

struct Comparison {
    int32_t first, second, level;
};

// Every ordered pair of different templates at every level.
std::vector<Comparison> Comparisons(int32_t count) {
    std::vector<Comparison> out;
    for (int32_t a = 0; a < count; ++a)
        for (int32_t b = 0; b < count; ++b)
            if (a != b)
                for (int32_t level : kLevels) out.push_back({a, b, level});
    return out;
}

// Runs body(t) on kThreads threads released together.
template <class Body>
void OnThreads(Body body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            body(t);
        });
    for (std::thread& th : threads) th.join();
}

TEST(ExportThreads, MatchTemplateOnEightThreadsGivesTheSerialAnswers) {
    const std::vector<Template> templates = Templates();
    const std::vector<Comparison> comparisons = Comparisons(static_cast<int32_t>(templates.size()));

    // The serial answers: the matcher's score in an area of its own against
    // the level's threshold, and the export on this thread alone.
    auto area = std::make_unique<WorkArea>();
    std::vector<int32_t> serial(comparisons.size());
    int matched[6] = {};
    for (size_t k = 0; k < comparisons.size(); ++k) {
        const Comparison& c = comparisons[k];
        int32_t score = 0;
        MatchRecords(*area, templates[static_cast<size_t>(c.first)].data(),
                     templates[static_cast<size_t>(c.second)].data(), &score);
        serial[k] = score >= kLevelThreshold[c.level] ? STATUS_OK : STATUS_NOT_MATCHED;
        ASSERT_EQ(Quorvane_MatchTemplate(templates[static_cast<size_t>(c.first)].data(),
                                         templates[static_cast<size_t>(c.second)].data(), c.level),
                  serial[k]);
        matched[c.level] += serial[k] == STATUS_OK;
    }
    // Genuine pairs are 10 * 4 * 3 = 120 of the 1560; fewer pairs match at
    // each stricter level.
    EXPECT_LT(matched[1], 130);
    EXPECT_GT(matched[1], matched[3]);
    EXPECT_GT(matched[3], matched[5]);
    EXPECT_GT(matched[5], 40);

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<int32_t> answers(comparisons.size(), -1);
        std::atomic<size_t> next{0};
        OnThreads([&](int) {
            for (size_t k = next++; k < comparisons.size(); k = next++) {
                const Comparison& c = comparisons[k];
                answers[k] = Quorvane_MatchTemplate(templates[static_cast<size_t>(c.first)].data(),
                                                    templates[static_cast<size_t>(c.second)].data(), c.level);
            }
        });
        size_t differ = 0;
        for (size_t k = 0; k < comparisons.size(); ++k) differ += answers[k] != serial[k];
        EXPECT_EQ(differ, 0u) << "of " << comparisons.size();
    }
}

// Threads that set and read the timeout and install and remove a handler
// while others compare: every read is a value some thread set, and the last
// setting stays.
void QUORVANE_CALL IgnoreEvent(int32_t, const void*) {}

TEST(ExportThreads, SettingsFromSeveralThreads) {
    const std::vector<Template> templates = Templates();
    std::atomic<int> outOfRange{0}, failed{0};
    OnThreads([&](int t) {
        const int32_t own = t + 1;
        for (int i = 0; i < 2000; ++i) {
            if (t % 2 == 0) {
                if (Quorvane_SetTimeout(own) != STATUS_OK) ++failed;
                int32_t seconds = 0;
                if (Quorvane_GetTimeout(&seconds) != STATUS_OK) ++failed;
                if (seconds < 1 || seconds > kThreads) ++outOfRange;
                Quorvane_InstallMessageHandler(i % 2 ? IgnoreEvent : nullptr);
            } else if (i % 20 == 0) {
                const size_t a = static_cast<size_t>(i / 20 + t) % templates.size();
                const int32_t status = Quorvane_MatchTemplate(templates[a].data(), templates[a].data(), 3);
                if (status != STATUS_OK) ++failed;
                if (Quorvane_GetQuality(templates[a].data()) <= 0) ++failed;
            } else {
                int32_t seconds = 0;
                if (Quorvane_GetTimeout(&seconds) != STATUS_OK) ++failed;
                if (seconds < 1 || seconds > kThreads) ++outOfRange;
            }
        }
    });
    EXPECT_EQ(outOfRange.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    ASSERT_EQ(Quorvane_SetTimeout(5), STATUS_OK);
    int32_t seconds = 0;
    ASSERT_EQ(Quorvane_GetTimeout(&seconds), STATUS_OK);
    EXPECT_EQ(seconds, 5);
    Quorvane_InstallMessageHandler(nullptr);
}

}  // namespace
}  // namespace quorvane
