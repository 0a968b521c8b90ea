// The profile under failing file operations, a lock that another process
// keeps, and files that could not be read when the program started.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "pm/profile/profile.h"
#include "profile_support.h"

namespace {

using namespace profile_test;

// ------------------------------------------------------- injected faults

enum class Op { Open, Flock, Fstat, Read, Write, Fsync, Rename, Close };
constexpr const char* opNames[] = { "open", "flock", "fstat", "read", "write", "fsync", "rename", "close" };

// One fault: the nth call of op fails with error. Close and rename can also
// do their work and still report the error, as Linux may after a signal.
// Or, with everyCall, the first try of every call of every operation fails
// and the next one does not.
struct Fault {
    Op op = Op::Open;
    int nth = 0; // 0: no fault
    int error = 0;
    bool doneAnyway = false;
    bool everyCall = false;
    int calls[std::size(opNames)] {};
    bool fired = false;

    bool strikes(Op called)
    {
        const int call = ++calls[static_cast<int>(called)];
        if (everyCall ? call % 2 == 0 : call != nth || called != op)
            return false;
        fired = true;
        return true;
    }
};
Fault fault;

int fail(int error)
{
    errno = error;
    return -1;
}

const pm::ProfileFileOperations faulty {
    .open = [](const char* path, int flags, mode_t mode) {
        return fault.strikes(Op::Open) ? fail(fault.error) : ::open(path, flags, mode);
    },
    .flock = [](int fd, int operation) { return fault.strikes(Op::Flock) ? fail(fault.error) : ::flock(fd, operation); },
    .fstat = [](int fd, struct stat* info) { return fault.strikes(Op::Fstat) ? fail(fault.error) : ::fstat(fd, info); },
    .read = [](int fd, void* buffer, std::size_t count) -> ssize_t {
        return fault.strikes(Op::Read) ? fail(fault.error) : ::read(fd, buffer, count);
    },
    .write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
        return fault.strikes(Op::Write) ? fail(fault.error) : ::write(fd, buffer, count);
    },
    .fsync = [](int fd) { return fault.strikes(Op::Fsync) ? fail(fault.error) : ::fsync(fd); },
    .rename = [](const char* from, const char* to) {
        if (!fault.strikes(Op::Rename))
            return ::rename(from, to);
        if (fault.doneAnyway)
            ::rename(from, to);
        return fail(fault.error);
    },
    // Linux lets go of the descriptor whatever close reports.
    .close = [](int fd) {
        const bool strikes = fault.strikes(Op::Close);
        const int result = ::close(fd);
        return strikes ? fail(fault.error) : result;
    },
    .lockWait = std::chrono::milliseconds(50),
};

class ProfileFaults : public ProfileTest {
protected:
    // A folder of its own per round, so that no round reads what another
    // one left in the profile's memory.
    fs::path freshProfile()
    {
        const fs::path folder = dir_ / ("round" + std::to_string(++rounds_));
        fs::create_directory(folder);
        const fs::path file = folder / "system.ini";
        setenv("SYSTEM_INI", file.c_str(), 1);
        writeFile(file, oldText);
        return file;
    }

    // The write under the fault: true when it reported success. Whatever it
    // reports must be what happened, and it leaves no file behind.
    bool writeUnder(const Fault& f)
    {
        const fs::path file = freshProfile();
        fault = f;
        pm::ProfileFiles() = faulty;
        testing::internal::CaptureStderr();
        const bool stored = write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 2 });
        const std::string said = testing::internal::GetCapturedStderr();
        pm::ProfileFiles() = pm::DefaultProfileFiles();
        EXPECT_EQ(readFile(file), stored ? newText : oldText);
        auto names = namesIn(file.parent_path());
        std::erase(names, "system.ini.lock"); // not made when its open fails
        EXPECT_EQ(names, std::vector<std::string> { "system.ini" });
        if (stored) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find("K not saved in " + file.string() + ": "), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
        return stored;
    }

    static inline const std::string oldText = "; mine\n[Zorvik]\nK=01\nL=05\n";
    static inline const std::string newText = "; mine\n[Zorvik]\nK=02\nL=05\n";
    int rounds_ = 0;
};

// Every call of every operation a write makes, failed in turn with each error.
TEST_F(ProfileFaults, EveryFailedCallLeavesTheOldFileOrTheNewOneAndSaysWhich)
{
    const Op ops[] = { Op::Open, Op::Flock, Op::Fstat, Op::Read, Op::Write, Op::Fsync, Op::Rename, Op::Close };
    for (const Op op : ops) {
        for (const int error : { EIO, ENOSPC, EACCES, EINTR }) {
            SCOPED_TRACE(std::string(opNames[static_cast<int>(op)]) + " " + std::strerror(error));
            int failed = 0;
            int nth = 1;
            for (;; ++nth) {
                SCOPED_TRACE(nth);
                const bool stored = writeUnder({ .op = op, .nth = nth, .error = error });
                if (!fault.fired)
                    break;
                failed += !stored;
                // these calls serve the new file alone, and a signal is no failure
                if (error == EINTR || op == Op::Write || op == Op::Rename) {
                    EXPECT_EQ(stored, error == EINTR);
                }
            }
            EXPECT_GT(nth, 1) << "the write never made this call";
            if (error != EINTR) {
                EXPECT_GT(failed, 0) << "no failure of this call failed the write";
            }
        }
    }
}

