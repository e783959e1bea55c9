// Closing the real program while its readers run: marksheet itself, started on an X server under a
// window manager, readings started by clicks that the server delivers, and once the screen shows them,
// more clicks and the close a user makes (Esc, or the window manager's Alt+F4) sent together. The
// program must end by itself, with status 0 and without a sanitizer report. Runs under xvfb-run and
// tests/app/with-window-manager.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestMain.h"

// After the C++ headers: Xlib defines macros (None, Bool, Status...) that would clash with their names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace marksheet::testing {
namespace {

using Clock = std::chrono::steady_clock;

// How long any one step may take: a limit that only a fault reaches, never a measure of speed.
constexpr std::chrono::seconds Patience{60};

// Where the window's controls stand in its client area (the window tests check these places).
struct Area {
    int x, y, width, height;
};
constexpr Area CanvasArea{.x = 0, .y = 16, .width = 400, .height = 500};
constexpr Area RecognizeButtonArea{.x = 408, .y = 16, .width = 80, .height = 32};
// The number box's inside, without its frame and its two scroll bars.
constexpr Area NumberTextArea{.x = 488 + 3, .y = 16 + 3, .width = 224 - 6 - 20, .height = 112 - 6 - 20};

// Presses of the recognise button that start the reading the test waits to see.
constexpr int Presses = 4;

// Each way of closing at each moment is tried a few times: what a worker does at the end differs from
// run to run, and a fault of the end shows in some runs only.
constexpr int Rounds = 5;

const std::string& Program() {
    return TestArgument("program");
}

// Waits until done() holds, looking again every few milliseconds; false when the limit comes first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = Patience) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// What a screen shows in an area, as 0xRRGGBB.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

int Red(std::uint32_t c) {
    return static_cast<int>(c >> 16 & 0xFF);
}
int Green(std::uint32_t c) {
    return static_cast<int>(c >> 8 & 0xFF);
}
int Blue(std::uint32_t c) {
    return static_cast<int>(c & 0xFF);
}
bool Dark(std::uint32_t c) {
    return Red(c) < 100 && Green(c) < 100 && Blue(c) < 100;
}

// Pixels in the pen's pure green, which the readers draw their grids and column marks with and which
// the sample sheet never shows.
int PenPixels(const Pixels& canvas) {
    int found = 0;
    for (const std::uint32_t c : canvas.rgb) found += c == 0x00FF00;
    return found;
}

// The sheet as the canvas shows it: paper and ink. (A window not yet painted is black.)
bool ShowsASheet(const Pixels& canvas) {
    int paper = 0, ink = 0;
    for (const std::uint32_t c : canvas.rgb) {
        paper += Red(c) > 200 && Green(c) > 200 && Blue(c) > 200;
        ink += Dark(c);
    }
    return paper > canvas.width * canvas.height / 4 && ink > 0;
}

// Columns of the box's inside holding a dark pixel: a few for one digit, one for the text cursor.
int DarkColumns(const Pixels& box) {
    int found = 0;
    for (int x = 0; x < box.width; ++x) {
        bool dark = false;
        for (int y = 0; y < box.height && !dark; ++y) dark = Dark(box.At(x, y));
        found += dark;
    }
    return found;
}
constexpr int DigitColumns = 4;
// More than one number reading's nine digits take (about 60).
constexpr int SeveralReadingsColumns = 100;

// A window that vanished between two requests (the program ended) is an answer, not a reason to stop.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The X server as a user's desktop presents it: its managed windows, what they show, and input made
// through the server's test extension, so that it reaches the program exactly as a keyboard's and a
// mouse's do (through the window manager's focus and key bindings).
class Desktop {
public:
    Desktop() : display(XOpenDisplay(nullptr)) {
        if (display != nullptr) XSetErrorHandler(IgnoreXError);
    }
    ~Desktop() {
        if (display != nullptr) XCloseDisplay(display);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool Usable() const {
        int event = 0, error = 0, major = 0, minor = 0;
        return display != nullptr && XTestQueryExtension(display, &event, &error, &major, &minor);
    }

    // The window of process pid that the window manager manages and shows; 0 when there is none.
    Window ShownWindowOf(pid_t pid) {
        for (const Window window : WindowProperty(DefaultRootWindow(display), "_NET_CLIENT_LIST")) {
            const std::vector<unsigned long> owner = Property(window, "_NET_WM_PID", XA_CARDINAL);
            XWindowAttributes attributes{};
            if (owner.size() == 1 && static_cast<pid_t>(owner[0]) == pid &&
                XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable)
                return window;
        }
        return 0;
    }

    // True when the window manager has given window the keyboard.
    bool Active(Window window) {
        const std::vector<Window> active = WindowProperty(DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
        return active.size() == 1 && active[0] == window;
    }

    // What the screen shows of an area of window's client area; empty when the window is gone.
    Pixels Grab(Window window, Area area) {
        Pixels pixels;
        XImage* image = XGetImage(display, window, area.x, area.y, static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
        if (image == nullptr) return pixels;
        // A 24-bit true-colour screen (xvfb-run -s "-screen 0 WxHx24"): eight bits a channel, each
        // pixel in 32 bits of the host's order.
        if (image->red_mask == 0xFF0000 && image->green_mask == 0x00FF00 && image->blue_mask == 0x0000FF &&
            image->bits_per_pixel == 32 && image->byte_order == (ImageByteOrder(display))) {
            pixels.width = area.width;
            pixels.height = area.height;
            pixels.rgb.resize(static_cast<std::size_t>(area.width) * area.height);
            for (int y = 0; y < area.height; ++y) {
                const char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
                std::memcpy(&pixels.rgb[static_cast<std::size_t>(y) * area.width], row,
                            static_cast<std::size_t>(area.width) * 4);
            }
            for (std::uint32_t& c : pixels.rgb) c &= 0xFFFFFF;
        }
        XDestroyImage(image);
        return pixels;
    }

    // Input is queued on the test's side until Send: what is sent together, the server delivers
    // together, in order.

    // Moves the pointer to the middle of an area of window, then presses and releases the left button.
    void Click(Window window, Area area) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), area.x + area.width / 2,
                              area.y + area.height / 2, &x, &y, &child);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }

