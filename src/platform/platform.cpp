// The shared front end of the platform: drawing state, key state, random generator and the
// conversions from the game's calls to backend primitives.
#include "platform/platform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <utility>

#include "platform/audio_output.h"
#include "platform/backend.h"
#include "platform/font_glyphs.h"
#include "platform/gamepads.h"
#include "platform/key_state.h"
#include "platform/numeric.h"
#include "platform/png_image.h"
#include "platform/random_generator.h"
#include "platform/software_canvas.h"
#include "platform/termination_signals.h"

namespace {

// Key and window events go to the key state, pad events to the pads.
struct Input final : InputSink {
  KeyState keys;
  Gamepads pads;

  // The volume keys work on every screen and are not seen as key presses by the game.
  void KeyDown(int code, bool isRepeat) override {
    if (!TakeVolumeKey(code, ClockMs())) keys.KeyDown(code, isRepeat);
  }
  void KeyUp(int code) override { keys.KeyUp(code); }
  void FocusLost() override {
    keys.FocusLost();
    pads.ReleaseAll();
  }
  void CloseRequest() override { keys.CloseRequest(); }
  void PadAdded(int pad, std::string_view name) override { pads.Added(pad, name); }
  void PadRemoved(int pad) override { pads.Removed(pad); }
  void PadButtonChanged(int pad, int button, bool down) override {
    pads.ButtonChanged(pad, button, down);
  }
  void PadAxisMoved(int pad, int axis, int value) override { pads.AxisMoved(pad, axis, value); }
  void TextTyped(std::string_view text) override {
    if (typed.size() + text.size() <= kMostTypedBytes) typed.append(text);
  }

