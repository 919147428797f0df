// The options screen asks for the disk figures at every click on an option. This times what a
// click costs with a payload whose option holds 100,000 small files, through the same command
// the page calls. The figures and how they were taken are in README.md beside this file.
//
//   installer_options_bench [work-folder] [clicks]   (a new folder below the temporary folder and
//                                                    21 clicks by default; everything made is
//                                                    removed at the end)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installer/lib.hpp"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct NullSink : installer::EventSink {
    void emit(const std::string&, const std::string&) override {}
};

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path work =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("options-bench-" + std::to_string(::getpid()));
    const int clicks = argc > 2 ? std::atoi(argv[2]) : 21;
    const fs::path payload = work / "payload";
    // 100 folders of 1,000 files of 100 bytes each, and a small plug-in file.
    for (int d = 0; d < 100; ++d) {
        const fs::path folder = payload / "Presets" / ("bank" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < 1000; ++f)
            std::ofstream(folder / ("p" + std::to_string(f) + ".preset")) << std::string(100, 'p');
    }
    std::ofstream(payload / "plugin.so") << std::string(1 << 20, 'x');
    const std::string out = (work / "out").string();
    std::ofstream(payload / "install.json")
        << R"({"name":"Bench","version":"1","ui":{"show_options":true},)"
        << R"("options":[{"id":"presets","label":"Presets","default":true}],"files":[)"
        << R"({"source":"plugin.so","dest":{"linux":")" << out << R"(/lib"}},)"
        << R"({"source":"Presets","option":"presets","dest":{"linux":")" << out << R"(/presets"}}]})";
    // A cold cache would time the disk, not the installer: read the tree once.
    std::system(("find '" + payload.string() + "' -type f > /dev/null").c_str());

    installer::AppState state;
    NullSink sink;
    const auto started = Clock::now();
    const auto loaded =
        installer::invokeCommand(state, "load_manifest", R"({"path":")" + payload.string() + R"("})", sink);
    const double load = ms_since(started);
    if (!loaded.ok) {
        std::fprintf(stderr, "load_manifest: %s\n", loaded.value.c_str());
        return 1;
    }
    // The screen opens with the option chosen, then each click takes it away or brings it back.
    std::vector<double> chosen, unchosen;
    double first = 0;
    for (int i = 0; i <= clicks; ++i) {
        const bool with = i % 2 == 0;
        const auto start = Clock::now();
        const auto answer = installer::invokeCommand(state, "get_disk_space",
                                                     with ? R"({"options":["presets"]})" : R"({"options":[]})", sink);
        const double took = ms_since(start);
        if (!answer.ok) {
            std::fprintf(stderr, "get_disk_space: %s\n", answer.value.c_str());
            return 1;
        }
        if (i == 0) {
            first = took;
        } else {
            (with ? chosen : unchosen).push_back(took);
        }
    }
    const auto most = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("load_manifest %.1f ms; figures on opening the screen %.1f ms after it\n", load, first);
    std::printf("a click that chooses the 100,000-file option: median %.1f ms, at most %.1f ms, of %zu\n",
                median(chosen), most(chosen), chosen.size());
    std::printf("a click that takes it away:                   median %.1f ms, at most %.1f ms, of %zu\n",
                median(unchosen), most(unchosen), unchosen.size());
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
