// Typed text. An input method turns key presses into text (compose
// sequences, dead keys, and whatever the user has set up); each managed
// surface that takes typed text has its own context with it, and the input
// method is opened for the first of them. Elsewhere, and without an input
// method, a key's keysym is all there is.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "x11_display.h"

namespace pm::x11 {

struct KeyLookup {
    KeySym keysym = NoSymbol;
    std::string text; // UTF-8
};

// What a key event says by itself, without an input method.
KeyLookup LookupKey(XKeyEvent& e);

class InputMethod {
public:
    // nullptr when there is none for this locale and display.
    static std::unique_ptr<InputMethod> open(const Connection& c);
    ~InputMethod();
    InputMethod(const InputMethod&) = delete;
    InputMethod& operator=(const InputMethod&) = delete;

    XIM get() const { return im_; }
    XIMStyle style() const { return style_; }
    // An input method server can go away; its contexts go with it.
    bool usable() const { return im_ && !gone_ && connection_.alive(); }

private:
    explicit InputMethod(const Connection& c)
        : connection_(c)
    {
    }
    static void onGone(XIM, XPointer self, XPointer);

    const Connection& connection_;
    XIM im_ = nullptr;
    XIMStyle style_ = 0;
    bool gone_ = false;
};

class InputContext {
public:
    // nullptr when the input method will not make one.
    static std::unique_ptr<InputContext> create(const InputMethod& im, ::Window w);
    ~InputContext();
    InputContext(const InputContext&) = delete;
    InputContext& operator=(const InputContext&) = delete;

    // The events the input method wants to see on the window.
    long eventMask() const { return eventMask_; }
    void setFocus(bool focused);
    // Text and keysym of a key press; falls back to LookupKey once the input
    // method is gone.
    KeyLookup lookup(XKeyEvent& e);

private:
    explicit InputContext(const InputMethod& im)
        : im_(im)
    {
    }
    const InputMethod& im_;
    XIC ic_ = nullptr;
    long eventMask_ = 0;
};

} // namespace pm::x11
