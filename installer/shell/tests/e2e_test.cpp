// Runs the real installer on the virtual X server the test runs on, on a payload
// made in a temporary folder, and drives it with xdotool as a user would. The
// screens are told apart by the colours of the page's look at known places.

// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {
// A home of its own for a program a test starts, and the folders that stand for parts of
// it (made here): the web view's libraries keep caches and settings there, some finding
// the home from the user database rather than from HOME, and a test run leaves nothing
// in the home of whoever runs it. As NAME=value.
std::vector<std::string> ownHome(const fs::path& home, const fs::path& runtime) {
    const std::pair<const char*, fs::path> folders[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home / ".config"},
        {"XDG_CACHE_HOME", home / ".cache"},
        {"XDG_DATA_HOME", home / ".local" / "share"},
        {"XDG_STATE_HOME", home / ".local" / "state"},
        {"XDG_RUNTIME_DIR", runtime},
    };
    std::vector<std::string> variables;
    for (const auto& [name, folder] : folders) {
        fs::create_directories(folder);
        variables.push_back(std::string(name) + "=" + folder.string());
    }
    fs::permissions(runtime, fs::perms::owner_all);
    return variables;
}
}  // namespace
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 700;

struct Rgb {
    int r, g, b;
};

// The page's default colours that tell its screens apart.
char classify(Rgb p) {
    const auto near = [&](int r, int g, int b) {
        return std::abs(p.r - r) + std::abs(p.g - g) + std::abs(p.b - b) <= 18;
    };
    if (near(0x6c, 0x5c, 0xe7)) return 'P';  // primary
    if (near(0x2d, 0x2d, 0x4e)) return 'S';  // surface-alt: secondary buttons
    if (near(0xe7, 0x4c, 0x3c)) return 'D';  // danger
    if (near(0x00, 0xb8, 0x94)) return 'G';  // completion badge
    if (near(0x2d, 0x1e, 0x1e)) return 'E';  // error box
    return '.';
}

struct Span {
    char kind;
    int from, to;
    int middle() const { return (from + to) / 2; }
};

class Capture {
public:
    // The whole window: 480 by 700, or less tall on a short screen.
    Capture(Display* display, Window window) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes)) height_ = std::min(attributes.height, kHeight);
        image_ = XGetImage(display, window, 0, 0, kWidth, height_, AllPlanes, ZPixmap);
    }
    ~Capture() {
        if (image_ != nullptr) XDestroyImage(image_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    bool valid() const { return image_ != nullptr; }

    Rgb at(int x, int y) const {
        const unsigned long pixel = XGetPixel(image_, x, y);
        return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
                static_cast<int>(pixel & 0xff)};
    }

    // Runs of one colour class, at least `minimum` long, along a line.
    std::vector<Span> runs(bool horizontal, int fixed, int from, int to, int minimum) const {
        std::vector<Span> found;
        int start = from;
        char current = '.';
        for (int i = from; i <= to; ++i) {
            const char kind = i < to ? classify(horizontal ? at(i, fixed) : at(fixed, i)) : '.';
            if (kind == current) continue;
            if (current != '.' && i - start >= minimum) found.push_back({current, start, i - 1});
            current = kind;
            start = i;
        }
        return found;
    }

    // The lowest line of buttons: their colour classes from left to right, and the line.
    std::pair<std::string, int> buttons() const {
        for (int y = height_ - 2; y > height_ - 140; y -= 2) {
            const auto found = runs(true, y, 0, kWidth, 40);
            if (!found.empty()) {
                std::string kinds;
                for (const Span& run : found) kinds += run.kind;
                return {kinds, y - 12};
            }
        }
        return {"", 0};
    }

    int countDown(char kind, int x) const {
        int count = 0;
        for (int y = 0; y < height_; ++y) count += classify(at(x, y)) == kind;
        return count;
    }

    void save(const fs::path& file) const {
        std::vector<guchar> rgb(kWidth * height_ * 3);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Rgb p = at(x, y);
                guchar* out = &rgb[(y * kWidth + x) * 3];
                out[0] = static_cast<guchar>(p.r);
                out[1] = static_cast<guchar>(p.g);
                out[2] = static_cast<guchar>(p.b);
            }
        }
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, kWidth, height_,
                                                     kWidth * 3, nullptr, nullptr);
        gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr);
        g_object_unref(pixbuf);
    }

    int height() const { return height_; }

