// What a match sounds like, read from the world once per frame pass: the engines of both
// ships now. Reads the world and changes nothing in it, nor draws a random number.
#pragma once

struct World;

// The ships as the sound hears from them, and their engines; services the device.
void PlayMatchSound(const World& w);
