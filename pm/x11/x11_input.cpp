/*
 * Turns X key events into a keysym and UTF-8 text, through an input method while one is usable and
 * from the event alone otherwise. An InputMethod is opened first and an InputContext is then made
 * from it for one window; the context keeps a reference, so the method must outlive it. Contexts
 * ask usable() before they touch their XIC, because the destroy callback may have set gone_.
 */
#include "x11_input.h"

#include <X11/Xutil.h>

#include <array>
#include <vector>

#include "pm/utf8.h"
#include "x11_keys.h"

namespace pm::x11 {

KeyLookup LookupKey(XKeyEvent& e)
{
    KeyLookup result;
    std::array<char, 32> buffer {};
    const int n = XLookupString(&e, buffer.data(), static_cast<int>(buffer.size()), &result.keysym, nullptr);
    // XLookupString speaks Latin-1; the keysym also knows characters beyond.
    result.text = KeysymToUtf8(result.keysym);
    // The buffer counts only when the keysym gave no text: Ctrl+A has keysym 0x61 and yields "a",
    // not the byte 0x01, while Return has no character of its own and yields "\r".
    if (result.text.empty() && n > 0)
        result.text = Latin1ToUtf8(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    return result;
}

// ---------------------------------------------------------------- InputMethod

std::unique_ptr<InputMethod> InputMethod::open(const Connection& c)
{
    if (!c.alive() || !XSupportsLocale())
        return nullptr;
    // XMODIFIERS picks the input method; Xlib's own (compose) when it names
    // nothing that answers.
    if (!XSetLocaleModifiers(""))
        XSetLocaleModifiers("@im=none");
    std::unique_ptr<InputMethod> m(new InputMethod(c));
    m->im_ = XOpenIM(c.display(), nullptr, nullptr, nullptr);
    if (!m->im_) {
        XSetLocaleModifiers("@im=none");
        m->im_ = XOpenIM(c.display(), nullptr, nullptr, nullptr);
    }
    if (!m->im_)
        return nullptr;

    XIMStyles* styles = nullptr;
    // XGetIMValues returns the first argument it could not serve, so null means success. On this
    // and later early returns, m's destructor closes the input method.
    if (XGetIMValues(m->im_, XNQueryInputStyle, &styles, nullptr) != nullptr || !styles)
        return nullptr;
    // We draw no preedit or status area: the input method shows its own or
    // none at all.
    for (const XIMStyle wanted : { XIMPreeditNothing | XIMStatusNothing, XIMPreeditNone | XIMStatusNone })
        for (unsigned short i = 0; i < styles->count_styles && m->style_ == 0; ++i)
            if (styles->supported_styles[i] == wanted)
                m->style_ = wanted;
    XFree(styles);
    if (m->style_ == 0)
        return nullptr;

    XIMCallback gone { reinterpret_cast<XPointer>(m.get()), &InputMethod::onGone };
    XSetIMValues(m->im_, XNDestroyCallback, &gone, nullptr);
    return m;
}

InputMethod::~InputMethod()
{
    // Once the destroy callback has run, Xlib has already released the XIM, and closing it again
    // would touch freed memory.
    if (usable())
        XCloseIM(im_);
}

void InputMethod::onGone(XIM, XPointer self, XPointer) { reinterpret_cast<InputMethod*>(self)->gone_ = true; }

// ---------------------------------------------------------------- InputContext

std::unique_ptr<InputContext> InputContext::create(const InputMethod& im, ::Window w)
{
    if (!im.usable())
        return nullptr;
    std::unique_ptr<InputContext> c(new InputContext(im));
    c->ic_ = XCreateIC(im.get(), XNInputStyle, im.style(), XNClientWindow, w, XNFocusWindow, w, nullptr);
    if (!c->ic_)
        return nullptr;
    unsigned long mask = 0;
    if (XGetICValues(c->ic_, XNFilterEvents, &mask, nullptr) == nullptr)
        c->eventMask_ = static_cast<long>(mask);
    return c;
}

InputContext::~InputContext()
{
    // The same holds for contexts: they die with their input method.
    if (ic_ && im_.usable())
        XDestroyIC(ic_);
}

void InputContext::setFocus(bool focused)
{
    if (!im_.usable())
        return;
    if (focused)
        XSetICFocus(ic_);
    else
        XUnsetICFocus(ic_);
}

KeyLookup InputContext::lookup(XKeyEvent& e)
{
    if (!im_.usable())
        return LookupKey(e);
    KeyLookup result;
    std::vector<char> buffer(64);
    Status status = 0;
    int n = Xutf8LookupString(ic_, &e, buffer.data(), static_cast<int>(buffer.size()), &result.keysym, &status);
    // On overflow n is the size needed and the text is still waiting, so the same event is looked
    // up again in a larger buffer.
    if (status == XBufferOverflow) {
        buffer.resize(static_cast<std::size_t>(n) + 1);
        n = Xutf8LookupString(ic_, &e, buffer.data(), static_cast<int>(buffer.size()), &result.keysym, &status);
    }
    // With any other status Xlib has set no keysym; composed text may arrive as XLookupChars
    // alone.
    if (status != XLookupKeySym && status != XLookupBoth)
        result.keysym = NoSymbol;
    if ((status == XLookupChars || status == XLookupBoth) && n > 0)
        result.text = ValidUtf8(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    return result;
}

} // namespace pm::x11
