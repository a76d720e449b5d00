// How well the computer flies: its reaction time, its aim and how often it takes a chance.
#pragma once

#include <optional>
#include <string_view>

enum class PilotSkill { kEasy, kNormal, kHard };

constexpr std::string_view SkillName(PilotSkill skill) {
  switch (skill) {
    case PilotSkill::kEasy:
      return "easy";
    case PilotSkill::kHard:
      return "hard";
    case PilotSkill::kNormal:
      break;
  }
  return "normal";
}

constexpr std::optional<PilotSkill> ParseSkill(std::string_view name) {
  for (PilotSkill skill : {PilotSkill::kEasy, PilotSkill::kNormal, PilotSkill::kHard})
    if (SkillName(skill) == name) return skill;
  return std::nullopt;
}
