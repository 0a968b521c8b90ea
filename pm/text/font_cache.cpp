/*
 * Keeps fontconfig's answers to font requests in one small text file, so that a later start can
 * open a font without loading the configuration. Load accepts the file as a whole or not at all:
 * its form, the library versions, the environment and the state of the listed paths must match the
 * present. Lookup then finds the entry for a request and size, and checks that entry's own font
 * file. Store merges a new entry into whatever Load still accepts and replaces the file by a
 * rename. Nothing read is kept in memory between calls; just the choice of path is.
 */
#include "font_cache.h"

#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>

#include "pm/identity.h"

namespace pm::fontcache {
namespace {

// The first line: the program's name and the form's version. Form 1 was
// without the entries' records of their font files: such a file is stale.
std::string Magic()
{
    // With the name "demo" the line is "demo font cache 2", and without a name "font cache 2".
    // Load compares the whole line, so the number must change whenever the layout of the records
    // does.
    const std::string& name = CurrentIdentity().name;
    return (name.empty() ? std::string() : name + ' ') + "font cache 2";
}
// One mebibyte. Load refuses a larger file and Store does not write one, so both must use the same
// limit.
constexpr off_t kMostBytes = 1 << 20;
constexpr size_t kMostEntries = 64;

// An empty optional means that no path was chosen and CacheFile works one out. A chosen but empty
// path turns caching off, because Load and Store refuse it.
std::optional<std::string>& ChosenFile()
{
    static std::optional<std::string> file;
    return file;
}

std::string EnvOr(const char* name, const std::string& fallback = {})
{
    // A variable that is set but empty counts as unset.
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// Fields are tab-separated and records are lines; a field keeps its tabs,
// newlines and percent signs escaped.
std::string Escape(std::string_view s)
{
    // The percent sign is escaped too, so that text which already looks like a code survives:
    // "%09" is written "%2509" and comes back as "%09", not as a tab.
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '%')
            out += "%25";
        else if (c == '\t')
            out += "%09";
        else if (c == '\n')
            out += "%0A";
        else if (c == '\r')
            out += "%0D";
        else
            out += c;
    }
    return out;
}

// The strict inverse of Escape: it knows just the four codes that Escape writes, and anything else
// after a percent sign makes the field invalid.
std::optional<std::string> Unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // A code needs two characters after the percent sign. "%2" fails here (0 + 2 >= 2), while
        // "%25" passes (2 < 3).
        if (i + 2 >= s.size())
            return std::nullopt;
        const std::string_view code = s.substr(i + 1, 2);
        if (code == "25")
            out += '%';
        else if (code == "09")
            out += '\t';
        else if (code == "0A")
            out += '\n';
        else if (code == "0D")
            out += '\r';
        else
            return std::nullopt;
        i += 2;
    }
    return out;
}

// Empty parts are kept, so "a", two tabs and "b" give three fields and Load can rely on exact
// counts. The parts are views into s, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

std::string VersionsLine()
{
    // Both numbers come from the libraries as loaded at run time, so an update of either makes the
    // file stale.
    return "versions\t" + std::to_string(FcGetVersion()) + "\t" + std::to_string(cairo_version());
}

