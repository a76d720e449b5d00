// The session over an in-memory transport and a clock the test moves: inputs are taken in
// order, once, within the window of frames in flight; the other side's part is predicted
// and a wrong guess asks for the frames to be played again; digests are compared; the
// versions are checked; silence ends the match.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "net/session.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the session sends is kept; what the test queues is received.
class FakeTransport : public net::Transport {
 public:
  std::vector<Bytes> sent;
  std::deque<net::TransportEvent> incoming;
  bool connected = true;

  void Send(std::span<const std::uint8_t> bytes) override {
    sent.emplace_back(bytes.begin(), bytes.end());
  }
  std::optional<net::TransportEvent> Poll(int) override {
    if (incoming.empty()) return std::nullopt;
    net::TransportEvent e = std::move(incoming.front());
    incoming.pop_front();
    if (e.kind == net::TransportEvent::kLeft || e.kind == net::TransportEvent::kLost)
      connected = false;
    return e;
  }
  void Leave() override { connected = false; }
  bool Connected() const override { return connected; }
  bool HeardSinceAsked() override { return std::exchange(heard, false); }
  int RoundTripMs() const override { return roundTrip; }
  bool heard = false;  // something came that is not yet a whole packet
  int roundTrip = 0;   // what the transport has measured, in ms
};

class SessionTest : public ::testing::Test {
 protected:
  // A session of `role`, agreed on the version with the other side.
  void Make(net::Role role, int delay = 4) {
    auto owned = std::make_unique<FakeTransport>();
    wire = owned.get();
    session = std::make_unique<net::Session>(role, std::move(owned), "1.0", [this] { return now; });
    Receive(net::Hello{"1.0"});
    session->Service();
    ASSERT_TRUE(session->Agreed());
    session->BeginMatch(net::Start{1, 4, static_cast<std::uint8_t>(delay)});
    wire->sent.clear();
  }
  void Receive(const net::Message& m) {
    wire->incoming.push_back({net::TransportEvent::kReceived, net::Encode(m)});
  }
  // An input from the other side, which is the host when this one joins.
  void ReceiveInput(std::uint32_t frame, std::uint8_t bits = 0) {
    net::Input in{frame, {bits}, std::nullopt};
    if (session->role() == net::Role::kJoiner) in.values = net::FrameValues{};
    Receive(in);
  }
  // Plays every frame whose input is known; returns how many.
  int PlayAll() {
    int n = 0;
    for (;;) {
      if (session->NeedsLocalInput()) session->QueueLocal({}, {});
      if (!session->Take()) return n;
      ++n;
    }
  }

  std::int64_t now = 1000;
  FakeTransport* wire = nullptr;
  std::unique_ptr<net::Session> session;
};

TEST_F(SessionTest, FramesAreSettledOnceBothPartsAreKnownAndAtMostEightArePredicted) {
  Make(net::Role::kHost, 4);
  // Frames 0..3 have no actions; eight more are played on a guess, then the side waits.
  EXPECT_EQ(PlayAll(), 4 + net::kMaxPredicted);
  EXPECT_EQ(session->settledFrames(), 4u);
  EXPECT_TRUE(session->Predicted(4));
  EXPECT_FALSE(session->Predicted(3));
  for (std::uint32_t f = 4; f < 8; ++f) ReceiveInput(f, 0);
  session->Service();
  EXPECT_FALSE(session->TakeRollback()) << "the guess of no actions was right";
  EXPECT_EQ(session->settledFrames(), 8u);
  EXPECT_EQ(session->played().size(), 8u) << "the record holds settled frames only";
  EXPECT_EQ(PlayAll(), 4);
  EXPECT_EQ(session->dropped(), 0);
}

