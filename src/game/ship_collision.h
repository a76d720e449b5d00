// Ships that touch push each other apart and both take damage. Called once per frame by
// the frame loop, after the views are drawn.
#pragma once

struct Match;

void CollideShips(Match& match);