private:
    int height_ = kHeight;
    XImage* image_ = nullptr;
};

void writeFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

const char* kManifest = R"({
  "name": "Demo",
  "version": "2.0",
  "ui": {
    "title": "Demo Setup",
    "show_readme": true, "readme_file": "README.md",
    "show_license": true, "license_file": "LICENSE.txt",
    "show_options": true,
    "complete_message": "Demo is installed."
  },
  "options": [
    {"id": "main", "label": "Main program", "description": "The bundle and the tool"},
    {"id": "extra", "label": "Extra data", "default": true}
  ],
  "files": [
    {"source": "Demo.bundle", "option": "main", "dest": {"linux": "~/.bundles"}},
    {"source": "tools/demo-tool", "option": "main", "dest": {"linux": "%HOME%/bin"}},
    {"source": "absent.dat", "option": "extra", "dest": {"linux": "~/extra"}},
    {"source": "notes.txt", "dest": {"linux": "~/Documents/Demo"}}
  ]
})";

// One connection for the whole program, never closed: an X server started without
// -noreset resets when its last client disconnects and refuses connections meanwhile,
// so closing it after one test could make the next test's connection fail.
Display* sharedDisplay() {
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}

class InstallerRun : public ::testing::Test {
protected:
    void SetUp() override {
        const char* program = std::getenv("INSTALLER_PROGRAM");
        ASSERT_NE(program, nullptr) << "INSTALLER_PROGRAM names the installer to run";
        const char* shots = std::getenv("INSTALLER_SCREENSHOTS");
        if (shots != nullptr) shots_ = shots;
        // Xlib's own handler ends the process on a request for a window that is
        // gone; a failed check must reach TearDown, which stops the installer.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display_ = sharedDisplay();
        ASSERT_NE(display_, nullptr) << "no X display; run under a virtual X server";

        char pattern[] = "/tmp/installer-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        base_ = root_ / "payload";
        home_ = root_ / "home";
        fs::create_directories(home_);
        writeFile(base_ / ".qwind" / "install.json", kManifest);
        // Were any of its script to run, the window would close and the walk through the screens fail.
        writeFile(base_ / ".qwind" / "README.md",
                  "# Demo\n\nRead **this** first.\n\n- one\n- two\n\n"
                  "<script>window.installerBridge.closeWindow()</script>\n\n"
                  "<img src=\"missing.png\" onerror=\"window.installerBridge.closeWindow()\">\n\n"
                  "[here](javascript:window.installerBridge.closeWindow())\n");
        writeFile(base_ / ".qwind" / "LICENSE.txt", "Demo licence\n\nUse it well.\n");
        writeFile(base_ / "Demo.bundle" / "Contents" / "demo.so", "shared object");
        writeFile(base_ / "Demo.bundle" / "Contents" / "Resources" / "data.bin", std::string(5000, 'x'));
        writeFile(base_ / "tools" / "demo-tool", "#!/bin/sh\n");
        writeFile(base_ / "notes.txt", "notes");
        // The installer finds its payload beside its own executable.
        fs::copy_file(program, base_ / "installer");
        fs::permissions(base_ / "installer", fs::perms::owner_all);
    }

    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!root_.empty()) fs::remove_all(root_);
    }

    void start(const std::vector<std::string>& extraVariables = {}) {
        const auto own = ownHome(home_, root_ / "run");
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const bool replaced = std::any_of(own.begin(), own.end(), [&](const std::string& variable) {
                return text.starts_with(variable.substr(0, variable.find('=') + 1));
            });
            if (replaced || text.starts_with("WAYLAND_DISPLAY=")) continue;
            variables.push_back(text);
        }
        variables.insert(variables.end(), own.begin(), own.end());
        variables.insert(variables.end(), extraVariables.begin(), extraVariables.end());
        std::vector<char*> env;
        for (auto& text : variables) env.push_back(text.data());
        env.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (root_ / "installer.log").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, root_.c_str());
        const std::string path = (base_ / "installer").string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        window_ = waitForWindow();
        ASSERT_NE(window_, 0u) << log();
    }

    std::string log() const { return "installer's error output:\n" + readFile(root_ / "installer.log"); }

    Window waitForWindow() {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            Window rootWindow, parent, *children = nullptr;
            unsigned count = 0;
            XQueryTree(display_, DefaultRootWindow(display_), &rootWindow, &parent, &children, &count);
            Window found = 0;
            for (unsigned i = 0; i < count && found == 0; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes;
                if (XFetchName(display_, children[i], &name) && name != nullptr) {
                    if (std::string(name) == "Installer" && XGetWindowAttributes(display_, children[i], &attributes) &&
                        attributes.map_state == IsViewable) {
                        found = children[i];
                    }
                    XFree(name);
                }
            }
            if (children != nullptr) XFree(children);
            if (found != 0) return found;
            std::this_thread::sleep_for(100ms);
        }
        return 0;
    }

    // Polls the window until `ready` holds for a capture; false on time-out.
    bool waitFor(const std::function<bool(const Capture&)>& ready, const char* what) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                Capture capture(display_, window_);
                if (capture.valid() && ready(capture)) return true;
            }
            std::this_thread::sleep_for(150ms);
        }
        Capture last(display_, window_);
        if (last.valid() && !shots_.empty()) {
            fs::create_directories(shots_);
            last.save(shots_ / "e2e-timeout.png");
        }
        ADD_FAILURE() << "timed out waiting for " << what
                      << "; buttons seen: " << (last.valid() ? last.buttons().first : "?") << '\n'
                      << log();
        return false;
    }

    bool waitForButtons(const std::string& kinds, const char* what) {
        return waitFor([&](const Capture& c) { return c.buttons().first == kinds; }, what);
    }

    void click(int x, int y, int button = 1) {
        // Two clicks near one place within the double-click time (GTK's default, 400 ms) make a
        // double click, whose second click the page ignores; a test's clicks are single ones.
        std::this_thread::sleep_until(lastClick_ + 500ms);
        lastClick_ = std::chrono::steady_clock::now();
        const std::string command = "xdotool mousemove --window " + std::to_string(window_) + " " + std::to_string(x) +
                                    " " + std::to_string(y) + " click " + std::to_string(button) + " mousemove 1 1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Waits until two pictures of the window in a row are the same: a screen
    // that has just come up takes clicks once it has settled.
    bool waitForStillPicture() {
        const auto pixels = [this] {
            std::vector<unsigned long> all;
            Capture capture(display_, window_);
            if (!capture.valid()) return all;
            all.reserve(kWidth * capture.height());
            for (int y = 0; y < capture.height(); ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const Rgb p = capture.at(x, y);
                    all.push_back((static_cast<unsigned long>(p.r) << 16) | (p.g << 8) | p.b);
                }
            }
            return all;
        };
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        auto last = pixels();
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(150ms);
            auto now = pixels();
            if (!now.empty() && now == last) return true;
            last = std::move(now);
        }
        ADD_FAILURE() << "the window never settled";
        return false;
    }

    // Clicks the button of the given colour class in the lowest line of buttons.
    void clickButton(char kind) {
        ASSERT_TRUE(waitForStillPicture());
        Capture capture(display_, window_);
        ASSERT_TRUE(capture.valid());
        const auto [kinds, y] = capture.buttons();
        for (const Span& run : capture.runs(true, y, 0, kWidth, 40)) {
            if (run.kind == kind) return click(run.middle(), y);
        }
        FAIL() << "no button of class " << kind << " in " << kinds;
    }

    void shoot(const char* name) {
        if (shots_.empty()) return;
        fs::create_directories(shots_);
        Capture(display_, window_).save(shots_ / (std::string("e2e-") + name + ".png"));
    }

    std::optional<int> waitForExit(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    // What a window manager sends for its close control.
    void sendWindowManagerClose() {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window_;
        close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window_, False, NoEventMask, &close);
        XFlush(display_);
    }

    // Mapped windows that no window manager places: menus and other pop-ups.
    int popups() {
        Window rootWindow, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &rootWindow, &parent, &children, &count);
        int found = 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.override_redirect &&
                attributes.map_state == IsViewable) {
                ++found;
            }
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    // Holds the installer when it opens a source file: while this process keeps a write lease
    // on the file, another process's open of it waits for the lease to be given up (or for the
    // system's lease-break time, 45 s unless changed, to run out).
    class HeldSource {
    public:
        explicit HeldSource(const fs::path& file) {
            // The lease's owner is told of an open by SIGIO, which would end this process.
            std::signal(SIGIO, SIG_IGN);
            fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
        }
        ~HeldSource() { release(); }
        HeldSource(const HeldSource&) = delete;
        HeldSource& operator=(const HeldSource&) = delete;
        bool held() const { return held_; }
        // True once another process waits in its open of the file.
        bool waitedFor() const { return ::fcntl(fd_, F_GETLEASE) != F_WRLCK; }
        void release() {
            if (fd_ < 0) return;
            ::fcntl(fd_, F_SETLEASE, F_UNLCK);
            ::close(fd_);
            fd_ = -1;
        }

    private:
        int fd_ = -1;
        bool held_ = false;
    };

    // A bar filled a little: the bytes of small entries written before a large one.
    static bool someProgress(const Capture& c) {
        for (int y = 200; y < 560; y += 2) {
            for (const Span& run : c.runs(true, y, 0, kWidth, 4)) {
                if (run.kind == 'P' && run.to - run.from < 40) return true;
            }
        }
        return false;
    }

    // The progress bar all but full (99 % of its 416 pixels, short of the whole): the bytes of two
    // of three entries written, the third entry (five of the 5,028 bytes) held.
    static bool allButTheLastEntry(const Capture& c) {
        for (int y = 200; y < 560; y += 2) {
            for (const Span& run : c.runs(true, y, 0, kWidth, 40)) {
                if (run.kind == 'P' && run.to - run.from > 360 && run.to - run.from < 415) return true;
            }
        }
        return false;
    }

    // Checked check boxes of the options screen, top to bottom.
    static std::vector<Span> tickedBoxes(const Capture& c) { return c.runs(false, 50, 100, 560, 12); }

    // Walks from the welcome screen through README and licence to the options screen.
    void walkToOptions() {
        ASSERT_TRUE(waitForButtons("SP", "the welcome screen"));
        shoot("welcome");
        clickButton('P');
        // The README's lines below the first: its text has arrived and is shown, script and all.
        ASSERT_TRUE(waitFor(
            [](const Capture& c) {
                if (c.buttons().first != "P") return false;
                for (int y = 200; y < 560; ++y) {
                    for (int x = 48; x < 432; ++x) {
                        const Rgb p = c.at(x, y);
                        if (p.r > 0xc0 && p.g > 0xc0 && p.b > 0xc0) return true;
                    }
                }
                return false;
            },
            "the README screen with its text"));
        shoot("readme");
        clickButton('P');
        ASSERT_TRUE(waitForButtons("DP", "the licence screen"));
        clickButton('P');
        ASSERT_TRUE(waitFor([](const Capture& c) { return c.buttons().first == "SP" && tickedBoxes(c).size() == 2; },
                            "the options screen with both options ticked"));
    }

    // On the options screen: unticks "Extra data", whose file is missing, leaving Install enabled.
    void untickExtraData() {
        {
            Capture capture(display_, window_);
            const auto boxes = tickedBoxes(capture);
            ASSERT_EQ(boxes.size(), 2u);
            click(kWidth / 2, boxes[1].middle());
        }
        ASSERT_TRUE(waitFor([](const Capture& c) { return tickedBoxes(c).size() == 1 && c.buttons().first == "SP"; },
                            "one option ticked and Install enabled"));
    }

    // The journals of installs that were cut short, which the next start puts right.
    std::vector<fs::path> journals() const {
        std::vector<fs::path> found;
        const fs::path state = home_ / ".local" / "state" / "com.installer.app";
        if (!fs::exists(state)) return found;
        for (const auto& item : fs::directory_iterator(state)) {
            if (item.path().extension() == ".journal") found.push_back(item.path());
        }
        return found;
    }

    // Starts an install of the entries whose files are there and ends the program by `signal`
    // while it copies the last one.
    void installCutShortBy(int signal) {
        HeldSource held(base_ / "notes.txt");
        ASSERT_TRUE(held.held());
        installTheEntriesThatAreThere();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitFor([&](const Capture&) { return held.waitedFor(); }, "the copy of the last entry"));
        ASSERT_EQ(kill(pid_, signal), 0);
        ASSERT_EQ(waitForExit(15s), std::optional<int>(128 + signal)) << log();
    }

    // Waits for the X server to say that the window is no longer shown; false when it has not
    // been within a bound far past any close that is carried out.
    bool waitForWindowGone() {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        XSelectInput(display_, window_, StructureNotifyMask);
        XSync(display_, False);
        // Gone before it was watched.
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window_, &attributes) || attributes.map_state != IsViewable) return true;
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if ((event.type == UnmapNotify && event.xunmap.window == window_) ||
                    (event.type == DestroyNotify && event.xdestroywindow.window == window_)) {
                    return true;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&connection, 1, static_cast<int>(left.count()));
        }
    }

    // Starts the program and presses Install with only the entries whose files are there;
    // `started` runs on the program once its window shows.
    void installTheEntriesThatAreThere(const std::function<void()>& started = {}) {
        start();
        ASSERT_FALSE(HasFatalFailure());
        if (started) {
            started();
            ASSERT_FALSE(HasFatalFailure());
        }
        walkToOptions();
        ASSERT_FALSE(HasFatalFailure());
        untickExtraData();
        ASSERT_FALSE(HasFatalFailure());
        clickButton('P');
    }

    // The same under a 64 KiB file-size limit, so that a larger file fails to copy.
    void installUnderFileSizeLimit() {
        installTheEntriesThatAreThere([this] {
            const rlimit limit{64 << 10, 64 << 10};
            ASSERT_EQ(prlimit(pid_, RLIMIT_FSIZE, &limit, nullptr), 0);
        });
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    pid_t pid_ = 0;
    std::chrono::steady_clock::time_point lastClick_{};
    fs::path root_, base_, home_, shots_;
};

