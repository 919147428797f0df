#include "SafeXml.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <type_traits>
#include <vector>

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeXml
{
namespace
{
bool isXmlSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The list an element keeps its attributes in. XmlElement::setAttribute looks through
// every attribute already set before it appends one, so a start tag with a hundred
// thousand attributes would take minutes to build that way. JUCE's own parser appends
// each at the end of the list in one step, but reads only the names it knows (ASCII
// ones, and others as the locale of the moment classes them): the builder below appends
// the way that parser does, whatever the name and however many there are. An explicit
// instantiation may name a private member; the friend function it defines is the one
// way to the list.
struct AttributeListTag
{};

template <auto member>
struct AttributeListAccess
{
    friend constexpr auto memberOf (AttributeListTag) { return member; }
};

constexpr auto memberOf (AttributeListTag);

template struct AttributeListAccess<&juce::XmlElement::attributes>;

// The element with every attribute expat read, in the order it read them. expat has
// refused the document already if a name appears twice, so none is looked for.
std::unique_ptr<juce::XmlElement> makeElement (const XML_Char* name, const XML_Char** attributes)
{
    auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
    auto& list = (*element).*memberOf (AttributeListTag {});
    using List = std::remove_reference_t<decltype (list)>;
    using Node = std::remove_pointer_t<decltype (list.get())>;
    typename List::Appender append (list);

    for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
        append.append (
            new Node (juce::Identifier (juce::String::fromUTF8 (attribute[0])), juce::String::fromUTF8 (attribute[1])));

    return element;
}

// Builds the tree from expat's events. Each open element keeps its finished children in
// a list of its own until its end tag; they are then put in place front first, as
// XmlElement's append walks the whole child list each time.
class TreeBuilder
{
public:
    TreeBuilder (XML_Parser parserToUse, int depthLimitToUse) : parser (parserToUse), depthLimit (depthLimitToUse)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &TreeBuilder::startElement, &TreeBuilder::endElement);
        XML_SetCharacterDataHandler (parser, &TreeBuilder::characters);
        XML_SetCdataSectionHandler (parser, &TreeBuilder::startCdata, &TreeBuilder::endCdata);
        XML_SetStartDoctypeDeclHandler (parser, &TreeBuilder::documentType);
        XML_SetEntityDeclHandler (parser, &TreeBuilder::entityDeclaration);
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    Refusal refusal = Refusal::none;
    std::unique_ptr<juce::XmlElement> root;

private:
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
        std::string text;
    };

    XML_Parser parser;
    int depthLimit;
    std::vector<Open> open;
    bool inCdata = false;

    void stop (Refusal why)
    {
        if (refusal == Refusal::none)
            refusal = why;

        XML_StopParser (parser, XML_FALSE);
    }

    // Text between two tags becomes a text element unless it is only whitespace.
    void flushText()
    {
        auto& text = open.back().text;

        if (std::any_of (text.begin(), text.end(), [] (char c) { return ! isXmlSpace (c); }))
            open.back().children.emplace_back (juce::XmlElement::createTextElement (
                juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()))));

        text.clear();
    }

    void onStart (const XML_Char* name, const XML_Char** attributes)
    {
        if (static_cast<int> (open.size()) >= depthLimit)
            return stop (Refusal::tooDeep);

        if (! open.empty())
            flushText();

        auto element = makeElement (name, attributes);
        open.push_back ({ std::move (element), {}, {} });
    }

    void onEnd()
    {
        flushText();
        auto closed = std::move (open.back());
        open.pop_back();

        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement (child->release());

        if (open.empty())
            root = std::move (closed.element);
        else
            open.back().children.push_back (std::move (closed.element));
    }

    void onCdataEnd()
    {
        // A CDATA section is a text element of its own, even when it holds only spaces.
        auto& text = open.back().text;
        open.back().children.emplace_back (
            juce::XmlElement::createTextElement (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()))));
        text.clear();
    }

    // expat is C: nothing may be thrown through it, so a failed allocation stops the
    // parse instead.
    template <typename Handler>
    static void guarded (void* user, Handler&& handler)
    {
        auto& self = *static_cast<TreeBuilder*> (user);

        if (self.refusal != Refusal::none)
            return;

        try
        {
            handler (self);
        }
        catch (...)
        {
            self.stop (Refusal::malformed);
        }
    }

    static void startElement (void* user, const XML_Char* name, const XML_Char** attributes)
    {
        guarded (user, [&] (TreeBuilder& self) { self.onStart (name, attributes); });
    }

    static void endElement (void* user, const XML_Char*)
    {
        guarded (user, [] (TreeBuilder& self) { self.onEnd(); });
    }

    static void characters (void* user, const XML_Char* text, int length)
    {
        guarded (user,
                 [&] (TreeBuilder& self) { self.open.back().text.append (text, static_cast<std::size_t> (length)); });
    }

    static void startCdata (void* user)
    {
        guarded (user, [] (TreeBuilder& self) { self.flushText(); });
    }

    static void endCdata (void* user)
    {
        guarded (user, [] (TreeBuilder& self) { self.onCdataEnd(); });
    }

    static void documentType (void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        guarded (user, [] (TreeBuilder& self) { self.stop (Refusal::documentType); });
    }

    static void entityDeclaration (void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                   const XML_Char*, const XML_Char*, const XML_Char*)
    {
        guarded (user, [] (TreeBuilder& self) { self.stop (Refusal::documentType); });
    }
};

