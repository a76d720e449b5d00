/*
 * Shows the options menu and applies each choice at once. Every turn builds the lines anew from
 * the current settings and sound state, so a changed value shows on the next drawing. The lines
 * that have a key become the choices for the marker and the menu input. A change ends with the
 * sound state copied into the settings and the settings saved.
 */
#include "app/options_screen.h"

#include <string>
#include <vector>

#include "app/key_binding.h"
#include "app/menu_input.h"
#include "app/settings.h"
#include "game/player.h"
#include "platform/audio_output.h"
#include "platform/key_codes.h"

namespace {

constexpr int kKeyMinus = 189, kKeyPlus = 187;  // the main keyboard's - and =
constexpr int kKeyK = 'K';
constexpr int kWidthChars = 64;

std::string_view RendererText(RendererRequest request) {
  switch (request) {
    case RendererRequest::kGl:
      return "OpenGL";
    case RendererRequest::kSoftware:
      return "software";
    case RendererRequest::kAuto:
      // Leaves the switch for the common return, which also gives a text for a value outside the
      // enumeration.
      break;
  }
  return "auto";
}

// The screen's lines, each with the key that chooses it (0: a line to read only).
struct OptionLine {
  int key;
  std::string text;
};

std::vector<OptionLine> Lines() {
  const Settings& s = CurrentSettings();
  const std::string volume = std::to_string(SoundVolumePercent()) + "%";
  return {
      {0, "OPTIONS"},
      {0, ""},
      {kKeyM, "Key M --- sound " + std::string(SoundMuted() ? "off" : "on")},
      {kKeyMinus, "Key - --- quieter (volume " + volume + ")"},
      {kKeyPlus, "Key + --- louder (volume " + volume + ")"},
      {kKeyK, "Key K --- computer skill: " + std::string(SkillName(s.skill))},
      {kKeyR, "Key R --- renderer: " + std::string(RendererText(s.renderer)) +
                  " (takes effect at the next start)"},
      {'1', "Key 1 --- new keys for player 1"},
      {'2', "Key 2 --- new keys for player 2"},
      {kKeyEsc, "Key ESC --- back to the title"},
  };
}

std::vector<ChoosableLine> Choices(const std::vector<OptionLine>& lines) {
  std::vector<ChoosableLine> choices;
  // Uses the index in the full list, not among the choices, so that the marker meets the text: the
  // sound line is third, so i = 2 and y = 20. The step of 10 must match DrawOptionsLines.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].key != 0) choices.push_back({lines[i].key, static_cast<float>(10 * i)});
  return choices;
}

// New keys for player 1 or 2, on the key-binding screens; they are kept by them.
std::optional<Leave> ChooseKeys(int number) {
  // A passing Player that carries only the number and name to the key-binding screens; it is gone
  // when this returns.
  Player player;
  player.number = number;
  player.name = number == 1 ? "PLAYER 1" : "PLAYER 2";
  return setKeys(player);
}

}  // namespace

// Does not flip, so that RunOptionsScreen can draw the marker over the lines before the picture is
// shown.
void DrawOptionsLines() {
  Cls();
  SetColor(255, 255, 255);
  float y = 0;
  for (const OptionLine& line : Lines()) {
    PrintText(line.text, 0, y);
    y += 10;
  }
}

std::optional<Leave> RunOptionsScreen() {
  // Kept outside the loop, so the marker holds its place when the screen is drawn again.
  int marked = 0;
  for (;;) {
    const std::vector<ChoosableLine> choices = Choices(Lines());
    DrawOptionsLines();
    DrawMarker(choices, marked, kWidthChars);
    Flip(-1);
    const MenuInput input = AwaitMenuInput(choices, marked, kKeyEsc, 0);
    if (input.leave) return input.leave;
    PlayMenuKeySound();
    if (input.redraw) continue;
    Settings& s = CurrentSettings();
    switch (input.key) {
      case kKeyEsc:
        return std::nullopt;
      case kKeyM:
        SetSoundVolume(SoundVolumePercent(), !SoundMuted());
        break;
      case kKeyMinus:
      case kKeyPlus:
        SetSoundVolume(SoundVolumePercent() +
                           (input.key == kKeyPlus ? kVolumeStepPercent : -kVolumeStepPercent),
                       SoundMuted());
        break;
      case kKeyK:
        // Goes round: easy, normal, hard, then easy again.
        s.skill = s.skill == PilotSkill::kEasy     ? PilotSkill::kNormal
                  : s.skill == PilotSkill::kNormal ? PilotSkill::kHard
                                                   : PilotSkill::kEasy;
        break;
      case kKeyR:
        // Goes round auto, OpenGL, software. Only the setting changes here; the running renderer
        // stays.
        s.renderer = s.renderer == RendererRequest::kAuto ? RendererRequest::kGl
                     : s.renderer == RendererRequest::kGl ? RendererRequest::kSoftware
                                                          : RendererRequest::kAuto;
        break;
      case '1':
      case '2':
        if (std::optional<Leave> leave = ChooseKeys(input.key - '0')) return leave;
        continue;  // the key-binding screens save what they set
      default:
        continue;
    }
    // Read back from the sound output rather than worked out here, so the settings keep the volume
    // actually in force after a step.
    s.volume = SoundVolumePercent();
    s.mute = SoundMuted();
    SaveSettings();
  }
}