  // What was typed since it was last taken; more is dropped, as no screen asks for more.
  static constexpr std::size_t kMostTypedBytes = 256;
  std::string typed;
};

struct Platform {
  std::unique_ptr<Backend> backend;
  DrawState draw;
  Rgb clsColor{0, 0, 0};
  double cosA = 1, sinA = 0;
  bool autoCentre = false;
  bool maskSet = false;
  Rgb mask{0, 0, 0};
  Input input;
  RandomGenerator ownRandom;  // until a match binds its own
  RandomGenerator* random = &ownRandom;
  DisplayMode mode;
  bool modeOpen = false;
  std::uint32_t nextFlipSlot = 0;
  TImage font;
  std::function<void()> waitHook, endHook;
};

// The one platform, made on first use; P() is called for every point plotted, so the
// making stays out of line and the check that it was made is all a call costs.
[[gnu::noinline]] Platform& MadePlatform() {
  static Platform p;
  return p;
}

inline Platform& P() {
  static Platform& p = MadePlatform();
  return p;
}

std::uint8_t ClampColor(float v) {
  if (!(v >= 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(v);
}

void ResetDrawState() {
  Platform& p = P();
  p.draw = DrawState{};
  p.draw.viewport = {0, 0, p.backend->Width(), p.backend->Height()};
  p.clsColor = {0, 0, 0};
  p.cosA = 1, p.sinA = 0;
}

TImage BuildFont() {
  TImage font;
  font.width = kFontCellWidth;
  font.height = kFontCellHeight;
  font.id = NewImageId();
  for (int code = kFontFirstChar; code <= kFontLastChar; ++code) {
    std::vector<Argb> pixels(kFontCellWidth * kFontCellHeight, 0);
    for (int row = 0; row < kFontCellHeight; ++row) {
      std::uint8_t bits = FontGlyphRow(code, row);
      for (int col = 0; col < kFontCellWidth; ++col)
        if (bits & (0x80 >> col)) pixels[row * kFontCellWidth + col] = 0xFFFFFFFFu;
    }
    font.frames.push_back(std::move(pixels));
  }
  return font;
}

void ProcessEvents() {
  P().backend->PumpEvents(P().input);
}

std::optional<Leave> SignalLeave() {
  if (const std::optional<int> signal = CaughtTerminationSignal())
    return Leave{Leave::Why::kSignal, *signal};
  return std::nullopt;
}

struct WaitEnds {
  bool close = false;  // a request to close the window ends the wait, with no key
  bool pad = false;    // a button on a pad that flies a player ends it, as key 0
};

// A termination signal ends every wait, even one that a key also ends: it is looked at
// first, as soon as the events that came with it are in.
KeyOrLeave WaitForKey(WaitEnds ends) {
  Platform& p = P();
  ClearKeyState();
  for (;;) {
    if (const std::optional<Leave> leave = SignalLeave()) return *leave;
    if (int code = p.input.keys.LowestPressed()) return code;
    if (ends.pad && p.input.pads.AnyPressed()) return 0;
    if (ends.close && p.input.keys.TakeCloseRequest()) return Leave{Leave::Why::kClosed};
    if (p.waitHook) p.waitHook();
    p.backend->WaitEvents(p.input, p.waitHook ? 20 : 100);
  }
}

Placement PlaceAt(double x, double y, double hx, double hy) {
  const Platform& p = P();
  return {x, y, hx, hy, p.cosA, p.sinA, 1, 1};
}

}  // namespace

void UseBackend(std::unique_ptr<Backend> backend) {
  Platform& p = P();
  p.backend = std::move(backend);
  p.input.keys = KeyState{};
  p.input.pads = Gamepads{};
  p.modeOpen = false;
  p.autoCentre = false;
  p.maskSet = false;
  p.waitHook = nullptr;
  p.endHook = nullptr;
  if (p.font.frames.empty()) p.font = BuildFont();
  ResetDrawState();
}

Backend& CurrentBackend() {
  return *P().backend;
}

// --- Display ---------------------------------------------------------------------------

void SetWindowTitle(std::string_view title) {
  P().backend->SetTitle(std::string(title));
}

bool OpenDisplay(int width, int height, int depth, int hz, int flags) {
  Platform& p = P();
  DisplayMode wanted{width, height, depth, hz, flags};
  std::string error;
  if (!p.backend->Open(wanted, error)) {
    const char* kind = depth == 0 ? "window" : "full screen";
    if (!p.modeOpen) {
      std::fprintf(stderr, "orvandel: cannot open a %dx%d %s: %s\n", width, height, kind,
                   error.c_str());
      return false;
    }
    std::fprintf(stderr, "orvandel: cannot open a %dx%d %s (%s); keeping %dx%d\n", width, height,
                 kind, error.c_str(), p.mode.width, p.mode.height);
    if (!p.backend->Open(p.mode, error)) {
      std::fprintf(stderr, "orvandel: cannot reopen the %dx%d display: %s\n", p.mode.width,
                   p.mode.height, error.c_str());
      p.modeOpen = false;
      return false;
    }
  } else {
    p.mode = wanted;
  }
  p.modeOpen = true;
  p.nextFlipSlot = p.backend->Ticks();
  ResetDrawState();
  return true;
}

int DisplayWidth() {
  return P().backend->Width();
}
int DisplayHeight() {
  return P().backend->Height();
}
int DesktopPixelWidth() {
  return P().backend->DesktopWidth();
}
int DesktopPixelHeight() {
  return P().backend->DesktopHeight();
}

void Flip(int sync) {
  Platform& p = P();
  if (sync == -1) {
    // Wait for the next slot of 1000 / hz ms; a late frame starts a new schedule.
    std::uint32_t slot = 1000u / static_cast<std::uint32_t>(std::clamp(p.mode.hz, 1, 1000));
    std::uint32_t now = p.backend->Ticks();
    std::int32_t wait = static_cast<std::int32_t>(p.nextFlipSlot - now);
    if (wait > 0) p.backend->Sleep(wait);
    p.nextFlipSlot = (wait > 0 ? p.nextFlipSlot : now) + slot;
  }
  p.backend->Present();
  ProcessEvents();
}

void ShowPointer() {
  P().backend->ShowPointer();
}

// --- Drawing state ---------------------------------------------------------------------

void Cls() {
  P().backend->Clear(P().draw.viewport, P().clsColor);
}

void SetClsColor(float r, float g, float b) {
  P().clsColor = {ClampColor(r), ClampColor(g), ClampColor(b)};
}

void SetColor(float r, float g, float b) {
  const Rgb color = {ClampColor(r), ClampColor(g), ClampColor(b)};
  if constexpr (std::endian::native == std::endian::little) {
    // Stored as the compiler reads it back (two bytes and one): a point drawn next reads the
    // colour at once, and a read of two bytes stored one by one waits for them to reach the
    // cache, which byte-by-byte assignment would leave it to do.
    const std::uint32_t packed = color.r | color.g << 8 | color.b << 16;
    std::memcpy(static_cast<void*>(&P().draw.color), &packed, 3);
  } else {
    P().draw.color = color;
  }
}

void SetAlpha(float alpha) {
  P().draw.alpha = ClampAlpha(alpha);
}

void SetBlend(int mode) {
  P().draw.blend = mode == 1 ? 1 : 3;
}

void SetViewport(int x, int y, int width, int height) {
  P().draw.viewport = {x, y, std::max(0, width), std::max(0, height)};
}

void SetDrawAngle(float degrees) {
  Platform& p = P();
  TurnOf(degrees, p.cosA, p.sinA);
}

// --- Drawing ---------------------------------------------------------------------------

// SaturateFloor of a float: within the int range a truncation stepped down below a
// negative fraction (a float that large is whole, so its truncation converts back exactly).
inline int FloorOfFloat(float v) {
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return SaturateFloor(v);
  const int whole = static_cast<int>(v);
  return whole - (v < static_cast<float>(whole) ? 1 : 0);
}

void Plot(float x, float y) {
  Platform& p = P();
  p.backend->Point(FloorOfFloat(x), FloorOfFloat(y), p.draw);
}

void FillPixelRects(const Rect* rects, std::size_t count) {
  if (count > 0) P().backend->PixelRects(rects, count, P().draw);
}

void PlotPoints(const Spark* points, std::size_t count) {
  if (count == 0) return;
  Platform& p = P();
  p.backend->Points(points, count, p.draw);
  const Spark& last = points[count - 1];
  p.draw.color = {last.r, last.g, last.b};
  p.draw.alpha = last.alpha;
}

void DrawLine(float x1, float y1, float x2, float y2, int drawLastPixel) {
  Platform& p = P();
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  // Rotated about the start point, then stepped pixel by pixel along the longer axis.
  double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  double rx = x1 + p.cosA * dx - p.sinA * dy, ry = y1 + p.sinA * dx + p.cosA * dy;
  // Far coordinates are held to a range where differences stay exact and finite.
  auto pixel = [](double v) { return std::clamp(std::floor(v), -1e12, 1e12); };
  const double ax = pixel(x1), ay = pixel(y1), bx = pixel(rx), by = pixel(ry);
  // A line that misses the clip rectangle costs nothing; an absurdly long one is dropped.
  const Rect& v = p.draw.viewport;
  if (std::max(ax, bx) < v.x || std::min(ax, bx) >= static_cast<double>(v.x) + v.width ||
      std::max(ay, by) < v.y || std::min(ay, by) >= static_cast<double>(v.y) + v.height)
    return;
  const double span = std::max(std::fabs(bx - ax), std::fabs(by - ay));
  if (span > (1 << 24)) return;
  const int steps = static_cast<int>(span) + (drawLastPixel ? 1 : 0);
  if (steps <= 0) return;
  // A level or upright line steps exactly one pixel at a time: its pixels form one run,
  // which the backend can fill at once.
  if (ax == bx || ay == by) {
    const double first = ax == bx ? ay : ax, toward = ax == bx ? by : bx;
    const double last = first + (toward >= first ? 1 : -1) * (steps - 1);
    const double low = std::min(first, last);
    const Rect run = ax == bx ? Rect{SaturateToInt(ax), SaturateToInt(low), 1, steps}
                              : Rect{SaturateToInt(low), SaturateToInt(ay), steps, 1};
    p.backend->PixelRects(&run, 1, p.draw);
    return;
  }
  for (int i = 0; i < steps; ++i) {
    double t = span == 0 ? 0.0 : i / span;
    double px = std::floor(ax + (bx - ax) * t + 0.5), py = std::floor(ay + (by - ay) * t + 0.5);
    p.backend->Point(SaturateToInt(px), SaturateToInt(py), p.draw);
  }
}

void DrawRect(float x, float y, float width, float height) {
  P().backend->SolidRect(width, height, PlaceAt(x, y, 0, 0), P().draw);
}

void PrintText(std::string_view text, float x, float y) {
  Platform& p = P();
  double ox = std::floor(x), oy = std::floor(y);
  if (!std::isfinite(ox) || !std::isfinite(oy)) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int code = static_cast<unsigned char>(text[i]);
    if (code < kFontFirstChar || code > kFontLastChar || code == ' ') continue;
    double advance = static_cast<double>(i) * kFontCellWidth;
    p.backend->Image(p.font, code - kFontFirstChar,
                     PlaceAt(ox + p.cosA * advance, oy + p.sinA * advance, 0, 0), p.draw);
  }
}

void BlitImage(const TImage& image, float x, float y, int frame) {
  if (!image.HasFrame(frame)) return;
  P().backend->Image(image, frame, PlaceAt(x, y, image.handleX, image.handleY), P().draw);
}

// --- Images ----------------------------------------------------------------------------

void SetAutoCentreHandles(bool on) {
  P().autoCentre = on;
}

void SetLoadMaskColor(int r, int g, int b) {
  P().maskSet = true;
  P().mask = {ClampColor(static_cast<float>(r)), ClampColor(static_cast<float>(g)),
              ClampColor(static_cast<float>(b))};
}

TImage LoadEmbeddedImage(std::string_view name) {
  return LoadEmbeddedImage(name, 0, 0, 0, 1);
}

TImage LoadEmbeddedImage(std::string_view name, int cellWidth, int cellHeight, int firstCell,
                         int cellCount) {
  const Platform& p = P();
  ImageLoadOptions options{cellWidth,    cellHeight, firstCell, cellCount,
                           p.autoCentre, p.maskSet,  p.mask};
  return LoadPngImage(name, options);
}

TPixmap GrabPixmap(int x, int y, int width, int height) {
  // A read-back larger than any display is cut to that size.
  return P().backend->Grab(x, y, std::clamp(width, 0, 16384), std::clamp(height, 0, 16384));
}

std::uint32_t ReadPixel(const TPixmap& pixmap, int x, int y) {
  if (x < 0 || y < 0 || x >= pixmap.width || y >= pixmap.height) return 0;
  return pixmap.pixels[static_cast<size_t>(y) * pixmap.width + x];
}

TPixmap TurnImage(const TImage& image, int frame, float angle, int n) {
  // Kept from call to call for the pictures it has prepared (by id); Resize makes it black.
  thread_local SoftwareCanvas canvas;
  canvas.Resize(std::clamp(n, 0, 4096), std::clamp(n, 0, 4096));
  DrawState state;
  state.blend = 3;
  state.viewport = {0, 0, canvas.Width(), canvas.Height()};
  double c, s;
  TurnOf(angle, c, s);
  double h = n / 2;
  canvas.Image(image, frame, {h, h, image.handleX, image.handleY, c, s, 1, 1}, state);
  return canvas.Grab(0, 0, canvas.Width(), canvas.Height());
}

// --- Keyboard --------------------------------------------------------------------------

int IsDown(int key) {
  ProcessEvents();
  return P().input.keys.IsDown(key) ? 1 : 0;
}

int PressCount(int key) {
  ProcessEvents();
  return P().input.keys.TakePressCount(key);
}

void ClearKeyState() {
  ProcessEvents();
  P().input.keys.Clear();
  P().input.pads.Clear();
  P().input.typed.clear();
}

std::string TakeTypedText() {
  ProcessEvents();
  return std::exchange(P().input.typed, std::string());
}

std::string ClipboardText() {
  return P().backend->ClipboardText();
}

// --- Leaving ---------------------------------------------------------------------------

int ExitStatusFor(const Leave& leave) {
  switch (leave.why) {
    case Leave::Why::kSignal:
      return ExitStatusForSignal(leave.signal);
    case Leave::Why::kFailed:
      return 1;
    case Leave::Why::kQuit:
    case Leave::Why::kClosed:
    case Leave::Why::kNetworkEnded:
      break;
  }
  return 0;
}

std::optional<Leave> LeaveRequested() {
  ProcessEvents();
  if (std::optional<Leave> leave = SignalLeave()) return leave;
  if (P().input.keys.TakeCloseRequest()) return Leave{Leave::Why::kClosed};
  return std::nullopt;
}

KeyOrLeave AwaitKey() {
  return WaitForKey({});
}

KeyOrLeave AwaitKeyOrClose() {
  return WaitForKey({.close = true});
}

int CloseRequested() {
  ProcessEvents();
  return P().input.keys.TakeCloseRequest() ? 1 : 0;
}

// --- Gamepads --------------------------------------------------------------------------

PadState PadOf(int player) {
  ProcessEvents();
  return P().input.pads.Of(player);
}

int PadPressCount(PadButton button) {
  ProcessEvents();
  return P().input.pads.TakePressCount(button);
}

KeyOrLeave AwaitKeyPadOrClose() {
  return WaitForKey({.close = true, .pad = true});
}

void RumblePad(int player, float strength, int ms) {
  Platform& p = P();
  const std::optional<int> pad = p.input.pads.IdOf(player);
  if (!pad || !(strength > 0) || ms <= 0) return;
  p.backend->RumblePad(*pad, std::min(strength, 1.0f), std::min(ms, kMaxRumbleMs));
}

// --- Clock, random, text, exit ---------------------------------------------------------

std::uint32_t ClockMs() {
  return P().backend->Ticks();
}

void SleepMs(int ms) {
  if (ms > 0) P().backend->Sleep(ms);
}

void SeedRandom(std::uint32_t seed) {
  P().random->Seed(seed);
}

float RandomFloat(float min, float max) {
  return P().random->Float(min, max);
}

int RandomInt(int min, int max) {
  return P().random->Int(min, max);
}

RandomGenerator& CurrentRandomGenerator() {
  return *P().random;
}

void UseRandomGenerator(RandomGenerator* generator) {
  Platform& p = P();
  p.random = generator != nullptr ? generator : &p.ownRandom;
}

std::string IntToText(long long value) {
  return std::to_string(value);
}

std::string FixedWidth(std::string_view text, int n) {
  std::string out(text.substr(0, static_cast<size_t>(std::max(0, n))));
  out.resize(static_cast<size_t>(std::max(0, n)), ' ');
  return out;
}

void SetWaitHook(std::function<void()> hook) {
  P().waitHook = std::move(hook);
}

void SetEndHook(std::function<void()> hook) {
  P().endHook = std::move(hook);
}

void EndProgram(const Leave& leave) {
  // Taken out first: the hook runs once, and only here.
  if (std::function<void()> hook = std::exchange(P().endHook, nullptr)) hook();
  P().backend->Exit(ExitStatusFor(leave));
  std::abort();  // a backend whose Exit returned has broken its contract
}