// Each row: the other side's actions for frames 4, 5, 6 as they arrive after frames 4..9
// were played on a guess; the first frame to play again, if any, and what frame 9 is then
// played with (the last actions received).
TEST_F(SessionTest, AWrongGuessAsksForTheFramesFromItToBePlayedAgain) {
  struct Case {
    std::array<std::uint8_t, 3> bits;
    std::optional<std::uint32_t> rollback;
    std::uint8_t guessAfter;
  };
  const Case cases[] = {
      {{0, 0, 0}, std::nullopt, 0},
      {{0, 0x11, 0x11}, 5u, 0x11},
      {{0x02, 0, 0x04}, 4u, 0x04},
  };
  for (const Case& c : cases) {
    Make(net::Role::kHost, 4);
    for (int i = 0; i < 10; ++i) {
      session->QueueLocal({}, {});
      ASSERT_TRUE(session->Take());
    }
    for (std::uint32_t f = 4; f < 7; ++f) ReceiveInput(f, c.bits[f - 4]);
    session->Service();
    EXPECT_EQ(session->Take().has_value(), !c.rollback) << "a rollback comes first";
    const std::optional<std::uint32_t> from = session->TakeRollback();
    EXPECT_EQ(from, c.rollback);
    EXPECT_FALSE(session->TakeRollback()) << "asked once";
    if (from) {
      for (std::uint32_t f = *from; f < session->nextFrame(); ++f) {
        const net::FrameInput input = session->Replay(f);
        EXPECT_EQ(input.actions[1].bits, f < 7 ? c.bits[f - 4] : c.guessAfter) << f;
      }
    }
    EXPECT_EQ(session->settledFrames(), 7u);
    ASSERT_EQ(session->played().size(), 7u);
    EXPECT_EQ(session->played()[6].actions[1].bits, c.bits[2]);
  }
}

// On the joiner the host's frame values are guessed too, as the last received.
TEST_F(SessionTest, TheJoinerGuessesTheHostsFrameValuesAndPlaysAgainWhenTheyDiffer) {
  Make(net::Role::kJoiner, 2);
  ASSERT_EQ(PlayAll(), 2 + net::kMaxPredicted);
  net::Input in{2, {}, net::FrameValues{}};
  in.values->frameTime = 40;
  Receive(in);
  session->Service();
  EXPECT_EQ(session->TakeRollback(), 2u);
  EXPECT_EQ(session->Replay(3).values.frameTime, 40);
}

TEST_F(SessionTest, InputsOutOfOrderTwiceOrFarAheadAreDroppedAndCounted) {
  Make(net::Role::kHost, 4);
  ReceiveInput(5);  // frame 4 is due first
  ReceiveInput(4);  // due
  ReceiveInput(4);  // replayed
  ReceiveInput(3);  // long past
  session->Service();
  EXPECT_EQ(session->dropped(), 3);
  // The other side plays at most kMaxPredicted frames beyond this side's inputs (given up to
  // frame 3) and sends its own at most kMaxDelay further: frame 4 + 8 + 32 is out of reach.
  const auto reach = static_cast<std::uint32_t>(4 + net::kMaxPredicted + net::kMaxDelay);
  for (std::uint32_t f = 5; f <= reach; ++f) ReceiveInput(f);
  ReceiveInput(reach + 1);
  session->Service();
  EXPECT_EQ(session->dropped(), 4);
  // A second hello: dropped too.
  Receive(net::Hello{"1.0"});
  session->Service();
  EXPECT_EQ(session->dropped(), 5);
}

TEST_F(SessionTest, EqualDigestsPassAndADifferentOneEndsTheMatchOutOfStep) {
  Make(net::Role::kJoiner, 4);
  for (std::uint32_t f = 4; f < 130; ++f) {
    ReceiveInput(f);
    session->Service();
    PlayAll();
  }
  session->NoteDigest(59, 111);
  Receive(net::Digest{59, 111});
  Receive(net::Digest{59, 111});  // replayed
  session->Service();
  EXPECT_EQ(session->ending(), net::Ending::kNone);
  EXPECT_EQ(session->dropped(), 1);
  Receive(net::Digest{119, 5});  // ahead of this side's own
  session->Service();
  EXPECT_EQ(session->ending(), net::Ending::kNone);
  session->NoteDigest(119, 6);
  EXPECT_EQ(session->ending(), net::Ending::kOutOfStep);
  EXPECT_FALSE(session->Take());
}

TEST_F(SessionTest, FiveSecondsOfSilenceLoseTheConnectionAndQuietSidesSayTheyAreAlive) {
  Make(net::Role::kHost);
  now += net::kAliveEveryMs;
  session->Service();
  ASSERT_EQ(wire->sent.size(), 1u);
  EXPECT_EQ(wire->sent[0], net::Encode(net::Alive{}));
  now += net::kSilenceLimitMs - net::kAliveEveryMs - 1;
  session->Service();
  EXPECT_EQ(session->ending(), net::Ending::kNone);
  now += 1;
  session->Service();
  EXPECT_EQ(session->ending(), net::Ending::kConnectionLost);
}

