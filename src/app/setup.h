// Builds the match once, in the display opened last: geometry, pictures, stars, players
// and ships, then starts the frame clock.
#pragma once

struct World;
struct Scenery;

// The layout of views, minimap and panel for a display of that size.
void ComputeGeometry(Scenery& scenery, int screenWidth, int screenHeight);
void SetupWorld(float lifeAttempts);
