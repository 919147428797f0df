#include "SafeXml.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeXml
{
namespace
{
// An upper bound of the element depth JUCE's parser would reach: every start tag
// that is not self-closing opens a level and every end tag closes one (JUCE does
// not match end tags by name). Comments, CDATA, processing instructions and
// declarations are skipped; a quoted '>' does not end a tag.
bool nestsDeeperThan (std::string_view text, int limit)
{
    const auto skipPast = [text] (std::size_t from, std::string_view end)
    {
        const auto at = text.find (end, from);
        return at == std::string_view::npos ? text.size() : at + end.size();
    };

    int depth = 0;
    std::size_t i = 0;

    while ((i = text.find ('<', i)) != std::string_view::npos)
    {
        const auto rest = text.substr (i);

        if (rest.starts_with ("<!--"))
            i = skipPast (i + 4, "-->");
        else if (rest.starts_with ("<![CDATA["))
            i = skipPast (i + 9, "]]>");
        else if (rest.starts_with ("<?"))
            i = skipPast (i + 2, "?>");
        else if (rest.starts_with ("<!"))
            i = skipPast (i + 2, ">");
        else if (rest.starts_with ("</"))
        {
            depth = std::max (0, depth - 1);
            i = skipPast (i + 2, ">");
        }
        else
        {
            char quote = 0;
            std::size_t j = i + 1;

            for (; j < text.size(); ++j)
            {
                const char c = text[j];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            const bool selfClosing = j < text.size() && text[j - 1] == '/';

            if (! selfClosing && ++depth > limit)
                return true;

            i = j + 1;
        }
    }

    return false;
}

bool isRegularFile (const struct stat& info) { return S_ISREG (info.st_mode); }

// Reads at most limit + 1 bytes, so that an oversized file is recognised without
// reading all of it; false when the file is refused or a read fails.
bool readRegularFile (const juce::File& file, std::size_t limit, juce::MemoryBlock& out)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return false;

    // Refuse special files before opening them: opening some devices has side
    // effects of its own.
    struct stat info
    {};

    if (::stat (path.toRawUTF8(), &info) != 0 || ! isRegularFile (info))
        return false;

    // O_NONBLOCK keeps a FIFO swapped in after the check above from blocking the
    // open; fstat then refuses it.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return false;

    bool ok = ::fstat (fd, &info) == 0 && isRegularFile (info) && static_cast<std::size_t> (info.st_size) <= limit;

    if (ok)
    {
        // Sized from the file, grown if it grows meanwhile, never past limit + 1.
        std::size_t capacity = static_cast<std::size_t> (info.st_size) + 1;
        std::size_t total = 0;
        out.setSize (capacity, false);

        for (;;)
        {
            if (total == capacity)
            {
                if (capacity > limit)
                    break;

                capacity = std::min (limit + 1, capacity * 2);
                out.setSize (capacity, false);
            }

            const auto got = ::read (fd, static_cast<char*> (out.getData()) + total, capacity - total);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
            {
                ok = false;
                break;
            }

            if (got == 0)
                break;

            total += static_cast<std::size_t> (got);
        }

        ok = ok && total <= limit;
        out.setSize (ok ? total : 0);
    }

    ::close (fd);
    return ok;
}
}

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text, int depthLimit)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return {};

    if (nestsDeeperThan (std::string_view (text.toRawUTF8()), std::min (depthLimit, maxDepth)))
        return {};

    return juce::XmlDocument::parse (text);
}

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! readRegularFile (file, maxFileBytes, bytes) || bytes.getSize() == 0)
        return {};

    // Decodes like JUCE's own file reading: a UTF-16 or UTF-8 byte-order mark is
    // honoured, anything else is taken as UTF-8.
    return parseText (juce::String::createStringFromData (bytes.getData(), static_cast<int> (bytes.getSize())));
}

bool writeFile (const juce::XmlElement& element, const juce::File& target, int* error)
{
    const auto fail = [error] (int number)
    {
        if (error != nullptr)
            *error = number;

        return false;
    };

    if (target.getFullPathName().isEmpty())
        return fail (ENOENT);

    juce::MemoryOutputStream text;
    element.writeTo (text, juce::XmlElement::TextFormat());

    // A name derived from the target's would be longer than it, and so could pass
    // the file system's name limit when the target itself does not.
    const auto folder = target.getParentDirectory();
    juce::Random random;
    juce::String tempPath;
    int fd = -1;

    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        tempPath =
            folder.getChildFile (".~" + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8) + ".part")
                .getFullPathName();
        fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (fd < 0 && errno != EEXIST)
            break;
    }

    if (fd < 0)
        return fail (errno);

    const auto* bytes = static_cast<const char*> (text.getData());
    std::size_t written = 0;
    int failure = 0;

    while (failure == 0 && written < text.getDataSize())
    {
        const auto n = ::write (fd, bytes + written, text.getDataSize() - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            failure = errno;
        else if (n == 0)
            failure = EIO;
        else
            written += static_cast<std::size_t> (n);
    }

    if (::fsync (fd) != 0 && failure == 0)
        failure = errno;

    if (::close (fd) != 0 && failure == 0)
        failure = errno;

    if (failure == 0 && ::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        failure = errno;

    if (failure == 0)
        return true;

    ::unlink (tempPath.toRawUTF8());
    return fail (failure);
}

bool hasTagNameIgnoringCase (const juce::XmlElement& element, juce::StringRef tagName)
{
    return element.getTagName().equalsIgnoreCase (tagName);
}
}
