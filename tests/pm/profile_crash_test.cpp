// A writer killed at any moment: the file it leaves parses, every key holds
// its old value or a new one, and the next write removes what it left.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "pm/profile/profile_document.h"
#include "profile_support.h"

namespace {

using namespace profile_test;

// Forks a writer, kills it after a random delay and examines the file it leaves, round after
// round. Each number written tells its own round and key, so the parent can judge a value without
// hearing from the child. What one round finds in the file becomes the old state for the next.
constexpr const char* keys[] = { "POSITION", "FOREGROUND", "BACKGROUND", "PUTINBORDER", "SELECTINFO" };
constexpr int keyCount = 5;

// Lowest byte first: 1'000'000 is 0x000F4240 and gives 40 42 0F 00.
Bytes encode(std::uint32_t n)
{
    return { static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n >> 16),
             static_cast<unsigned char>(n >> 24) };
}

// Needs at least four bytes; the test asserts the size before it calls.
std::uint32_t decode(const std::vector<std::byte>& bytes)
{
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i)
        n = n << 8 | std::to_integer<std::uint32_t>(bytes[static_cast<std::size_t>(i)]);
    return n;
}

// Only what a write of ours can leave: comments, the header, known entries.
bool parsesAsOurs(const std::string& text)
{
    int entries = 0;
    for (const auto& line : linesOf(text)) {
        if (line.empty() || line.starts_with(";") || line == "[Zorvik]")
            continue;
        const auto equals = line.find('=');
        // Four bytes are eight hex digits, so a value cut short or run together fails here.
        if (equals == std::string::npos || line.size() - equals - 1 != 8)
            return false;
        const std::string key = line.substr(0, equals);
        if (key != "ROUND" && std::find(std::begin(keys), std::end(keys), key) == std::end(keys))
            return false;
        ++entries;
    }
    return entries <= keyCount + 1 && text.ends_with('\n');
}

TEST_F(ProfileTest, WriterKilledAtAnyMomentTearsNothing)
{
    constexpr int rounds = 300;
    // A multiple of keyCount: 3'000'007 is round 3 and key 2, BACKGROUND. Round 300 still fits in
    // 32 bits.
    constexpr std::uint32_t perRound = 1'000'000; // more writes than a child makes
    const unsigned seed = std::random_device {}();
    std::cout << "seed " << seed << "\n";
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, 3000); // microseconds

    std::uint32_t old[keyCount] {};
    bool present[keyCount] {};
    int leftBehind = 0;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // No exit condition: the child leaves this loop only by the kill and never reaches the
            // parent's checks.
            for (std::uint32_t n = static_cast<std::uint32_t>(round) * perRound;; ++n)
                write(HINI_SYSTEMPROFILE, "Zorvik", keys[n % keyCount], encode(n));
        }
        usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Once the child is reaped, nothing writes any more and the kernel has dropped its locks.
        ASSERT_EQ(waitpid(child, &status, 0), child);

        // No file counts as empty text, which passes only while no key has been seen.
        const std::string text = fs::exists(systemIni_) ? readFile(systemIni_) : "";
        ASSERT_TRUE(text.empty() || parsesAsOurs(text)) << text;
        const pm::ProfileDocument document(text);
        for (int k = 0; k < keyCount; ++k) {
            SCOPED_TRACE(keys[k]);
            const auto value = document.find("Zorvik", keys[k]);
            if (!value) {
                ASSERT_FALSE(present[k]) << "a key was lost";
                continue;
            }
            ASSERT_EQ(value->size(), 4u);
            const std::uint32_t n = decode(*value);
            ASSERT_EQ(n % keyCount, static_cast<std::uint32_t>(k));
            ASSERT_TRUE((present[k] && n == old[k]) || n / perRound == static_cast<std::uint32_t>(round))
                << "neither the old value " << old[k] << " nor one of this round: " << n;
            old[k] = n;
            present[k] = true;
        }
        // Beyond the profile and its lock file, a further name is a new file the kill left
        // unfinished.
        leftBehind += namesIn(dir_).size() > 2;
        // ROUND is not among the keys, so this write leaves their old values valid.
        ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "ROUND", encode(static_cast<std::uint32_t>(round))));
        ASSERT_EQ(namesIn(dir_), (std::vector<std::string> { "system.ini", "system.ini.lock" }));
    }
    std::cout << leftBehind << " of " << rounds << " kills left a new file behind\n";
}

} // namespace
