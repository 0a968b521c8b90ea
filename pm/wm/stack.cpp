// The main thread's stack after the start: as deep as the deepest call so
// far (loading a font's first glyph takes some 60 KiB of it), and written
// memory of the process for as long as it runs, though nothing lives there
// once those calls have returned. What lies well below the frames in use is
// handed back to the system, as the C library does for a thread's cached
// stack; a call that goes that deep again gets fresh zeroed pages.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "session.h"

namespace pm {

void GiveBackUnusedStack()
{
    if (getpid() != gettid())
        return; // only the main thread's stack is known to be this one
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return;
    void* low = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!known)
        return;
    // Room for every call made from here on, and for a signal's handler.
    constexpr std::uintptr_t kKept = 16 * 1024;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const volatile char here = 0;
    const auto in_use = reinterpret_cast<std::uintptr_t>(&here);
    const auto bottom = reinterpret_cast<std::uintptr_t>(low);
    if (in_use < bottom + kKept + page)
        return;
    const std::uintptr_t end = (in_use - kKept) & ~(page - 1);
    const std::uintptr_t start = (bottom + page - 1) & ~(page - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

} // namespace pm