    // Presses the keys in order, as a chord, and releases them in the reverse order.
    void Keys(std::initializer_list<KeySym> chord) {
        for (const KeySym key : chord)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
        for (auto key = std::rbegin(chord); key != std::rend(chord); ++key)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), False, CurrentTime);
    }

    // Sends the queued input and waits until the server has handled it.
    void Send() { XSync(display, False); }

private:
    std::vector<unsigned long> Property(Window window, const char* name, Atom type) {
        std::vector<unsigned long> values;
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type,
                               &actualType, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32) {
            // Xlib hands 32-bit items to the client as longs.
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            values.assign(items, items + count);
        }
        if (data != nullptr) XFree(data);
        return values;
    }
    std::vector<Window> WindowProperty(Window window, const char* name) {
        const std::vector<unsigned long> values = Property(window, name, XA_WINDOW);
        return {values.begin(), values.end()};
    }

    Display* display;
};

// What the sanitizers print when they find something; none may appear in the program's stderr.
bool HasSanitizerReport(const std::string& err) {
    for (const char* mark :
         {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer",
          "SUMMARY: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer"})
        if (err.find(mark) != std::string::npos) return true;
    return false;
}

// The program started with no arguments, its outputs caught in files of folder; killed if a test
// leaves it running.
class RunningProgram {
public:
    explicit RunningProgram(const fs::path& folder) : outPath(folder / "out"), errPath(folder / "err") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char* argv[] = {const_cast<char*>(Program().c_str()), nullptr};
        if (posix_spawn(&pid, Program().c_str(), &actions, nullptr, argv, environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningProgram() {
        if (pid == 0 || ended) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t Pid() const { return pid; }

    // True once the process has ended; its wait status is then kept.
    bool Ended() {
        if (!ended && pid != 0 && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
        return ended;
    }
    bool ExitedWith(int code) const { return ended && WIFEXITED(status) && WEXITSTATUS(status) == code; }
    std::string HowItEnded() const {
        if (!ended) return "still running";
        if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) return std::string("killed by ") + ::strsignal(WTERMSIG(status));
        return "ended";
    }
    std::string Err() const { return ReadFile(errPath); }

private:
    fs::path outPath, errPath;
    pid_t pid = 0;
    bool ended = false;
    int status = 0;
};

enum class CloseBy { EscapeKey, WindowManagerAltF4 };
// When the test closes, as the screen shows it: the first drawings and digits of the reading, or the
// digits of more than one reading (the main thread has carried out many appends by then).
enum class Moment { ReadingShows, SeveralReadingsAppended };

struct CloseCase {
    const char* name;
    CloseBy means;
    Moment moment;
};

void PrintTo(const CloseCase& when, std::ostream* out) {
    *out << when.name;
}

class ClosingWhileReading : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ClosingWhileReading, ProgramEndsByItselfWithStatusZero) {
    const CloseCase& when = GetParam();
    ASSERT_FALSE(Program().empty()) << "no --program=PATH of the marksheet program";
    Desktop desktop;
    ASSERT_TRUE(desktop.Usable()) << "no X server with the test extension (run under xvfb-run)";
    ScratchFolder scratch("marksheet-closing");

    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1) + " of " + std::to_string(Rounds));
        const fs::path folder = scratch.path / std::to_string(round);
        fs::create_directory(folder);
        RunningProgram program(folder);
        ASSERT_NE(program.Pid(), 0) << "could not start " << Program();
        Window window = 0;
        auto canvas = [&] { return desktop.Grab(window, CanvasArea); };
        auto numberText = [&] { return desktop.Grab(window, NumberTextArea); };

