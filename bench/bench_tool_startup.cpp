// SPDX-License-Identifier: Apache-2.0
// The quorvane tool as a whole process, as scripts that start one process per
// file pay for it: start, the command's work and exit, measured from the
// parent (posix_spawn to waitpid). /bin/true gives the floor of starting any
// program on this machine. Each run is one repetition; the medians of 20 are
// the figures (pin the run to one core: taskset -c 3 bench_tool_startup).
// QUORVANE_BENCH_TOOL=PATH times another build of the tool instead.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image_io.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string& Tool() {
    static const std::string tool = std::getenv("QUORVANE_BENCH_TOOL") ? std::getenv("QUORVANE_BENCH_TOOL") : QUORVANE_TOOL;
    return tool;
}

// Runs program with args, standard output to /dev/null; its exit status.
int Spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The inputs: a capture of the virtual module as PGM and PNG, two records of
// it and of a second capture; an FVC image when the datasets are there.
struct Inputs {
    fs::path dir;
    std::string png, record1, record2, dataset;
    bool ok = false;
};

const Inputs& Files() {
    static const Inputs inputs = [] {
        Inputs in;
        in.dir = fs::temp_directory_path() / ("quorvane_bench_startup_" + std::to_string(getpid()));
        fs::create_directories(in.dir);
        const std::string pgm1 = (in.dir / "1.pgm").string(), pgm2 = (in.dir / "2.pgm").string();
        in.png = (in.dir / "1.png").string();
        in.record1 = (in.dir / "1.rec").string();
        in.record2 = (in.dir / "2.rec").string();
        imageio::GreyImage image;
        std::string error;
        in.ok = Spawn({Tool(), "capture", "--device", "virtual", "-o", pgm1}) == 0 &&
                Spawn({Tool(), "enroll", "--device", "virtual", "--seed", "2", "-o", in.record2}) == 0 &&
                Spawn({Tool(), "extract", pgm1, "-o", in.record1}) == 0 && imageio::ReadGrey(pgm1, image, error) &&
                imageio::WritePng(in.png, image, error);
        const fs::path fvc = fs::path(QUORVANE_DATASETS) / "fvc2002-db1b" / "101_1.png";
        if (fs::exists(fvc)) in.dataset = fvc.string();
        std::atexit([] { fs::remove_all(Files().dir); });
        return in;
    }();
    return inputs;
}

void Run(benchmark::State& state, const std::vector<std::string>& command) {
    if (!Files().ok) {
        state.SkipWithError("the inputs could not be made with the tool");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = Spawn(command);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0) state.SkipWithError(("exit status " + std::to_string(status)).c_str());
    }
}

void BM_StartTrue(benchmark::State& state) { Run(state, {"/bin/true"}); }
void BM_ToolVersion(benchmark::State& state) { Run(state, {Tool(), "version"}); }
void BM_ToolMatch(benchmark::State& state) { Run(state, {Tool(), "match", Files().record1, Files().record2}); }
void BM_ToolExtractSensorPng(benchmark::State& state) { Run(state, {Tool(), "extract", Files().png}); }
void BM_ToolExtractFvcPng(benchmark::State& state) {
    if (Files().dataset.empty()) {
        state.SkipWithError("no fvc2002-db1b/101_1.png in " QUORVANE_DATASETS);
        return;
    }
    Run(state, {Tool(), "extract", Files().dataset});
}

#define STARTUP(f) BENCHMARK(f)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond)
STARTUP(BM_StartTrue);
STARTUP(BM_ToolVersion);
STARTUP(BM_ToolMatch);
STARTUP(BM_ToolExtractSensorPng);
STARTUP(BM_ToolExtractFvcPng);

}  // namespace

BENCHMARK_MAIN();
