/*
 * Tests the web address check and the launcher that hands addresses and folders to the desktop
 * opener. A table of addresses checks that `WebAddress::isSafe` and `safeOrEmpty` agree on which
 * ones pass. The launcher tests put `StubOpener`'s script first on PATH, call `Launcher`, and then
 * read back the arguments the script recorded. They check that each target arrives as exactly one
 * argument, that no shell expanded it (the canary file stays absent), and that no child process is
 * left unreaped.
 */
#include "ServiceTestSupport.h"
#include "services/Launcher.h"
#include "services/WebAddress.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <sys/wait.h>
#include <thread>

using servicetest::ScopedEnv;
using servicetest::TempFolder;

namespace
{
struct AddressCase
{
    std::string address;
    bool safe;
};

// gtest prints each parameter through this overload; cutting to 48 characters keeps the 2048-byte
// cases from flooding the output.
void PrintTo (const AddressCase& c, std::ostream* os) { *os << '"' << c.address.substr (0, 48) << '"'; }

class WebAddressCheck : public ::testing::TestWithParam<AddressCase>
{};

TEST_P (WebAddressCheck, AcceptsOnlyHttpsWithAHost)
{
    // The explicit byte count makes the conversion use the whole std::string, so multibyte cases
    // such as \xc3\xa9 decode as UTF-8.
    const auto address = juce::String::fromUTF8 (GetParam().address.data(), (int) GetParam().address.size());
    EXPECT_EQ (WebAddress::isSafe (address), GetParam().safe);
    // `safeOrEmpty` must return the address unchanged when it is safe, and an empty string
    // otherwise.
    EXPECT_EQ (WebAddress::safeOrEmpty (address), GetParam().safe ? address : juce::String());
}

const AddressCase addressCases[] = {
    { "https://example.com", true },
    { "https://example.com/get/1.2?os=linux#top", true },
    { "HTTPS://Example.COM/", true },
    { "https://user@example.com:8443/x", true },
    { "https://[::1]:8443/x", true },
    { "https://example.com/caf\xc3\xa9", true },
    { "https://example.com/$(touch${IFS}x)`id`\"", true },
    { "https://example.com/" + std::string (2048 - 20, 'a'), true },
    { "https://example.com/" + std::string (2048 - 19, 'a'), false },
    { "", false },
    { "http://example.com", false },
    { "file:///etc/passwd", false },
    { "javascript:alert(1)", false },
    { "mailto:someone@example.com", false },
    { "https:example.com", false },
    { "https://", false },
    { "https:///path", false },
    { "https://:443/path", false },
    { "https://user@/path", false },
    { "https://[", false },
    { "https://example.com:http/", false },
    { " https://example.com", false },
    { "https://example.com/a b", false },
    { "https://example.com/\t", false },
    { "https://example.com/\n", false },
    { "https://example.com/\x7f", false },
    { "https://example.com/\xc2\xa0", false },
    { "https://example.com/\xe2\x80\xa8", false },
    { "no-update", false },
};

INSTANTIATE_TEST_SUITE_P (Addresses, WebAddressCheck, ::testing::ValuesIn (addressCases));

// A stand-in for xdg-open, first on PATH, that writes its arguments (each ended by
// a NUL byte) to a record file and moves it into place when complete.
class StubOpener
{
public:
    // PATH lists the stub's bin folder before /usr/bin:/bin, so xdg-open resolves to the stub
    // while sh, printf and mv are still found.
    StubOpener()
        : record (temp.child ("record")),
          pathVariable ("PATH", temp.child ("bin").getFullPathName().toStdString() + ":/usr/bin:/bin")
    {
        const auto bin = temp.child ("bin");
        bin.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        // The script writes to a .part file and then renames it, so the record only appears once
        // it is complete and `waitForArguments` never reads half of it.
        script.replaceWithText ("#!/bin/sh\n"
                                "printf '%s\\0' \"$@\" > '"
                                    + record.getFullPathName()
                                    + ".part'\n"
                                      "mv '"
                                    + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);
    }