bool isRegularFile (const struct stat& info) { return S_ISREG (info.st_mode); }

// Reads at most limit + 1 bytes, so that an oversized file is recognised without
// reading all of it.
Refusal readRegularFile (const juce::File& file, std::size_t limit, juce::MemoryBlock& out)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return Refusal::missing;

    // Refuse special files before opening them: opening some devices has side
    // effects of its own.
    struct stat info
    {};

    if (::stat (path.toRawUTF8(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Refusal::missing : Refusal::unreadable;

    if (! isRegularFile (info))
        return Refusal::notRegularFile;

    // O_NONBLOCK keeps a FIFO swapped in after the check above from blocking the
    // open; fstat then refuses it.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return Refusal::unreadable;

    auto result = Refusal::none;

    if (::fstat (fd, &info) != 0)
        result = Refusal::unreadable;
    else if (! isRegularFile (info))
        result = Refusal::notRegularFile;
    else if (static_cast<std::size_t> (info.st_size) > limit)
        result = Refusal::tooLarge;
    else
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
                result = Refusal::unreadable;
                break;
            }

            if (got == 0)
                break;

            total += static_cast<std::size_t> (got);
        }

        if (result == Refusal::none && total > limit)
            result = Refusal::tooLarge;

        out.setSize (result == Refusal::none ? total : 0);
    }

    ::close (fd);
    return result;
}
}

const char* describe (Refusal refusal)
{
    switch (refusal)
    {
        case Refusal::none: return "is readable";
        case Refusal::missing: return "does not exist";
        case Refusal::notRegularFile: return "is not a regular file";
        case Refusal::tooLarge: return "is larger than 1 MiB";
        case Refusal::unreadable: return "cannot be read";
        case Refusal::documentType: return "declares a document type or entities";
        case Refusal::tooDeep: return "is nested too deeply";
        case Refusal::malformed: return "is not well-formed XML";
    }

    return "cannot be read";
}

std::unique_ptr<juce::XmlElement> parseUtf8 (const void* data, std::size_t size, int depthLimit, Refusal* refusal)
{
    const auto refuse = [refusal] (Refusal why)
    {
        if (refusal != nullptr)
            *refusal = why;

        return std::unique_ptr<juce::XmlElement>();
    };

    // The text ends at a zero byte, as it does for JUCE's parser (some writers pad with
    // zeros).
    if (data != nullptr)
        if (const auto* zero = std::memchr (data, 0, size))
            size = static_cast<std::size_t> (static_cast<const char*> (zero) - static_cast<const char*> (data));

    if (data == nullptr || size == 0 || size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return refuse (Refusal::malformed);

    // Named here, the encoding overrides any the text declares.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser (
        XML_ParserCreate ("UTF-8"), &XML_ParserFree);

    if (parser == nullptr)
        return refuse (Refusal::malformed);

    TreeBuilder builder (parser.get(), std::min (depthLimit, maxDepth));
    const auto status = XML_Parse (parser.get(), static_cast<const char*> (data), static_cast<int> (size), XML_TRUE);

    if (builder.refusal != Refusal::none)
        return refuse (builder.refusal);

    if (status != XML_STATUS_OK || builder.root == nullptr)
        return refuse (Refusal::malformed);

    refuse (Refusal::none);
    return std::move (builder.root);
}

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text, int depthLimit)
{
    return parseUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8(), depthLimit);
}

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, Refusal* refusal)
{
    juce::MemoryBlock bytes;

    if (const auto why = readRegularFile (file, maxFileBytes, bytes); why != Refusal::none)
    {
        if (refusal != nullptr)
            *refusal = why;

        return {};
    }

    // Decoded like JUCE's own file reading: a UTF-16 byte-order mark is honoured,
    // anything else is taken as UTF-8.
    const auto* start = static_cast<const char*> (bytes.getData());

    if (bytes.getSize() >= 2
        && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (start)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (start)))
    {
        const auto text = juce::String::createStringFromData (start, static_cast<int> (bytes.getSize()));
        return parseUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8(), maxDepth, refusal);
    }

    return parseUtf8 (start, bytes.getSize(), maxDepth, refusal);
}

