// The profile: the two text files behind PrfQueryProfileData and
// PrfWriteProfileData, which people can read and mend by hand: system.ini
// (HINI_SYSTEMPROFILE) and user.ini (HINI_USERPROFILE) in
// $XDG_CONFIG_HOME/zorvik/ or wherever SYSTEM_INI and USER_INI point. A file looks like this:
//
//   [Zorvik]
//   POSITION=0000000000000000
//   ; SELECTINFO: %A, %B %d, at %I:%M:%S%p
//   SELECTINFO=2541...0000
//
// A value is its bytes in hexadecimal, two digits a byte (either case is read,
// upper case is written), so every value comes back byte for byte; "KEY=" is
// an empty value. Names are case-sensitive, surrounding blanks are stripped.
// Lines starting with ';' are comments. The "; KEY: text" comment directly
// above an entry belongs to the writer: it shows a text value (printable UTF-8
// up to a NUL, then nothing but NULs) and is replaced or dropped each time the
// key is written; it is never read. Everything else a file holds, comments,
// blank lines and lines that make no sense, is written back as it was and in
// its place. An entry whose hex is broken reads as absent. When a key appears
// twice in an application the first one counts: it is read and it is the one
// replaced; later ones are kept but never read.
//
// Start reading at WriteProfileValue at the bottom: it locks, reads, changes
// one key in a ProfileDocument and puts a whole new file in place, so a reader
// or another running copy sees the old file or the new one, never half of one.
#include "profile.h"

#include "utf8.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pm {
namespace {

constexpr std::string_view blanks = " \t\r\n\v\f";

constexpr std::string_view newFileHeader =
    "; Zorvik profile: values that programs keep between runs.\n"
    "; Each [application] section holds KEY=HEX lines, the value's bytes in\n"
    "; hexadecimal, two digits a byte, so a value reads back exactly as written.\n"
    "; A \"; KEY: text\" line above a key shows a text value readably; it is\n"
    "; rewritten with the value and never read. Other ';' lines are kept.\n";

std::string_view strip(std::string_view s)
{
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<std::byte>> decodeHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::byte> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::byte>(high * 16 + low));
    }
    return bytes;
}

std::string encodeHex(std::span<const std::byte> bytes)
{
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::byte b : bytes) {
        hex += digits[std::to_integer<unsigned>(b) >> 4];
        hex += digits[std::to_integer<unsigned>(b) & 0xF];
    }
    return hex;
}

// The text a value holds, for its comment: printable characters up to a NUL
// and only NULs after it, so that no integer or blob is shown as text.
std::optional<std::string> readableText(std::span<const std::byte> value)
{
    const std::string_view bytes(reinterpret_cast<const char*>(value.data()), value.size());
    const std::size_t end = bytes.find('\0');
    if (end == 0 || end == std::string_view::npos || bytes.find_first_not_of('\0', end) != std::string_view::npos)
        return std::nullopt;
    const std::string_view text = bytes.substr(0, end);
    for (std::size_t i = 0; i < text.size();) {
        const auto cp = NextUtf8(text, i);
        if (!cp || IsControlCharacter(*cp))
            return std::nullopt;
    }
    return std::string(text);
}

std::string commentPrefix(std::string_view key) { return "; " + std::string(key) + ":"; }

} // namespace

