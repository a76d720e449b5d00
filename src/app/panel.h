// The strip below the views: minimap, status bars and texts. Called by the frame loop in
// this order; none of them changes game state.
#pragma once

struct World;

// Ships as arrows and projectiles as dots, clipped to the minimap; after the views.
void DrawMinimap(const World& w);
// Life-attempt marks and the per-ship bars; the full-screen viewport is in force.
void DrawStatusBars(const World& w);
// Corner texts, the help table when shown, and the result texts; mask blend, white.
void DrawPanelTexts(const World& w);
// "PAUSED" at the centre of the strip below the views; mask blend, white.
void DrawPausedText(const World& w);
// The status bars, readouts and panel texts over the whole screen, in the mask blend the
// texts need; the pass calls it after the views, the collision and the border.
void DrawPanel(const World& w);
// Whether the result texts show: a ship has no life attempts left.
bool MatchShowsResult(const World& w);
// "YOU FLY SHIP N" in the panel's text area for the first seconds of a network match, from
// now (the clock); 0 shows nothing.
void ShowShipFlown(int ship);
