// The clipboard's pieces that need no compositor: the text type asked for,
// and reading and writing another owner's pipe within a bounded time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "clocks.h"
#include "pm/wayland/wayland_selection.h"

namespace {

using pm::wayland::ChooseTextMime;

// Checks which text type is picked from an offered list, then runs the bounded reader and writer
// on real pipes. A Pipe owns both ends, so a test plays the other side itself: it writes late,
// stays silent or closes an end, and watches what ReadAll and WriteAll do.
TEST(TextMime, PrefersUtf8AndTakesNothingThatIsNotText)
{
    EXPECT_EQ(ChooseTextMime({ "STRING", "text/plain;charset=utf-8", "UTF8_STRING" }), "text/plain;charset=utf-8");
    EXPECT_EQ(ChooseTextMime({ "TEXT", "UTF8_STRING" }), "UTF8_STRING");
    EXPECT_EQ(ChooseTextMime({ "STRING" }), "STRING");
    EXPECT_EQ(ChooseTextMime({ "image/png", "text/html" }), "");
    EXPECT_EQ(ChooseTextMime({}), "");
}

// An end set to -1 counts as closed, and the destructor skips it. Closing a number twice could hit
// a descriptor opened since.
struct Pipe {
    int fds[2] = { -1, -1 };
    Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
    void closeWrite()
    {
        close(fds[1]);
        fds[1] = -1;
    }
};

TEST(ReadAll, ReadsUntilTheOwnerClosesItsEnd)
{
    Pipe p;
    std::thread owner([&] {
        ASSERT_EQ(write(p.fds[1], "%H:", 3), 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(write(p.fds[1], "%M", 2), 2);
        // A pipe reports end of file only when its last write end is closed; without this the read
        // would run to its 2000 ms limit.
        p.closeWrite();
    });
    const auto text = pm::wayland::ReadAll(p.fds[0], 1 << 20, 2000);
    owner.join();
    EXPECT_EQ(text, "%H:%M");
}

TEST(ReadAll, GivesUpOnAnOwnerThatDoesNotAnswerInTime)
{
    Pipe p;
    const pm::Millis start = pm::MonotonicMillis();
    // Nothing is written and the write end stays open, so only the 100 ms limit can end this read.
    EXPECT_FALSE(pm::wayland::ReadAll(p.fds[0], 1 << 20, 100));
    const pm::Millis spent = pm::MonotonicMillis() - start;
    EXPECT_GE(spent, 100);
    EXPECT_LT(spent, 2000);
}

TEST(ReadAll, StopsAtTheLimit)
{
    Pipe p;
    ASSERT_EQ(write(p.fds[1], "abcdef", 6), 6);
    // The write end is still open: the limit of 4 ends the read, not end of file.
    EXPECT_EQ(pm::wayland::ReadAll(p.fds[0], 4, 1000), "abcd");
}

TEST(WriteAll, AReaderThatWentAwayRaisesNoSignal)
{
    Pipe p;
    close(p.fds[0]);
    p.fds[0] = -1;
    pm::wayland::WriteAll(p.fds[1], "text", 100);
    // Still here: SIGPIPE was held back and taken away. And not left
    // pending or blocked.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    sigset_t mask;
    // With a null set nothing is changed; the call only reads the thread's mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGPIPE));
}

TEST(WriteAll, WritesAllOfTheText)
{
    Pipe p;
    // These nine bytes fit in the pipe's buffer, so one thread can write first and read
    // afterwards.
    pm::wayland::WriteAll(p.fds[1], "%A, %B %d", 1000);
    p.closeWrite();
    EXPECT_EQ(pm::wayland::ReadAll(p.fds[0], 1 << 20, 1000), "%A, %B %d");
}

} // namespace
