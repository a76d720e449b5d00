// The rules of one frame, in the order they run. The frame loop draws the views between the
// ship step and the contacts, so the picture shows the ships before they touch; a frame
// played without a picture (a replay checked, a rollback played again) runs StepMatch.
//
// Before a step the caller sets the frame's time step and game time (BeginFrame) and the
// levels the frame plays with (slow motion, effect and detail level).
#pragma once

#include <array>
#include <cstdint>

#include "game/pilot_actions.h"

struct Match;
struct Scenery;

// The frame's time step, in whole ms, and the game clock moved on by it; the events of the
// frame before are gone.
void BeginFrame(Match& match, std::int64_t step);
// Projectiles meet, fly, hit and expire.
void StepProjectiles(Match& match, const Scenery& scenery);
// The players' actions for the frame, player 1's first; then the computer pilots replace
// those of the seats they fly.
void GiveActions(Match& match, const std::array<PilotActions, 2>& actions);
// The computer pilots set the actions of the seats they fly; the others keep theirs.
void FlyComputerPilots(Match& match);
// Players steer and fire, ships move, die and come back, sparks age; the detail budget
// falls after a slow frame.
void StepShips(Match& match);
// Ships that touch push apart; the border hurts ships and ages projectiles beyond it.
void StepContacts(Match& match);
// All of a frame's rules, with those actions.
void StepMatch(Match& match, const Scenery& scenery, const std::array<PilotActions, 2>& actions);

// The detail budget after a step of `stepMs`: lowered for a frame slower than 20 ms, never
// below kDetailMin.
int LowerDetailAfter(std::int64_t stepMs, int detail);
