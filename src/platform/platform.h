// The one header the game sees: window, drawing, input, clock and random operations.
//
// Everything runs on the game's thread. Pending window events are processed inside the
// input queries, AwaitKey and Flip. Which backend does the work (SDL2 + OpenGL, or the
// headless one used by tests) is chosen once with UseBackend; the game cannot tell.
//
// Screen coordinates have x to the right and y down; the pixel whose top-left corner is
// (x, y) is pixel (x, y). Angles are degrees, positive turns clockwise on screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/image.h"
#include "platform/pad_state.h"
#include "platform/pixel_rect.h"
#include "platform/spark.h"

class Backend;
class RandomGenerator;

// Installs the backend that carries out every operation below. Called once, by the
// executable's entry or by a test fixture, before any other operation.
void UseBackend(std::unique_ptr<Backend> backend);
Backend& CurrentBackend();

// --- Display ---------------------------------------------------------------------------
void SetWindowTitle(std::string_view title);
// Closes the open display and opens a new one; depth 0 is a centred window, any other
// depth full screen. Resets the drawing state. If the mode cannot be opened the previous
// mode is reopened (with a message on stderr). False when no display is open afterwards:
// neither mode opened, or there was no previous one (the reason is on stderr).
bool OpenDisplay(int width, int height, int depth, int hz, int flags);
int DisplayWidth();
int DisplayHeight();
int DesktopPixelWidth();
int DesktopPixelHeight();
// 0: show at once; -1: paced to slots of 1000 / hz ms of the open display.
void Flip(int sync);
void ShowPointer();

// --- Drawing state ---------------------------------------------------------------------
void Cls();
void SetClsColor(float r, float g, float b);
void SetColor(float r, float g, float b);
void SetAlpha(float alpha);
void SetBlend(int mode);  // 1: mask (alpha >= 0.5 replaces), 3: alpha blending
void SetViewport(int x, int y, int width, int height);
void SetDrawAngle(float degrees);

// --- Drawing ---------------------------------------------------------------------------
void Plot(float x, float y);
// Whole-pixel rectangles in the current colour and alpha, in order: the same as plotting
// every pixel of each in turn (a pixel in two of them is plotted twice), in one call.
void FillPixelRects(const Rect* rects, std::size_t count);
// Plots the points in order, as SetColor, SetAlpha and Plot would one by one, with the
// current blend mode and viewport; the last point's colour and alpha stay set.
void PlotPoints(const Spark* points, std::size_t count);
void DrawLine(float x1, float y1, float x2, float y2, int drawLastPixel = 1);
void DrawRect(float x, float y, float width, float height);
void PrintText(std::string_view text, float x, float y);
void BlitImage(const TImage& image, float x, float y, int frame = 0);

// --- Images ----------------------------------------------------------------------------
void SetAutoCentreHandles(bool on);
void SetLoadMaskColor(int r, int g, int b);
// Names use either separator: "img\\stars.png" and "img/stars.png" are the same picture.
// An unknown name gives an image with no frames, which draws nothing.
TImage LoadEmbeddedImage(std::string_view name);
TImage LoadEmbeddedImage(std::string_view name, int cellWidth, int cellHeight, int firstCell,
                         int cellCount);
int PixelOverlap(const TImage& image1, int x1, int y1, int frame1, float angle1, float scaleX1,
                 float scaleY1, const TImage& image2, int x2, int y2, int frame2, float angle2,
                 float scaleX2, float scaleY2);
TPixmap GrabPixmap(int x, int y, int width, int height);
std::uint32_t ReadPixel(const TPixmap& pixmap, int x, int y);
// Frame `frame` of the image turned by `angle` about its handle, drawn white at full alpha
// with alpha blending onto black, handle on pixel (n / 2, n / 2) of an n x n pixmap: the
// pixels BlitImage would put on a cleared screen, without touching the screen.
TPixmap TurnImage(const TImage& image, int frame, float angle, int n);