TEST_F(InstallerRun, InstallsTheChosenOptionsAndEndsWithTheWindow) {
    start();
    ASSERT_FALSE(HasFatalFailure());

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display_, window_, &attributes));
    EXPECT_EQ(attributes.width, kWidth);
    EXPECT_EQ(attributes.height, kHeight);
    const int screenWidth = DisplayWidth(display_, DefaultScreen(display_));
    const int screenHeight = DisplayHeight(display_, DefaultScreen(display_));
    EXPECT_NEAR(attributes.x, (screenWidth - kWidth) / 2, 1);
    EXPECT_NEAR(attributes.y, (screenHeight - kHeight) / 2, 1);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display_, window_, &hints, &supplied));
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "the window must not be resizable";
    EXPECT_EQ(hints.min_width, kWidth);
    EXPECT_EQ(hints.max_width, kWidth);
    EXPECT_EQ(hints.min_height, kHeight);
    EXPECT_EQ(hints.max_height, kHeight);

    walkToOptions();
    ASSERT_FALSE(HasFatalFailure());
    shoot("options");
    untickExtraData();
    ASSERT_FALSE(HasFatalFailure());
    clickButton('P');

    ASSERT_TRUE(waitFor([](const Capture& c) { return c.countDown('G', kWidth / 2) > 20 && c.buttons().first == "SP"; },
                        "the completion screen"));
    shoot("complete");
    clickButton('S');
    ASSERT_TRUE(waitFor([](const Capture& c) { return c.countDown('G', kWidth / 2) == 0 && c.buttons().first == "SP"; },
                        "the installed files screen"));
    shoot("files");
    clickButton('P');
    EXPECT_EQ(waitForExit(15s), std::optional<int>(0)) << log();

    EXPECT_EQ(readFile(home_ / ".bundles" / "Demo.bundle" / "Contents" / "demo.so"), "shared object");
    EXPECT_EQ(fs::file_size(home_ / ".bundles" / "Demo.bundle" / "Contents" / "Resources" / "data.bin"), 5000u);
    EXPECT_EQ(readFile(home_ / "bin" / "demo-tool"), "#!/bin/sh\n");
    EXPECT_EQ(readFile(home_ / "Documents" / "Demo" / "notes.txt"), "notes");
    EXPECT_FALSE(fs::exists(home_ / "extra"));
    EXPECT_FALSE(fs::exists(home_ / "Documents" / "Demo" / "README.md"));
}

