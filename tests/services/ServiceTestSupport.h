#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace servicetest
{
// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("cg-services-XXXXXX")
                                  .getFullPathName()
                                  .toStdString();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
    }

    // Everything goes, whatever its kind: JUCE's deleteRecursively passes over sockets,
    // FIFOs and hidden entries, and with them leaves their folders. A folder a test left
    // without write or search permission is opened again first; links are never followed.
    ~TempFolder()
    {
        namespace fs = std::filesystem;

        if (folder == juce::File())
            return;

        const fs::path root (folder.getFullPathName().toStdString());
        std::error_code error;
        fs::permissions (root, fs::perms::owner_all, fs::perm_options::add, error);

        for (fs::recursive_directory_iterator entry (root, error), end; entry != end; entry.increment (error))
            if (entry->symlink_status (error).type() == fs::file_type::directory)
                fs::permissions (entry->path(), fs::perms::owner_all, fs::perm_options::add, error);

        fs::remove_all (root, error);
    }

    const juce::File& get() const { return folder; }
    juce::File child (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

// Sets (or with nullopt unsets) an environment variable for one scope.
class ScopedEnv
{
public:
    ScopedEnv (const char* nameToSet, std::optional<std::string> value) : name (nameToSet)
    {
        if (const char* old = std::getenv (name))
            previous = old;

        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnv()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

// What a link says; nothing for an entry that is not a link.
inline juce::String linkTextOf (const juce::File& link)
{
    char text[PATH_MAX];
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), text, sizeof (text));
    return length < 0 ? juce::String() : juce::String::fromUTF8 (text, (int) length);
}

inline bool isLink (const juce::File& entry)
{
    struct stat info
    {};
    return ::lstat (entry.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

// A socket at the file's name; 0, or the system's error number. A socket's name holds at
// most 107 bytes, and the temporary folder's path may be longer than that by itself: the
// socket is named through the descriptor of its folder.
inline int makeSocket (const juce::File& file)
{
    const int folder =
        ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);

    if (folder < 0)
        return errno;

    const auto name = "/proc/self/fd/" + std::to_string (folder) + "/" + file.getFileName().toStdString();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    int error = name.size() < sizeof (address.sun_path) ? 0 : ENAMETOOLONG;
    const int fd = error == 0 ? ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;

    if (error == 0 && fd < 0)
        error = errno;

    if (error == 0)
    {
        std::strcpy (address.sun_path, name.c_str());

        if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
            error = errno;
    }

    if (fd >= 0)
        ::close (fd);

    ::close (folder);
    return error;
}

// Makes a folder unwritable for as long as it lives, root included (where the immutable
// flag is the only thing that stops root); holds() says whether that worked.
class UnwritableFolder
{
public:
    explicit UnwritableFolder (const juce::File& folderToLock) : folder (folderToLock)
    {
        ::chmod (path(), 0555);
        setImmutable (true);
    }

    ~UnwritableFolder()
    {
        setImmutable (false);
        ::chmod (path(), 0755);
    }

    UnwritableFolder (const UnwritableFolder&) = delete;
    UnwritableFolder& operator= (const UnwritableFolder&) = delete;

    bool holds() const
    {
        const auto probe = folder.getChildFile ("probe");
        const int fd = ::open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);

        if (fd < 0)
            return true;

        ::close (fd);
        probe.deleteFile();
        return false;
    }

private:
    const char* path() const { return folder.getFullPathName().toRawUTF8(); }

    void setImmutable (bool on)
    {
        const int fd = ::open (path(), O_RDONLY | O_DIRECTORY);

        if (fd < 0)
            return;

        if (int flags = 0; ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl (fd, FS_IOC_SETFLAGS, &flags);
        }

        ::close (fd);
    }

    juce::File folder;
};

// Runs the message loop until the condition holds; false only if it never does
// within a bound far beyond any expected wait (a hang shows as a failure, not as a
// stuck test run).
inline bool pumpUntil (const std::function<bool()>& condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}
}
