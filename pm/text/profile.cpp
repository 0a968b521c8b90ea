// The profile: the two text files behind PrfQueryProfileData and
// PrfWriteProfileData, which people can read and mend by hand: system.ini
// (HINI_SYSTEMPROFILE) and user.ini (HINI_USERPROFILE) in the program's
// folder of $XDG_CONFIG_HOME, or wherever SYSTEM_INI and USER_INI point. A
// file looks like this:
//
//   [Clock]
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
// What it will not do: wait more than a moment for the lock, replace a file it
// cannot read (over 1 MiB included), a file of another user's or one made
// read-only, or write a key whose query in this process found the file
// unreadable (the value in hand is then the caller's default, not the
// user's). The new file takes the old one's mode and is made in the folder of
// the file a final symlink points to, so the link stays a link.
#include "profile.h"

#include "profile_files.h"
#include "pm/identity.h"
#include "pm/utf8.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <pthread.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace pm {
namespace {

constexpr std::string_view blanks = " \t\r\n\v\f";

// What a new file starts with; its first line names the program whose
// folder it is in.
constexpr std::string_view newFileExplanation =
    ": values that programs keep between runs.\n"
    "; Each [application] section holds KEY=HEX lines, the value's bytes in\n"
    "; hexadecimal, two digits a byte, so a value reads back exactly as written.\n"
    "; A \"; KEY: text\" line above a key shows a text value readably; it is\n"
    "; rewritten with the value and never read. Other ';' lines are kept.\n";

std::string newFileHeader()
{
    const std::string& owner = CurrentIdentity().className;
    std::string header = "; ";
    header += owner.empty() ? "Profile" : owner + " profile";
    header += newFileExplanation;
    return header;
}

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

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The name a header line gives, read leniently so that a header mended by
// hand still holds its keys and no second section of the same name is
// started: "[name]" as written, "[name] ; note", or "[name" with its bracket
// lost. Text after the bracket that is no comment makes the header unreadable
// (empty name): it could be part of the name or not.
std::string sectionName(std::string_view body)
{
    body.remove_prefix(1);
    if (body.ends_with(']'))
        return std::string(strip(body.substr(0, body.size() - 1)));
    const auto close = body.find(']');
    if (close == std::string_view::npos)
        return std::string(strip(body));
    const auto rest = strip(body.substr(close + 1));
    if (!rest.empty() && rest.front() != ';')
        return {};
    return std::string(strip(body.substr(0, close)));
}

} // namespace

ProfileDocument::ProfileDocument(std::string_view text)
{
    if (text.starts_with(byteOrderMark)) {
        byteOrderMark_ = true;
        text.remove_prefix(byteOrderMark.size());
    }
    // A lone '\r' ends a line too (old Mac files); "\r\r\n" is a line
    // ended by '\r' and an empty one ended by "\r\n", so no byte is lost.
    bool firstEnd = true;
    while (!text.empty()) {
        const auto at = text.find_first_of("\r\n");
        std::size_t endLength = 0;
        if (at != std::string_view::npos)
            endLength = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        const auto length = at == std::string_view::npos ? text.size() : at;
        Line line = parse(text.substr(0, length));
        line.end = text.substr(length, endLength);
        if (firstEnd && !line.end.empty()) {
            lineEnd_ = line.end;
            firstEnd = false;
        }
        lines_.push_back(std::move(line));
        text.remove_prefix(length + endLength);
    }
}

