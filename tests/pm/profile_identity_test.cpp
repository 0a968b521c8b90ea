// What a write leaves of the file it replaces: the link that names it, its
// mode, owner and group, and what it refuses to replace.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pm/profile/profile.h"
#include "profile_support.h"

namespace {

using namespace profile_test;

// Describes the path itself through lstat, so a symlink is not followed here, unlike in modeOf. A
// failed call is recorded as a test failure and the zeroed struct comes back, so its uid and gid
// then read as 0.
struct stat statOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// A stored write of { 2 } turns this into "[Zorvik]\nK=02\n" and nothing more: the symlink cases
// compare the whole text, so a header line added to an existing file would fail them.
const std::string before = "[Zorvik]\nK=01\n";

// One round of run: make prepares the folder, stored is the result the write must give, and check
// looks at what is left. Both callbacks get the round's folder and the path SYSTEM_INI names,
// which may be a link, a directory or nothing at all.
struct Case {
    const char* name;
    std::function<void(const fs::path& dir, const fs::path& file)> make;
    bool stored;
    std::function<void(const fs::path& dir, const fs::path& file)> check;
};

class ProfileIdentity : public ProfileTest {
protected:
    void run(std::span<const Case> cases)
    {
        // With this mask a newly created file has no group or other bits, so 0644 or 0660 on the
        // replacement can only come from a mode set on purpose. 0660 & ~077 would be 0600.
        const mode_t oldMask = umask(077);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // A folder of its own for each round keeps links and lock files of one case out of the
            // directory listings of the next.
            const fs::path dir = dir_ / ("round" + std::to_string(++rounds_));
            fs::create_directory(dir);
            // The case is picked by its name, so the two strings have to stay equal. If they
            // differed, the file would go straight into dir, which is 0700 under this mask anyway,
            // and the case would pass without any folder being missing.
            const fs::path file = std::string(c.name) == "missing folders made" ? dir / "new" / "system.ini"
                                                                                 : dir / "system.ini";
            setenv("SYSTEM_INI", file.c_str(), 1);
            c.make(dir, file);
            // The overload with an error code gives false where the other would throw, as on a
            // symlink loop. Loops, directories and missing files all leave old empty.
            std::error_code noFile;
            const std::string old = fs::is_regular_file(file, noFile) ? readFile(file) : "";
            // Whatever the write prints is held back and shown only when its result is not the
            // expected one.
            testing::internal::CaptureStderr();
            const bool stored = write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 2 });
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(stored, c.stored) << said;
            if (c.stored) {
                EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "K"), Bytes { 2 });
            } else if (!old.empty()) {
                // A refused write has to leave the text byte for byte. With no old text to
                // compare, the case's own check does the work.
                EXPECT_EQ(readFile(file), old);
            }
            c.check(dir, file);
        }
        // The mask belongs to the whole process, so later tests would inherit it.
        umask(oldMask);
    }

    int rounds_ = 0;
};