// A signal at every moment of a write: each call is interrupted once.
TEST_F(ProfileFaults, AWriteInterruptedAtEveryCallStillStoresItsValue)
{
    EXPECT_TRUE(writeUnder({ .error = EINTR, .everyCall = true }));
    for (const Op op : { Op::Open, Op::Flock, Op::Fstat, Op::Read, Op::Write, Op::Fsync, Op::Rename, Op::Close })
        EXPECT_GE(fault.calls[static_cast<int>(op)], 2) << opNames[static_cast<int>(op)] << " was never interrupted";
}

TEST_F(ProfileFaults, WritesCutShortOrInterruptedAfterTheirWork)
{
    // a rename that happened but reported a signal: the new file is ours
    EXPECT_TRUE(writeUnder({ .op = Op::Rename, .nth = 1, .error = EINTR, .doneAnyway = true }));
    // a full disk after a first, short write
    static int writes = 0;
    writes = 0;
    const fs::path file = freshProfile();
    pm::ProfileFiles().write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
        return ++writes == 1 ? ::write(fd, buffer, std::min<std::size_t>(count, 5)) : fail(ENOSPC);
    };
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 2 }));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No space left on device"), std::string::npos);
    EXPECT_EQ(readFile(file), oldText);
    EXPECT_EQ(namesIn(file.parent_path()), (std::vector<std::string> { "system.ini", "system.ini.lock" }));

    // short writes that go on to the end are a whole file
    pm::ProfileFiles().write = [](int fd, const void* buffer, std::size_t count) {
        return ::write(fd, buffer, std::min<std::size_t>(count, 3));
    };
    freshProfile();
    EXPECT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 2 }));
    EXPECT_EQ(readFile(dir_ / ("round" + std::to_string(rounds_)) / "system.ini"), newText);
}

// ------------------------------------------------------------- the lock

TEST_F(ProfileFaults, LockHeldByAnotherProcessFailsTheWriteInBoundedTime)
{
    const fs::path file = freshProfile();
    const int holder = ::open((file.string() + ".lock").c_str(), O_RDONLY | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    // The child is the clock: a signal handler in place, as the clock's
    // is, and a watchdog that ends it should the write never return.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static volatile sig_atomic_t terminated = 0;
        struct sigaction action {};
        action.sa_handler = [](int) { terminated = 1; };
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        alarm(20);
        pm::ProfileFiles().lockWait = std::chrono::milliseconds(300);
        (void)!::write(ready[1], "x", 1);
        testing::internal::CaptureStderr();
        const bool stored = write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 2 });
        const std::string said = testing::internal::GetCapturedStderr();
        const bool named = said.find("another process holds " + file.string() + ".lock") != std::string::npos;
        _exit(!stored && terminated && named ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "the write never returned" : "the write did not fail, or said nothing of the lock");
    EXPECT_EQ(readFile(file), oldText);

    // once the lock is free the next write goes through
    ::close(holder);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 2 }));
    EXPECT_EQ(readFile(file), newText);
}

TEST_F(ProfileFaults, ALockFileThatIsAFifoHangsNothing)
{
    const fs::path file = freshProfile();
    ASSERT_EQ(::mkfifo((file.string() + ".lock").c_str(), 0600), 0);
    alarm(10); // a FIFO opened to wait for a writer would wait here
    testing::internal::CaptureStderr();
    const bool stored = write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 2 });
    testing::internal::GetCapturedStderr();
    alarm(0);
    EXPECT_EQ(readFile(file), stored ? newText : oldText);
}

// A lock that is never let go: the first write of a save waits for it the
// whole time, the others of that save only briefly (the clock must end soon
// after a signal), until a write has the lock again.
TEST_F(ProfileFaults, AStuckLockHoldsUpOnlyTheFirstWriteUntilItIsHadAgain)
{
    const fs::path file = freshProfile();
    pm::ProfileFiles().lockWait = std::chrono::milliseconds(1000);
    const int holder = ::open((file.string() + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // How long a write took, and that it failed.
    auto failedWrite = [](const char* key) {
        const auto start = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(write(HINI_SYSTEMPROFILE, "Zorvik", key, { 3 })) << key;
        testing::internal::GetCapturedStderr();
        return std::chrono::steady_clock::now() - start;
    };

    const auto first = failedWrite("POSITION");
    EXPECT_GE(first, std::chrono::milliseconds(1000));
    for (const char* key : { "FOREGROUND", "BACKGROUND", "PUTINBORDER", "SELECTINFO" })
        EXPECT_LT(failedWrite(key), first / 2) << key;

    ASSERT_EQ(::flock(holder, LOCK_UN), 0);
    EXPECT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 2 }));
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_GE(failedWrite("POSITION"), std::chrono::milliseconds(1000));
    ::close(holder);
    EXPECT_EQ(readFile(file), newText);
}