ProfileDocument::ProfileDocument(std::string_view text)
{
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Every '\r' before the line end goes, not just one: a kept one
        // would be read as part of the line end by the next read.
        while (line.ends_with('\r'))
            line.remove_suffix(1);
        lines_.push_back(parse(line));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

ProfileDocument::Line ProfileDocument::parse(std::string_view text)
{
    Line line { Kind::Other, std::string(text), {}, {} };
    const auto body = strip(text);
    if (body.empty()) {
        line.kind = Kind::Blank;
    } else if (body.front() == ';') {
        line.kind = Kind::Comment;
    } else if (body.front() == '[') {
        // A header that cannot be read still ends the section before it, so
        // that the keys below it cannot be taken for that section's keys.
        line.kind = body.size() >= 2 && body.back() == ']' ? Kind::Section : Kind::BrokenSection;
        if (line.kind == Kind::Section)
            line.name = strip(body.substr(1, body.size() - 2));
    } else if (const auto equals = body.find('='); equals != std::string_view::npos) {
        line.name = strip(body.substr(0, equals));
        line.value = strip(body.substr(equals + 1));
        line.kind = line.name.empty() ? Kind::Other : Kind::Entry;
    }
    return line;
}

std::optional<std::size_t> ProfileDocument::findEntry(std::string_view app, std::string_view key) const
{
    bool inApp = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Section || line.kind == Kind::BrokenSection)
            inApp = line.kind == Kind::Section && line.name == app;
        else if (inApp && line.kind == Kind::Entry && line.name == key)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> ProfileDocument::findSection(std::string_view app) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section && lines_[i].name == app)
            return i;
    }
    return std::nullopt;
}

// Just past the section's last line that is neither blank nor a comment: the
// blank lines and comments before the next header usually belong to it.
std::size_t ProfileDocument::endOfSection(std::size_t header) const
{
    std::size_t end = header + 1;
    for (std::size_t i = header + 1; i < lines_.size(); ++i) {
        const Kind kind = lines_[i].kind;
        if (kind == Kind::Section || kind == Kind::BrokenSection)
            break;
        if (kind != Kind::Blank && kind != Kind::Comment)
            end = i + 1;
    }
    return end;
}

std::optional<std::vector<std::byte>> ProfileDocument::find(std::string_view app, std::string_view key) const
{
    const auto at = findEntry(app, key);
    if (!at)
        return std::nullopt;
    return decodeHex(lines_[*at].value);
}

void ProfileDocument::set(std::string_view app, std::string_view key, std::span<const std::byte> value)
{
    std::vector<Line> entry;
    if (const auto text = readableText(value))
        entry.push_back(parse(commentPrefix(key) + " " + *text));
    entry.push_back(parse(std::string(key) + "=" + encodeHex(value)));

    auto insertAt = [&](std::size_t at) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), entry.begin(), entry.end());
    };
    if (const auto at = findEntry(app, key)) {
        std::size_t first = *at;
        if (first > 0 && lines_[first - 1].kind == Kind::Comment
            && lines_[first - 1].text.starts_with(commentPrefix(key)))
            --first;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                     lines_.begin() + static_cast<std::ptrdiff_t>(*at + 1));
        insertAt(first);
    } else if (const auto header = findSection(app)) {
        insertAt(endOfSection(*header));
    } else {
        if (!lines_.empty() && lines_.back().kind != Kind::Blank)
            lines_.push_back(parse(""));
        std::string section;
        section.reserve(app.size() + 2);
        section += '[';
        section += app;
        section += ']';
        lines_.push_back(parse(section));
        insertAt(lines_.size());
    }
}

std::string ProfileDocument::text() const
{
    std::string text;
    for (const Line& line : lines_) {
        text += line.text;
        text += '\n';
    }
    return text;
}

std::optional<std::string> ProfileAppName(std::string_view app)
{
    const auto name = strip(app);
    if (name.empty() || name.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    return std::string(name);
}

std::optional<std::string> ProfileKeyName(std::string_view key)
{
    const auto name = strip(key);
    if (name.empty() || name.find_first_of("\r\n=") != std::string_view::npos || name.front() == ';'
        || name.front() == '[')
        return std::nullopt;
    return std::string(name);
}

std::optional<std::string> ProfilePath(HINI hini)
{
    const char* variable = nullptr;
    const char* file = nullptr;
    if (hini == HINI_SYSTEMPROFILE) {
        variable = "SYSTEM_INI";
        file = "system.ini";
    } else if (hini == HINI_USERPROFILE) {
        variable = "USER_INI";
        file = "user.ini";
    } else {
        return std::nullopt;
    }
    if (const char* path = std::getenv(variable); path && *path)
        return path;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/zorvik/" + file;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || !*home)
        return std::nullopt;
    return std::string(home) + "/.config/zorvik/" + file;
}

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Some file systems report a failed write only here.
    bool close() noexcept
    {
        const int fd = std::exchange(fd_, -1);
        return fd >= 0 && ::close(fd) == 0;
    }

private:
    int fd_;
};

