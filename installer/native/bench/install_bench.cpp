// Compares the engine's install of a folder of mixed file sizes with `cp -r` of the same folder,
// on the same disk. The figures and how they were taken are in README.md beside this file.
//
//   installer_bench [work-folder] [megabytes]   both in turn, in this process; everything made
//                                               is removed at the end (437 MB by default)
//   installer_bench make <folder> [megabytes]   only make the tree, for timing by other tools
//   installer_bench copy <tree> <folder>        one install of <tree> into <folder>, as
//                                               `cp -r <tree> <folder>/` would copy it
//   installer_bench events <tree> <folder>      the same, printing how often the page is told

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installer/install.hpp"

extern char** environ;

namespace {
namespace fs = std::filesystem;

struct NullSink : installer::EventSink {
    void emit(const std::string&, const std::string&) override {}
};

// Deterministic sizes: many small files, some medium, a few large, until the total is reached.
std::uint64_t make_tree(const fs::path& root, std::uint64_t total) {
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    const auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    std::vector<char> block(1 << 20);
    for (auto& c : block) c = static_cast<char>(next());
    std::uint64_t written = 0;
    std::size_t index = 0;
    while (written < total) {
        const std::uint64_t kind = next() % 1000;
        std::uint64_t size = kind < 900   ? 512 + next() % (32 << 10)               // 90 %: up to 32 KB
                             : kind < 995 ? (64 << 10) + next() % (2 << 20)         // 9.5 %: up to 2 MB
                                          : (8ull << 20) + next() % (32ull << 20);  // 0.5 %: 8 to 40 MB
        size = std::min(size, total - written);
        const fs::path dir = root / ("d" + std::to_string(index % 13)) / ("e" + std::to_string(index % 7));
        fs::create_directories(dir);
        std::ofstream out(dir / ("f" + std::to_string(index) + ".bin"), std::ios::binary);
        const std::size_t offset = index % 4096;  // files differ from one another
        for (std::uint64_t left = size; left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size() - offset));
            out.write(block.data() + offset, static_cast<std::streamsize>(n));
            left -= n;
        }
        written += size;
        ++index;
    }
    return index;
}

double seconds_of_cp(const fs::path& src, const fs::path& dst) {
    const std::string s = src.string(), d = dst.string();
    char* argv[] = {const_cast<char*>("cp"), const_cast<char*>("-r"), const_cast<char*>(s.c_str()),
                    const_cast<char*>(d.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) {
        std::perror("cp");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cp failed\n");
        std::exit(1);
    }
    return t;
}

double seconds_of_install(installer::AppState& state) {
    NullSink sink;
    const auto start = std::chrono::steady_clock::now();
    const auto r = installer::install(state, {}, sink);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r.ok()) {
        std::fprintf(stderr, "install failed: %s\n", r.error().c_str());
        std::exit(1);
    }
    return t;
}

// One install, with the longest wait between two events the page hears from the moment the
// first one comes (the walk of the tree before it is not counted) and how the steps went.
int print_events(const installer::AppState& state) {
    struct Timing : installer::EventSink {
        using Clock = std::chrono::steady_clock;
        Clock::time_point start = Clock::now(), first{}, last{};
        double longest = 0;
        std::string longest_after;
        std::size_t copying = 0, removing = 0;
        Clock::time_point swaps{}, removal{};
        std::string previous;
        void emit(const std::string& event, const std::string&) override {
            const auto now = Clock::now();
            if (first == Clock::time_point{}) {
                first = now;
            } else if (const double gap = std::chrono::duration<double>(now - last).count(); gap > longest) {
                longest = gap;
                longest_after = previous;
            }
            last = now;
            previous = event;
            if (event == "install-removing" && removal == Clock::time_point{}) removal = now;
            if (event == "install-progress") swaps = now;
            copying += event == "install-copying";
            removing += event == "install-removing";
        }
    } timing;
    const auto r = installer::install(state, {}, timing);
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        return 1;
    }
    const auto seconds = [&](auto to) { return std::chrono::duration<double>(to - timing.start).count(); };
    std::printf("first event after %.3f s, copy done after %.3f s, removal from %.3f s, last event after %.3f s; %zu "
                "copying and %zu removing events; longest wait between two: %.3f s (after %s)\n",
                seconds(timing.first), seconds(timing.swaps),
                timing.removal == decltype(timing.removal){} ? 0.0 : seconds(timing.removal), seconds(timing.last),
                timing.copying, timing.removing, timing.longest, timing.longest_after.c_str());
    return 0;
}

// A manifest that installs the folder `tree` into `dest`.
void store_tree(installer::AppState& state, const fs::path& tree, const fs::path& dest) {
    installer::InstallManifest manifest;
    manifest.name = "bench";
    manifest.files.push_back(installer::FileEntry{tree.filename().string(), std::nullopt, {{"linux", dest.string()}}});
    state.store(manifest, tree.parent_path());
}

constexpr std::uint64_t kDefaultMegabytes = 437;

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc > 2) {
        const std::uint64_t megabytes = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : kDefaultMegabytes;
        const std::uint64_t files = make_tree(argv[2], megabytes << 20);
        std::printf("tree: %llu MB in %llu files\n", static_cast<unsigned long long>(megabytes),
                    static_cast<unsigned long long>(files));
        return 0;
    }
    if (mode == "copy" && argc > 3) {
        installer::AppState state;
        store_tree(state, fs::absolute(argv[2]), fs::absolute(argv[3]));
        seconds_of_install(state);
        return 0;
    }
    if (mode == "events" && argc > 3) {
        installer::AppState state;
        store_tree(state, fs::absolute(argv[2]), fs::absolute(argv[3]));
        return print_events(state);
    }
    const fs::path parent = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const std::uint64_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : kDefaultMegabytes;
    std::string tmpl = (parent / "installer-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = tmpl;
    const fs::path base = work / "base";
    const std::uint64_t files = make_tree(base / "tree", megabytes << 20);
    std::printf("tree: %llu MB in %llu files\n", static_cast<unsigned long long>(megabytes),
                static_cast<unsigned long long>(files));

    installer::AppState state;
    store_tree(state, base / "tree", work / "by-install");

    // Alternate which goes first; keep the best of three each. Dirty pages of the previous
    // round are written out before each timing starts.
    double best_cp = 1e9, best_install = 1e9;
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 2; ++k) {
            fs::remove_all(work / "by-cp");
            fs::remove_all(work / "by-install");
            fs::create_directories(work / "by-cp");
            sync();
            if ((round + k) % 2 == 0) {
                const double t = seconds_of_cp(base / "tree", work / "by-cp/tree");
                best_cp = std::min(best_cp, t);
                std::printf("round %d  cp -r    %.3f s\n", round, t);
            } else {
                const double t = seconds_of_install(state);
                best_install = std::min(best_install, t);
                std::printf("round %d  install  %.3f s\n", round, t);
            }
        }
    }
    std::printf("best: cp -r %.3f s, install %.3f s; install speed / cp speed = %.2f (goal >= 1.00)\n", best_cp,
                best_install, best_cp / best_install);
    fs::remove_all(work);
    return 0;
}