// A lock that others take in turn is busy, not stuck: while the file it
// guards keeps being written, a waiter waits past its deadline. The holder
// here stands in for such a queue of writers: it holds the lock five
// deadlines long and puts a new file in the profile's place all the while.
TEST_F(ProfileFaults, ABusyLockIsWaitedForPastTheDeadline)
{
    const fs::path file = freshProfile();
    pm::ProfileFiles().lockWait = std::chrono::milliseconds(200);
    const int holder = ::open((file.string() + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::thread queue([&] {
        for (int turn = 0; turn < 20; ++turn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const fs::path next = file.string() + ".next";
            writeFile(next, oldText);
            fs::rename(next, file);
        }
        ::flock(holder, LOCK_UN);
    });
    const auto start = std::chrono::steady_clock::now();
    const bool stored = write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 2 });
    const auto waited = std::chrono::steady_clock::now() - start;
    queue.join();
    ::close(holder);
    EXPECT_TRUE(stored);
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_EQ(readFile(file), newText);
}

// ------------------------------------------- a file unreadable at start

// The five keys as the clock reads them at start and writes them at its end.
constexpr const char* settingsKeys[] = { "POSITION", "FOREGROUND", "BACKGROUND", "PUTINBORDER", "SELECTINFO" };

TEST_F(ProfileFaults, KeysReadFromAnUnreadableFileAreNotWrittenBack)
{
    const std::string userFile = "[Zorvik]\nPOSITION=0A000000\nFOREGROUND=01000000\nBACKGROUND=02000000\n"
                                 "PUTINBORDER=01000000\nSELECTINFO=2541000000\n";
    struct Case {
        const char* name;
        void (*breakIt)(const fs::path& file); // before the start
        void (*mendIt)(const fs::path& file);  // before the end
    };
    static std::string path;
    const Case cases[] = {
        { "no permission",
          [](const fs::path& file) {
              path = file.string();
              pm::ProfileFiles().open = [](const char* name, int flags, mode_t mode) {
                  return name == path ? fail(EACCES) : ::open(name, flags, mode);
              };
          },
          [](const fs::path&) { pm::ProfileFiles() = pm::DefaultProfileFiles(); } },
        { "I/O error",
          [](const fs::path&) { pm::ProfileFiles().read = [](int, void*, std::size_t) -> ssize_t { return fail(EIO); }; },
          [](const fs::path&) { pm::ProfileFiles() = pm::DefaultProfileFiles(); } },
        { "over the size limit",
          [](const fs::path& file) {
              fs::resize_file(file, (1 << 20) + 1);
          },
          [](const fs::path& file) {
              const std::string text = readFile(file);
              writeFile(file, text.substr(0, text.find('\0')));
          } },
        { "not a regular file",
          [](const fs::path& file) { fs::rename(file, file.string() + ".away"); fs::create_directory(file); },
          [](const fs::path& file) { fs::remove(file); fs::rename(file.string() + ".away", file); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = freshProfile();
        writeFile(file, userFile);
        c.breakIt(file);
        for (const char* key : settingsKeys)
            EXPECT_FALSE(query(HINI_SYSTEMPROFILE, "Zorvik", key)) << key;
        c.mendIt(file);
        ASSERT_EQ(readFile(file), userFile);

        testing::internal::CaptureStderr();
        for (const char* key : settingsKeys)
            EXPECT_FALSE(write(HINI_SYSTEMPROFILE, "Zorvik", key, { 0, 0, 0, 0 })) << key;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFile(file), userFile);
        // one save of five keys that fail for one reason: one line
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(file.string()), std::string::npos) << said;

        // a key never asked for holds no stale value, and a key read since
        // holds the file's
        EXPECT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "NEWKEY", { 7 }));
        EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "POSITION"), (Bytes { 10, 0, 0, 0 }));
        EXPECT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "POSITION", { 9, 0, 0, 0 }));
        EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "POSITION"), (Bytes { 9, 0, 0, 0 }));
        EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "FOREGROUND"), (Bytes { 1, 0, 0, 0 }));
    }
}

TEST_F(ProfileFaults, KeysOfAMissingFileAreWrittenWithTheirDefaults)
{
    const fs::path file = freshProfile();
    fs::remove(file);
    for (const char* key : settingsKeys)
        EXPECT_FALSE(query(HINI_SYSTEMPROFILE, "Zorvik", key));
    for (const char* key : settingsKeys)
        EXPECT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", key, { 0, 0, 0, 0 })) << key;
    for (const char* key : settingsKeys)
        EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", key), (Bytes { 0, 0, 0, 0 }));
}

} // namespace
