// Destination expansion, base folder search, sizes, free space and writability, on real
// temporary folders.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstring>
#include <filesystem>

#include "installer/paths.hpp"
#include "support.hpp"

namespace installer {
void PrintTo(const DiskSpaceInfo& d, std::ostream* os) {
    *os << "{available " << d.available << ", required " << d.required << "}";
}
}  // namespace installer

namespace {
namespace fs = std::filesystem;
using namespace installer;
using testsupport::EnvGuard;
using testsupport::TempDir;
using testsupport::write_file;

struct Expansion {
    const char* path;
    const char* expected;
};

void PrintTo(const Expansion& e, std::ostream* os) { *os << e.path; }

class ExpandPath : public ::testing::TestWithParam<Expansion> {};

TEST_P(ExpandPath, WithHomeAndVariables) {
    EnvGuard set("CG_TEST_VAR", "v");
    EnvGuard tilde("CG_TEST_TILDE", "~t");
    EnvGuard pct("CG_TEST_PCT", "%CG_TEST_VAR%");
    EnvGuard bad("CG_TEST_BAD", "\xFF");
    EnvGuard unset("CG_TEST_UNSET", std::nullopt);
    EnvGuard home("HOME", "/env/home");
    EXPECT_EQ(expand_path(GetParam().path, std::string("/home/user")), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExpandPath,
    ::testing::Values(Expansion{"~/.vst3", "/home/user/.vst3"}, Expansion{"a~b/~", "a/home/userb//home/user"},
                      Expansion{"%HOME%/x", "/env/home/x"}, Expansion{"%CG_TEST_UNSET%/x", "%CG_TEST_UNSET%/x"},
                      Expansion{"%%", "%%"}, Expansion{"a/%", "a/%"}, Expansion{"a%b/c~", "a%b/c/home/user"},
                      Expansion{"%CG_TEST_VAR%%CG_TEST_VAR%", "vv"},
                      Expansion{"%CG_TEST_TILDE%", "~t"},           // inserted values are not
                      Expansion{"%CG_TEST_PCT%", "%CG_TEST_VAR%"},  // scanned again
                      Expansion{"%CG_TEST_BAD%", "%CG_TEST_BAD%"}, Expansion{"%A=B%", "%A=B%"}, Expansion{"", ""}));

TEST(ExpandPathHome, UnknownHomeLeavesTildes) {
    EXPECT_EQ(expand_path("~/x~", std::nullopt), "~/x~");
    // A home folder that is not UTF-8 is inserted with replacement characters.
    EXPECT_EQ(expand_path("~/x", std::string("/h\xFF")), "/h\xEF\xBF\xBD/x");
    EnvGuard home("HOME", "/from/env");
    EXPECT_EQ(expand_path("~/x"), "/from/env/x");
}

TEST(ParentOf, ByPathTextAlone) {
    EXPECT_EQ(parent_of("/a/b"), fs::path("/a"));
    EXPECT_EQ(parent_of("/a/b/"), fs::path("/a"));
    EXPECT_EQ(parent_of("/a"), fs::path("/"));
    EXPECT_EQ(parent_of("a"), fs::path(""));
    EXPECT_EQ(parent_of("a/."), fs::path(""));
    EXPECT_FALSE(parent_of("/").has_value());
    EXPECT_FALSE(parent_of("").has_value());
}

// The executable lies in T/a/b/c; the candidates are c, a/Payload, b and T, in that order.
TEST(FindBaseDir, CandidateOrder) {
    struct Case {
        std::vector<std::string> with_manifest;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{"a/b/c", "a/Payload"}, "a/b/c"},
        {{"a/Payload", "a/b", ""}, "a/Payload"},
        {{"a/b", ""}, "a/b"},
        {{""}, ""},
        {{"a/Payload/.qwind"}, "a/Payload"},  // the manifest in the asset folder counts too
        {{"a"}, std::nullopt},                // two levels up only its Payload folder is a candidate
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir t;
        const fs::path exe = t / "a/b/c/installer";
        write_file(exe, "");
        for (const auto& folder : c.with_manifest) write_file(t.path() / folder / "install.json", "{}");
        const auto found = find_base_dir(exe);
        if (c.expected) {
            ASSERT_TRUE(found.has_value()) << *c.expected;
            EXPECT_EQ(*found, c.expected->empty() ? t.path() : t.path() / *c.expected);
        } else {
            EXPECT_FALSE(found.has_value()) << *found;
        }
    }
}

TEST(FindBaseDir, NoFolderNoCandidates) { EXPECT_FALSE(find_base_dir("/").has_value()); }

// What a copy takes on the disk: allocated blocks, links as links, holes as nothing.
TEST(DirSize, FilesFoldersAndLinks) {
    TempDir t;
    EXPECT_EQ(dir_size(t / "missing"), 0u);
    fs::create_directory(t / "empty");
    EXPECT_EQ(dir_size(t / "empty"), 0u);
    write_file(t / "d/sub/ten", std::string(10, 'x'));
    write_file(t / "d/sub/big", std::string(1 << 20, 'x'));
    const std::uint64_t ten = dir_size(t / "d/sub/ten"), big = dir_size(t / "d/sub/big");
    EXPECT_GE(ten, 10u);
    EXPECT_LE(ten, 64u << 10);
    EXPECT_GE(big, 1u << 20);
    EXPECT_LE(big, (1u << 20) + (64u << 10));
    EXPECT_EQ(dir_size(t / "d"), ten + big);
    // Links inside are not followed: not to a file, not to a folder, not back up.
    fs::create_symlink("sub/big", t / "d/linked-file");
    fs::create_symlink(t / "nowhere", t / "d/dangling");
    fs::create_directory_symlink(t / "d", t / "d/sub/loop");
    write_file(t / "other/five", std::string(1 << 20, 'x'));
    fs::create_directory_symlink(t / "other", t / "d/other-link");
    EXPECT_LT(dir_size(t / "d"), ten + big + (64u << 10));
    // An entry that is a link itself is followed.
    EXPECT_EQ(dir_size(t / "d/linked-file"), big);
    EXPECT_EQ(dir_size(t / "d/other-link"), dir_size(t / "other"));
    // A file of 1 GiB holding six bytes takes a block or so.
    {
        std::ofstream(t / "d/sparse.img") << "";
        fs::resize_file(t / "d/sparse.img", std::uintmax_t{1} << 30);
        std::fstream middle(t / "d/sparse.img", std::ios::in | std::ios::out | std::ios::binary);
        middle.seekp(std::streamoff{1} << 29);
        middle << "middle";
    }
    EXPECT_LT(dir_size(t / "d/sparse.img"), 64u << 10);
}

TEST(DfOutput, ParsingTable) {
    const std::string head = "Filesystem     1B-blocks       Used   Available Use% Mounted on\n";
    struct Case {
        std::string out;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {head, std::nullopt},
        {"", std::nullopt},
        {head + "/dev/vda   1000   400   600  40% /\n", 600},
        {head + "/dev/vda   1000   400   1,234,567  40% /\n", 1234567},
        {head + "/dev/vda 1000 400 +42 40% /", 42},
        {head + "/dev/vda\t1000\t400\t77\t40%\t/\r\n", 77},
        {head + "/dev/vda\xC2\xA0"
                "1000\xC2\xA0"
                "400\xC2\xA0"
                "88 x\n",
         88},  // no-break spaces separate too
        // A long device name wraps: the third line's fourth piece is the percentage.
        {head + "/dev/mapper/a-very-long-volume-name\n   1000   400   600  40% /\n", std::nullopt},
        {head + "short line\n/dev/vda 1 2 3 4% /\n", 3},
        {head + "/dev/vda 1 2 18446744073709551616 4% /\n", std::nullopt},
        {head + "/dev/vda 1 2 18446744073709551615 4% /\n", 18446744073709551615u},
        {head + "/dev/vda 1 2 -5 4% /\n", std::nullopt},
        {head + "/dev/vda 1 2 , 4% /\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_df_output(c.out), c.expected) << c.out;
}

// A fake "df" first on the search path: prints a fixed answer and records its arguments.
class FakeDf : public ::testing::Test {
protected:
    void install_df(const std::string& body) { write_file(bin_.path() / "df", "#!/bin/sh\n" + body, fs::perms(0755)); }
    std::string recorded_args() { return testsupport::read_file(bin_.path() / "args"); }
    std::string record() { return "printf '%s|' \"$@\" > '" + (bin_.path() / "args").string() + "'\n"; }

    TempDir bin_;
    TempDir work_;
    EnvGuard path_{"PATH", bin_.path().string() + ":/usr/bin:/bin"};
};

TEST_F(FakeDf, AnswerIsParsedAndDashFoldersCannotBeOptions) {
    install_df(record() +
               "printf 'Filesystem 1B-blocks Used Available Use%% Mounted on\\n/dev/x 100 50 12345 50%% /\\n'\n");
    EXPECT_EQ(query_free_space("/some/folder"), 12345u);
    EXPECT_EQ(recorded_args(), "-B1|/some/folder|");
    EXPECT_EQ(query_free_space("-h"), 12345u);
    EXPECT_EQ(recorded_args(), "-B1|./-h|");
}

TEST_F(FakeDf, FailureSilenceAndHangCountAsUnknown) {
    install_df("echo 'df: nope' >&2\nexit 1\n");
    EXPECT_EQ(query_free_space("/x"), std::nullopt);
    install_df("exec sleep 30\n");
    EXPECT_EQ(query_free_space("/x", std::chrono::milliseconds(200)), std::nullopt);
    fs::remove(bin_.path() / "df");
    EnvGuard only_bin("PATH", bin_.path().string());
    EXPECT_EQ(query_free_space("/x"), std::nullopt);
}

TEST_F(FakeDf, DiskSpaceOfTheSelection) {
    install_df(record() + "printf 'h\\n/dev/x 100 50 999 50%% /\\n'\n");
    write_file(work_ / "base/a.bin", std::string(100, 'a'));
    write_file(work_ / "base/dir/b.bin", std::string(20, 'b'));
    fs::create_directory(work_ / "out");
    InstallManifest m;
    m.files = {
        FileEntry{"a.bin", std::nullopt, {{"linux", (work_ / "out/new").string()}}},
        FileEntry{"dir", std::string("opt"), {{"linux", (work_ / "elsewhere").string()}}},
        FileEntry{"missing", std::nullopt, {{"linux", (work_ / "x").string()}}},
        FileEntry{"a.bin", std::nullopt, {{"macos", "/x"}}},
    };
    // Each file system is asked about once, at the first destination on it: here its parent,
    // since it does not exist yet.
    const std::uint64_t a = dir_size(work_ / "base/a.bin"), b = dir_size(work_ / "base/dir/b.bin");
    EXPECT_GT(a, 0u);
    EXPECT_EQ(measure_disk_space(m, work_ / "base", {}), (DiskSpaceInfo{999, a}));
    EXPECT_EQ(recorded_args(), "-B1|" + (work_ / "out").string() + "|");
    m.files[0].dest["linux"] = (work_ / "out/new/deeper/still").string();
    measure_disk_space(m, work_ / "base", {});
    EXPECT_EQ(recorded_args(), "-B1|" + (work_ / "out").string() + "|");
    m.files[0].dest["linux"] = "relative/missing";
    measure_disk_space(m, work_ / "base", {});
    EXPECT_EQ(recorded_args(), "-B1|.|");
    EXPECT_EQ(measure_disk_space(m, work_ / "base", {"opt"}), (DiskSpaceInfo{999, a + b}));
    // An existing destination folder is asked about itself.
    m.files[0].dest["linux"] = (work_ / "out").string();
    measure_disk_space(m, work_ / "base", {});
    EXPECT_EQ(recorded_args(), "-B1|" + (work_ / "out").string() + "|");
    InstallManifest none;
    none.files = {FileEntry{"a.bin", std::string("opt"), {{"linux", "/x"}}}};
    EXPECT_EQ(measure_disk_space(none, work_ / "base", {}), (DiskSpaceInfo{kUnknownSpace, 0}));
}

// The install makes the missing folders: their room is that of the nearest one that exists.
TEST(RealDf, DestinationBelowMissingFoldersIsMeasuredAtTheNearestExistingOne) {
    TempDir t;
    InstallManifest m;
    m.files = {FileEntry{"x", std::nullopt, {{"linux", t.path().string()}}}};
    const auto here = measure_disk_space(m, t.path(), {}).available;
    ASSERT_NE(here, kUnknownSpace);
    write_file(t / "file", "x");
    for (const char* below : {"no/such/dir", "a/b/c/d/e", "file/x/y"}) {
        m.files[0].dest["linux"] = (t / below).string();
        const auto available = measure_disk_space(m, t.path(), {}).available;
        EXPECT_NE(available, kUnknownSpace) << below;
        // Other tests write meanwhile: the same file system, not the same byte count.
        EXPECT_LT(available > here ? available - here : here - available, std::uint64_t{1} << 30) << below;
    }
}

// Destinations on small file systems of their own, mounted for the test in a mount namespace of
// the test's thread (gone with the process, even when the test is cut short).
class SmallFileSystems : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
        for (const auto& [name, size] : {std::pair{"small", "100k"}, std::pair{"medium", "1m"}}) {
            fs::create_directories(t_ / name);
            const std::string options = std::string("size=") + size;
            ASSERT_EQ(::mount("tmpfs", (t_ / name).c_str(), "tmpfs", 0, options.c_str()), 0) << std::strerror(errno);
            mounted_.push_back(t_ / name);
        }
        write_file(t_ / "base/tiny.bin", std::string(4096, 't'));
        write_file(t_ / "base/big.bin", std::string(200 * 1024, 'b'));
        write_file(t_ / "base/mid.bin", std::string(600 * 1024, 'm'));
        fs::create_directory(t_ / "out");
        fs::create_directory_symlink(t_ / "small", t_ / "out/via");
    }
    void TearDown() override {
        for (const auto& m : mounted_) ::umount2(m.c_str(), MNT_DETACH);
    }

    std::uint64_t size(const char* name) { return dir_size(t_ / "base" / name); }
    std::uint64_t room(const char* name) { return query_free_space(t_ / name).value_or(0); }

    TempDir t_;
    std::vector<fs::path> mounted_;
};

TEST_F(SmallFileSystems, EachFileSystemIsComparedWithItsOwnFreeSpaceAndTheTightestShown) {
    ASSERT_GT(room("small"), 0u);
    ASSERT_LT(room("small"), 200u * 1024);
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> entries;  // source, destination below the folder
        DiskSpaceInfo expected;
    };
    const std::uint64_t host = room("out");
    const std::vector<Case> cases = {
        // The first destination has room to spare; the presets do not fit their 100 KB.
        {"presets bound for a small file system",
         {{"tiny.bin", "out"}, {"big.bin", "small/Presets/Factory"}},
         {room("small"), size("big.bin")}},
        // Two entries bound for one file system add up there; each alone would fit.
        {"two entries on one file system",
         {{"tiny.bin", "small"}, {"mid.bin", "medium/a"}, {"mid.bin", "medium/b"}},
         {room("medium"), 2 * size("mid.bin")}},
        {"everything fits: the least room left is shown",
         {{"tiny.bin", "small"}, {"mid.bin", "medium"}, {"big.bin", "out"}},
         {room("small"), size("tiny.bin")}},
        // A link names the folder: the file system is the one the link leads to.
        {"a destination through a link onto another file system",
         {{"tiny.bin", "out/one"}, {"big.bin", "out/via/Presets"}},
         {room("small"), size("big.bin")}},
        {"only the host", {{"big.bin", "out/a/b"}}, {host, size("big.bin")}},
    };
    for (const auto& c : cases) {
        InstallManifest m;
        for (const auto& [source, dest] : c.entries)
            m.files.push_back(FileEntry{source, std::nullopt, {{"linux", (t_ / dest).string()}}});
        const auto info = measure_disk_space(m, t_ / "base", {});
        // Another test may write to the host's disk meanwhile: its free space is compared loosely.
        if (c.expected.available == host) {
            EXPECT_EQ(info.required, c.expected.required) << c.what;
            EXPECT_LT(info.available > host ? info.available - host : host - info.available, std::uint64_t{1} << 30)
                << c.what;
        } else {
            EXPECT_EQ(info, c.expected) << c.what;
        }
    }
}

TEST(CheckPathWritable, ByModeBitsAndParents) {
    TempDir t;
    write_file(t / "ro.txt", "x", fs::perms(0444));
    write_file(t / "rw.txt", "x", fs::perms(0644));
    fs::create_directory(t / "ro-dir");
    fs::permissions(t / "ro-dir", fs::perms(0555));
    EXPECT_FALSE(check_path_writable((t / "ro.txt").string()));
    EXPECT_TRUE(check_path_writable((t / "rw.txt").string()));
    EXPECT_TRUE(check_path_writable((t / "ro-dir/new.txt").string()));  // the parent's bits do not matter
    EXPECT_FALSE(check_path_writable((t / "missing/new.txt").string()));
    EXPECT_FALSE(check_path_writable("cg-surely-missing-relative-name"));
    EXPECT_FALSE(check_path_writable(""));
    EnvGuard home("HOME", t.path().string());
    EXPECT_TRUE(check_path_writable("~/rw.txt"));
    fs::permissions(t / "ro-dir", fs::perms(0755));
}

}  // namespace