TEST_F(ProfileIdentity, WriteKeepsOrRefusesTheFileAsItIs)
{
    const Case cases[] = {
        { "relative symlink",
          [](const fs::path& dir, const fs::path& file) {
              fs::create_directory(dir / "dotfiles");
              writeFile(dir / "dotfiles" / "system.ini", before);
              // Setting permissions is a chmod, which ignores the umask, so the file really is
              // 0644 when the write finds it.
              fs::permissions(dir / "dotfiles" / "system.ini", fs::perms(0644));
              fs::create_symlink("dotfiles/system.ini", file);
          },
          true,
          [](const fs::path& dir, const fs::path& file) {
              EXPECT_TRUE(fs::is_symlink(file));
              // The link's own text must stay relative; a link rebuilt from the resolved path
              // would show up here.
              EXPECT_EQ(fs::read_symlink(file), "dotfiles/system.ini");
              EXPECT_EQ(readFile(dir / "dotfiles" / "system.ini"), "[Zorvik]\nK=02\n");
              EXPECT_EQ(modeOf(dir / "dotfiles" / "system.ini"), 0644u);
              // the lock and the new file live beside the file, not the link
              EXPECT_EQ(namesIn(dir), (std::vector<std::string> { "dotfiles", "system.ini" }));
              EXPECT_EQ(namesIn(dir / "dotfiles"), (std::vector<std::string> { "system.ini", "system.ini.lock" }));
          } },
        { "chain of absolute symlinks",
          [](const fs::path& dir, const fs::path& file) {
              fs::create_directories(dir / "a" / "b");
              writeFile(dir / "a" / "b" / "real.ini", before);
              // The path goes from system.ini to a/link.ini to a/b/real.ini, and the write may
              // replace only the last of them.
              fs::create_symlink(dir / "a" / "b" / "real.ini", dir / "a" / "link.ini");
              fs::create_symlink(dir / "a" / "link.ini", file);
          },
          true,
          [](const fs::path& dir, const fs::path& file) {
              EXPECT_TRUE(fs::is_symlink(file));
              EXPECT_TRUE(fs::is_symlink(dir / "a" / "link.ini"));
              EXPECT_EQ(readFile(dir / "a" / "b" / "real.ini"), "[Zorvik]\nK=02\n");
          } },
        { "symlink to a file not made yet",
          [](const fs::path& dir, const fs::path& file) {
              fs::create_directory(dir / "dotfiles");
              fs::create_symlink("dotfiles/system.ini", file);
          },
          true,
          [](const fs::path& dir, const fs::path& file) {
              EXPECT_TRUE(fs::is_symlink(file));
              EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "K"), Bytes { 2 });
              // symlink_status does not follow links, so the target itself must now be a regular
              // file.
              EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "dotfiles" / "system.ini")));
          } },
        { "symlink loop",
          [](const fs::path& dir, const fs::path& file) {
              // Each link names the other, so resolving never arrives at a file and the write has
              // to give up with FALSE.
              fs::create_symlink(dir / "loop.ini", file);
              fs::create_symlink(file, dir / "loop.ini");
          },
          false,
          [](const fs::path& dir, const fs::path& file) {
              EXPECT_EQ(fs::read_symlink(file), dir / "loop.ini");
          } },
        { "mode 0644 kept",
          [](const fs::path&, const fs::path& file) {
              writeFile(file, before);
              fs::permissions(file, fs::perms(0644));
          },
          true, [](const fs::path&, const fs::path& file) { EXPECT_EQ(modeOf(file), 0644u); } },
        { "mode 0660 kept",
          [](const fs::path&, const fs::path& file) {
              writeFile(file, before);
              fs::permissions(file, fs::perms(0660));
          },
          true, [](const fs::path&, const fs::path& file) { EXPECT_EQ(modeOf(file), 0660u); } },
        { "read-only file refused",
          [](const fs::path&, const fs::path& file) {
              writeFile(file, before);
              // Renaming over a file needs write permission on the folder, not on the file, so the
              // refusal cannot be left to the rename. Root gets no exception in this case.
              fs::permissions(file, fs::perms(0444));
          },
          false, [](const fs::path&, const fs::path& file) { EXPECT_EQ(modeOf(file), 0444u); } },
        // the new file takes the name; the other names keep the old file
        { "hard link broken",
          [](const fs::path& dir, const fs::path& file) {
              writeFile(file, before);
              fs::create_hard_link(file, dir / "other-name.ini");
          },
          true,
          [](const fs::path& dir, const fs::path& file) {
              EXPECT_EQ(readFile(dir / "other-name.ini"), before);
              // Both names shared one file with a count of 2; a count of 1 on each side shows that
              // they parted.
              EXPECT_EQ(fs::hard_link_count(file), 1u);
              EXPECT_EQ(fs::hard_link_count(dir / "other-name.ini"), 1u);
          } },
        { "directory in the file's place",
          [](const fs::path&, const fs::path& file) {
              fs::create_directory(file);
              writeFile(file / "inside", "kept");
          },
          false, [](const fs::path&, const fs::path& file) { EXPECT_EQ(readFile(file / "inside"), "kept"); } },
        { "missing folders made", [](const fs::path&, const fs::path&) {}, true,
          [](const fs::path&, const fs::path& file) {
              // The umask alone would give these modes here; MissingFoldersAreCreatedPrivate asks
              // for the same under 022.
              EXPECT_EQ(modeOf(file.parent_path()), 0700u);
              EXPECT_EQ(modeOf(file), 0600u);
          } },
    };
    run(cases);
}

// Only root can give a file to another user.
TEST_F(ProfileIdentity, AnotherUsersFileIsRefusedAndTheGroupKept)
{
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root and the user nobody";
    // getpwnam returns storage that a later lookup may overwrite, so the ids are copied out, and
    // the lambdas capture the copies by value.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const Case cases[] = {
        { "another user's file refused",
          [=](const fs::path&, const fs::path& file) {
              writeFile(file, before);
              // A failed ASSERT leaves only this lambda; run still goes on to the write.
              ASSERT_EQ(::chown(file.c_str(), uid, gid), 0);
          },
          false, [=](const fs::path&, const fs::path& file) { EXPECT_EQ(statOf(file).st_uid, uid); } },
        { "group kept",
          [=](const fs::path&, const fs::path& file) {
              writeFile(file, before);
              // The owner stays the effective user, so the write is allowed, and the replacement
              // must be handed to this group instead of the one a new file would get.
              ASSERT_EQ(::chown(file.c_str(), geteuid(), gid), 0);
          },
          true, [=](const fs::path&, const fs::path& file) { EXPECT_EQ(statOf(file).st_gid, gid); } },
    };
    run(cases);
}

} // namespace