int readLink (const std::string& path, std::string& text)
{
    std::string destination (PATH_MAX, '\0');
    const auto length = ::readlink (path.c_str(), destination.data(), destination.size());

    if (length < 0)
        return errno;

    if (static_cast<std::size_t> (length) >= destination.size())
        return ENAMETOOLONG;

    destination.resize (static_cast<std::size_t> (length));
    text = std::move (destination);
    return 0;
}

std::string temporaryName (const std::string& folder, const char* suffix)
{
    juce::Random random;
    return folder + ".~" + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8).toStdString() + suffix;
}

Destination::~Destination()
{
    if (folderFd >= 0)
        ::close (folderFd);
}

Destination::Destination (Destination&& other) noexcept
    : folderFd (std::exchange (other.folderFd, -1)), entryName (std::move (other.entryName)), found (other.found),
      entryInfo (other.entryInfo)
{}

Destination& Destination::operator= (Destination&& other) noexcept
{
    if (this != &other)
    {
        if (folderFd >= 0)
            ::close (folderFd);

        folderFd = std::exchange (other.folderFd, -1);
        entryName = std::move (other.entryName);
        found = other.found;
        entryInfo = other.entryInfo;
    }

    return *this;
}

std::string Destination::folderPath() const
{
    std::string path;

    if (folderFd < 0 || readLink ("/proc/self/fd/" + std::to_string (folderFd), path) != 0 || path.empty())
        return {};

    return path.back() == '/' ? path : path + '/';
}

namespace
{
// A descriptor closed when it goes.
struct Held
{
    int fd = -1;
    explicit Held (int d = -1) : fd (d) {}
    ~Held()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Held (const Held&) = delete;
    Held& operator= (const Held&) = delete;
    void reset (int d)
    {
        if (fd >= 0)
            ::close (fd);
        fd = d;
    }
    int release() { return std::exchange (fd, -1); }
};

// Puts the names of the path on the pending ones, to be taken from the back. A path
// that ends in "/" ends in "." as well: what comes before must be a folder.
void pushNames (const std::string& path, std::vector<std::string>& pending)
{
    std::vector<std::string> names;

    for (std::size_t start = 0; start < path.size();)
    {
        auto end = path.find ('/', start);

        if (end == std::string::npos)
            end = path.size();

        if (end > start)
            names.push_back (path.substr (start, end - start));

        start = end + 1;
    }

    if (! names.empty() && path.back() == '/')
        names.emplace_back (".");

    pending.insert (pending.end(), names.rbegin(), names.rend());
}

// The system's rule for links in shared folders: a sticky folder that others may write
// in holds links of anyone's; one is followed only when it is the follower's own or the
// folder owner's.
bool mayFollow (const struct stat& folder, const struct stat& link)
{
    if (link.st_uid == ::geteuid())
        return true;

    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;

    return folder.st_uid == link.st_uid;
}
}