std::string StateText(const struct stat& st)
{
    // Device, inode, mode, size, and the times of modification and of status change. The inode
    // reveals a file replaced by rename, and the status-change time reveals an edit whose
    // modification time was set back.
    char buf[160];
    std::snprintf(buf, sizeof buf, "%llu:%llu:%o:%lld:%lld.%09ld:%lld.%09ld", static_cast<unsigned long long>(st.st_dev),
        static_cast<unsigned long long>(st.st_ino), static_cast<unsigned>(st.st_mode),
        static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
        static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    return buf;
}

std::string PathState(const std::string& path)
{
    struct stat st {};
    // Follows links. A missing path gives "-", and another failure gives "?" with the error
    // number, so a path that appears, vanishes or becomes readable later has a different state.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "-" : "?" + std::to_string(errno);
    return StateText(st);
}

// What an entry's font file was when the entry was made: the state of the
// path the pattern names (a link's own, when it is one), the file every link
// on the way led to, and that file's state. Missing is a state too.
struct FontRecord {
    std::string namedState;
    std::string file;
    std::string fileState;
};

std::string LinkState(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? StateText(st) : "-";
}

std::optional<std::string> Resolved(const std::string& path)
{
    // realpath allocates the result with malloc, hence free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return std::nullopt;
    return std::string(real.get());
}

FontRecord RecordOf(const std::string& named)
{
    FontRecord r;
    r.namedState = LinkState(named);
    // If the path does not resolve, as with a dangling link, the name itself stands in. AsRecorded
    // then fails for as long as the path does not resolve, so the entry is not used.
    r.file = Resolved(named).value_or(named);
    r.fileState = LinkState(r.file);
    return r;
}

// Whether the font file is the record's, a regular file reached as it was
// then. Nothing here waits: the links are read, not followed into, and the
// file is opened without blocking (a FIFO would otherwise wait for a writer)
// and known by its descriptor, not by its name.
bool AsRecorded(const std::string& named, const FontRecord& r)
{
    // Checks the name as it stands, then where it leads. An unresolvable path gives an empty
    // optional, which differs from any recorded file.
    struct stat st {};
    if (named.empty() || ::lstat(named.c_str(), &st) != 0 || StateText(st) != r.namedState || Resolved(named) != r.file)
        return false;
    // The recorded file had its links resolved, so a link in its place now means a change, and
    // O_NOFOLLOW makes the open fail.
    const int fd = ::open(r.file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && StateText(st) == r.fileState;
    ::close(fd);
    return same;
}

std::string SizeText(double v)
{
    char buf[64];
    // Seventeen significant digits bring a double back exactly: 13.3 is written 13.300000000000001
    // and reads as the same value. Lookup compares sizes with ==, so fewer digits could miss the
    // entry.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// -1 stands for "no rule said".
int CodeOf(const std::optional<bool>& v) { return v ? (*v ? 1 : 0) : -1; }
// The enumerator's number goes into the file, so reordering an enum changes what stored entries
// mean and calls for a new form number in Magic.
template <typename E> int CodeOf(const std::optional<E>& v) { return v ? static_cast<int>(*v) : -1; }

std::optional<int> IntOf(std::string_view s)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the whole field; trailing characters, an empty field and overflow are
    // refused.
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

template <typename E> bool Decode(std::string_view s, int most, std::optional<E>& out)
{
    const auto v = IntOf(s);
    // The range is checked before the cast. With most at 4, -1 gives an empty value, 0 to 4 become
    // enumerators, and 5 is refused with out left as it was.
    if (!v || *v < -1 || *v > most)
        return false;
    out = *v < 0 ? std::nullopt : std::optional<E>(static_cast<E>(*v));
    return true;
}

bool Decode(std::string_view s, std::optional<bool>& out)
{
    const auto v = IntOf(s);
    if (!v || *v < -1 || *v > 1)
        return false;
    out = *v < 0 ? std::nullopt : std::optional<bool>(*v == 1);
    return true;
}

struct Recorded {
    Entry entry;
    FontRecord font;
};

// The entries stand in the order they were stored, oldest first; Store relies on that when it
// makes room. The paths belong to the file as a whole and not to single entries.
struct Contents {
    std::vector<std::string> paths;
    std::vector<Recorded> entries;
};

// The file's contents where it is ours, whole and still valid.
std::optional<Contents> Load(const std::string& file)
{
    if (file.empty())
        return std::nullopt;
    // O_NONBLOCK keeps a FIFO under this name from holding up the start; the check for a regular
    // file then refuses it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size <= kMostBytes;
    if (ok) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        // A read may return less than was asked for, so it is repeated until the size is reached.
        // An early end of file leaves got short, and the file is refused.
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        ok = got == text.size();
    }
    ::close(fd);
    // Store ends the file with a newline, so a missing one means that the end was cut off.
    if (!ok || text.empty() || text.back() != '\n')
        return std::nullopt;
    text.pop_back();
    const std::vector<std::string_view> lines = Split(text, '\n');
    if (lines.size() < 3 || lines[0] != Magic() || lines[1] != VersionsLine())
        return std::nullopt;
    const std::vector<std::string_view> env = Split(lines[2], '\t');
    if (env.size() != 2 || env[0] != "env" || Unescape(env[1]) != EnvironmentKey())
        return std::nullopt;
    Contents c;
    for (size_t i = 3; i < lines.size(); ++i) {
        const std::vector<std::string_view> f = Split(lines[i], '\t');
        if (f.size() == 3 && f[0] == "path") {
            const auto path = Unescape(f[2]);
            // The state is worked out afresh and compared with the recorded one. A single
            // difference rejects the file, because no record says which entries rested on which
            // path.
            if (!path || path->empty() || Unescape(f[1]) != PathState(*path))
                return std::nullopt;
            c.paths.push_back(*path);
        } else if (f.size() == 13 && f[0] == "entry") {
            Entry e;
            const auto request = Unescape(f[1]);
            const auto prepared = Unescape(f[8]);
            const auto fontFile = Unescape(f[9]);
            const auto namedState = Unescape(f[10]);
            const auto file = Unescape(f[11]);
            const auto fileState = Unescape(f[12]);
            if (!fontFile || !namedState || !file || !fileState)
                return std::nullopt;
            char* end = nullptr;
            const std::string size(f[2]);
            e.pixelSize = std::strtod(size.c_str(), &end);
            // *end catches text after the number, and the negated comparison refuses NaN along
            // with zero and negative sizes.
            if (!request || !prepared || prepared->empty() || size.empty() || *end || !(e.pixelSize > 0)
                || !Decode(f[3], e.configured.antialias) || !Decode(f[4], e.configured.hinting)
                || !Decode(f[5], static_cast<int>(HintStyle::Full), e.configured.hintStyle)
                || !Decode(f[6], static_cast<int>(SubpixelOrder::Vbgr), e.configured.subpixelOrder)
                || !Decode(f[7], static_cast<int>(LcdFilter::Legacy), e.configured.lcdFilter))
                return std::nullopt;
            e.request = *request;
            e.prepared = *prepared;
            e.fontFile = *fontFile;
            c.entries.push_back({ std::move(e), { *namedState, *file, *fileState } });
        } else {
            return std::nullopt;
        }
    }
    return c;
}

bool MakeFolder(const std::string& folder)
{
    // An existing path succeeds if it is a folder. Otherwise the parents are made first, from the
    // top down, and the recursion stops before the root.
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolder(folder.substr(0, slash)))
        return false;
    // EEXIST counts as success, since another process may have made the folder after the check
    // above.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Write may take just part of the text, so the rest is offered again until nothing is left.
bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

std::string CacheFile()
{
    if (ChosenFile())
        return *ChosenFile();
    const std::string& folder = CurrentIdentity().cacheFolder;
    if (folder.empty())
        return {};
    // A relative value is passed over, as the file's place would then depend on the working
    // directory. With HOME at /home/u and the folder "demo" the result is
    // /home/u/.cache/demo/fonts. An empty result means no caching.
    const std::string cache = EnvOr("XDG_CACHE_HOME");
    if (!cache.empty() && cache.front() == '/')
        return cache + '/' + folder + "/fonts";
    const std::string home = EnvOr("HOME");
    if (!home.empty() && home.front() == '/')
        return home + "/.cache/" + folder + "/fonts";
    return {};
}

void SetCacheFile(std::optional<std::string> path) { ChosenFile() = std::move(path); }

std::string EnvironmentKey()
{
    static constexpr const char* names[] = { "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG",
        "LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS",
        "XDG_CACHE_HOME" };
    // An unset variable is written as its name and "!", an empty one as its name and "=", so the
    // two differ. The control character closes each item, so that neighbouring values do not run
    // together.
    std::string key;
    for (const char* name : names) {
        key += name;
        if (const char* v = std::getenv(name)) {
            key += '=';
            key += v;
        } else {
            key += '!';
        }
        key += '\x1f';
    }
    return key;
}

std::string PathsKey(const std::vector<std::string>& paths)
{
    std::string key;
    for (const std::string& p : paths)
        key += PathState(p) + ' ' + p + '\n';
    return key;
}

std::vector<std::string> ConfigurationCandidates()
{
    // Paths are listed without a look at whether they exist; PathState records a missing one as
    // "-".
    const std::string home = EnvOr("HOME");
    const std::string config = EnvOr("XDG_CONFIG_HOME", home.empty() ? std::string() : home + "/.config");
    std::vector<std::string> paths { "/etc/fonts", "/etc/fonts/fonts.conf", "/etc/fonts/conf.d",
        "/etc/fonts/local.conf" };
    if (!config.empty())
        for (const char* tail : { "/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d" })
            paths.push_back(config + tail);
    if (!home.empty())
        for (const char* tail : { "/.fonts.conf", "/.fonts.conf.d" })
            paths.push_back(home + tail);
    return paths;
}

std::optional<Entry> Lookup(const std::string& file, const std::string& request, double pixelSize)
{
    const std::optional<Contents> c = Load(file);
    if (!c)
        return std::nullopt;
    // The first entry that matches decides. If its font file has changed the answer is none, with
    // no further search, because Store keeps one entry per request and size.
    for (const Recorded& r : c->entries)
        if (r.entry.request == request && r.entry.pixelSize == pixelSize)
            return AsRecorded(r.entry.fontFile, r.font) ? std::optional(r.entry) : std::nullopt;
    return std::nullopt;
}

// A false result means that the file was not replaced, and whatever stood there before remains.
[[gnu::cold]] bool Store(const std::string& file, const Entry& entry, const std::vector<std::string>& paths)
{
    if (file.empty() || entry.prepared.empty() || file.front() != '/')
        return false;
    // A stale or damaged file counts as empty, so its entries are dropped and a new file is begun.
    Contents c = Load(file).value_or(Contents {});
    std::erase_if(c.entries,
        [&](const Recorded& r) { return r.entry.request == entry.request && r.entry.pixelSize == entry.pixelSize; });
    // Drops the entry stored longest ago, so a full list of 64 goes to 63 before the new one is
    // added.
    if (c.entries.size() >= kMostEntries)
        c.entries.erase(c.entries.begin());
    c.entries.push_back({ entry, RecordOf(entry.fontFile) });
    // The set finds duplicates while the vector keeps the order, so each path is written once.
    std::set<std::string> known(c.paths.begin(), c.paths.end());
    for (const std::string& p : paths)
        if (!p.empty() && known.insert(p).second)
            c.paths.push_back(p);

    std::string text = Magic();
    text += '\n' + VersionsLine() + '\n';
    text += "env\t" + Escape(EnvironmentKey()) + '\n';
    // The states are taken now, for paths carried over from the old file too. The order of the
    // fields here and in the entries below must match the indexes that Load uses.
    for (const std::string& p : c.paths)
        text += "path\t" + Escape(PathState(p)) + '\t' + Escape(p) + '\n';
    for (const auto& [e, font] : c.entries) {
        const FontRendering& r = e.configured;
        text += "entry\t" + Escape(e.request) + '\t' + SizeText(e.pixelSize) + '\t'
            + std::to_string(CodeOf(r.antialias)) + '\t' + std::to_string(CodeOf(r.hinting)) + '\t'
            + std::to_string(CodeOf(r.hintStyle)) + '\t' + std::to_string(CodeOf(r.subpixelOrder)) + '\t'
            + std::to_string(CodeOf(r.lcdFilter)) + '\t' + Escape(e.prepared) + '\t' + Escape(e.fontFile) + '\t'
            + Escape(font.namedState) + '\t' + Escape(font.file) + '\t' + Escape(font.fileState) + '\n';
    }
    if (text.size() > static_cast<size_t>(kMostBytes))
        return false;

    const size_t slash = file.rfind('/');
    // The path starts with a slash, so one is found. For "/fonts" the folder is empty, which means
    // the root, and there is nothing to make.
    const std::string folder = file.substr(0, slash);
    if (!folder.empty() && !MakeFolder(folder))
        return false;
    // The temporary file lies in the same folder because rename replaces a file in one step only
    // within a file system; a reader sees the old contents or the new, not a half-written file.
    // mkostemp writes the final name into the string.
    std::string temporary = file + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, text);
    // Closed whether or not the writing succeeded, and its result counts, since some file systems
    // report a failed write only at this point.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace pm::fontcache
