// What the profile tests share: a fresh folder per test that SYSTEM_INI and
// USER_INI point into, the program's folder named "zorvik", and small readers
// of files and values.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pm/identity.h"
#include "pm/pm.h"
#include "pm/profile/profile_files.h"

namespace profile_test {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The view owns nothing, so the bytes must outlive it. A temporary passed straight into a call, as
// in asBytes(bytesOf(text)), lasts until that full expression ends.
inline std::span<const std::byte> asBytes(const Bytes& bytes) { return std::as_bytes(std::span(bytes)); }

// For an empty value data() may be null, so a length of 0 has to be accepted whatever the pointer
// is.
inline BOOL write(HINI hini, const char* app, const char* key, const Bytes& value)
{
    return PrfWriteProfileData(hini, app, key, value.data(), static_cast<ULONG>(value.size()));
}

// The stored value, read through a buffer far larger than any value here.
inline std::optional<Bytes> query(HINI hini, const char* app, const char* key)
{
    Bytes buffer(4096, 0xAA);
    // The length goes in as the room in the buffer and comes out as the number of bytes copied. A
    // value above 4096 bytes would come back cut, with no sign of it.
    ULONG length = static_cast<ULONG>(buffer.size());
    if (!PrfQueryProfileData(hini, app, key, buffer.data(), &length))
        return std::nullopt;
    buffer.resize(length);
    return buffer;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// text is written out before the next call looks at the file, but a failure is not reported.
inline void writeFile(const fs::path& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Splits at newlines and drops one carriage return from the end of a line. A last line without a
// newline still counts: "a\r\n\nb" gives "a", "" and "b".
inline std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    std::istringstream in { std::string(text) };
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Whether every line of before is still in after, in the same order.
inline bool keepsInOrder(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    // The search goes on behind the last match, so a repeated line needs a second match of its
    // own: { a, a } is not kept in { a, b }. Extra lines in after do no harm.
    auto at = after.begin();
    for (const auto& line : before) {
        at = std::find(at, after.end(), line);
        if (at == after.end())
            return false;
        ++at;
    }
    return true;
}

inline long countStartingWith(std::string_view text, std::string_view prefix)
{
    const auto lines = linesOf(text);
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

inline std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Follows symlinks, and keeps the setuid, setgid and sticky bits beside the permissions.
inline unsigned modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The 151-byte format buffer as the clock stores it.
inline Bytes selectInfo(std::string_view format)
{
    // The bytes behind the format stay zero and end the text, so a format may have at most 150
    // bytes.
    Bytes buffer(151, 0);
    std::copy(format.begin(), format.end(), buffer.begin());
    return buffer;
}

// Puts back the profile's file operations as a test found them.
class FileOperationsGuard {
public:
    // ProfileFiles() gives access to the shared operations, so a copy is kept here and assigned
    // back on destruction.
    FileOperationsGuard() : saved_(pm::ProfileFiles()) {}
    FileOperationsGuard(const FileOperationsGuard&) = delete;
    FileOperationsGuard& operator=(const FileOperationsGuard&) = delete;
    ~FileOperationsGuard() { pm::ProfileFiles() = saved_; }

private:
    pm::ProfileFileOperations saved_;
};

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the first setenv, and copied, because changing the environment can
        // invalidate what getenv returned. nullopt marks a variable that was unset, which TearDown
        // has to unset again instead of making it empty.
        for (const char* name : { "SYSTEM_INI", "USER_INI", "XDG_CONFIG_HOME", "HOME" }) {
            const char* value = std::getenv(name);
            savedEnvironment_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // mkdtemp writes the chosen name over the six X's, so it needs a string it can change.
        std::string pattern = (fs::temp_directory_path() / "profile_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        systemIni_ = dir_ / "system.ini";
        userIni_ = dir_ / "user.ini";
        // Neither file exists yet; a test starts without profiles until it writes one.
        setenv("SYSTEM_INI", systemIni_.c_str(), 1);
        setenv("USER_INI", userIni_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
        setenv("HOME", (dir_ / "home").c_str(), 1);
        savedIdentity_ = pm::CurrentIdentity();
        pm::SetProgramIdentity({ "zorvik", "Zorvik", "zorvik", "zorvik" });
    }

    void TearDown() override
    {
        pm::SetProgramIdentity(savedIdentity_);
        for (const auto& [name, value] : savedEnvironment_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        // Tests may leave entries without permissions. The owner's bits are added to an entry
        // before the increment descends into it, so that remove_all can empty it. Errors are
        // ignored, since cleanup should not fail a test.
        for (auto it = fs::recursive_directory_iterator(dir_, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }

    // As a member it saves the operations before SetUp runs and puts them back after TearDown.
    FileOperationsGuard files_; // a test may replace the file operations
    fs::path dir_;
    fs::path systemIni_;
    fs::path userIni_;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    pm::ProgramIdentity savedIdentity_;
};

} // namespace profile_test