int resolve (const std::string& path, Destination& destination)
{
    destination = Destination();

    if (path.empty() || path.front() != '/')
        return ENOENT;

    // Every step goes from the folder held, and nothing is followed by the system itself:
    // each link is judged, and read, through the descriptor of the link judged.
    Held folder (::open ("/", O_PATH | O_DIRECTORY | O_CLOEXEC));

    if (folder.fd < 0)
        return errno;

    std::vector<std::string> pending;
    pushNames (path, pending);

    if (pending.empty())
        return EISDIR;

    std::vector<std::pair<dev_t, ino_t>> followed;
    bool cameRound = false;

    while (! pending.empty())
    {
        const auto name = std::move (pending.back());
        pending.pop_back();
        const bool last = pending.empty();

        if (name == ".")
        {
            if (last)
                return EISDIR;

            continue;
        }

        if (name == "..")
        {
            // The parent of the folder held, as the system has it; never a name to write.
            if (last)
                return EISDIR;

            const int parent = ::openat (folder.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);

            if (parent < 0)
                return errno;

            folder.reset (parent);
            continue;
        }

        Held entry (::openat (folder.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));

        if (entry.fd < 0)
        {
            const int error = errno;

            if (error != ENOENT || ! last)
                return error;

            destination.folderFd = folder.release();
            destination.entryName = name;
            return 0;
        }

        struct stat info
        {};

        if (::fstat (entry.fd, &info) != 0)
            return errno;

        if (S_ISLNK (info.st_mode))
        {
            const std::pair<dev_t, ino_t> link (info.st_dev, info.st_ino);
            cameRound = cameRound || std::find (followed.begin(), followed.end(), link) != followed.end();
            followed.push_back (link);

            if (followed.size() > static_cast<std::size_t> (maxLinksFollowed))
                return cameRound ? ELOOP : tooManyLinks;

            struct stat folderInfo
            {};

            if (::fstat (folder.fd, &folderInfo) != 0)
                return errno;

            if (! mayFollow (folderInfo, info))
                return EACCES;

            std::string text (PATH_MAX, '\0');
            const auto length = ::readlinkat (entry.fd, "", text.data(), text.size());

            if (length < 0)
                return errno;

            if (static_cast<std::size_t> (length) >= text.size())
                return ENAMETOOLONG;

            text.resize (static_cast<std::size_t> (length));

            if (text.empty())
                return ENOENT;

            pushNames (text, pending);

            if (text.front() == '/')
            {
                const int root = ::open ("/", O_PATH | O_DIRECTORY | O_CLOEXEC);

                if (root < 0)
                    return errno;

                folder.reset (root);
            }

            // A link to "/" at the end of a path names a folder.
            if (pending.empty())
                return EISDIR;

            continue;
        }

        if (last)
        {
            destination.folderFd = folder.release();
            destination.entryName = name;
            destination.found = true;
            destination.entryInfo = info;
            return 0;
        }

        if (! S_ISDIR (info.st_mode))
            return ENOTDIR;

        folder.reset (entry.release());
    }

    return EISDIR;
}

bool writeFile (const juce::XmlElement& element, const juce::File& target, int* error)
{
    const auto fail = [error] (int number)
    {
        if (error != nullptr)
            *error = number;

        return false;
    };

    // A link is kept: what it leads to is replaced, beside itself, wherever it lies.
    Destination destination;

    if (const int failure = resolve (target.getFullPathName().toStdString(), destination); failure != 0)
        return fail (failure);

    // Only a file is replaced; a folder, a device or a FIFO under the name is left alone.
    if (const auto& info = destination.info(); destination.exists() && ! S_ISREG (info.st_mode))
        return fail (S_ISDIR (info.st_mode) ? EISDIR : notAFile);

    juce::MemoryOutputStream text;
    element.writeTo (text, juce::XmlElement::TextFormat());

    // A name derived from the target's would be longer than it, and so could pass
    // the file system's name limit when the target itself does not.
    std::string tempName;
    int fd = -1;

    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        tempName = temporaryName ({}, ".part");
        fd = ::openat (destination.folder(), tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0644);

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

    if (failure == 0
        && ::renameat (destination.folder(), tempName.c_str(), destination.folder(), destination.name().c_str()) != 0)
        failure = errno;

    if (failure == 0)
        return true;

    ::unlinkat (destination.folder(), tempName.c_str(), 0);
    return fail (failure);
}

bool hasTagNameIgnoringCase (const juce::XmlElement& element, juce::StringRef tagName)
{
    return element.getTagName().equalsIgnoreCase (tagName);
}
}