TEST_F(InstallerRun, AMissingSourceEndsOnTheErrorScreen) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    walkToOptions();
    ASSERT_FALSE(HasFatalFailure());
    clickButton('P');
    ASSERT_TRUE(waitFor([](const Capture& c) { return c.countDown('E', kWidth / 2) > 20 && c.buttons().first == "P"; },
                        "the error screen"));
    shoot("error");
    clickButton('P');
    EXPECT_EQ(waitForExit(15s), std::optional<int>(0)) << log();
    // The install went on past the missing source.
    EXPECT_TRUE(fs::exists(home_ / "Documents" / "Demo" / "notes.txt"));
    EXPECT_FALSE(fs::exists(home_ / "extra"));
}

TEST_F(InstallerRun, TheWindowManagersCloseEndsTheProgram) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForButtons("SP", "the welcome screen"));
    sendWindowManagerClose();
    EXPECT_EQ(waitForExit(15s), std::optional<int>(0)) << log();
}

TEST_F(InstallerRun, ProgressReachesThePageWhileCopyingAndACloseWaitsForTheCopy) {
    // The copy of the last entry waits for this test in its open of the source.
    HeldSource held(base_ / "notes.txt");
    ASSERT_TRUE(held.held());
    installTheEntriesThatAreThere();
    ASSERT_FALSE(HasFatalFailure());
    // The install cannot have answered while its last copy is held: the page
    // got the progress of the first two entries before the answer.
    ASSERT_TRUE(waitFor([&](const Capture&) { return held.waitedFor(); }, "the copy of the last entry"));
    ASSERT_TRUE(waitFor(allButTheLastEntry, "the progress bar at the bytes of two of three entries"));
    shoot("install");

    sendWindowManagerClose();
    held.release();
    // The whole file arrives: the program did not end while it copied.
    EXPECT_EQ(waitForExit(15s), std::optional<int>(0)) << "the close was not carried out after the copy\n" << log();
    EXPECT_EQ(readFile(home_ / "Documents" / "Demo" / "notes.txt"), "notes");
}

