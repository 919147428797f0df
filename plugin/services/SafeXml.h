#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <sys/stat.h>

// The one reader of XML from outside: the editor's settings file, presets and the
// plug-in's state from the host. Such text may come from anywhere, so the reader refuses
// what could hang, exhaust or crash the program:
// - anything but a regular file (a FIFO would block the message thread, a device
//   would never end), checked before and after opening;
// - more than maxFileBytes;
// - a document type declaration, and with it every declared entity: nothing is ever
//   expanded beyond XML's own five and character references, so neither a self-naming
//   entity, nor exponential expansion, nor a file named by an external one can run away;
// - elements nested deeper than the depth limit.
// The text is parsed by expat, which keeps its open elements on a stack of its own
// rather than recursing per level; the tree is built the same way. The result is the
// tree JUCE's own parser makes of the same well-formed text (whitespace-only text
// dropped, CDATA as text of its own), shallow enough for JUCE's recursive copy, write
// and destruction of it.
namespace SafeXml
{
inline constexpr std::size_t maxFileBytes = 1024 * 1024;
inline constexpr int maxDepth = 256;

// Why a text or file was refused.
enum class Refusal {
    none,
    missing,   // no such file (or a link to nothing)
    notRegularFile,   // a folder, FIFO, device or socket
    tooLarge,   // more than maxFileBytes
    unreadable,   // no permission, or a read failed
    documentType,   // a document type or entity declaration
    tooDeep,   // nested deeper than the limit
    malformed,   // not well-formed XML, empty, or more than the program can hold
};

// A short phrase for messages: "is not well-formed XML" and the like.
const char* describe (Refusal refusal);

// Null when the file is refused, unreadable or not well-formed; refusal, when given,
// says why.
std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, Refusal* refusal = nullptr);

// The same checks as readFile for text already in memory (its size is the caller's to
// limit); a reader that knows its documents to be shallower may lower the depth.
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text, int depthLimit = maxDepth);

// The same for UTF-8 bytes (a UTF-8 byte-order mark is skipped; an encoding named in the
// XML declaration is ignored, and a zero byte ends the text, as for JUCE's parser).
std::unique_ptr<juce::XmlElement> parseUtf8 (const void* data, std::size_t size, int depthLimit = maxDepth,
                                             Refusal* refusal = nullptr);

// As many links as the system itself follows in one path.
inline constexpr int maxLinksFollowed = 40;

// The error a write gives when the name stands for something other than a file or a
// folder (a device, a FIFO, a socket): such an entry is never replaced.
inline constexpr int notAFile = ENXIO;

// The error for a path through more links than maxLinksFollowed that never comes back
// to one of them; ELOOP is kept for links that lead round.
inline constexpr int tooManyLinks = EMLINK;

// What the link at the path says, into text: 0, or the system's error number (EINVAL
// when the entry is not a link).
int readLink (const std::string& path, std::string& text);

// A name for a temporary entry in the folder (a path ending in '/', or empty for a name
// alone): short, fixed in length and hidden, with the suffix, never the name of a file
// the user keeps.
std::string temporaryName (const std::string& folder, const char* suffix);

// Where a write under a name goes: the folder the entry lies in, held open, and the
// entry's name in it. The folder is judged, and the entry looked at, through the
// descriptor held, so what is written is beside what was judged whatever is renamed
// meanwhile.
class Destination
{
public:
    Destination() = default;
    ~Destination();
    Destination (Destination&&) noexcept;
    Destination& operator= (Destination&&) noexcept;

    int folder() const { return folderFd; }
    const std::string& name() const { return entryName; }
    bool exists() const { return found; }
    const struct stat& info() const { return entryInfo; }   // the entry's, when it exists

    // The folder's path as the system names it now, for messages.
    std::string folderPath() const;

private:
    friend int resolve (const std::string&, Destination&);
    int folderFd = -1;
    std::string entryName;
    bool found = false;
    struct stat entryInfo
    {};
};

// Resolves the absolute path one name at a time, as the system would for this user
// with its protection of shared folders on (fs.protected_symlinks), whether or not that
// is on: a link that lies in a sticky folder others may write in (such as /tmp) is
// followed only when it belongs to this user or to the folder's owner, since anyone
// could have put it there. The entry at the end need not exist. 0, or the system's
// error number: EACCES for a link not followed, ELOOP for links that lead round,
// tooManyLinks for a longer chain, ENOENT or ENOTDIR for a folder on the way missing.
int resolve (const std::string& path, Destination& destination);

// Writes the element as a document in JUCE's default text format to the file the
// target's name stands for (resolved as resolve does): through a link to what it leads
// to, the link itself kept. The text goes to a temporary file beside that file, is flushed to disk and
// renamed over it. Unlike XmlElement::writeTo (File), a short write (a full disk, a
// file size limit) is a failure, and so is a target that is a folder (EISDIR) or
// another kind of entry (notAFile): the target then stays as it was and the temporary
// file is removed. True when the target was replaced; otherwise error, when given,
// receives the system's error number of the step that failed.
// The temporary file's name is short and fixed in length, so any target name the
// file system accepts can be written; it never ends in the target's extension.
bool writeFile (const juce::XmlElement& element, const juce::File& target, int* error = nullptr);

// Tag comparison that ignores letter case without JUCE's debug assertion
// (XmlElement::hasTagName asserts when only the case differs).
bool hasTagNameIgnoringCase (const juce::XmlElement& element, juce::StringRef tagName);
}
