// A backend with no window: an in-memory frame buffer, a keyboard and close button that a
// test scripts, and a clock that only moves when the test (or SleepMs) moves it.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/canvas_drawing.h"
#include "platform/pad_state.h"
#include "platform/software_canvas.h"

// Thrown by the headless backend's Exit, which EndProgram calls, so a test can see the program
// end and its status.
struct HeadlessExit : std::runtime_error {
  explicit HeadlessExit(int status)
      : std::runtime_error("program ended with status " + std::to_string(status)), status(status) {}
  int status;
};

class HeadlessBackend : public CanvasDrawing<Backend> {
 public:
  // --- What a test scripts -------------------------------------------------------------
  // Key and window events wait in a queue and reach the game at its next input query,
  // AwaitKey or Flip, as real window events do.
  void Press(int code) { events_.push_back({Event::kDown, code}); }
  void Release(int code) { events_.push_back({Event::kUp, code}); }
  void Repeat(int code) { events_.push_back({Event::kRepeat, code}); }
  void Tap(int code) { Press(code), Release(code); }
  void RequestClose() { events_.push_back({Event::kClose, 0}); }
  void LoseFocus() { events_.push_back({Event::kFocusLost, 0}); }
  // Text typed, as a keyboard layout gives it with the keys' presses.
  void Type(const std::string& text) { Queue(Event::kText, 0, 0, 0, text); }
  // What ClipboardText gives.
  std::string clipboard;
  // Keys a player presses only once the game waits for one (the title, a prompt): each
  // wait that finds no event taps the next of them.
  void TapWhenWaiting(std::initializer_list<int> codes) {
    waitingTaps_.insert(waitingTaps_.end(), codes.begin(), codes.end());
  }
  // Gamepads, known by an id the test picks, queue like keys. Any button or axis number and
  // any value pass through unchecked, as a faulty driver might send them.
  void ConnectPad(int pad, const std::string& name) { Queue(Event::kPadAdded, pad, 0, 0, name); }
  void DisconnectPad(int pad) { Queue(Event::kPadRemoved, pad); }
  void PressPad(int pad, PadButton b) { PadButtonEvent(pad, static_cast<int>(b), true); }
  void ReleasePad(int pad, PadButton b) { PadButtonEvent(pad, static_cast<int>(b), false); }
  void TapPad(int pad, PadButton b) { PressPad(pad, b), ReleasePad(pad, b); }
  void PadButtonEvent(int pad, int button, bool down) {
    Queue(Event::kPadButton, pad, button, down);
  }
  void MovePadAxis(int pad, PadAxis axis, int value) {
    MovePadAxis(pad, static_cast<int>(axis), value);
  }
  void MovePadAxis(int pad, int axis, int value) { Queue(Event::kPadAxis, pad, axis, value); }
  struct Rumble {
    int pad;
    float strength;
    int ms;
  };
  const std::vector<Rumble>& Rumbles() const { return rumbles_; }
  const std::vector<VoiceStart>& Sounds() const { return sounds_; }
  // The tags of the voices cut short, in order.
  const std::vector<std::uint32_t>& StoppedSounds() const { return stoppedSounds_; }

  // Called when the game waits for a key and none is queued; it may queue some. A wait
  // that still finds none throws, so a test never hangs.
  std::function<void(HeadlessBackend&)> onIdle;
  // Called after every shown frame.
  std::function<void(HeadlessBackend&)> onPresent;

  void SetClock(std::uint32_t ms) { clock_ = ms; }
  void AdvanceClock(std::uint32_t ms) { clock_ += ms; }
  void SetDesktopSize(int width, int height) { desktopWidth_ = width, desktopHeight_ = height; }
  // Modes for which Open fails, to exercise the fallback.
  std::function<bool(const DisplayMode&)> failOpen;

  const std::vector<DisplayMode>& OpenedModes() const { return opened_; }
  const std::string& Title() const { return title_; }
  int PresentCount() const { return presents_; }
  bool PointerShown() const { return pointerShown_; }

  // --- Backend -------------------------------------------------------------------------
  void SetTitle(const std::string& title) override { title_ = title; }
  bool Open(const DisplayMode& mode, std::string& error) override;
  int Width() const override { return canvas_.Width(); }
  int Height() const override { return canvas_.Height(); }
  int DesktopWidth() const override { return desktopWidth_; }
  int DesktopHeight() const override { return desktopHeight_; }
  void Present() override;
  void ShowPointer() override { pointerShown_ = true; }
  void PumpEvents(InputSink& sink) override;
  void WaitEvents(InputSink& sink, int timeoutMs) override;
  std::uint32_t Ticks() override { return clock_; }
  void Sleep(int ms) override;
  [[noreturn]] void Exit(int status) override { throw HeadlessExit(status); }
  void RumblePad(int pad, float strength, int ms) override {
    rumbles_.push_back({pad, strength, ms});
  }
  void PlaySound(const VoiceStart& voice) override { sounds_.push_back(voice); }
  void StopSound(std::uint32_t tag) override { stoppedSounds_.push_back(tag); }
  std::string ClipboardText() override { return clipboard; }

 private:
  struct Event {
    enum Kind {
      kDown,
      kUp,
      kRepeat,
      kClose,
      kFocusLost,
      kPadAdded,
      kPadRemoved,
      kPadButton,
      kPadAxis,
      kText
    } kind;
    int code;
    int what, value;   // a pad's button or axis and its state
    std::string name;  // a pad's name
    Event(Kind kind, int code, int what = 0, int value = 0, std::string name = {})
        : kind(kind), code(code), what(what), value(value), name(std::move(name)) {}
  };
  void Queue(Event::Kind kind, int pad, int what = 0, int value = 0, const std::string& name = "") {
    events_.emplace_back(kind, pad, what, value, name);
  }

  std::deque<Event> events_;
  std::deque<int> waitingTaps_;
  std::vector<DisplayMode> opened_;
  std::vector<Rumble> rumbles_;
  std::vector<VoiceStart> sounds_;
  std::vector<std::uint32_t> stoppedSounds_;
  std::string title_;
  std::uint32_t clock_ = 0;
  int desktopWidth_ = 1920, desktopHeight_ = 1080;
  int presents_ = 0;
  bool pointerShown_ = false;
};
