// Rollback between two sessions joined by an in-memory wire that holds each packet for a
// number of ticks: each side plays on a guess of the other's actions, plays frames again
// when a guess was wrong, and the settled frames' digests agree with each other and with
// the host's record played straight through. Both players change their actions every
// frame, so nearly every guess is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "app/network_match.h"
#include "app/world.h"
#include "game/match.h"
#include "game/match_step.h"
#include "game/player.h"
#include "headless_fixture.h"
#include "net/session.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One direction of the wire: packets in order, each handed on `latency` ticks after it was
// sent.
struct Line {
  std::deque<std::pair<int, Bytes>> packets;
};

class WireEnd : public net::Transport {
 public:
  WireEnd(Line& out, Line& in, const int& tick, int latency)
      : out_(out), in_(in), tick_(tick), latency_(latency) {}
  void Send(std::span<const std::uint8_t> bytes) override {
    out_.packets.emplace_back(tick_ + latency_, Bytes(bytes.begin(), bytes.end()));
  }
  std::optional<net::TransportEvent> Poll(int) override {
    if (in_.packets.empty() || in_.packets.front().first > tick_) return std::nullopt;
    net::TransportEvent e{net::TransportEvent::kReceived, std::move(in_.packets.front().second)};
    in_.packets.pop_front();
    return e;
  }
  void Leave() override {}
  bool Connected() const override { return true; }

 private:
  Line &out_, &in_;
  const int& tick_;
  int latency_;
};

// One side: its session, its match, and what it saw.
struct Side {
  std::unique_ptr<net::Session> session;
  Match match;
  RollbackRing ring;
  std::mt19937 keys;
  std::map<std::uint32_t, std::uint64_t> digests;
  int waits = 0, largestRollback = 0;
};

class RollbackTest : public HeadlessTest {};

TEST_F(RollbackTest, SidesThatGuessWrongEveryFrameStayInStepWithEachOtherAndTheRecord) {
  struct Case {
    int latency;  // ticks (frames) one way
    bool waits;   // a round trip beyond the delay and the frames that may be guessed
  };
  const Case cases[] = {{0, false}, {3, false}, {6, false}, {14, true}};
  constexpr std::uint32_t kFrames = 600;
  MakeWorld(640, 480, 9);
  ShipB().xValue = ShipA().xValue + 160;  // close enough to fight
  const Match begin = world().match;
  const Scenery& scenery = world().scenery;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latency);
    int tick = 0;
    Line toJoiner, toHost;
    Side sides[2];
    for (int i = 0; i < 2; ++i) {
      const net::Role role = i == 0 ? net::Role::kHost : net::Role::kJoiner;
      auto wire = i == 0 ? std::make_unique<WireEnd>(toJoiner, toHost, tick, c.latency)
                         : std::make_unique<WireEnd>(toHost, toJoiner, tick, c.latency);
      sides[i].session =
          std::make_unique<net::Session>(role, std::move(wire), "1.0", [&tick] { return tick; });
      sides[i].match = begin;
      sides[i].keys.seed(static_cast<std::uint32_t>(i + 1));
    }
    for (; tick < 100 && !(sides[0].session->Agreed() && sides[1].session->Agreed()); ++tick)
      for (Side& s : sides) s.session->Service();
    ASSERT_TRUE(sides[0].session->Agreed() && sides[1].session->Agreed());
    for (Side& s : sides) s.session->BeginMatch(net::Start{1, 9, 2});

    while (sides[0].session->settledFrames() < kFrames ||
           sides[1].session->settledFrames() < kFrames) {
      ASSERT_LT(tick, 100 + 10 * static_cast<int>(kFrames)) << "the sides stopped playing";
      for (Side& s : sides) {
        net::Session& session = *s.session;
        session.Service();
        if (session.NeedsLocalInput()) {
          // Actions that change every frame, and a host frame time that varies.
          PilotActions actions{static_cast<std::uint8_t>(s.keys() & 0x7F)};
          net::FrameValues values;
          values.frameTime = static_cast<std::uint16_t>(10 + s.keys() % 16);
          session.QueueLocal(actions, values);
        }
        s.largestRollback = std::max(s.largestRollback, s.ring.RollBack(session, s.match, scenery));
        if (const std::optional<net::FrameInput> input = session.Take()) {
          s.ring.Save(session.nextFrame() - 1, s.match);
          SimulateNetworkFrame(s.match, scenery, *input);
        } else {
          ++s.waits;
        }
        s.ring.NoteSettledDigests(session, s.match,
                                  [&s](std::uint32_t f, std::uint64_t d) { s.digests[f] = d; });
        ASSERT_EQ(session.ending(), net::Ending::kNone) << session.endingDetail();
      }
      ++tick;
    }
    // The host's record, played straight through on one machine.
    Match straight = begin;
    std::map<std::uint32_t, std::uint64_t> replayed;
    const std::vector<net::FrameInput>& record = sides[0].session->played();
    for (std::uint32_t f = 0; f < kFrames; ++f) {
      SimulateNetworkFrame(straight, scenery, record[f]);
      if ((f + 1) % net::kDigestEvery == 0) replayed[f] = MatchDigest(straight);
    }
    for (Side& s : sides) {
      s.digests.erase(s.digests.lower_bound(kFrames), s.digests.end());
      EXPECT_EQ(s.digests, replayed);
      EXPECT_EQ(s.session->dropped(), 0);
      EXPECT_EQ(s.waits > 0, c.waits) << s.waits;
      EXPECT_LE(s.largestRollback, net::kMaxPredicted);
    }
    EXPECT_EQ(replayed.size(), kFrames / net::kDigestEvery);
    // A round trip longer than the delay is covered by guesses, and the wrong ones are
    // played again.
    if (c.latency > 2) {
      EXPECT_GE(sides[1].largestRollback, std::min(c.latency - 2, net::kMaxPredicted));
    }
    const std::vector<net::FrameInput>& joined = sides[1].session->played();
    ASSERT_GE(joined.size(), kFrames);
    EXPECT_TRUE(std::equal(record.begin(), record.begin() + kFrames, joined.begin()));
  }
}

}  // namespace

// A restore puts back the whole match but the keys each player has bound since: a player who
// rebinds a key during a match keeps it through every rollback.
TEST_F(RollbackTest, ARestoreKeepsTheKeysBoundSinceTheSave) {
  MakeWorld();
  const Match saved = world().match;
  Match& match = world().match;
  for (int n = 1; n <= 2; ++n)
    for (const KeyAction& action : kKeyActions) (*match.FindPlayer(n)).*action.key += 1;
  const Match rebound = match;
  BeginFrame(match, 16);
  StepMatch(match, world().scenery, {});
  ASSERT_NE(match, rebound);
  RestoreMatch(match, saved);
  for (int n = 1; n <= 2; ++n)
    for (const KeyAction& action : kKeyActions) {
      EXPECT_EQ((*match.FindPlayer(n)).*action.key, (*rebound.FindPlayer(n)).*action.key);
      (*match.FindPlayer(n)).*action.key = (*saved.FindPlayer(n)).*action.key;
    }
  EXPECT_EQ(match, saved);  // nothing else is kept
}