// The session ends in the middle of the copy, by the signal a closing session sends: what the
// install had made stays under temporary names until the next start, which undoes the install
// before its welcome screen shows.
TEST_F(InstallerRun, ASessionEndingMidCopyIsPutRightByTheNextStart) {
    const auto temporaryNames = [this] {
        std::vector<std::string> found;
        for (auto it = fs::recursive_directory_iterator(home_); it != fs::recursive_directory_iterator(); ++it) {
            if (it->path().filename() == ".local") it.disable_recursion_pending();
            if (it->path().filename().string().find(".installing-") != std::string::npos)
                found.push_back(it->path().string());
        }
        return found;
    };
    for (const int signal : {SIGTERM, SIGHUP}) {
        installCutShortBy(signal);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(temporaryNames().empty()) << signal;
        EXPECT_EQ(journals().size(), 1u) << signal;

        start();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitForButtons("SP", "the welcome screen"));
        shoot("put-right");
        EXPECT_EQ(temporaryNames(), std::vector<std::string>{}) << signal;
        EXPECT_EQ(journals().size(), 0u) << signal;
        // The folders the install made for itself went with it.
        for (const char* made : {".bundles", "bin", "Documents"}) EXPECT_FALSE(fs::exists(home_ / made)) << made;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
}

// Putting right a large install that was cut short takes a while: the window answers meanwhile,
// and a close is carried out at once while the program ends only once the repair has.
TEST_F(InstallerRun, TheWindowAnswersWhileTheNextStartPutsAnInstallRight) {
    installCutShortBy(SIGTERM);
    ASSERT_FALSE(HasFatalFailure());
    const auto cutShort = journals();
    ASSERT_EQ(cutShort.size(), 1u);

    // The next start's repair waits in its open of the journal.
    HeldSource held(cutShort.front());
    ASSERT_TRUE(held.held());
    start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&](const Capture&) { return held.waitedFor(); }, "the repair's open of the journal"));
    sendWindowManagerClose();
    EXPECT_TRUE(waitForWindowGone()) << "the window did not answer its close during the repair\n" << log();
    held.release();
    EXPECT_EQ(waitForExit(15s), std::optional<int>(0)) << log();
    EXPECT_EQ(journals().size(), 0u);
}

