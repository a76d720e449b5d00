#include "app/title_screen.h"

#include "app/credits.h"
#include "platform/audio_output.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

namespace {

constexpr float kDefaultLifeAttempts = 4.0f;

int desktopWidth = 0;
int desktopHeight = 0;

}  // namespace

void DrawTitleLines() {
  static const char* const kLines[] = {
      "Keys 1 to 9 --- set player life attempts and start game",
      "Key Enter --- start game with 4 life attempts",
      "Key F --- fullscreen window",
      "Key W --- 1440x900 window",
      "Key S --- 1024x768 window",
      "Key ESC --- exit",
      kVersionLine,
      "created on 23.05.09",
      kGameForLine,
      "",
      "Author is",
      kAuthorCredit,
      "",
      "Key R --- watch the last match again",
  };
  Cls();
  float y = 0;
  for (const char* line : kLines) {
    PrintText(line, 0, y);
    y += 10;
  }
}

bool OpenFullScreenMode() {
  return OpenDisplay(desktopWidth, desktopHeight, 32, 60, 0);
}

bool StartUp() {
  SetWindowTitle("ORVANDEL");
  SeedRandom(ClockMs());
  SetAutoCentreHandles(true);
  desktopWidth = DesktopPixelWidth();
  desktopHeight = DesktopPixelHeight();
  return OpenDisplay(1024, 768, 0, 60, 0);
}

TitleOutcome RunTitleScreen(bool watchKey) {
  for (;;) {
    DrawTitleLines();
    Flip(-1);
    // The window's close button leaves, as in the match; so does a termination signal.
    const KeyOrLeave pressed = AwaitKeyPadOrClose();
    if (const Leave* leave = std::get_if<Leave>(&pressed)) return *leave;
    const int key = std::get<int>(pressed);
    PlayMenuKeySound();
    float attempts = 0;
    if (key >= '1' && key <= '9') attempts = static_cast<float>(key - '0');
    if (key == kKeyEnter) attempts = kDefaultLifeAttempts;
    if (key == 0 && PadPressCount(PadButton::kStart) + PadPressCount(PadButton::kA) > 0)
      attempts = kDefaultLifeAttempts;
    if (attempts > 0) return attempts;
    bool open = true;
    switch (key) {
      case kKeyF:
        open = OpenFullScreenMode();
        break;
      case kKeyS:
        open = OpenDisplay(1024, 768, 0, 60, 0);
        break;
      case kKeyW:
        open = OpenDisplay(1440, 900, 0, 60, 0);
        break;
      case kKeyEsc:
        return Leave{Leave::Why::kQuit};
      case 'R':
        if (watchKey) return WatchLastMatch{};
        break;
      default:
        break;
    }
    if (!open) return Leave{Leave::Why::kFailed};
  }
}

void ForgetDesktopSize() {
  desktopWidth = desktopHeight = 0;
}

void ApplyMatchDrawingSettings() {
  SetAutoCentreHandles(true);
  SetLoadMaskColor(0, 0, 0);
  ShowPointer();
  SetClsColor(0, 0, 0);
  SetBlend(3);
}