        // The window shown with its sheet and its empty boxes, and given the keyboard (else Esc would
        // reach nothing).
        const bool shown = WaitUntil([&] {
            window = desktop.ShownWindowOf(program.Pid());
            if (program.Ended() || window == 0) return program.Ended();
            return ShowsASheet(canvas()) && DarkColumns(numberText()) < DigitColumns;
        });
        ASSERT_TRUE(shown && !program.Ended())
            << "the window never showed its sheet (" << program.HowItEnded() << ")\n"
            << program.Err();
        ASSERT_TRUE(WaitUntil([&] { return desktop.Active(window); }))
            << "the window manager never gave the window the keyboard";
        // Nothing drawn yet: the pen's green can only come from the readers.
        ASSERT_EQ(PenPixels(canvas()), 0);

        // The reading under way, as the screen shows it.
        for (int press = 0; press < Presses; ++press) desktop.Click(window, RecognizeButtonArea);
        desktop.Send();
        const bool reading = WaitUntil([&] {
            if (program.Ended()) return true;
            const int digits = DarkColumns(numberText());
            if (when.moment == Moment::ReadingShows) return digits >= DigitColumns && PenPixels(canvas()) > 0;
            return digits >= SeveralReadingsColumns;
        });
        ASSERT_TRUE(reading && !program.Ended())
            << "the screen never showed the reading that the clicks on the recognise button started ("
            << program.HowItEnded() << ")\n"
            << program.Err();

        // More presses with the close right behind them, sent together. The screen lags the readers,
        // so the readings seen may be over by now; these presses start readings anew, which queue
        // behind one another and each wait for the main thread many times, so the program meets the
        // close while its readers run.
        for (int press = 0; press < Presses; ++press) desktop.Click(window, RecognizeButtonArea);
        if (when.means == CloseBy::EscapeKey)
            desktop.Keys({XK_Escape});
        else
            desktop.Keys({XK_Alt_L, XK_F4});  // Openbox's binding for closing the active window
        desktop.Send();

        ASSERT_TRUE(WaitUntil([&] { return program.Ended() || desktop.ShownWindowOf(program.Pid()) == 0; }))
            << "the window did not close";
        ASSERT_TRUE(WaitUntil([&] { return program.Ended(); }))
            << "the window closed, but the program was still running a minute later\n"
            << program.Err();
        const std::string err = program.Err();
        EXPECT_TRUE(program.ExitedWith(0)) << program.HowItEnded() << "\n" << err;
        EXPECT_FALSE(HasSanitizerReport(err)) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ClosedMidReading, ClosingWhileReading,
    ::testing::Values(
        CloseCase{"EscAsTheReadingShows", CloseBy::EscapeKey, Moment::ReadingShows},
        CloseCase{"EscAfterSeveralReadings", CloseBy::EscapeKey, Moment::SeveralReadingsAppended},
        CloseCase{"AltF4AsTheReadingShows", CloseBy::WindowManagerAltF4, Moment::ReadingShows},
        CloseCase{"AltF4AfterSeveralReadings", CloseBy::WindowManagerAltF4, Moment::SeveralReadingsAppended}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marksheet::testing