TEST_F(InstallerRun, ACopyThatFailsAfterTheWindowManagersCloseShowsItsErrorAndTheProgramFails) {
    // The last entry waits in its open until the close has been sent, then fails past the file-size limit.
    writeFile(base_ / "notes.txt", std::string(256 << 10, 'n'));
    HeldSource held(base_ / "notes.txt");
    ASSERT_TRUE(held.held());
    installUnderFileSizeLimit();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&](const Capture&) { return held.waitedFor(); }, "the copy of the last entry"));
    // Held in its open, the large last entry has had none of its bytes written: the bar
    // shows only the two small entries before it, and stays there.
    ASSERT_TRUE(waitFor(someProgress, "the progress bar past its start"));
    ASSERT_TRUE(waitForStillPicture());
    std::vector<int> before;
    {
        Capture capture(display_, window_);
        for (int y = 0; y < capture.height(); ++y) before.push_back(capture.at(kWidth / 2, y).r);
    }

    sendWindowManagerClose();
    // The close is acknowledged on the screen: a line appears under the progress.
    ASSERT_TRUE(waitFor(
        [&](const Capture& c) {
            for (int y = 0; y < c.height(); ++y) {
                if (c.at(kWidth / 2, y).r != before[y]) return true;
            }
            return false;
        },
        "the close to be acknowledged"));
    shoot("install-closing");
    held.release();
    ASSERT_TRUE(waitFor([](const Capture& c) { return c.countDown('E', kWidth / 2) > 20 && c.buttons().first == "P"; },
                        "the error screen after the failed copy"));
    shoot("failed-after-close");
    clickButton('P');
    const std::optional<int> status = waitForExit(15s);
    ASSERT_TRUE(status.has_value()) << log();
    EXPECT_NE(*status, 0) << "a copy that failed must not end the program with success";
}

