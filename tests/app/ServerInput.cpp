// Keys and clicks through the X server's test extension.
#include "tests/app/ServerInput.h"

#include <QTest>
#include <QWidget>

// After Qt: Xlib defines macros (None, KeyPress, Bool...) that Qt's headers use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace marksheet::testing {

namespace {
constexpr int PauseAfterKeyMs = 30;     // a quick typist's pace
constexpr int PauseBeforePressMs = 50;  // the pointer rests on the button before the press
}  // namespace

ServerInput::ServerInput() : display(XOpenDisplay(nullptr)) {}

ServerInput::~ServerInput() {
    if (display != nullptr) XCloseDisplay(display);
}

bool ServerInput::Usable() const {
    int event = 0, error = 0, major = 0, minor = 0;
    return display != nullptr && XTestQueryExtension(display, &event, &error, &major, &minor);
}

bool ServerInput::Type(const QString& text) {
    for (const QChar c : text) {
        // For printable ASCII the key symbol is the character's code.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || !Key(c.unicode())) return false;
    }
    return true;
}

bool ServerInput::Enter() {
    return Key(XK_Return);
}

bool ServerInput::Key(unsigned long symbol) {
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0) return false;
    // The unshifted symbol of the key differs for capitals and most punctuation.
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XFlush(display);
    QTest::qWait(PauseAfterKeyMs);
    return true;
}

void ServerInput::Click(const QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
    XFlush(display);
    QTest::qWait(PauseBeforePressMs);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

}  // namespace marksheet::testing
