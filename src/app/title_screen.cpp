/*
 * Opens the first window and runs the title until an input settles what comes next. Each pass of
 * RunTitleScreen draws the lines and the marker, waits for one input, then returns an outcome or
 * goes round again, which also repaints a display that was just reopened. StartUp has to come
 * first, since it opens the window the title is drawn in.
 */
#include "app/title_screen.h"

#include <vector>

#include "app/credits.h"
#include "app/menu_input.h"
#include "platform/audio_output.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

namespace {

constexpr float kDefaultLifeAttempts = 4.0f;

// The modes' lines, after one empty line below the title's own, 10 pixels apart.
struct ModeLine {
  int key;
  const char* text;
  TitleMode mode;
};
// One table feeds the printed lines, the marker's positions and the key lookup in RunTitleScreen,
// so a new mode needs just a row here, besides its TitleMode value.
constexpr ModeLine kModeLines[] = {
    {kKeyC, "Key C --- play against the computer", TitleMode::kComputer},
    {kKeyV, "Key V --- watch the computer play itself", TitleMode::kDemonstration},
    {kKeyH, "Key H --- host a network match", TitleMode::kHost},
    {kKeyJ, "Key J --- join a network match", TitleMode::kJoin},
    {kKeyR, "Key R --- watch the last match again", TitleMode::kWatchReplay},
    {kKeyO, "Key O --- options", TitleMode::kOptions},
};
// DrawTitleLines prints 12 lines at y 0 to 110; 120 stays empty and the modes start at 130.
// Another title line moves this down by 10.
constexpr float kModeLinesTop = 130;
constexpr int kTitleWidthChars = 56;  // the longest line, the first

// The lines a pad's marker moves over: the title's own keys, then the modes'.
const std::vector<ChoosableLine>& TitleChoices() {
  static const std::vector<ChoosableLine> lines = [] {
    // The heights repeat the places of these keys in DrawTitleLines: Enter is the second line, so
    // 10. The line at 0 is left out, as it stands for nine keys.
    std::vector<ChoosableLine> all = {
        {kKeyEnter, 10}, {kKeyF, 20}, {kKeyW, 30}, {kKeyS, 40}, {kKeyEsc, 50}};
    float y = kModeLinesTop;
    for (const ModeLine& line : kModeLines) {
      all.push_back({line.key, y});
      y += 10;
    }
    return all;
  }();
  return lines;
}

// Zero means not known: OpenFullScreenMode then measures the desktop again.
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
  };
  Cls();
  float y = 0;
  for (const char* line : kLines) {
    PrintText(line, 0, y);
    y += 10;
  }
}

void DrawTitleModeLines() {
  float y = kModeLinesTop;
  for (const ModeLine& line : kModeLines) {
    PrintText(line.text, 0, y);
    y += 10;
  }
}

bool OpenFullScreenMode() {
  // A match forgets the size; the title shown again after it reads it anew.
  if (desktopWidth == 0 || desktopHeight == 0) {
    desktopWidth = DesktopPixelWidth();
    desktopHeight = DesktopPixelHeight();
  }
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

TitleOutcome RunTitleScreen() {
  // Kept outside the loop, so a redraw does not send the marker back to the first line.
  int marked = 0;
  for (;;) {
    DrawTitleLines();
    DrawTitleModeLines();
    DrawMarker(TitleChoices(), marked, kTitleWidthChars);
    Flip(-1);
    // The window's close button leaves, as in the match; so does a termination signal.
    const MenuInput input = AwaitMenuInput(TitleChoices(), marked, 0, kKeyEnter);
    if (input.leave) return *input.leave;
    PlayMenuKeySound();
    if (input.redraw) continue;
    const int key = input.key;
    // The digit's distance from '0' is the number of attempts, so '7' gives 7. The cast makes it
    // the float of TitleOutcome.
    if (key >= '1' && key <= '9') return static_cast<float>(key - '0');
    if (key == kKeyEnter) return kDefaultLifeAttempts;
    for (const ModeLine& line : kModeLines)
      if (key == line.key) return line.mode;
    // Stays true for keys that open nothing, so an unknown key only leads to another pass.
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
