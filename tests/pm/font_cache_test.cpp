// Fontconfig's answers kept between starts: a remembered font is the same
// font, and an answer is dropped as soon as anything it rests on changes.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pm/identity.h"
#include "pm/text/font.h"
#include "pm/text/font_cache.h"
#include "support/case_name.h"

namespace fs = std::filesystem;
using namespace pm::fontcache;

namespace {

using zorvik_test::PrintTo;

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "zorvik-fonts-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// An environment variable set for one scope and put back after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// An entry whose font file is a file of the folder's (the cache does not
// read it, the font does).
Entry sample(const TempFolder& tmp, const std::string& request = "sans", double size = 13)
{
    Entry e;
    e.request = request;
    e.pixelSize = size;
    e.fontFile = tmp / "face.ttf";
    if (!fs::exists(e.fontFile))
        write(e.fontFile, "a face");
    e.prepared = "Face:pixelsize=13:file=" + e.fontFile;
    e.configured.hinting = false;
    e.configured.hintStyle = pm::HintStyle::Full;
    e.configured.lcdFilter = pm::LcdFilter::Light;
    return e;
}

TEST(FontCache, AnEntryComesBackWhileItsPathsAreUnchanged)
{
    TempFolder tmp;
    const std::string file = tmp / "cache/zorvik/fonts"; // folders made on the way
    write(tmp / "fonts.conf", "<fontconfig/>");
    fs::create_directory(tmp / "fonts");
    const std::vector<std::string> paths { tmp / "fonts.conf", tmp / "missing.conf", tmp / "fonts" };

    // Fields keep tabs, newlines and percent signs.
    Entry odd = sample(tmp, "Odd\tname\n100%", 9.5);
    odd.prepared = "a:b=c\td\n%09";
    ASSERT_TRUE(Store(file, sample(tmp), paths));
    ASSERT_TRUE(Store(file, odd, paths));
    EXPECT_EQ(fs::status(tmp / "cache/zorvik").permissions() & fs::perms::all, fs::perms::owner_all);

    const auto back = Lookup(file, "sans", 13);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->prepared, sample(tmp).prepared);
    EXPECT_EQ(back->configured, sample(tmp).configured);
    const auto oddBack = Lookup(file, odd.request, 9.5);
    ASSERT_TRUE(oddBack);
    EXPECT_EQ(oddBack->prepared, odd.prepared);
    EXPECT_EQ(oddBack->configured, sample(tmp).configured);
    EXPECT_FALSE(Lookup(file, "sans", 13.5));
    EXPECT_FALSE(Lookup(file, "serif", 13));

    // Storing the same request again replaces its entry.
    Entry changed = sample(tmp);
    changed.prepared = "Other:file=/x.ttf";
    ASSERT_TRUE(Store(file, changed, paths));
    EXPECT_EQ(Lookup(file, "sans", 13)->prepared, "Other:file=/x.ttf");
    EXPECT_TRUE(Lookup(file, odd.request, 9.5));
}

struct Change {
    std::string name;
    void (*apply)(const TempFolder&);
};

class FontCacheGoesStale : public ::testing::TestWithParam<Change> {};

TEST_P(FontCacheGoesStale, WhenWhatTheAnswerRestsOnChanges)
{
    TempFolder tmp;
    const std::string file = tmp / "fonts";
    write(tmp / "fonts.conf", "<fontconfig/>");
    fs::create_directory(tmp / "conf.d");
    const std::vector<std::string> paths { tmp / "fonts.conf", tmp / "conf.d", tmp / "user.conf" };
    ASSERT_TRUE(Store(file, sample(tmp), paths));
    ASSERT_TRUE(Lookup(file, "sans", 13));
    ScopedEnv lang("LANG", std::getenv("LANG"));
    ScopedEnv fc("FONTCONFIG_FILE", std::getenv("FONTCONFIG_FILE"));

    GetParam().apply(tmp);
    EXPECT_FALSE(Lookup(file, "sans", 13));
    // and a new answer starts a new cache without the stale entries
    Entry other = sample(tmp, "serif");
    ASSERT_TRUE(Store(file, other, paths));
    EXPECT_TRUE(Lookup(file, "serif", 13));
    EXPECT_FALSE(Lookup(file, "sans", 13));
}