    // The arguments of the one run, once it has written them.
    juce::StringArray waitForArguments() const
    {
        // If no record appears within 60 seconds, the data stays empty and an empty array is
        // returned, which fails the comparison rather than hanging.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);

        while (! record.existsAsFile() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();

        juce::MemoryBlock data;
        record.loadFileAsData (data);
        juce::StringArray arguments;
        const auto* bytes = static_cast<const char*> (data.getData());

        // Splits at each NUL byte; for example, "a\0b\0" gives {"a","b"}. Since printf ends every
        // argument with a NUL, no trailing bytes are lost.
        for (size_t start = 0, i = 0; i < data.getSize(); ++i)
            if (bytes[i] == 0)
            {
                arguments.add (juce::String::fromUTF8 (bytes + start, (int) (i - start)));
                start = i + 1;
            }

        return arguments;
    }

    TempFolder temp;
    juce::File record;

private:
    ScopedEnv pathVariable;
};

// waitpid fails with ECHILD only when this process has no children at all; a running child (result
// 0) or a zombie both count as unreaped.
bool hasUnreapedChild() { return ! (::waitpid (-1, nullptr, WNOHANG) < 0 && errno == ECHILD); }

struct LaunchCase
{
    const char* name;
    bool folder;
    juce::String target;   // "CANARY" stands for the canary file's full path
};

void PrintTo (const LaunchCase& c, std::ostream* os) { *os << c.name; }

class LauncherRun : public ::testing::TestWithParam<LaunchCase>
{};

TEST_P (LauncherRun, PassesTheTextAsOneArgumentWithoutAShell)
{
    StubOpener stub;
    const auto canary = stub.temp.child ("canary");
    // Putting the canary's full path into the target means any shell expansion would create that
    // file inside the temp folder.
    const auto target = GetParam().target.replace ("CANARY", canary.getFullPathName());

    const bool started = GetParam().folder ? Launcher::openFolder (stub.temp.get().getChildFile (target))
                                           : Launcher::openWebAddress (target);
    ASSERT_TRUE (started);
    EXPECT_FALSE (hasUnreapedChild());

    const auto arguments = stub.waitForArguments();
    // Folders are expected as their full path, so "-rf" arrives beginning with "/" and cannot be
    // read as an option.
    const auto expected = GetParam().folder ? stub.temp.get().getChildFile (target).getFullPathName() : target;
    EXPECT_EQ (arguments, juce::StringArray (expected));

    // A shell would have run the substitutions before the opener started.
    EXPECT_FALSE (canary.exists());
}

const LaunchCase launchCases[] = {
    { "addressWithCommandSubstitution", false, "https://example.com/?q=$(touch${IFS}CANARY)" },
    { "addressWithBackticks", false, "https://example.com/`touch${IFS}CANARY`" },
    { "addressWithQuotes", false, "https://example.com/\"'$(touch${IFS}CANARY)'\"" },
    { "folderWithSubstitutionsAndQuotes", true, "my $(touch CANARY) `touch CANARY` \"patches\"; touch CANARY" },
    { "folderStartingWithDash", true, "-rf" },
};

// The lambda names each instantiated test after its case's name field.
INSTANTIATE_TEST_SUITE_P (Targets, LauncherRun, ::testing::ValuesIn (launchCases),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST (Launcher, RefusedAddressStartsNothing)
{
    StubOpener stub;

    for (auto* address :
         { "http://example.com", "file:///etc/passwd", "javascript:alert(1)", "https://example.com/a b", "" })
    {
        EXPECT_FALSE (Launcher::openWebAddress (address)) << address;
        EXPECT_FALSE (hasUnreapedChild());
    }

    // The opener's one run is the allowed address, not a refused one.
    ASSERT_TRUE (Launcher::openWebAddress ("https://example.com/ok"));
    EXPECT_EQ (stub.waitForArguments(), juce::StringArray ("https://example.com/ok"));
}

TEST (Launcher, NoOpenerOnPathIsQuiet)
{
    TempFolder empty;
    // With PATH holding only an empty folder, no opener can be found, so both calls must report
    // failure.
    ScopedEnv path ("PATH", empty.get().getFullPathName().toStdString());
    EXPECT_FALSE (Launcher::openWebAddress ("https://example.com"));
    EXPECT_FALSE (Launcher::openFolder (empty.get()));
}
}