// --- Leaving ---------------------------------------------------------------------------
// Why the program is to end. The screens and the match's passes return it to their caller;
// only the executable's entry ends the program, through EndProgram.
struct Leave {
  enum class Why {
    kQuit,          // a player asked to (Esc)
    kClosed,        // the window's close button
    kSignal,        // SIGTERM, SIGINT or SIGHUP was caught; `signal` says which
    kNetworkEnded,  // a network match ended, or the host went away before it began
    kFailed,        // the program cannot go on: no display opened, the host refused it
  };
  Why why = Why::kQuit;
  int signal = 0;
  bool operator==(const Leave&) const = default;
};
// The exit status a reason to leave asks for: 1 after a failure, 128 + 2 = 130 after SIGINT
// (as shells report Ctrl+C), 0 otherwise.
int ExitStatusFor(const Leave& leave);
// What one pass of a loop that runs until the program is to end gives back: true while it
// goes on; once false, `leave` says why.
struct PassOutcome {
  std::optional<Leave> leave;
  explicit operator bool() const { return !leave.has_value(); }
};
// Processes pending events; then a caught termination signal, else a request to close the
// window (taken, as CloseRequested takes it), is a reason to leave. Nothing otherwise.
std::optional<Leave> LeaveRequested();

// --- Keyboard --------------------------------------------------------------------------
int IsDown(int key);
int PressCount(int key);
void ClearKeyState();
// How a wait for a key ended: with a key's code, or with a reason to leave.
using KeyOrLeave = std::variant<int, Leave>;
// Forgets the key state, then waits for a new press and returns its code (the lowest when
// several came together). A request to close the window does not end this wait; a caught
// termination signal does, with that reason to leave.
KeyOrLeave AwaitKey();
// The same wait, which a request to close the window also ends, as Leave::Why::kClosed; the
// request is taken, as CloseRequested takes it.
KeyOrLeave AwaitKeyOrClose();
int CloseRequested();
// The text typed since the last call or ClearKeyState (UTF-8, at most 256 bytes); the keys
// that typed it are seen as presses too.
std::string TakeTypedText();
// The text on the desktop's clipboard, for pasting; empty when there is none.
std::string ClipboardText();

// --- Gamepads --------------------------------------------------------------------------
// Pads fly players 1 and 2 in the order they were connected (gamepads.h). ClearKeyState
// and losing the focus release their buttons and centre their axes too.
// The pad that flies player 1 or 2 now; without one, a state that is not connected.
PadState PadOf(int player);
// Presses of the button on the pads that fly players since the last call; resets them.
int PadPressCount(PadButton button);
// AwaitKeyOrClose, but a button pressed on a pad that flies a player also ends the wait,
// which then returns 0.
KeyOrLeave AwaitKeyPadOrClose();
// A short shake of the player's pad, strength 0..1, for at most kMaxRumbleMs; nothing
// without a pad or where the pad cannot rumble.
inline constexpr int kMaxRumbleMs = 400;
void RumblePad(int player, float strength, int ms);

// --- Clock, random, text, exit ---------------------------------------------------------
std::uint32_t ClockMs();  // wraps after 2^32 ms; use differences only
void SleepMs(int ms);
// The three act on the generator in use: the running match's once it has bound its own
// (UseRandomGenerator), the program's own before that and after it is unbound.
void SeedRandom(std::uint32_t seed);
float RandomFloat(float min, float max);  // [min, max)
int RandomInt(int min, int max);          // [min, max]
RandomGenerator& CurrentRandomGenerator();
// The generator the three above act on from now; none: the program's own. The caller keeps
// it alive while it is in use.
void UseRandomGenerator(RandomGenerator* generator);
std::string IntToText(long long value);
std::string FixedWidth(std::string_view text, int n);
// Ends the program with the status the reason asks for (ExitStatusFor), after the end hook.
// Called by the executable's entry alone, once a screen or the match has returned a reason.
[[noreturn]] void EndProgram(const Leave& leave);
// Called while AwaitKey and its kin wait, every 20 ms or so, so that a network match keeps
// its connection serviced on the title and key-binding screens. Empty: none.
void SetWaitHook(std::function<void()> hook);
// Called once, by EndProgram, before the program exits, however it ends: a network match
// tells the other side. Empty: none.
void SetEndHook(std::function<void()> hook);
