// The network module's cost per frame, which must stay under 1 % of the 16 ms frame
// (0.16 ms): both sides of a match over ENet on 127.0.0.1 in one process, each frame
// sending its input, taking what arrived and handing out the frame's input; and the world
// digest that every 60th frame adds, on a sky full of particles, shown per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

#include "app/match_start.h"
#include "app/world.h"
#include "game/match.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/headless_backend.h"
#include "platform/platform.h"

namespace {

void BM_LockstepFrameOverEnet(benchmark::State& state) {
  std::string error;
  auto hostWire = net::Listen(47911, net::Encode(net::Alive{}), error);
  if (!hostWire) return state.SkipWithError(error.c_str());
  net::Transport* listening = hostWire.get();
  std::unique_ptr<net::Transport> joinWire;
  std::thread joining([&] { joinWire = net::Connect("127.0.0.1", 47911, 5000, error); });
  // The host answers the connection while the joiner waits for it.
  for (int i = 0; i < 500 && !listening->Connected(); ++i) listening->Poll(10);
  joining.join();
  if (!joinWire) return state.SkipWithError(error.c_str());
  net::Session host(net::Role::kHost, std::move(hostWire), "bench");
  net::Session joiner(net::Role::kJoiner, std::move(joinWire), "bench");
  for (int i = 0; i < 500 && !(host.Agreed() && joiner.Agreed()); ++i)
    host.Service(1), joiner.Service(1);
  const net::Start start{1, 4, 4};
  host.BeginMatch(start);
  joiner.BeginMatch(start);
  PilotActions actions;
  for (auto _ : state) {
    actions.bits = static_cast<std::uint8_t>((actions.bits + 1) & 0x7F);
    // One frame on each side: as in the match, a side may wait a moment for the other.
    for (net::Session* s : {&host, &joiner}) {
      s->Service(0);
      if (s->NeedsLocalInput()) s->QueueLocal(actions, {16, 16384, 1.0f, false});
    }
    for (net::Session* s : {&host, &joiner}) {
      std::optional<net::FrameInput> input;
      while (!(input = s->Take()) && s->ending() == net::Ending::kNone) s->Service(1);
      benchmark::DoNotOptimize(input);
    }
  }
  state.counters["dropped"] = host.dropped() + joiner.dropped();
  state.SetLabel("both sides, per frame");
}
BENCHMARK(BM_LockstepFrameOverEnet)->Unit(benchmark::kMicrosecond);

void BM_WorldDigestPerFrame(benchmark::State& state) {
  StartMatch({.backend = std::make_unique<HeadlessBackend>(), .seed = 7, .display = DisplaySize{}});
  World& w = world();
  for (int i = 0; i < 20; ++i) Particle::makeExplosion(world().match, 200, 0, 0, 0, 0);
  for (int i = 0; i < 300; ++i)
    w.match.ammoList.AddLast(Ammo::Create(world().match.random, i, i, 0, 10, 10, i % 3));
  for (auto _ : state) benchmark::DoNotOptimize(MatchDigest(w.match));
  state.counters["particles"] = static_cast<double>(w.match.particleList.Count());
  state.SetLabel("one digest; a match takes one every 60 frames");
}
BENCHMARK(BM_WorldDigestPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
