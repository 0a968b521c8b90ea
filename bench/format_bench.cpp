// How fast the clock's formatter is against the C library's strftime, with
// the default format and its nearest strftime equivalent, measured in turns in
// one run so that the machine's load falls on both alike.
//
//   build/.../bench/format_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "clock/timetext.h"

namespace {

constexpr int kCallsPerSample = 20000;

volatile unsigned sink = 0; // keeps the work from being optimised away

double NanosPerCall(auto&& call)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCallsPerSample; ++i)
        sink = sink + call(i);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / kCallsPerSample;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 31;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: %s [rounds > 0]\n", argv[0]);
        return 2;
    }
    const char* format = "%A, %B %d, at %I:%M:%S%p";
    // strftime has no lower-case am/pm in every locale: %p is the nearest.
    const char* cFormat = "%A, %B %d, at %I:%M:%S%p";

    LONG seconds = 733'000'000; // 1993-03-24, a weekday with a long name
    TimeFields fields = *SecondsToLocalTime(&seconds);
    std::tm tm {};
    const std::time_t t = seconds;
    gmtime_r(&t, &tm);

    char text[150];
    std::vector<double> ours, libc;
    for (int r = 0; r < rounds; ++r) {
        ours.push_back(NanosPerCall([&](int i) {
            fields.second = i % 60;
            return FormatTimeText(text, sizeof text, format, &fields);
        }));
        libc.push_back(NanosPerCall([&](int i) {
            tm.tm_sec = i % 60;
            return static_cast<ULONG>(std::strftime(text, sizeof text, cFormat, &tm));
        }));
    }
    const double a = Median(ours), b = Median(libc);
    std::printf("FormatTimeText  %8.1f ns/call (median of %d rounds)\n", a, rounds);
    std::printf("strftime        %8.1f ns/call\n", b);
    std::printf("ratio FormatTimeText/strftime = %.2f\n", a / b);
    return 0;
}
