/*
 * Plays scripted events into an input sink and keeps frames and time in memory. PumpEvents drains
 * the queue that the scripting methods fill, and WaitEvents first makes sure it holds something.
 * No real time passes: Sleep just moves the clock.
 */
#include "platform/headless_backend.h"

bool HeadlessBackend::Open(const DisplayMode& mode, std::string& error) {
  DropDrawing();
  // Emptied before the checks, so a refused mode leaves no canvas of the former size.
  canvas_.Resize(0, 0);
  if ((failOpen && failOpen(mode)) || mode.width <= 0 || mode.height <= 0) {
    error = "mode " + std::to_string(mode.width) + "x" + std::to_string(mode.height) + " refused";
    return false;
  }
  canvas_.Resize(mode.width, mode.height);
  opened_.push_back(mode);
  return true;
}

void HeadlessBackend::Present() {
  FinishDrawing();
  ++presents_;
  if (onPresent) onPresent(*this);
}

void HeadlessBackend::PumpEvents(InputSink& sink) {
  // Runs until the queue is empty, so an event queued during a sink call is delivered in the same
  // pump.
  while (!events_.empty()) {
    const Event e = std::move(events_.front());
    events_.pop_front();
    switch (e.kind) {
      case Event::kDown:
        sink.KeyDown(e.code, false);
        break;
      case Event::kRepeat:
        sink.KeyDown(e.code, true);
        break;
      case Event::kUp:
        sink.KeyUp(e.code);
        break;
      case Event::kClose:
        sink.CloseRequest();
        break;
      case Event::kFocusLost:
        sink.FocusLost();
        break;
      case Event::kPadAdded:
        sink.PadAdded(e.code, e.name);
        break;
      case Event::kPadRemoved:
        sink.PadRemoved(e.code);
        break;
      case Event::kPadButton:
        sink.PadButtonChanged(e.code, e.what, e.value != 0);
        break;
      case Event::kPadAxis:
        sink.PadAxisMoved(e.code, e.what, e.value);
        break;
      case Event::kText:
        sink.TextTyped(e.name);
        break;
    }
  }
}

void HeadlessBackend::WaitEvents(InputSink& sink, int timeoutMs) {
  // At most one tap per wait; it fills the queue, so onIdle is not called as well.
  if (events_.empty() && !waitingTaps_.empty()) {
    Tap(waitingTaps_.front());
    waitingTaps_.pop_front();
  }
  if (events_.empty() && onIdle) onIdle(*this);
  if (events_.empty())
    throw std::logic_error("headless backend: the game waits for a key but none is scripted");
  (void)timeoutMs;
  PumpEvents(sink);
}

void HeadlessBackend::Sleep(int ms) {
  // A negative ms cast to unsigned would turn the clock back, -1 by one millisecond.
  if (ms > 0) clock_ += static_cast<std::uint32_t>(ms);
}