ProfileDocument::Line ProfileDocument::parse(std::string_view text) const
{
    Line line { Kind::Other, std::string(text), lineEnd_, {}, {} };
    const auto body = strip(text);
    if (body.empty()) {
        line.kind = Kind::Blank;
    } else if (body.front() == ';') {
        line.kind = Kind::Comment;
    } else if (body.front() == '[') {
        line.name = sectionName(body);
        // A header that cannot be read still ends the section before it, so
        // that the keys below it cannot be taken for that section's keys.
        line.kind = line.name.empty() ? Kind::BrokenSection : Kind::Section;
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

// A lone '\r' before a blank line that ends in '\n' is read back as one
// "\r\n", and the blank line is gone. A line the file never had side by
// side with that one must not make such a pair: where the file's line end
// would, the new line ends in "\r\n".
bool ProfileDocument::joinsNext(const Line& line, const Line& next)
{
    return line.end == "\r" && next.text.empty() && next.end.starts_with('\n');
}

void ProfileDocument::set(std::string_view app, std::string_view key, std::span<const std::byte> value)
{
    std::vector<Line> entry;
    if (const auto text = readableText(value))
        entry.push_back(parse(commentPrefix(key) + " " + *text));
    entry.push_back(parse(std::string(key) + "=" + encodeHex(value)));

    // Only the last line can lack a line end; anything put after it needs one.
    auto endLastLineBefore = [&](std::size_t at) {
        if (at == lines_.size() && !lines_.empty() && lines_.back().end.empty())
            lines_.back().end = lineEnd_;
    };
    auto insertAt = [&](std::size_t at) {
        endLastLineBefore(at);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), entry.begin(), entry.end());
        const std::size_t last = at + entry.size() - 1;
        if (last + 1 < lines_.size() && joinsNext(lines_[last], lines_[last + 1]))
            lines_[last].end = "\r\n";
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
        endLastLineBefore(lines_.size());
        if (!lines_.empty() && lines_.back().kind != Kind::Blank) {
            Line blank = parse("");
            if (joinsNext(lines_.back(), blank))
                blank.end = "\r\n";
            lines_.push_back(std::move(blank));
        }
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
    if (byteOrderMark_)
        text += byteOrderMark;
    for (const Line& line : lines_) {
        text += line.text;
        text += line.end;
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
    const std::string& folder = CurrentIdentity().configFolder;
    if (folder.empty())
        return std::nullopt;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + '/' + folder + '/' + file;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || !*home)
        return std::nullopt;
    return std::string(home) + "/.config/" + folder + '/' + file;
}

ProfileFileOperations DefaultProfileFiles()
{
    return {
        .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        .flock = ::flock,
        .fstat = [](int fd, struct stat* info) { return ::fstat(fd, info); },
        .read = ::read,
        .write = ::write,
        .fsync = ::fsync,
        .rename = ::rename,
        .close = ::close,
        .lockWait = std::chrono::seconds(2),
    };
}

ProfileFileOperations& ProfileFiles()
{
    static ProfileFileOperations files = DefaultProfileFiles();
    return files;
}

namespace {

// Larger than any profile a person keeps by hand; a file over it is taken for
// something else and treated as unreadable, so it is never replaced either.
constexpr off_t sizeLimit = 1 << 20;

std::string describe(std::string_view what, int error)
{
    std::string text(what);
    text += ": ";
    text += std::strerror(error);
    return text;
}

// A call made again for as long as a signal's handler interrupts it: a
// signal is no failure of the file's, and the clock takes them (the one that
// is to end it among them) at any moment.
template <class Call> auto uninterrupted(Call call)
{
    for (;;) {
        const auto result = call();
        bool failed = false;
        if constexpr (std::is_pointer_v<decltype(result)>)
            failed = result == nullptr;
        else
            failed = result < 0;
        if (!failed || errno != EINTR)
            return result;
    }
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() { close(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Some file systems report a failed write only here. An EINTR is no
    // failure: Linux has let go of the descriptor by then (closing it again
    // could close another's), and what we wrote has been synced before.
    bool close() noexcept
    {
        const int fd = std::exchange(fd_, -1);
        return fd >= 0 && (ProfileFiles().close(fd) == 0 || errno == EINTR);
    }

private:
    int fd_;
};

FileDescriptor openFile(const std::string& path, int flags, mode_t mode = 0)
{
    return FileDescriptor(uninterrupted([&] { return ProfileFiles().open(path.c_str(), flags, mode); }));
}

// Lock files that were still held when a write gave up on them. The next
// writes try them only briefly, so that a clock ending with five keys to save
// does not wait five times for a lock that is stuck.
std::set<std::string>& stuckLocks()
{
    static std::set<std::string> locks;
    return locks;
}

// Interrupts the blocking calls of the thread that made it from a moment on,
// so that a wait in the kernel ends there: its signal comes at that moment
// and again every few milliseconds after it (one that comes just before the
// call blocks is followed by the next) until it goes. When no timer can be
// made it is not armed(), and the caller must not block at all.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds wait) : end_(std::chrono::steady_clock::now() + wait)
    {
        static const bool handled = [] {
            // A handler without SA_RESTART: the call it interrupts returns.
            struct sigaction action {};
            action.sa_handler = [](int) {};
            sigemptyset(&action.sa_mask);
            return sigaction(signal(), &action, nullptr) == 0;
        }();
        if (!handled)
            return;
        sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signal();
        event._sigev_un._tid = ::gettid();
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0)
            return;
        const sigset_t own = ownSignal();
        if (!set(wait) || pthread_sigmask(SIG_UNBLOCK, &own, &mask_) != 0) {
            ::timer_delete(timer_);
            return;
        }
        armed_ = true;
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline()
    {
        if (!armed_)
            return;
        ::timer_delete(timer_);
        // A signal of the timer's may still be on its way: taken here, it
        // cannot interrupt anyone else's call.
        const sigset_t own = ownSignal();
        pthread_sigmask(SIG_BLOCK, &own, nullptr);
        const timespec now {};
        while (::sigtimedwait(&own, nullptr, &now) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }

    bool armed() const noexcept { return armed_; }
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }
    // The same wait once more, from now.
    void restart(std::chrono::milliseconds wait)
    {
        end_ = std::chrono::steady_clock::now() + wait;
        // Should the timer not take the new time, it goes on signalling
        // every few milliseconds, and the wait still ends when this passes.
        if (armed_)
            (void)set(wait);
    }

private:
    bool set(std::chrono::milliseconds wait)
    {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
        itimerspec when {};
        when.it_value = { static_cast<time_t>(seconds.count()),
                          static_cast<long>(std::chrono::nanoseconds(wait - seconds).count()) };
        when.it_interval = { 0, 10'000'000 };
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0)
            when.it_value.tv_nsec = 1; // zero would disarm it
        return ::timer_settime(timer_, 0, &when, nullptr) == 0;
    }

    static int signal() { return SIGRTMIN + 1; }
    static sigset_t ownSignal()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal());
        return set;
    }

    std::chrono::steady_clock::time_point end_;
    timer_t timer_ {};
    sigset_t mask_ {};
    bool armed_ = false;
};