// An exclusive flock on a file beside the profile. The profile itself is
// replaced by every write, which would take a lock on it away with it.
class FileLock {
public:
    explicit FileLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600))
    {
        if (!fd_)
            return;
        int result = 0;
        do
            result = ::flock(fd_.get(), LOCK_EX);
        while (result != 0 && errno == EINTR);
        held_ = result == 0;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock()
    {
        if (held_)
            ::flock(fd_.get(), LOCK_UN);
    }

    bool held() const noexcept { return held_; }

private:
    FileDescriptor fd_;
    bool held_ = false;
};

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside the profile, gone again unless it has replaced it.
class TempFile {
public:
    explicit TempFile(const std::string& target)
        : path_(target + ".tmp.XXXXXX"), fd_(::mkostemp(path_.data(), O_CLOEXEC)), created_(static_cast<bool>(fd_))
    {
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (created_ && !renamed_)
            ::unlink(path_.c_str());
    }

    bool replace(const std::string& target, std::string_view text)
    {
        if (!fd_ || !writeAll(text) || ::fsync(fd_.get()) != 0)
            return false;
        if (!fd_.close() || ::rename(path_.c_str(), target.c_str()) != 0)
            return false;
        renamed_ = true;
        // The new file is in place now; a folder that cannot be synced leaves
        // nothing to undo, so it does not fail the write.
        FileDescriptor folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder)
            ::fsync(folder.get());
        return true;
    }

private:
    bool writeAll(std::string_view text)
    {
        while (!text.empty()) {
            const ssize_t written = ::write(fd_.get(), text.data(), text.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    std::string path_;
    FileDescriptor fd_;
    bool created_;
    bool renamed_ = false;
};

struct ProfileFile {
    enum class Status { Read, Missing, Unreadable } status;
    std::string text;
};

ProfileFile readProfileFile(const std::string& path)
{
    // O_NONBLOCK: a FIFO in the profile's place must not hang the caller.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return { errno == ENOENT ? ProfileFile::Status::Missing : ProfileFile::Status::Unreadable, {} };
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return { ProfileFile::Status::Unreadable, {} };
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == text.size())
            text.resize(text.size() * 2);
        const ssize_t got = ::read(fd.get(), text.data() + used, text.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return { ProfileFile::Status::Unreadable, {} };
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    text.resize(used);
    return { ProfileFile::Status::Read, std::move(text) };
}

bool makeFolders(const std::string& folder)
{
    for (auto slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool storeValue(const std::string& path, std::string_view app, std::string_view key,
                std::span<const std::byte> value)
{
    if (!makeFolders(folderOf(path)))
        return false;
    const FileLock lock(path + ".lock");
    if (!lock.held())
        return false;
    const ProfileFile file = readProfileFile(path);
    if (file.status == ProfileFile::Status::Unreadable)
        return false; // what we cannot read we must not replace
    ProfileDocument document(file.status == ProfileFile::Status::Missing ? newFileHeader : file.text);
    document.set(app, key, value);
    TempFile temp(path);
    return temp.replace(path, document.text());
}

} // namespace

std::optional<std::vector<std::byte>> QueryProfileValue(HINI hini, std::string_view app, std::string_view key)
{
    const auto appName = ProfileAppName(app);
    const auto keyName = ProfileKeyName(key);
    const auto path = ProfilePath(hini);
    if (!appName || !keyName || !path)
        return std::nullopt;
    const auto file = readProfileFile(*path);
    if (file.status != ProfileFile::Status::Read)
        return std::nullopt;
    return ProfileDocument(file.text).find(*appName, *keyName);
}

bool WriteProfileValue(HINI hini, std::string_view app, std::string_view key, std::span<const std::byte> value)
{
    const auto appName = ProfileAppName(app);
    const auto keyName = ProfileKeyName(key);
    const auto path = ProfilePath(hini);
    if (!appName || !keyName || !path)
        return false;
    return storeValue(*path, *appName, *keyName, value);
}

} // namespace pm