INSTANTIATE_TEST_SUITE_P(Changes, FontCacheGoesStale,
    ::testing::Values(
        Change { "a_file_is_edited", [](const TempFolder& t) { write(t / "fonts.conf", "<fontconfig><dir>/x</dir></fontconfig>"); } },
        Change { "a_file_is_touched",
            [](const TempFolder& t) {
                const timespec times[2] = { { 0, UTIME_NOW }, { 12345, 0 } };
                ::utimensat(AT_FDCWD, (t / "fonts.conf").c_str(), times, 0);
            } },
        Change { "a_file_is_added_to_a_folder", [](const TempFolder& t) { write(t / "conf.d/10-new.conf", "x"); } },
        Change { "a_missing_file_appears", [](const TempFolder& t) { write(t / "user.conf", "<fontconfig/>"); } },
        Change { "a_file_goes", [](const TempFolder& t) { fs::remove(t / "fonts.conf"); } },
        Change { "the_language_changes", [](const TempFolder&) { ::setenv("LANG", "ja_JP.UTF-8", 1); } },
        Change { "another_configuration_is_named", [](const TempFolder&) { ::setenv("FONTCONFIG_FILE", "/x.conf", 1); } }),
    zorvik_test::CaseName);

// The cache as the version before wrote it: no record of the font file.
std::string olderFormat(const std::string& text)
{
    std::string older;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("zorvik font cache "))
            line = "zorvik font cache 1";
        if (line.starts_with("entry\t"))
            for (int field = 0; field < 4; ++field)
                line.erase(line.rfind('\t'));
        older += line + '\n';
    }
    return older;
}

TEST(FontCache, AFileThatIsNotAWholeCacheOfOursIsNoCache)
{
    TempFolder tmp;
    const std::string file = tmp / "fonts";
    fs::create_directory(tmp / "watched");
    const std::vector<std::string> paths { tmp / "watched" };
    ASSERT_TRUE(Store(file, sample(tmp), paths));
    const std::string good = read(file);
    ASSERT_TRUE(Lookup(file, "sans", 13));

    const std::vector<std::pair<std::string, std::string>> bad {
        { "empty", "" },
        { "cut_short", good.substr(0, good.size() - 5) },
        { "no_last_newline", good.substr(0, good.size() - 1) },
        { "another_format", "zorvik font cache 3" + good.substr(good.find('\n')) },
        { "an_older_format", olderFormat(good) },
        { "an_unknown_record", good + "colour\tred\n" },
        { "a_bad_number", good.substr(0, good.rfind("\tsans\t") + 6) + "x13" + good.substr(good.rfind("\tsans\t") + 8) },
        { "a_bad_escape", good + "path\t-\t%zz\n" },
        { "binary", std::string("\0\xff\n\x01", 4) },
    };
    for (const auto& [name, text] : bad) {
        write(file, text);
        EXPECT_FALSE(Lookup(file, "sans", 13)) << name;
        // and a store over it makes a good one again
        EXPECT_TRUE(Store(file, sample(tmp), paths)) << name;
        EXPECT_TRUE(Lookup(file, "sans", 13)) << name;
    }

    // Over a megabyte: not read at all.
    write(file, good + std::string(1 << 20, 'x'));
    EXPECT_FALSE(Lookup(file, "sans", 13));
    // Not a regular file (a FIFO must not hang the start).
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(Lookup(file, "sans", 13));
    fs::remove(file);
    // A link is not followed.
    write(tmp / "elsewhere", good);
    fs::create_symlink(tmp / "elsewhere", file);
    EXPECT_FALSE(Lookup(file, "sans", 13));
}

