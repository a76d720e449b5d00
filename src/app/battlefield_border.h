// Ships beyond the battlefield border take damage, projectiles there age faster. Called
// once per frame by the frame loop, after the ship collision.
#pragma once

void ApplyBorderRule();
