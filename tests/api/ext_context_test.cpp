// SPDX-License-Identifier: Apache-2.0
// Contexts of quorvane_ext.h on several threads: contexts side by side give
// the results of one thread, any call sequence scores as the matcher, a call
// that overlaps another on one context is busy and harms nothing, and the
// global forms from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "api/context.h"
#include "api/ext_fixture.h"
#include "quorvane/quorvane_ext.h"
#include "support/synthetic_records.h"

namespace quorvane {
namespace {

using namespace ext_test;

// Exercises contexts and the global functions from one thread and from several, with
// single-threaded results as the reference. Separate contexts may run side by side, while a call
// that meets another on the same context returns busy and leaves its outputs alone. The tests
// therefore compute their expected answers first, start the threads, join them, and only then
// compare. Records are 370 bytes and templates 512, and results are compared byte for byte.
TEST(ExtContexts, EightThreadsWithEightContextsGiveTheResultsOfOneThread) {
    // All that one run produces: the records end to end at 370 bytes each, the templates end to
    // end at 512 bytes each, and the scores in the order of the pair loops.
    struct Job {
        Bytes record, templ;
        std::vector<int32_t> scores;
    };
    std::vector<const Bytes*> images;
    // Keeps the addresses of nine images, three impressions of each of three fingers, so
    // Impression must return references that stay valid. The list is complete before any thread
    // starts, and the threads only read it.
    for (uint64_t f = 1; f <= 3; ++f)
        for (uint64_t i = 1; i <= 3; ++i) images.push_back(&Impression(f, i));
    // The same work for the reference run and for each thread. It asserts nothing itself: a call
    // that fails leaves its output out, and the missing bytes show up in the comparisons
    // afterwards.
    const auto run = [&](QuorvaneContext* context, Job& job) {
        for (const Bytes* image : images) {
            uint8_t r[370];
            if (Quorvane_ContextExtractRecord(context, image->data(), 152, 200, r, 370) != STATUS_OK) continue;
            job.record.insert(job.record.end(), r, r + 370);
        }
        // Counts the records actually extracted, so the loops and offsets below stay inside the
        // buffer even if an extraction failed.
        const size_t n = job.record.size() / 370;
        // Scores each ordered pair, including a record with itself, so nine records give 81
        // scores.
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b) {
                int32_t s = -1;
                Quorvane_ContextScoreTemplates(context, job.record.data() + 370 * a, 370, job.record.data() + 370 * b,
                                               370, &s);
                job.scores.push_back(s);
            }
        // Consolidation needs three records, which start at offsets 0, 370 and 740.
        uint8_t t[512];
        if (n >= 3 && Quorvane_ContextConsolidateRecords(context, job.record.data(), job.record.data() + 370,
                                                         job.record.data() + 740, 370, t, 512) == STATUS_OK)
            job.templ.assign(t, t + 512);
        uint8_t one[512];
        if (n >= 1 && Quorvane_ContextMakeTemplate(context, job.record.data(), 370, one, 512) == STATUS_OK)
            job.templ.insert(job.templ.end(), one, one + 512);
    };
    Job alone;
    QuorvaneContext* single = Quorvane_NewContext();
    ASSERT_NE(single, nullptr);
    run(single, alone);
    Quorvane_FreeContext(single);
    // Without these two checks, a reference run in which calls failed could still agree with
    // threads failing in the same way. The size 1024 stands for one consolidated template and one
    // made from a single record.
    ASSERT_EQ(alone.record.size(), images.size() * 370);
    ASSERT_EQ(alone.templ.size(), 1024u);

    constexpr int kThreads = 8;
    Job jobs[kThreads];
    QuorvaneContext* contexts[kThreads];
    // The assignment inside the assertion stores the new context through the reference and checks
    // it in one step.
    for (QuorvaneContext*& c : contexts) ASSERT_NE(c = Quorvane_NewContext(), nullptr);
    std::vector<std::thread> threads;
    // std::ref is needed because std::thread copies its arguments. Each thread writes only to its
    // own Job and context, so no lock is needed.
    for (int k = 0; k < kThreads; ++k) threads.emplace_back(run, contexts[k], std::ref(jobs[k]));
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < kThreads; ++k) {
        EXPECT_EQ(jobs[k].record, alone.record) << k;
        EXPECT_EQ(jobs[k].scores, alone.scores) << k;
        EXPECT_EQ(jobs[k].templ, alone.templ) << k;
        Quorvane_FreeContext(contexts[k]);
    }
}