// What may become of an entry's font file after the entry was made.
struct FontFileChange {
    std::string name;
    void (*apply)(const TempFolder&); // the entry's file is t / "fonts/face.ttf"
};

class FontCacheEntryGoesStale : public ::testing::TestWithParam<FontFileChange> {};

TEST_P(FontCacheEntryGoesStale, WhenItsFontFileIsNotTheOneItVouchesFor)
{
    TempFolder tmp;
    const std::string file = tmp / "fonts.cache";
    fs::create_directory(tmp / "fonts");
    Entry entry = sample(tmp);
    entry.fontFile = tmp / "fonts/face.ttf";
    write(entry.fontFile, "a face");
    ASSERT_TRUE(Store(file, entry, {}));
    ASSERT_TRUE(Lookup(file, "sans", 13));

    GetParam().apply(tmp);
    alarm(10); // a FIFO opened for reading would wait here for a writer
    EXPECT_FALSE(Lookup(file, "sans", 13));
    alarm(0);
}

INSTANTIATE_TEST_SUITE_P(Changes, FontCacheEntryGoesStale,
    ::testing::Values(
        FontFileChange { "it_is_rewritten", [](const TempFolder& t) { write(t / "fonts/face.ttf", "b face"); } },
        FontFileChange { "it_is_touched",
            [](const TempFolder& t) {
                const timespec times[2] = { { 0, UTIME_NOW }, { 12345, 0 } };
                ::utimensat(AT_FDCWD, (t / "fonts/face.ttf").c_str(), times, 0);
            } },
        FontFileChange { "it_is_made_executable",
            [](const TempFolder& t) { fs::permissions(t / "fonts/face.ttf", fs::perms::owner_exec, fs::perm_options::add); } },
        FontFileChange { "it_goes", [](const TempFolder& t) { fs::remove(t / "fonts/face.ttf"); } },
        FontFileChange { "a_fifo_takes_its_place",
            [](const TempFolder& t) {
                fs::remove(t / "fonts/face.ttf");
                ::mkfifo((t / "fonts/face.ttf").c_str(), 0600);
            } },
        FontFileChange { "a_link_to_it_takes_its_place",
            [](const TempFolder& t) {
                fs::rename(t / "fonts/face.ttf", t / "fonts/real.ttf");
                fs::create_symlink(t / "fonts/real.ttf", t / "fonts/face.ttf");
            } },
        FontFileChange { "its_folder_becomes_a_link",
            [](const TempFolder& t) {
                fs::rename(t / "fonts", t / "elsewhere");
                fs::create_symlink(t / "elsewhere", t / "fonts");
            } }),
    zorvik_test::CaseName);

// An entry that vouches for a file that cannot be a font file is no answer,
// and one made through a link holds while the link and its file do.
TEST(FontCache, AnEntryVouchesOnlyForARegularFileAndTheLinksItWasReachedBy)
{
    TempFolder tmp;
    const std::string file = tmp / "fonts.cache";
    ::mkfifo((tmp / "fifo").c_str(), 0600);
    fs::create_directory(tmp / "folder");
    write(tmp / "real.ttf", "a face");
    fs::create_symlink(tmp / "real.ttf", tmp / "link.ttf");
    fs::create_symlink("link.ttf", tmp / "link2.ttf");
    const struct {
        const char* name;
        bool used;
    } cases[] = { { "fifo", false }, { "folder", false }, { "missing", false }, { "link.ttf", true },
        { "link2.ttf", true }, { "real.ttf", true } };
    alarm(10); // a FIFO opened for reading would wait here for a writer
    for (const auto& c : cases) {
        Entry entry = sample(tmp);
        entry.fontFile = tmp / c.name;
        ASSERT_TRUE(Store(file, entry, {})) << c.name;
        EXPECT_EQ(Lookup(file, "sans", 13).has_value(), c.used) << c.name;
    }
    alarm(0);
    // the link made to point to another file of the same bytes
    Entry entry = sample(tmp);
    entry.fontFile = tmp / "link.ttf";
    ASSERT_TRUE(Store(file, entry, {}));
    ASSERT_TRUE(Lookup(file, "sans", 13));
    write(tmp / "other.ttf", "a face");
    fs::remove(tmp / "link.ttf");
    fs::create_symlink(tmp / "other.ttf", tmp / "link.ttf");
    EXPECT_FALSE(Lookup(file, "sans", 13));
}