TEST_F(InstallerRun, CloseOnTheErrorScreenIsCarriedOutWhenTheCopyEnds) {
    HeldSource held(base_ / "notes.txt");
    ASSERT_TRUE(held.held());
    start();
    ASSERT_FALSE(HasFatalFailure());
    walkToOptions();
    ASSERT_FALSE(HasFatalFailure());
    clickButton('P');
    // "Extra data" has no file: the error screen shows while the last copy is held.
    ASSERT_TRUE(waitFor([](const Capture& c) { return c.countDown('E', kWidth / 2) > 20 && c.buttons().first == "P"; },
                        "the error screen"));
    ASSERT_TRUE(waitFor([&](const Capture&) { return held.waitedFor(); }, "the copy of the last entry"));
    clickButton('P');
    held.release();
    EXPECT_EQ(waitForExit(15s), std::optional<int>(0)) << "Close was not carried out after the copy\n" << log();
    EXPECT_EQ(readFile(home_ / "Documents" / "Demo" / "notes.txt"), "notes");
}

TEST_F(InstallerRun, AFileBeyondTheFileSizeLimitEndsOnTheErrorScreen) {
    writeFile(base_ / "Demo.bundle" / "Contents" / "Resources" / "large.bin", std::string(256 << 10, 'x'));
    installUnderFileSizeLimit();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([](const Capture& c) { return c.countDown('E', kWidth / 2) > 20 && c.buttons().first == "P"; },
                        "the error screen"));
    shoot("file-size-limit");
    EXPECT_FALSE(fs::exists(home_ / ".bundles" / "Demo.bundle" / "Contents" / "Resources" / "large.bin"));
    clickButton('P');
    EXPECT_EQ(waitForExit(15s), std::optional<int>(0)) << log();
}

