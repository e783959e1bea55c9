// Keys and clicks made through the X server's test extension, for tests on a real display.
#pragma once

#include <QString>

class QWidget;
struct _XDisplay;  // Xlib's Display, kept out of this header: its macros clash with Qt's names

namespace marksheet::testing {

/// Input that reaches the program exactly as a keyboard's and a mouse's do: through the X server,
/// the window manager's focus and any pointer grab, rather than straight into Qt.
class ServerInput {
public:
    ServerInput();
    ~ServerInput();
    ServerInput(const ServerInput&) = delete;
    ServerInput& operator=(const ServerInput&) = delete;

    /// True when the display is open and offers the test extension.
    bool Usable() const;

    /// Types printable ASCII text key by key, with Shift where the keyboard map needs it, giving the
    /// program a moment after each key as a typist does. False for a character no key gives.
    bool Type(const QString& text);
    /// One press and release of Enter (Return).
    bool Enter();
    /// Moves the pointer to the middle of widget, then presses and releases the left button there.
    void Click(const QWidget* widget);

private:
    bool Key(unsigned long symbol);

    _XDisplay* display;
};

}  // namespace marksheet::testing