TEST(FontCache, NoPlaceToWriteIsNoCacheAndNoFault)
{
    TempFolder tmp;
    write(tmp / "plain", "x");
    EXPECT_FALSE(Store(tmp / "plain/zorvik/fonts", sample(tmp), {})); // a file where a folder would be
    EXPECT_FALSE(Store("", sample(tmp), {}));
    EXPECT_FALSE(Store("relative/fonts", sample(tmp), {}));
    EXPECT_FALSE(Lookup("", "sans", 13));
    EXPECT_FALSE(Lookup(tmp / "none", "sans", 13));
}

TEST(FontCache, TheFileIsFoundFromTheEnvironment)
{
    const pm::ProgramIdentity saved = pm::CurrentIdentity();
    pm::SetProgramIdentity({ "zorvik", "Zorvik", "zorvik", "zorvik" });
    SetCacheFile(std::nullopt);
    {
        ScopedEnv cache("XDG_CACHE_HOME", "/c");
        ScopedEnv home("HOME", "/h");
        EXPECT_EQ(CacheFile(), "/c/zorvik/fonts");
    }
    {
        ScopedEnv cache("XDG_CACHE_HOME", "relative");
        ScopedEnv home("HOME", "/h");
        EXPECT_EQ(CacheFile(), "/h/.cache/zorvik/fonts");
    }
    {
        ScopedEnv cache("XDG_CACHE_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(CacheFile(), "");
    }
    {
        // The folder is the program's: another program has another cache,
        // and one without a cache folder has none.
        ScopedEnv cache("XDG_CACHE_HOME", "/c");
        pm::SetProgramIdentity({ "clock", "Clock", "clock", "clock-fonts" });
        EXPECT_EQ(CacheFile(), "/c/clock-fonts/fonts");
        pm::SetProgramIdentity({ "clock", "Clock", "clock", "" });
        EXPECT_EQ(CacheFile(), "");
    }
    SetCacheFile("/chosen");
    EXPECT_EQ(CacheFile(), "/chosen");
    SetCacheFile(std::nullopt);
    pm::SetProgramIdentity(saved);
}

// Everything a text's drawing shows, for comparing two fonts.
std::vector<unsigned char> drawn(pm::Font& font, const std::u32string& text)
{
    const int width = font.measure(text) + 8;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, font.height() + 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0.5);
    font.draw(cr, 4, 2 + font.ascent(), text);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> pels(data, data + cairo_image_surface_get_stride(surface) * (font.height() + 4));
    cairo_surface_destroy(surface);
    return pels;
}