// A packet held back behind a lost one is not silence: while anything at all comes from the
// other side the match waits, and only when nothing has come for 5 s is it lost.
TEST_F(SessionTest, ASideStillHeardIsNotSilentThoughNoPacketComesThrough) {
  Make(net::Role::kJoiner);
  for (int i = 0; i < 30; ++i) {
    now += 500;
    wire->heard = true;
    session->Service();
  }
  EXPECT_EQ(session->ending(), net::Ending::kNone) << "15 s of resent copies and acknowledgements";
  now += net::kSilenceLimitMs - 1;
  session->Service();
  EXPECT_EQ(session->ending(), net::Ending::kNone);
  now += 1;
  session->Service();
  EXPECT_EQ(session->ending(), net::Ending::kConnectionLost);
}

// The frames whose inputs came before the goodbye are still played: their digests may yet
// show that the worlds had parted.
TEST_F(SessionTest, AGoodbyeEndsTheMatchAfterTheFramesAlreadyInHand) {
  Make(net::Role::kJoiner, 4);
  ReceiveInput(4);
  ReceiveInput(5);
  wire->incoming.push_back({net::TransportEvent::kLeft, {}});
  session->Service();
  EXPECT_EQ(session->ending(), net::Ending::kNone);
  EXPECT_EQ(PlayAll(), 6);
  EXPECT_EQ(session->ending(), net::Ending::kOtherLeft);
}

// Each row: the round trip the transport has measured when the match begins, whether the
// delay was fixed, and what follows: the host holds frame 0 for half the round trip (at most
// 400 ms) from the moment it begins, however long it took to set up after sending the start;
// the joiner begins at once; each side's first delay follows the round trip unless fixed.
TEST(SessionStart, TheRoundTripMeasuredSoFarSetsTheHoldAndTheFirstDelay) {
  struct Row {
    int roundTripMs;
    bool fixed;
    std::int64_t hostHoldMs;
    int delay;
  };
  for (const Row& row : std::initializer_list<Row>{{0, false, 0, 2},
                                                   {30, false, 15, 1},
                                                   {99, false, 49, 2},
                                                   {140, false, 70, 3},
                                                   {200, false, 100, 4},
                                                   {200, true, 100, 2},
                                                   {60000, false, 400, 4}}) {
    for (const net::Role role : {net::Role::kHost, net::Role::kJoiner}) {
      SCOPED_TRACE(testing::Message() << row.roundTripMs << " ms, fixed " << row.fixed
                                      << (role == net::Role::kHost ? ", host" : ", joiner"));
      std::int64_t now = 1000;
      auto owned = std::make_unique<FakeTransport>();
      FakeTransport* wire = owned.get();
      net::Session session(role, std::move(owned), "1.0", [&now] { return now; });
      wire->incoming.push_back({net::TransportEvent::kReceived, net::Encode(net::Hello{"1.0"})});
      session.Service();
      ASSERT_TRUE(session.Agreed());
      wire->roundTrip = row.roundTripMs;
      const net::Start start{1, 4, 2};
      if (role == net::Role::kHost) session.SendStart(start);
      now += 250;  // setting up the match
      session.FixDelay(row.fixed);
      session.BeginMatch(start);
      EXPECT_EQ(session.HoldsFirstFrameMs(), role == net::Role::kHost ? row.hostHoldMs : 0);
      EXPECT_EQ(session.delay(), row.delay);
      now += row.hostHoldMs;
      EXPECT_EQ(session.HoldsFirstFrameMs(), 0);
    }
  }
}

TEST(SessionVersions, TheHostRefusesAnotherVersionAndTheJoinerSaysWhy) {
  auto owned = std::make_unique<FakeTransport>();
  FakeTransport* wire = owned.get();
  net::Session host(net::Role::kHost, std::move(owned), "1.0", [] { return 0; });
  wire->incoming.push_back({net::TransportEvent::kReceived, net::Encode(net::Hello{"0.9"})});
  host.Service();
  EXPECT_FALSE(host.Agreed());
  ASSERT_EQ(wire->sent.size(), 1u);
  EXPECT_EQ(wire->sent[0], net::Encode(net::Refuse{net::RefuseReason::kVersionDiffers, "1.0"}));
  EXPECT_FALSE(wire->connected);

  auto joinerWire = std::make_unique<FakeTransport>();
  FakeTransport* jw = joinerWire.get();
  net::Session joiner(net::Role::kJoiner, std::move(joinerWire), "0.9", [] { return 0; });
  EXPECT_EQ(jw->sent.at(0), net::Encode(net::Hello{"0.9"}));
  jw->incoming.push_back({net::TransportEvent::kReceived, wire->sent[0]});
  joiner.Service();
  EXPECT_EQ(joiner.ending(), net::Ending::kRefused);
  EXPECT_NE(joiner.endingDetail().find("version 1.0"), std::string::npos) << joiner.endingDetail();
}

}  // namespace