// Walks at random over reference and probe on one context and compares each score with
// InternalScore. Nothing that an earlier call left in the context may change a later answer,
// whether the pair repeats, is swapped or changes on one side.
TEST(ExtContexts, ScoresOfAnyCallSequenceAreTheMatchersWhateverRepeats) {
    // References and probes that repeat in runs, alternate, fail to decode,
    // have too few pairs, and calls of other kinds in between.
    std::vector<Bytes> records;
    for (uint64_t f = 0; f < 6; ++f) {
        // Records 3 to 5 use the seeds of records 0 to 2 again with 25 minutiae in place of 40.
        // Record 4, for example, has the seed of record 1.
        const synthetic::Record r = synthetic::Encode(synthetic::Finger(f % 3, f < 3 ? 40 : 25));
        records.emplace_back(r.begin(), r.end());
    }
    Bytes undecodable = records[0];
    // Byte 3 holds the count, and 61 is one more than a template may have. The header stays valid,
    // so scoring this record still returns STATUS_OK.
    undecodable[3] = 61;
    records.push_back(undecodable);
    // Six minutiae in one spot: a record that decodes but has no neighbour pair.
    MinutiaList spot = synthetic::Finger(5, 6);
    for (int i = 0; i < spot.count; ++i) spot.minutiae[i].x = 100, spot.minutiae[i].y = 120;
    const synthetic::Record lonely = synthetic::Encode(spot);
    records.emplace_back(lonely.begin(), lonely.end());
    const Bytes templ = TemplateOf(records[1]);
    QuorvaneContext* context = Quorvane_NewContext();
    ASSERT_NE(context, nullptr);
    // A fixed seed makes the sequence repeatable, so the call number in a failure message leads to
    // the same pair on the next run.
    synthetic::Rng rng(77);
    size_t r = 0, p = 1;
    for (int call = 0; call < 400; ++call) {
        // Draws 0 to 2 change the pair, 3 puts a different kind of call in between, and the rest
        // score the same pair again.
        switch (rng.Range(0, 5)) {
            case 0: r = static_cast<size_t>(rng.Range(0, static_cast<int32_t>(records.size()) - 1)); break;
            case 1: p = static_cast<size_t>(rng.Range(0, static_cast<int32_t>(records.size()) - 1)); break;
            case 2: std::swap(r, p); break;
            // Reference and probe stay as they are, so the next score repeats the last one after
            // other work has used the context.
            case 3: {
                uint8_t out[512];
                Quorvane_ContextMakeTemplate(context, templ.data(), 512, out, 512);
                break;
            }
            default: break;  // the same pair again
        }
        const Bytes& reference = records[r];
        const Bytes& probe = records[p];
        int32_t score = -1;
        ASSERT_EQ(Quorvane_ContextScoreTemplates(context, reference.data(), 370, probe.data(), 370, &score),
                  STATUS_OK);
        ASSERT_EQ(score, InternalScore(reference.data(), probe.data())) << "call " << call << ": " << r << " " << p;
    }
    Quorvane_FreeContext(context);
}

// Takes the claim by hand on the test's own thread, which makes the overlap certain and needs no
// timing. Each context function must then answer busy, and must work again as soon as the claim
// ends.
TEST(ExtContexts, ACallOnAContextInUseIsBusyAndTouchesNothing) {
    const Bytes& image = Impression(1, 1);
    const Bytes record = RecordOf(image), other = RecordOf(Impression(2, 1)), third = RecordOf(Impression(1, 2));
    QuorvaneContext* context = Quorvane_NewContext();
    ASSERT_NE(context, nullptr);
    int32_t before = -1;
    // The score from before the overlap, compared further down with the score of the same pair
    // after it.
    ASSERT_EQ(Quorvane_ContextScoreTemplates(context, record.data(), 370, third.data(), 370, &before), STATUS_OK);
    {
        const ContextClaim running(*context);  // stands for a call in progress on another thread
        ASSERT_TRUE(running.Held());
        Block rec(370), tpl(512);
        int32_t score = 12345;
        EXPECT_EQ(Quorvane_ContextExtractRecord(context, image.data(), 152, 200, rec.data(), 370), QUORVANE_STATUS_BUSY);
        EXPECT_EQ(Quorvane_ContextMakeTemplate(context, record.data(), 370, tpl.data(), 512), QUORVANE_STATUS_BUSY);
        EXPECT_EQ(Quorvane_ContextConsolidateRecords(context, record.data(), third.data(), record.data(), 370, tpl.data(),
                                                     512),
                  QUORVANE_STATUS_BUSY);
        // Uses a different reference from the score above, so a refused call that changed the
        // context anyway could show in the later score.
        EXPECT_EQ(Quorvane_ContextScoreTemplates(context, other.data(), 370, third.data(), 370, &score),
                  QUORVANE_STATUS_BUSY);
        // Busy comes before the argument checks: the call is not looked at.
        EXPECT_EQ(Quorvane_ContextScoreTemplates(context, nullptr, 0, nullptr, 0, nullptr), QUORVANE_STATUS_BUSY);
        EXPECT_TRUE(rec.Untouched());
        EXPECT_TRUE(tpl.Untouched());
        EXPECT_EQ(score, 12345);
        const ContextClaim second(*context);
        EXPECT_FALSE(second.Held());  // and a refused claim leaves the first one standing
    }
    // Given back: every call works again, with the answers it had.
    EXPECT_FALSE(context->busy.load());
    int32_t after = -1;
    ASSERT_EQ(Quorvane_ContextScoreTemplates(context, record.data(), 370, third.data(), 370, &after), STATUS_OK);
    EXPECT_EQ(after, before);
    uint8_t rec[370];
    ASSERT_EQ(Quorvane_ContextExtractRecord(context, image.data(), 152, 200, rec, 370), STATUS_OK);
    EXPECT_EQ(Bytes(rec, rec + 370), record);
    // The same call that was busy above now reaches the argument checks.
    EXPECT_EQ(Quorvane_ContextScoreTemplates(context, nullptr, 0, nullptr, 0, nullptr), STATUS_INVALID_PARAM);
    Quorvane_FreeContext(context);
}

