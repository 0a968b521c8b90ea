// The X11 backend on a real server (a private Xvfb, no window manager): an
// event that XCB takes in while it writes (it polls the socket before each
// write and reads what is there) must reach the core before the backend goes
// to sleep, since poll() on the socket no longer sees it; and a window made
// larger than the pixels the core draws shows its white ground there.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pm/backend.h"
#include "pm/x11/x11_backend.h"

namespace {

// A private Xvfb for one test; the server picks a free display and says
// which through -displayfd.
class PrivateServer {
public:
    PrivateServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // The server ends with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buf[32] = {};
        std::size_t got = 0;
        while (got < sizeof buf - 1) {
            const ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
            if (n <= 0 || buf[got + n - 1] == '\n') {
                got += n > 0 ? static_cast<std::size_t>(n) : 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        close(fds[0]);
        if (got > 0)
            display_ = ":" + std::string(buf, got - (buf[got - 1] == '\n' ? 1 : 0));
    }
    ~PrivateServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Another client's view of the backend's window: found by its title.
::Window FindWindowTitled(Display* d, const char* title)
{
    ::Window root = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return None;
    ::Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (std::string(name) == title)
                found = children[i];
            XFree(name);
        }
    }
    XFree(children);
    return found;
}

void SendDeleteWindow(Display* d, ::Window w)
{
    XEvent ev {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XSync(d, False);
}

std::optional<pm::Event> NextOfKind(pm::Backend& backend, pm::EventKind kind)
{
    while (auto e = backend.nextEvent())
        if (e->kind == kind)
            return e;
    return std::nullopt;
}

class ServerBackend : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (server_.display().empty())
            GTEST_SKIP() << "Xvfb did not start (Debian: xvfb)";
        setenv("DISPLAY", server_.display().c_str(), 1);
        backend_ = pm::x11::OpenBackend();
        ASSERT_TRUE(backend_) << "no connection to " << server_.display();
        other_.reset(XOpenDisplay(server_.display().c_str()));
        ASSERT_TRUE(other_);
    }

    // A shown surface, every event of its mapping taken, and its window as
    // the other client sees it.
    ::Window QuietSurface(const char* title)
    {
        pm::SurfaceSpec spec;
        spec.rect = { 10, 10, 40, 20 };
        spec.title = title;
        spec.role = pm::SurfaceRole::Frame;
        surface_ = backend_->createSurface(spec);
        backend_->showSurface(surface_, true);
        // Whatever the mapping brought (an Expose) is taken before the test.
        for (int i = 0; i < 5; ++i) {
            backend_->waitForEvent(backend_->now() + 50);
            while (backend_->nextEvent()) { }
        }
        return FindWindowTitled(other_.get(), title);
    }

    PrivateServer server_;
    std::unique_ptr<pm::Backend> backend_;
    DisplayPtr other_;
    pm::SurfaceId surface_ = 0;
};

TEST_F(ServerBackend, AnEventReadByAWriteIsHandledBeforeTheBackendSleeps)
{
    const ::Window w = QuietSurface("event pump");
    ASSERT_NE(w, None);

    // The event lies in the backend's socket, unread: no wait has polled it.
    SendDeleteWindow(other_.get(), w);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // A request of our own: its write reads the socket into XCB's queue.
    backend_->setSurfaceTitle(surface_, "event pump, renamed");
    const auto start = std::chrono::steady_clock::now();
    backend_->waitForEvent(backend_->now() + 3000);
    const auto slept = std::chrono::steady_clock::now() - start;

    const auto close = NextOfKind(*backend_, pm::EventKind::CloseRequest);
    ASSERT_TRUE(close) << "the event stayed inside the process while the backend slept";
    EXPECT_EQ(close->surface, surface_);
    EXPECT_LT(slept, std::chrono::milliseconds(2500)) << "the backend slept with an event waiting";
}

TEST_F(ServerBackend, AnEventThatArrivesWhileTheBackendSleepsWakesIt)
{
    const ::Window w = QuietSurface("event pump, asleep");
    ASSERT_NE(w, None);

    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SendDeleteWindow(other_.get(), w);
    });
    backend_->waitForEvent(backend_->now() + 5000);
    sender.join();
    const auto close = NextOfKind(*backend_, pm::EventKind::CloseRequest);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->surface, surface_);
}

TEST_F(ServerBackend, OneScreenIsOnePrimaryMonitor)
{
    // Xvfb's RandR names one monitor, the whole screen.
    const auto monitors = backend_->monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].rect, (pm::DeviceRect { 0, 0, 640, 480 }));
    EXPECT_EQ(monitors[0].workArea, monitors[0].rect);
    EXPECT_TRUE(monitors[0].primary);
}

TEST_F(ServerBackend, RoomPastTheCoresPixelsShowsTheWhiteGround)
{
    // The screen behind holds a colour that is no window's.
    Display* o = other_.get();
    const ::Window root = DefaultRootWindow(o);
    XSetWindowBackground(o, root, 0x2060A0);
    XClearWindow(o, root);
    XSync(o, False);

    const ::Window w = QuietSurface("grown");
    ASSERT_NE(w, None);
    std::vector<std::uint32_t> black(40 * 20, 0xFF000000);
    const pm::PixelView pixels { reinterpret_cast<const std::uint8_t*>(black.data()), 40, 20, 40 * 4 };
    backend_->present(surface_, pixels, { 0, 0, 40, 20 });

    // Another client (a tiling window manager's part) makes it larger.
    XResizeWindow(o, w, 120, 60);
    XSync(o, False);
    for (int i = 0; i < 5; ++i) {
        backend_->waitForEvent(backend_->now() + 50);
        while (auto e = backend_->nextEvent())
            if (e->kind == pm::EventKind::Damaged)
                backend_->present(surface_, pixels, e->damage);
    }
    XSync(o, False);

    XImage* image = XGetImage(o, w, 0, 0, 120, 60, AllPlanes, ZPixmap);
    ASSERT_TRUE(image);
    const auto rgb = [&](int x, int y) { return XGetPixel(image, x, y) & 0xFFFFFF; };
    EXPECT_EQ(rgb(10, 10), 0x000000u) << "the core's pels";
    for (const auto& [x, y] : { std::pair { 100, 10 }, { 10, 50 }, { 110, 55 }, { 40, 20 } })
        EXPECT_EQ(rgb(x, y), 0xFFFFFFu) << "at (" << x << ", " << y << ")";
    XDestroyImage(image);
}

} // namespace
