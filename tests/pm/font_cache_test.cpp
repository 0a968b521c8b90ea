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
#include <string>
#include <vector>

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

Entry sample(const std::string& request = "sans", double size = 13)
{
    Entry e;
    e.request = request;
    e.pixelSize = size;
    e.prepared = "DejaVu Sans:pixelsize=13:file=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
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
    Entry odd = sample("Odd\tname\n100%", 9.5);
    odd.prepared = "a:b=c\td\n%09";
    ASSERT_TRUE(Store(file, sample(), paths));
    ASSERT_TRUE(Store(file, odd, paths));
    EXPECT_EQ(fs::status(tmp / "cache/zorvik").permissions() & fs::perms::all, fs::perms::owner_all);

    const auto back = Lookup(file, "sans", 13);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->prepared, sample().prepared);
    EXPECT_EQ(back->configured, sample().configured);
    const auto oddBack = Lookup(file, odd.request, 9.5);
    ASSERT_TRUE(oddBack);
    EXPECT_EQ(oddBack->prepared, odd.prepared);
    EXPECT_EQ(oddBack->configured, sample().configured);
    EXPECT_FALSE(Lookup(file, "sans", 13.5));
    EXPECT_FALSE(Lookup(file, "serif", 13));

    // Storing the same request again replaces its entry.
    Entry changed = sample();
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
    ASSERT_TRUE(Store(file, sample(), paths));
    ASSERT_TRUE(Lookup(file, "sans", 13));
    ScopedEnv lang("LANG", std::getenv("LANG"));
    ScopedEnv fc("FONTCONFIG_FILE", std::getenv("FONTCONFIG_FILE"));

    GetParam().apply(tmp);
    EXPECT_FALSE(Lookup(file, "sans", 13));
    // and a new answer starts a new cache without the stale entries
    Entry other = sample("serif");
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

TEST(FontCache, AFileThatIsNotAWholeCacheOfOursIsNoCache)
{
    TempFolder tmp;
    const std::string file = tmp / "fonts";
    fs::create_directory(tmp / "watched");
    const std::vector<std::string> paths { tmp / "watched" };
    ASSERT_TRUE(Store(file, sample(), paths));
    const std::string good = read(file);
    ASSERT_TRUE(Lookup(file, "sans", 13));

    const std::vector<std::pair<std::string, std::string>> bad {
        { "empty", "" },
        { "cut_short", good.substr(0, good.size() - 5) },
        { "no_last_newline", good.substr(0, good.size() - 1) },
        { "another_format", "zorvik font cache 2" + good.substr(good.find('\n')) },
        { "an_unknown_record", good + "colour\tred\n" },
        { "a_bad_number", good.substr(0, good.rfind("\tsans\t") + 6) + "x13" + good.substr(good.rfind("\tsans\t") + 8) },
        { "a_bad_escape", good + "path\t-\t%zz\n" },
        { "binary", std::string("\0\xff\n\x01", 4) },
    };
    for (const auto& [name, text] : bad) {
        write(file, text);
        EXPECT_FALSE(Lookup(file, "sans", 13)) << name;
        // and a store over it makes a good one again
        EXPECT_TRUE(Store(file, sample(), paths)) << name;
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

TEST(FontCache, NoPlaceToWriteIsNoCacheAndNoFault)
{
    TempFolder tmp;
    write(tmp / "plain", "x");
    EXPECT_FALSE(Store(tmp / "plain/zorvik/fonts", sample(), {})); // a file where a folder would be
    EXPECT_FALSE(Store("", sample(), {}));
    EXPECT_FALSE(Store("relative/fonts", sample(), {}));
    EXPECT_FALSE(Lookup("", "sans", 13));
    EXPECT_FALSE(Lookup(tmp / "none", "sans", 13));
}

TEST(FontCache, TheFileIsFoundFromTheEnvironment)
{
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
    SetCacheFile("/chosen");
    EXPECT_EQ(CacheFile(), "/chosen");
    SetCacheFile(std::nullopt);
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

TEST(FontCache, AFontThatCannotBeCachedStillOpens)
{
    SetCacheFile("");
    const auto font = pm::Font::open("sans", 13);
    EXPECT_TRUE(font->askedFontconfig());
    EXPECT_GT(font->measure(U"12:00"), 0);
    SetCacheFile(std::nullopt);
}

} // namespace