// Three threads run the same calls on one context, and each call must either give the answer known
// from a lone run or report busy. Any other status or any different byte is a failure. How often
// calls collide depends on the scheduler, so the number of busy answers is recorded and not
// checked.
TEST(ExtContexts, ThreadsHammeringOneContextGetTheSerialAnswerOrBusy) {
    // A fixed list of calls (mostly scores, some templates and extractions,
    // which run long enough for others to run into them) with the answer
    // each has on a context of its own.
    struct Call {
        int kind;  // 0 score, 1 template, 2 extraction
        // An image for an extraction and a record otherwise. The second pointer, b, is used only
        // by scoring.
        const Bytes* a;
        const Bytes* b;
        // Filled by the lone run: 4 bytes for a score, 512 for a template and 370 for an
        // extraction.
        Bytes answer;
    };
    const Bytes& image1 = Impression(1, 1);
    const Bytes& image2 = Impression(2, 1);
    std::vector<Bytes> records = {RecordOf(image1), RecordOf(Impression(1, 2)), RecordOf(image2),
                                  RecordOf(Impression(2, 2)), RecordOf(Impression(3, 1))};
    // The records must all be added before the call list is built, because the calls keep pointers
    // to elements and a growing vector would move them.
    for (uint64_t f = 0; f < 3; ++f) {
        const synthetic::Record r = synthetic::Encode(synthetic::Finger(f + 40, 30));
        records.emplace_back(r.begin(), r.end());
    }
    const auto run = [](QuorvaneContext* context, const Call& call, Bytes& out) {
        switch (call.kind) {
            case 0: {
                int32_t score = -1;
                const int32_t status = Quorvane_ContextScoreTemplates(context, call.a->data(), 370, call.b->data(), 370, &score);
                // Stores the score as raw bytes, so all three kinds of call can be compared in the
                // same way.
                out.assign(reinterpret_cast<const uint8_t*>(&score), reinterpret_cast<const uint8_t*>(&score) + 4);
                return status;
            }
            case 1:
                out.assign(512, 0);
                return Quorvane_ContextMakeTemplate(context, call.a->data(), 370, out.data(), 512);
            default:
                out.assign(370, 0);
                return Quorvane_ContextExtractRecord(context, call.a->data(), 152, 200, out.data(), 370);
        }
    };
    std::vector<Call> calls;
    synthetic::Rng rng(5);
    for (int i = 0; i < 60; ++i) {
        // Of the 60 calls, numbers 7, 27 and 47 are extractions, nine are templates and the other
        // 48 are scores. Number 7 also fits the template rule, but the extraction test comes
        // first.
        const int kind = i % 20 == 7 ? 2 : i % 6 == 1 ? 1 : 0;
        const Bytes* a = kind == 2 ? (i % 40 == 7 ? &image1 : &image2)
                                   : &records[static_cast<size_t>(rng.Range(0, static_cast<int32_t>(records.size()) - 1))];
        const Bytes* b = &records[static_cast<size_t>(rng.Range(0, static_cast<int32_t>(records.size()) - 1))];
        calls.push_back({kind, a, b, {}});
    }
    QuorvaneContext* alone = Quorvane_NewContext();
    ASSERT_NE(alone, nullptr);
    for (Call& c : calls) ASSERT_EQ(run(alone, c, c.answer), STATUS_OK);
    Quorvane_FreeContext(alone);

    QuorvaneContext* shared = Quorvane_NewContext();
    ASSERT_NE(shared, nullptr);
    constexpr int kThreads = 3, kRounds = 12;
    struct Tally {
        // Each thread has its own tally, read only after the join, so plain counters are enough.
        size_t ok = 0, busy = 0, wrong = 0, other = 0;
    };
    Tally tallies[kThreads];
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Holds each thread until all have started, so that their calls overlap from the
            // beginning.
            while (ready.load() < kThreads) {
            }
            Bytes out;
            for (int round = 0; round < kRounds; ++round)
                for (size_t i = 0; i < calls.size(); ++i) {
                    // Each thread starts 17 calls further on and wraps around: thread 2 begins at
                    // call 34 and returns to call 0 after call 59. The threads are thus mostly at
                    // different calls, and an answer mixed up between them would be noticed.
                    const Call& c = calls[(i + static_cast<size_t>(t) * 17) % calls.size()];
                    const int32_t status = run(shared, c, out);
                    // The status comes first because a busy call leaves only the starting values
                    // in out, which are not an answer to compare.
                    if (status == QUORVANE_STATUS_BUSY) ++tallies[t].busy;
                    else if (status != STATUS_OK) ++tallies[t].other;
                    else if (out != c.answer) ++tallies[t].wrong;
                    else ++tallies[t].ok;
                }
        });
    for (std::thread& t : threads) t.join();
    size_t ok = 0, busy = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(tallies[t].other, 0u) << "thread " << t;
        EXPECT_EQ(tallies[t].wrong, 0u) << "thread " << t;
        ok += tallies[t].ok;
        busy += tallies[t].busy;
    }
    // All 3 * 12 * 60 = 2160 calls must have ended as correct or busy.
    EXPECT_EQ(ok + busy, size_t{kThreads} * kRounds * calls.size());
    EXPECT_GT(ok, 0u);  // a busy call met one that ran
    ::testing::Test::RecordProperty("busy", static_cast<int>(busy));
    // The context is whole afterwards.
    Bytes out;
    // With no other thread left, busy is no longer acceptable and each call must succeed.
    for (const Call& c : calls) {
        ASSERT_EQ(run(shared, c, out), STATUS_OK);
        EXPECT_EQ(out, c.answer);
    }
    Quorvane_FreeContext(shared);
}