TEST_F(InstallerRun, TheKeyboardScrollsALongLicence) {
    std::string licence;
    for (int line = 1; line <= 200; ++line) licence += "Licence line " + std::to_string(line) + "\n";
    writeFile(base_ / ".qwind" / "LICENSE.txt", licence);
    start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForButtons("SP", "the welcome screen"));
    clickButton('P');
    ASSERT_TRUE(waitForButtons("P", "the README screen"));
    clickButton('P');
    ASSERT_TRUE(waitForButtons("DP", "the licence screen"));
    ASSERT_TRUE(waitForStillPicture());
    // The licence box's text, a column of pixels across its lines.
    const auto column = [](const Capture& c) {
        std::vector<int> bright;
        for (int y = 130; y < 560; ++y) bright.push_back(c.at(60, y).r > 0x80);
        return bright;
    };
    const auto before = column(Capture(display_, window_));
    const std::string keys = "xdotool windowfocus --sync " + std::to_string(window_) + " key Tab Next";
    ASSERT_EQ(std::system(keys.c_str()), 0);
    EXPECT_TRUE(waitFor([&](const Capture& c) { return column(c) != before; }, "the licence to scroll"));
}

TEST_F(InstallerRun, ALargerFontResolutionEnlargesThePageWithoutCuttingItOff) {
    // What a desktop's large-text setting does to every program: fonts at 144 dpi, set
    // for the program or for the whole display.
    struct Setting {
        const char* name;
        std::vector<std::string> environment;
        const char* resources;
    };
    const Setting settings[] = {
        {"GDK_DPI_SCALE", {"GDK_DPI_SCALE=1.5"}, nullptr},
        {"Xft.dpi", {}, "Xft.dpi: 144"},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        if (setting.resources != nullptr) {
            ASSERT_EQ(std::system(("echo '" + std::string(setting.resources) + "' | xrdb -merge").c_str()), 0);
        }
        start(setting.environment);
        if (setting.resources != nullptr) ASSERT_EQ(std::system("xrdb -remove"), 0);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitForButtons("SP", "the welcome screen"));
        ASSERT_TRUE(waitForStillPicture());
        shoot("large-text");
        Capture capture(display_, window_);
        const auto row = capture.runs(true, capture.buttons().second, 0, kWidth, 40);
        ASSERT_EQ(row.size(), 2u);
        // The page follows the scale: a button at least 120 pixels wide is now half as wide again.
        EXPECT_GE(row[1].to - row[1].from + 1, 175);
        // Both buttons whole and the row centred, as the page is laid out for the window's width.
        EXPECT_GT(row[0].from, 0);
        EXPECT_LT(row[1].to, kWidth - 1);
        EXPECT_NEAR((row[0].from + row[1].to) / 2, kWidth / 2, 4);
        clickButton('S');
        EXPECT_EQ(waitForExit(15s), std::optional<int>(0)) << log();
    }
}

TEST_F(InstallerRun, NoContextMenu) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForButtons("SP", "the welcome screen"));
    click(kWidth / 2, kHeight / 2, 3);
    // A menu would take the next click for itself; this one reaches the page,
    // which was done with the right click before it handled this one.
    clickButton('P');
    ASSERT_TRUE(waitForButtons("P", "the README screen after a right click"));
    EXPECT_EQ(popups(), 0) << "a context menu is open";
}

// Run on a screen 600 pixels tall, too short for the window.
class InstallerOnAShortScreen : public InstallerRun {};

TEST_F(InstallerOnAShortScreen, TheWindowFitsAndItsButtonsWork) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForButtons("SP", "the welcome screen"));
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display_, window_, &attributes));
    const int screenHeight = DisplayHeight(display_, DefaultScreen(display_));
    ASSERT_LT(screenHeight, kHeight) << "run this test on a short screen";
    EXPECT_EQ(attributes.width, kWidth);
    EXPECT_GE(attributes.y, 0);
    EXPECT_LE(attributes.y + attributes.height, screenHeight) << "the window runs off the screen";
    shoot("short-screen");
    clickButton('S');
    EXPECT_EQ(waitForExit(15s), std::optional<int>(0)) << log();
}

TEST(InstallerStart, FailsWithAMessageWithoutADisplay) {
    const char* program = std::getenv("INSTALLER_PROGRAM");
    ASSERT_NE(program, nullptr);
    char pattern[] = "/tmp/installer-start-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY";
    for (const auto& variable : ownHome(root / "home", root / "run")) command += " " + variable;
    command += std::string(" ") + program + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    fs::remove_all(root);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    EXPECT_NE(output.find("error while running installer application"), std::string::npos) << output;
}

}  // namespace
