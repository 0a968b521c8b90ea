// What the window manager gives the platform's own controls (pm/controls)
// beyond the calls in pm.h: the tracer's view of a call, a place for each
// control's state in its window, the desktop's clipboard, the modal stack,
// and the table of classes that WinInitialize registers.
// A control touches nothing of the window manager but this, pm.h and
// drawing.h.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pm/pm.h"

namespace pm {

// --------------------------------------------------- the built-in classes
// Class style bits of the platform's own. What the window manager treats
// differently about a class it learns from these, never from its name.
// The class is built in, and its procedure's calls are not the program's (a
// tracer does not see them).
inline constexpr ULONG CS_BUILTIN = 0x80000000;
// Its windows take typed text: the desktop's input method (compose
// sequences, dead keys) is made ready for their top-level window, and only
// for such a one.
inline constexpr ULONG CS_TAKESTEXT = 0x40000000;
// The mouse passes through its windows to whatever lies under them: a group
// box drawn over its controls lets the clicks through to them.
inline constexpr ULONG CS_MOUSETRANSPARENT = 0x01000000;

// A class that WinInitialize registers on its own, with CS_BUILTIN added to
// its style.
struct BuiltinClass {
    PCSZ name;
    PFNWP proc;
    ULONG style;
};

// The classes that every WinInitialize from now on registers (the window
// manager's own frame aside); the table is kept, not copied. The runtime
// hands it the controls' table before the program starts, so the window
// manager needs no link to the controls.
void SetBuiltinClasses(std::span<const BuiltinClass> classes);

// The controls' table: every class that PM builds in but the frame. Lives
// with the controls (pm/controls).
std::span<const BuiltinClass> BuiltinControlClasses();

// ------------------------------------------------------------- tracing
// One of the platform's calls, reported to a test's tracer while it lasts
// (pm::SetTracer): only the calls that a program makes are, not the
// platform's calls to itself, so an ApiCall inside another one stays silent,
// and so does one made by a built-in class's procedure.
class ApiCall {
public:
    // detail (a key, a text) follows the name after a blank in the record.
    explicit ApiCall(std::string_view name, std::string_view detail = {});
    ~ApiCall();
    ApiCall(const ApiCall&) = delete;
    ApiCall& operator=(const ApiCall&) = delete;
};

// --------------------------------------------------- per-window state
// A control's own state, owned by its window's record: it goes when the
// window goes, after WM_DESTROY.
class ControlData {
public:
    virtual ~ControlData() = default;
};

// Replaces the window's data (nullptr: none); FALSE for no such window.
BOOL SetControlData(HWND hwnd, std::unique_ptr<ControlData> data);
ControlData* QueryControlData(HWND hwnd);

// The window's data when it is a T, else nullptr.
template <class T>
T* ControlDataOf(HWND hwnd)
{
    return dynamic_cast<T*>(QueryControlData(hwnd));
}

// --------------------------------------------------------- the clipboard
// The desktop's clipboard, or with `primary` the selection that the middle
// button pastes; text in UTF-8. Nothing without a desktop.
std::optional<std::string> QueryClipboardText(bool primary);
BOOL SetClipboardText(std::string_view utf8, bool primary);

// ------------------------------------------------------------- modality
// Whether a message queue exists: modal loops need one.
bool HaveMessageQueue();

// A loop of the platform's own (a modal dialog's, WinTrackRect's) that
// fetched a message it is not going to handle gives it back: it is the next
// one that WinGetMsg returns, before anything else. A WM_QUIT given back
// ends the next loop out in turn. Without a message queue: nothing.
void PutBackMsg(const QMSG& qmsg);

// The window is modal for as long as the scope lasts; scopes nest, and the
// innermost one wins.
class ModalScope {
public:
    explicit ModalScope(HWND hwnd);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    HWND hwnd_;
};

// Whether a message taken from the queue may be dispatched: input (the mouse
// and the keyboard) only for the innermost modal window's tree, anything
// else always.
bool ModalAccepts(const QMSG& qmsg);

} // namespace pm