// The functions without a context may be called from many threads at once, and here busy counts as
// wrong: each call must return its real result. Even threads extract and score, while odd threads
// score and match, so different kinds of work overlap.
TEST(ExtGlobalThreads, GlobalFormsAndTheTwelveFromManyThreadsGiveTheResultsOfOne) {
    const Bytes& image = Impression(1, 1);
    const Bytes reference = TemplateOf(RecordOf(Impression(1, 2)));
    const Bytes other = TemplateOf(RecordOf(Impression(2, 1)));
    int32_t wantScore = -1, wantOther = -1;
    ASSERT_EQ(Quorvane_ScoreTemplates(reference.data(), 512, other.data(), 512, &wantOther), STATUS_OK);
    const Bytes record = RecordOf(image);
    ASSERT_EQ(Quorvane_ScoreTemplates(reference.data(), 512, record.data(), 370, &wantScore), STATUS_OK);
    // Threads only count failures here, and the single check follows the join.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 6; ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < 6; ++round) {
                uint8_t r[370];
                int32_t s = -1;
                if (k % 2 == 0) {
                    if (Quorvane_ExtractRecord(image.data(), 152, 200, r, 370) != STATUS_OK ||
                        std::memcmp(r, record.data(), 370) != 0)
                        ++wrong;
                    // Scores the record this thread has just extracted, so a damaged extraction
                    // can fail here as well.
                    if (Quorvane_ScoreTemplates(reference.data(), 512, r, 370, &s) != STATUS_OK || s != wantScore)
                        ++wrong;
                } else {
                    if (Quorvane_ScoreTemplates(reference.data(), 512, other.data(), 512, &s) != STATUS_OK ||
                        s != wantOther)
                        ++wrong;
                    // Level 1 matches from a score of 130, so the expected status follows from the
                    // score computed before the threads started: 130 would match and 129 would
                    // not.
                    if (Quorvane_MatchTemplate(reference.data(), other.data(), 1) !=
                        (wantOther >= 130 ? STATUS_OK : STATUS_NOT_MATCHED))
                        ++wrong;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace quorvane
