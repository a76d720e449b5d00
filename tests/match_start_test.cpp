// Starting a match: the computer takes the seats asked for, and a new match forgets them.
#include "app/match_start.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/world.h"
#include "game/computer_pilot.h"
#include "platform/headless_backend.h"

namespace {

// Starts a match that differs from call to call only in the seats given to the computer; seed and
// display stay fixed and the headless backend is new each time.
void Start(std::array<bool, 2> computerPilots) {
  StartMatch({.backend = std::make_unique<HeadlessBackend>(),
              .seed = 5,
              .display = DisplaySize{640, 480},
              .computerPilots = computerPilots});
}

TEST(MatchStart, TheComputerTakesTheSeatsAskedForUntilTheNextMatch) {
  const struct {
    std::array<bool, 2> asked;
  } cases[] = {{{false, false}}, {{false, true}}, {{true, false}}, {{true, true}}};
  // The matches follow one another with no reset between, so {true, false} after {false, true}
  // also shows that seat 1 is emptied again.
  for (const auto& c : cases) {
    Start(c.asked);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(world().match.computerPilots.seat[i].has_value(), c.asked[i]) << "seat " << i;
  }
  Start({});
  EXPECT_FALSE(world().match.computerPilots.seat[0] || world().match.computerPilots.seat[1]);
}

TEST(MatchStart, TheComputerFliesAtTheSkillAskedFor) {
  for (PilotSkill skill : {PilotSkill::kEasy, PilotSkill::kNormal, PilotSkill::kHard}) {
    StartMatch({.backend = std::make_unique<HeadlessBackend>(),
                .computerPilots = {true, true},
                .skill = skill});
    for (const auto& seat : world().match.computerPilots.seat) {
      // Stops before seat->skill() reads an empty optional, which is undefined behaviour.
      ASSERT_TRUE(seat.has_value());
      EXPECT_EQ(seat->skill(), skill) << SkillName(skill);
    }
  }
}

}  // namespace
