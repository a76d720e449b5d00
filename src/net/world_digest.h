// A 64-bit digest of everything the rules move: the game clock and the host's frame values,
// both ships, every projectile and every particle in list order. What is local to one
// machine (its clock readings, the help table, frame statistics) is left out, so two
// machines in step have equal digests.
#pragma once

#include <cstdint>

struct World;

namespace net {
std::uint64_t WorldDigest(World& w);
}