// An exclusive flock on a file beside the profile. The profile itself is
// replaced by every write, which would take a lock on it away with it. The
// wait is in the kernel, so that a writer has the lock the moment it is free
// however busy the machine, and it has a deadline, so that a lock that is
// never let go cannot keep the clock from ending: a signal that is to end it
// does not interrupt the wait (its handler restarts the calls it lands in).
// Linux does not hand a lock over in turn: a writer that lets go and comes
// straight back can have it again before a waiter of a busy machine has been
// woken. So the deadline counts only the time in which nobody has written:
// while the file that the lock guards changes, the lock is busy, not stuck,
// and the wait goes on, up to ten deadlines in all.
class FileLock {
public:
    // O_NONBLOCK: a FIFO in the lock file's place must not hang the save.
    FileLock(const std::string& path, const std::string& guarded)
        : path_(path), fd_(openFile(path, O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600))
    {
        if (!fd_) {
            failure_ = describe("cannot open its lock file " + path, errno);
            return;
        }
        // A try first, which costs nothing when the lock is free; then the
        // wait. Without a timer no call may block, and the wait is a loop of
        // tries.
        std::optional<Deadline> deadline;
        std::optional<FileState> written;
        std::chrono::milliseconds wait {};
        int deadlinesLeft = 10;
        for (;;) {
            if (lock(deadline && deadline->armed() ? LOCK_EX : LOCK_EX | LOCK_NB))
                return;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                failure_ = describe("cannot lock " + path, errno);
                return;
            }
            if (!deadline) {
                const bool stuck = stuckLocks().contains(path);
                wait = stuck ? std::min(ProfileFiles().lockWait, std::chrono::milliseconds(100))
                             : ProfileFiles().lockWait;
                written = stateOf(guarded);
                deadline.emplace(wait);
            } else if (deadline->passed()) {
                const std::optional<FileState> now = stateOf(guarded);
                if (now == written || --deadlinesLeft == 0)
                    break;
                written = now;
                deadline->restart(wait);
            } else if (errno == EWOULDBLOCK) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        stuckLocks().insert(path);
        failure_ = "another process holds " + path;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock()
    {
        if (held_)
            uninterrupted([&] { return ProfileFiles().flock(fd_.get(), LOCK_UN); });
    }

    bool held() const noexcept { return held_; }
    const std::string& failure() const noexcept { return failure_; }

private:
    // What says that a file has been written: every write replaces it.
    struct FileState {
        dev_t device;
        ino_t inode;
        timespec changed;
        bool operator==(const FileState& other) const noexcept
        {
            return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec
                && changed.tv_nsec == other.changed.tv_nsec;
        }
    };
    static std::optional<FileState> stateOf(const std::string& path)
    {
        struct stat info {};
        if (uninterrupted([&] { return ::stat(path.c_str(), &info); }) != 0)
            return std::nullopt;
        return FileState { info.st_dev, info.st_ino, info.st_ctim };
    }

    // True when locked; else errno says why not. A lock that was had ends the
    // short waits of a lock that was stuck.
    bool lock(int operation)
    {
        if (ProfileFiles().flock(fd_.get(), operation) != 0)
            return false;
        held_ = true;
        stuckLocks().erase(path_);
        return true;
    }

    std::string path_;
    FileDescriptor fd_;
    bool held_ = false;
    std::string failure_;
};

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool allOf(std::string_view text, std::string_view characters)
{
    return !text.empty() && text.find_first_not_of(characters) == std::string_view::npos;
}

constexpr std::string_view digits = "0123456789";

// Our temporary files: ".system.ini.tmp.<pid>.<n>", and "system.ini.tmp.XXXXXX"
// as earlier versions named them.
bool isOurTemporary(std::string_view entry, const std::string& name)
{
    const std::string hidden = "." + name + ".tmp.";
    if (entry.starts_with(hidden)) {
        entry.remove_prefix(hidden.size());
        const auto dot = entry.find('.');
        return dot != std::string_view::npos && allOf(entry.substr(0, dot), digits)
            && allOf(entry.substr(dot + 1), digits);
    }
    const std::string old = name + ".tmp.";
    return entry.starts_with(old) && entry.size() == old.size() + 6
        && allOf(entry.substr(old.size()), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
}

// Left behind by a writer that was killed before it could rename or remove
// its file. Only the lock's holder writes one, so while we hold the lock no
// other writer's file can be among them.
void removeStaleTemporaries(const std::string& target)
{
    DIR* folder = uninterrupted([&] { return ::opendir(folderOf(target).c_str()); });
    if (!folder)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(folder, ::closedir);
    const std::string name = nameOf(target);
    while (const dirent* entry = ::readdir(folder)) {
        if (isOurTemporary(entry->d_name, name))
            uninterrupted([&] { return ::unlinkat(::dirfd(folder), entry->d_name, 0); });
    }
}

// A new file beside the profile, gone again unless it has replaced it.
class TempFile {
public:
    explicit TempFile(const std::string& target) : fd_(-1)
    {
        static unsigned counter = 0;
        const std::string prefix = folderOf(target) + "/." + nameOf(target) + ".tmp." + std::to_string(::getpid()) + ".";
        for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
            path_ = prefix + std::to_string(counter++);
            fd_ = openFile(path_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
            if (!fd_ && errno != EEXIST)
                break;
        }
        if (!fd_) {
            failure_ = describe("cannot create a new file beside it", errno);
            return;
        }
        created_ = true;
        struct stat info {};
        if (uninterrupted([&] { return ProfileFiles().fstat(fd_.get(), &info); }) == 0)
            inode_ = info.st_ino;
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (created_ && !renamed_)
            uninterrupted([&] { return ::unlink(path_.c_str()); });
    }

    // Puts text in place of target, with old's mode and group when there is
    // an old file. Empty when done, else what failed.
    std::string replace(const std::string& target, std::string_view text, const struct stat* old)
    {
        if (!fd_)
            return failure_;
        if (const int error = writeAll(text))
            return describe("cannot write the new file", error);
        if (old) {
            // The mode is the user's choice; the group may be one we are not
            // in, and then the file keeps ours.
            if (uninterrupted([&] { return ::fchmod(fd_.get(), old->st_mode & 07777); }) != 0)
                return describe("cannot give the new file the old one's mode", errno);
            if (old->st_gid != ::getegid())
                uninterrupted([&] { return ::fchown(fd_.get(), static_cast<uid_t>(-1), old->st_gid); });
        }
        if (uninterrupted([&] { return ProfileFiles().fsync(fd_.get()); }) != 0)
            return describe("cannot sync the new file", errno);
        if (!fd_.close())
            return describe("cannot close the new file", errno);
        if (!renameOver(target))
            return describe("cannot put the new file in place", errno);
        renamed_ = true;
        // The new file is in place now; a folder that cannot be synced leaves
        // nothing to undo, so it does not fail the write.
        FileDescriptor folder = openFile(folderOf(target), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder)
            uninterrupted([&] { return ProfileFiles().fsync(folder.get()); });
        return {};
    }

    ino_t inode() const noexcept { return inode_; }

private:
    // An interrupted rename may have happened all the same; then the retry
    // finds no file to move and the target is ours.
    bool renameOver(const std::string& target)
    {
        bool interrupted = false;
        for (;;) {
            if (ProfileFiles().rename(path_.c_str(), target.c_str()) == 0)
                return true;
            if (errno == EINTR) {
                interrupted = true;
                continue;
            }
            const int error = errno;
            struct stat info {};
            if (interrupted && error == ENOENT && uninterrupted([&] { return ::stat(target.c_str(), &info); }) == 0
                && info.st_ino == inode_)
                return true;
            errno = error;
            return false;
        }
    }

    // 0 when all of text is written, else the error.
    int writeAll(std::string_view text)
    {
        while (!text.empty()) {
            const ssize_t written = ProfileFiles().write(fd_.get(), text.data(), text.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return errno;
            if (written == 0)
                return ENOSPC;
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        return 0;
    }

    std::string path_;
    FileDescriptor fd_;
    std::string failure_;
    bool created_ = false;
    bool renamed_ = false;
    ino_t inode_ = 0;
};

// Who a file is, as far as telling that it has not changed goes: a write of
// ours makes a new file (a new inode), an edit in place changes the times.
struct FileStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;

    explicit FileStamp(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim)
    {
    }
    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The files read last, parsed, so that the five queries of a start and the
// five writes of a shutdown read the file once rather than ten times.
class DocumentCache {
public:
    std::shared_ptr<const ProfileDocument> find(const struct stat& info) const
    {
        const FileStamp stamp(info);
        for (const auto& entry : entries_) {
            if (entry.stamp == stamp)
                return entry.document;
        }
        return nullptr;
    }

    void remember(const struct stat& info, std::shared_ptr<const ProfileDocument> document)
    {
        const FileStamp stamp(info);
        std::erase_if(entries_, [&](const Entry& e) { return e.stamp.device == stamp.device && e.stamp.inode == stamp.inode; });
        if (entries_.size() >= 4)
            entries_.erase(entries_.begin());
        entries_.push_back({ stamp, std::move(document) });
    }

private:
    struct Entry {
        FileStamp stamp;
        std::shared_ptr<const ProfileDocument> document;
    };
    std::vector<Entry> entries_;
};

// File times are coarse (a few milliseconds, seconds on some file systems):
// a file changed in place in the same tick as our read would keep its stamp.
// So a file read is kept only when it was last changed well before; the files
// we write ourselves are new files made under the lock and always kept.
bool changedLongAgo(const struct stat& info)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return info.st_mtim.tv_sec + 2 < now.tv_sec;
}

DocumentCache& documents()
{
    static DocumentCache cache;
    return cache;
}

struct ProfileFile {
    enum class Status { Read, Missing, Unreadable } status;
    std::string failure;                             // why it is unreadable
    struct stat info {};                             // when read
    std::shared_ptr<const ProfileDocument> document; // when read
};

ProfileFile unreadable(std::string why) { return { ProfileFile::Status::Unreadable, std::move(why), {}, nullptr }; }

ProfileFile readProfileFile(const std::string& path)
{
    struct stat info {};
    if (uninterrupted([&] { return ::stat(path.c_str(), &info); }) == 0) {
        if (auto document = documents().find(info))
            return { ProfileFile::Status::Read, {}, info, std::move(document) };
    }
    // O_NONBLOCK: a FIFO in the profile's place must not hang the caller.
    FileDescriptor fd = openFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (!fd) {
        if (errno == ENOENT)
            return { ProfileFile::Status::Missing, {}, {}, nullptr };
        return unreadable(describe("cannot be opened", errno));
    }
    if (uninterrupted([&] { return ProfileFiles().fstat(fd.get(), &info); }) != 0)
        return unreadable(describe("cannot be examined", errno));
    if (!S_ISREG(info.st_mode))
        return unreadable("is not a regular file");
    if (info.st_size > sizeLimit)
        return unreadable("is larger than 1 MiB");
    // Room for what fstat said and one byte more, which tells a file that
    // has grown since; such a file gets more room, up to one byte over the
    // limit. (A buffer of the limit's size for every read would be a
    // megabyte written each time, and the allocator keeps what it got.)
    const std::size_t most = static_cast<std::size_t>(sizeLimit) + 1;
    std::string text(std::min(static_cast<std::size_t>(info.st_size) + 1, most), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (text.size() == most)
                break;
            text.resize(std::min(text.size() * 2, most));
        }
        const ssize_t got = ProfileFiles().read(fd.get(), text.data() + used, text.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return unreadable(describe("cannot be read", errno));
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > static_cast<std::size_t>(sizeLimit))
        return unreadable("is larger than 1 MiB");
    text.resize(used);
    auto document = std::make_shared<const ProfileDocument>(text);
    if (changedLongAgo(info))
        documents().remember(info, document);
    return { ProfileFile::Status::Read, {}, info, std::move(document) };
}

// The keys whose query found their file unreadable, by file, application and
// key. The caller went on with a value that did not come from the file (the
// clock keeps its default), and writing that back once the file reads again
// would replace the user's value with it; a later query that reads the file
// lets the key be written again.
std::set<std::string>& unreadKeys()
{
    static std::set<std::string> keys;
    return keys;
}

std::string unreadKey(const std::string& path, std::string_view app, std::string_view key)
{
    std::string id = path;
    id += '\0';
    id += app;
    id += '\0';
    id += key;
    return id;
}

// 0 when every folder of the path is there or made now, else the error.
int makeFolders(const std::string& folder)
{
    for (auto slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (uninterrupted([&] { return ::mkdir(prefix.c_str(), 0700); }) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            return 0;
    }
}

// The file a path names once its final symlinks are followed (a dotfile
// manager keeps system.ini as a link into its own folder): the file to
// replace, in the folder where the new one is made. A link to nothing names
// the file it would create.
std::optional<std::string> followFinalLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (uninterrupted([&] { return ::lstat(path.c_str(), &info); }) != 0)
            return errno == ENOENT ? std::optional(path) : std::nullopt;
        if (!S_ISLNK(info.st_mode))
            return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = uninterrupted([&] { return ::readlink(path.c_str(), target.data(), target.size()); });
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) == target.size()) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        path = target.starts_with('/') ? target : folderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Why an old file is not ours to replace, or empty. Renaming over a file
// needs only the folder's permission, so the file's own is checked here: a
// file made read-only or kept by another user stays as it is.
std::string whyNotReplace(const std::string& path, const struct stat& info)
{
    if (info.st_uid != ::geteuid())
        return "belongs to another user";
    if ((info.st_mode & S_IWUSR) == 0)
        return "is read-only";
    if (uninterrupted([&] { return ::access(path.c_str(), W_OK); }) != 0)
        return describe("may not be written", errno);
    return {};
}

// The reason the value was not stored, empty when it was.
std::string storeValue(const std::string& path, std::string_view app, std::string_view key,
                       std::span<const std::byte> value)
{
    if (unreadKeys().contains(unreadKey(path, app, key)))
        return "the file could not be read when this key was asked for, so the value is not the file's";
    if (const int error = makeFolders(folderOf(path)))
        return describe("cannot make its folder", error);
    const auto target = followFinalLinks(path);
    if (!target)
        return describe("cannot follow its link", errno);
    const FileLock lock(*target + ".lock", *target);
    if (!lock.held())
        return lock.failure();
    removeStaleTemporaries(*target);
    const ProfileFile file = readProfileFile(*target);
    if (file.status == ProfileFile::Status::Unreadable)
        return file.failure + ", so it is not replaced"; // what we cannot read we must not replace
    const bool exists = file.status == ProfileFile::Status::Read;
    if (exists) {
        if (auto why = whyNotReplace(*target, file.info); !why.empty())
            return why;
    }
    auto document = std::make_shared<ProfileDocument>(exists ? *file.document : ProfileDocument(newFileHeader()));
    document->set(app, key, value);
    TempFile temp(*target);
    if (auto failure = temp.replace(*target, document->text(), exists ? &file.info : nullptr); !failure.empty())
        return failure;
    struct stat info {};
    if (uninterrupted([&] { return ::stat(target->c_str(), &info); }) == 0 && info.st_ino == temp.inode())
        documents().remember(info, std::move(document));
    return {};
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
    const auto id = unreadKey(*path, *appName, *keyName);
    if (file.status == ProfileFile::Status::Unreadable) {
        unreadKeys().insert(id);
        return std::nullopt;
    }
    unreadKeys().erase(id);
    if (file.status == ProfileFile::Status::Missing)
        return std::nullopt;
    return file.document->find(*appName, *keyName);
}

bool WriteProfileValue(HINI hini, std::string_view app, std::string_view key, std::span<const std::byte> value)
{
    const auto appName = ProfileAppName(app);
    const auto keyName = ProfileKeyName(key);
    const auto path = ProfilePath(hini);
    if (!appName || !keyName || !path)
        return false;
    const std::string failure = storeValue(*path, *appName, *keyName, value);
    if (failure.empty())
        return true;
    // Not a report to the user, who sees no errors: a note for whoever reads
    // the session's log. A save writes several keys in a row, and when one
    // fails for a reason the others mostly fail for the same one: that is
    // one line, not one per key.
    static std::string lastNote;
    static std::chrono::steady_clock::time_point lastNoteAt;
    const auto now = std::chrono::steady_clock::now();
    const std::string note = *path + '\n' + failure;
    if (note != lastNote || now - lastNoteAt > std::chrono::seconds(5)) {
        std::fprintf(stderr, "%s: %s not saved in %s: %s\n", program_invocation_short_name, keyName->c_str(),
            path->c_str(), failure.c_str());
        lastNote = note;
    }
    lastNoteAt = now;
    return false;
}

} // namespace pm