TEST(FontCache, ARememberedFontIsTheSameFontWithoutAskingFontconfig)
{
    TempFolder tmp;
    const std::u32string clock = U"Thu 24.12.2026  10:29:56 AM";
    // the private-use character is in no font: the missing-glyph box
    const std::u32string wide = U"Ωж€ \uE000 ×÷";
    int round = 0;
    for (const pm::FontRendering& desktop : { pm::FontRendering {}, pm::FontRendering { false, {}, {}, {}, {} } }) {
        // The desktop's settings are not part of the answer: a cache of its own.
        SetCacheFile(tmp / ("fonts" + std::to_string(++round)));
        for (const double size : { 11.0, 13.0, 17.5 }) {
            SCOPED_TRACE(size);
            const auto asked = pm::Font::open("sans", size, desktop);
            EXPECT_TRUE(asked->askedFontconfig());
            const auto remembered = pm::Font::open("sans", size, desktop);
            EXPECT_EQ(remembered->ascent(), asked->ascent());
            EXPECT_EQ(remembered->descent(), asked->descent());
            EXPECT_EQ(remembered->measure(clock), asked->measure(clock));
            EXPECT_EQ(drawn(*remembered, clock), drawn(*asked, clock));
            EXPECT_FALSE(remembered->askedFontconfig()) << "the face has every character of the clock";
            EXPECT_EQ(drawn(*remembered, wide), drawn(*asked, wide));
            EXPECT_TRUE(remembered->askedFontconfig()) << "a character the face lacks asks for the fallback list";
        }
    }
    SetCacheFile(std::nullopt);
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A cache that names some other file as the font's, in an otherwise valid
// cache: fontconfig's face is drawn, as with no cache, and nothing waits.
TEST(FontCache, AnEntryNamingAnotherFileGivesFontconfigsFace)
{
    TempFolder tmp;
    const std::u32string clock = U"Thu 24.12.2026  10:29:56 AM";
    SetCacheFile("");
    const auto asked = pm::Font::open("sans", 13);
    ASSERT_TRUE(asked->askedFontconfig());
    const std::vector<unsigned char> expected = drawn(*asked, clock);

    const std::string cache = tmp / "fonts";
    SetCacheFile(cache);
    pm::Font::open("sans", 13);
    const std::string good = read(cache);
    const auto genuine = Lookup(cache, "sans", 13);
    ASSERT_TRUE(genuine);
    const std::string face = genuine->fontFile;
    ASSERT_NE(genuine->prepared.find("file=" + face), std::string::npos) << genuine->prepared;

    ASSERT_EQ(::mkfifo((tmp / "fifo.ttf").c_str(), 0600), 0);
    write(tmp / "passwd", "root:x:0:0:root:/root:/bin/sh\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n");
    fs::create_symlink(face, tmp / "link.ttf");
    const char* others[] = { "fifo.ttf", "passwd", "gone.ttf", "link.ttf" };
    alarm(20); // a FIFO opened for reading would wait here for a writer
    for (const char* other : others) {
        const std::string named = tmp / other;
        // the pattern's file alone, the entry's record naming it too, and an
        // entry made for it with a record of its own
        const std::string renamed = replaced(good, "file=" + face, "file=" + named);
        const std::string recorded = replaced(renamed, "\t" + face + "\t", "\t" + named + "\t");
        std::string ownRecord;
        {
            write(cache, good);
            Entry forged = *genuine;
            forged.prepared = replaced(forged.prepared, "file=" + face, "file=" + named);
            forged.fontFile = named;
            ASSERT_TRUE(Store(cache, forged, {}));
            ownRecord = read(cache);
        }
        const std::pair<const char*, std::string> forgeries[] = { { "the pattern's file", renamed },
            { "and the record's", recorded }, { "a record of its own", ownRecord } };
        for (const auto& [how, text] : forgeries) {
            SCOPED_TRACE(std::string(other) + ": " + how);
            ASSERT_NE(text, good);
            write(cache, text);
            const auto font = pm::Font::open("sans", 13);
            EXPECT_EQ(drawn(*font, clock), expected);
            // only a link the entry recorded, to the very file, is used
            const bool linkOfItsOwn = other == std::string("link.ttf") && text == ownRecord;
            EXPECT_EQ(font->askedFontconfig(), !linkOfItsOwn);
        }
    }
    alarm(0);
    SetCacheFile(std::nullopt);
}

TEST(FontCache, AFontThatCannotBeCachedStillOpens)
{
    SetCacheFile("");
    const auto font = pm::Font::open("sans", 13);
    EXPECT_TRUE(font->askedFontconfig());
    EXPECT_GT(font->measure(U"12:00"), 0);
    SetCacheFile(std::nullopt);
}

} // namespace
