// SPDX-License-Identifier: Apache-2.0
// quorvane_make_gallery: writes gallery files of synthetic fingers (the
// generator of synthetic_gallery.h) and probe records, for the distributed
// search's tests and measurements.
//
//   quorvane_make_gallery --entries N [--seed S] [--whole G.db]
//                         [--round-robin K PREFIX] [--probes M DIR]
//
// Entry i has the id "person-i" (so byte order is not number order), a
// finger label on three entries in four, and the template of a finger of
// 30..50 minutiae; every 97th entry repeats the finger of the one before it,
// so that equal scores under different ids occur. --whole writes all entries
// into one gallery; --round-robin writes entry i into PREFIX-(i mod K).db, so
// that neighbours in id order land in different files. --probes writes M
// records DIR/probe-NNN.rec: the even ones other impressions of enrolled
// fingers (half of them of a finger two entries share), the odd ones fingers
// that are not enrolled. Existing files are
// refused. Exit 0 on success, 1 on failure, 2 on a usage error.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gallery_store/gallery.h"
#include "synthetic_gallery.h"
#include "template/format/template_format.h"

namespace {

using namespace quorvane;

constexpr const char* kUsage =
    "usage: quorvane_make_gallery --entries N [--seed S] [--whole G.db] [--round-robin K PREFIX] [--probes M DIR]\n";

// Seeds of entries, of probe impressions and of strangers lie apart.
constexpr uint64_t kStrangerBase = 1ull << 40;

uint64_t FingerSeed(uint64_t seed, size_t i) { return seed * (1ull << 32) + i + 1; }

// The finger of entry i (every 97th repeats the one before).
size_t FingerOf(size_t i) { return i > 0 && i % 97 == 0 ? i - 1 : i; }

MinutiaList EntryFinger(uint64_t seed, size_t i) {
    const size_t f = FingerOf(i);
    synthetic::Rng rng(f * 7 + 1 + seed);
    const int32_t n = rng.Range(30, 50);
    return gallerybench::Finger(FingerSeed(seed, f), n);
}

bool ParseCount(const char* text, unsigned long long lo, unsigned long long hi, unsigned long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(text, &end, 10);
    return *text && *end == '\0' && errno == 0 && out >= lo && out <= hi;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Writes entries into a new gallery file in one transaction.
bool WriteGallery(const std::string& path, const std::vector<GalleryNewEntry>& entries) {
    if (Exists(path)) {
        std::fprintf(stderr, "quorvane_make_gallery: %s exists already\n", path.c_str());
        return false;
    }
    GalleryFailure f;
    auto g = Gallery::Open(path, Gallery::Access::kCreate, f);
    if (!g || !g->AddAll(entries, false, f)) {
        std::fprintf(stderr, "quorvane_make_gallery: %s\n", f.message.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long entries = 0, seed = 1, shards = 0, probes = 0;
    std::string whole, prefix, probeDir;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        const bool more = a + 1 < argc;
        if (arg == "--entries" && more) {
            if (!ParseCount(argv[++a], 1, 100000000, entries)) return std::fputs(kUsage, stderr), 2;
        } else if (arg == "--seed" && more) {
            if (!ParseCount(argv[++a], 0, 1000000, seed)) return std::fputs(kUsage, stderr), 2;
        } else if (arg == "--whole" && more) {
            whole = argv[++a];
        } else if (arg == "--round-robin" && a + 2 < argc) {
            if (!ParseCount(argv[++a], 1, 4096, shards)) return std::fputs(kUsage, stderr), 2;
            prefix = argv[++a];
        } else if (arg == "--probes" && a + 2 < argc) {
            if (!ParseCount(argv[++a], 1, 100000, probes)) return std::fputs(kUsage, stderr), 2;
            probeDir = argv[++a];
        } else {
            return std::fputs(kUsage, stderr), 2;
        }
    }
    if (entries == 0 || (whole.empty() && prefix.empty() && probeDir.empty())) return std::fputs(kUsage, stderr), 2;

    static const char* const kLabels[3] = {"right index", "left index", "right thumb"};
    const size_t count = static_cast<size_t>(entries);
    std::vector<GalleryNewEntry> all(count);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < cores; ++t) {
        threads.emplace_back([&] {
            const auto area = std::make_unique<WorkArea>();
            for (size_t i = next++; i < count; i = next++) {
                const synthetic::Record r = gallerybench::Encode(EntryFinger(seed, i));
                GalleryNewEntry& e = all[i];
                e.id = "person-" + std::to_string(i);
                if (i % 4 != 0) e.finger = kLabels[i % 3];
                e.bytes.resize(512);
                if (!Succeeded(AssembleTemplate(TemplateEncoderWorkOf(*area), r.data(), e.bytes.data()))) failed = true;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    if (failed) {
        std::fputs("quorvane_make_gallery: a synthetic record did not make a template\n", stderr);
        return 1;
    }

    if (!whole.empty() && !WriteGallery(whole, all)) return 1;
    for (size_t s = 0; s < shards; ++s) {
        std::vector<GalleryNewEntry> part;
        part.reserve(count / shards + 1);
        for (size_t i = s; i < count; i += shards) part.push_back(all[i]);
        if (!WriteGallery(prefix + "-" + std::to_string(s) + ".db", part)) return 1;
    }
    if (!probeDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(probeDir, ec);
        for (size_t k = 0; k < probes; ++k) {
            MinutiaList probe;
            if (k % 2 == 0) {
                // One in two of them a finger that two entries share.
                const size_t shared = count / 97;
                const size_t entry = k % 4 == 2 && shared > 0 ? 97 * (1 + (k * 13) % shared) - 1 : (k * 7919 + 13) % count;
                probe = gallerybench::Impression(EntryFinger(seed, entry), FingerSeed(seed, k) + 77);
                if (probe.count < kMinRecordMinutiae) probe = EntryFinger(seed, entry);
            } else {
                probe = gallerybench::Finger(kStrangerBase + FingerSeed(seed, k), 40);
            }
            const synthetic::Record r = gallerybench::Encode(probe);
            char name[32];
            std::snprintf(name, sizeof name, "probe-%03zu.rec", k);
            const std::string path = (std::filesystem::path(probeDir) / name).string();
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
            if (!out) {
                std::fprintf(stderr, "quorvane_make_gallery: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
