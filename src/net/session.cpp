#include "net/session.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/steady_clock.h"

namespace net {
namespace {

// Digests the other side may have sent ahead of this one, and this side's kept for the
// other's: bounded, so no packet can make the maps grow without bound, yet enough for a
// minute of play, since the inputs travel apart from the digests and a connection that
// stalls may deliver the other side's digests long after this side settled the frames.
constexpr std::size_t kDigestsKept = 64;
constexpr int kEventsPerService = 256;

// The input delay for a round trip: the frames guessed (half the round trip less the delay)
// stay well inside kMaxPredicted even at 300 ms.
int DelayFor(double roundTripMs) {
  return roundTripMs < 40 ? 1 : roundTripMs < 100 ? 2 : roundTripMs < 150 ? 3 : 4;
}

}  // namespace

Session::Session(Role role, std::unique_ptr<Transport> transport, std::string version, Clock now)
    : role_(role),
      transport_(std::move(transport)),
      version_(std::move(version)),
      now_(now ? std::move(now) : Clock(SteadyMs)) {
  lastHeard_ = lastSent_ = now_();
  // The joiner is connected already and speaks first.
  if (role_ == Role::kJoiner && transport_->Connected()) Send(Hello{version_});
}

void Session::Send(const Message& m) {
  transport_->Send(Encode(m));
  lastSent_ = now_();
}

void Session::Service(int waitMs) {
  // A bounded number per call, so that a flood of packets cannot hold up the frame loop.
  int handled = 0;
  for (std::optional<TransportEvent> e = transport_->Poll(waitMs); e && ending_ == Ending::kNone;
       e = ++handled < kEventsPerService ? transport_->Poll(0) : std::nullopt)
    Handle(*e);
  if (ending_ != Ending::kNone) return;
  if (!transport_->Connected()) {
    if (inMatch_ && !gone_)
      gone_ = {Ending::kConnectionLost,
               "connection lost: the connection to the other player broke off"};
    return;
  }
  const std::int64_t now = now_();
  if (transport_->HeardSinceAsked()) lastHeard_ = now;
  if (now - lastHeard_ >= kSilenceLimitMs) {
    End(Ending::kConnectionLost,
        "connection lost: nothing heard from the other player for 5 seconds");
    return;
  }
  if (inMatch_ && (acked_ < localNext_ || ackSent_ != remoteNext_) &&
      now - lastInputsSent_ >= kInputsAgainMs)
    SendInputs();
  if (now - lastSent_ >= kAliveEveryMs) Send(Alive{});
}

void Session::SendInputs(bool reliably) {
  // The oldest first: the other side takes them only in order.
  Inputs out{acked_, remoteNext_,
             next_,  static_cast<std::int8_t>(std::clamp(std::lround(lead_), -127L, 127L)),
             {},     {}};
  for (std::uint32_t f = acked_; f < localNext_ && out.actions.size() < kMaxInputsPerPacket; ++f) {
    out.actions.push_back(local_[f % kRing].first);
    if (role_ == Role::kHost) out.values.push_back(local_[f % kRing].second);
  }
  const std::vector<std::uint8_t> bytes = Encode(out);
  if (reliably)
    transport_->Send(bytes);
  else
    transport_->SendUnreliable(bytes);
  lastSent_ = lastInputsSent_ = now_();
  ackSent_ = remoteNext_;
}

void Session::Handle(const TransportEvent& e) {
  switch (e.kind) {
    case TransportEvent::kConnected:
      lastHeard_ = now_();
      if (startSent_) {
        // A newcomer after the start, once the joiner has gone: the match is not theirs.
        Send(Refuse{RefuseReason::kMatchFull, version_});
        transport_->Leave();
        return;
      }
      if (role_ == Role::kJoiner) Send(Hello{version_});
      return;
    case TransportEvent::kLeft:
    case TransportEvent::kLost:
      // A joiner who leaves the host's title screen frees the seat for another.
      if (role_ == Role::kHost && !inMatch_) {
        agreed_ = false;
        return;
      }
      if (!gone_)
        gone_ =
            e.kind == TransportEvent::kLeft
                ? std::pair(Ending::kOtherLeft, std::string("the other player left"))
                : std::pair(
                      Ending::kConnectionLost,
                      std::string("connection lost: the connection to the other player broke off"));
      if (!inMatch_) End(gone_->first, gone_->second);
      return;
    case TransportEvent::kReceived:
      break;
  }
  lastHeard_ = now_();
  const Role from = role_ == Role::kHost ? Role::kJoiner : Role::kHost;
  if (std::optional<Message> m = Parse(e.bytes, from))
    Handle(*m);
  else
    Drop();
}

void Session::Handle(const Message& m) {
  if (const auto* hello = std::get_if<Hello>(&m)) {
    if (agreed_) return Drop();
    if (hello->version != version_) {
      if (role_ == Role::kHost) {
        Send(Refuse{RefuseReason::kVersionDiffers, version_});
        transport_->Leave();
        return;
      }
      return End(Ending::kRefused,
                 "the host runs version " + hello->version + " and this is version " + version_);
    }
    agreed_ = true;
    if (role_ == Role::kHost) Send(Hello{version_});
  } else if (const auto* refuse = std::get_if<Refuse>(&m)) {
    End(Ending::kRefused,
        refuse->reason == RefuseReason::kMatchFull
            ? std::string("the host is already in a match")
            : "the host runs version " + refuse->version + " and this is version " + version_);
  } else if (const auto* start = std::get_if<Start>(&m)) {
    if (!agreed_ || inMatch_ || start_) return Drop();
    start_ = *start;
  } else if (const auto* input = std::get_if<Input>(&m)) {
    if (!inMatch_) return Drop();
    AcceptInput(*input);
  } else if (const auto* inputs = std::get_if<Inputs>(&m)) {
    // Sent unordered, they may overtake the start; they are repeated until taken.
    if (inMatch_) AcceptInputs(*inputs);
  } else if (const auto* digest = std::get_if<Digest>(&m)) {
    if (!inMatch_) return Drop();
    AcceptDigest(*digest);
  }
}

void Session::SendStart(const Start& start) {
  Send(start);
  startSent_ = true;
  startSentAt_ = now_();
}

std::optional<Start> Session::TakeStart() {
  return std::exchange(start_, std::nullopt);
}

void Session::BeginMatch(const Start& start) {
  match_ = start;
  const int delay = std::clamp<int>(start.delay, 1, kMaxDelay);
  delay_ = delay;
  inMatch_ = true;
  next_ = settled_ = 0;
  rollback_.reset();
  lastRemote_ = FrameInput{};
  lead_ = 0, otherLead_ = 0, leadKnown_ = false;
  delayChangedAt_ = 0;
  // Half of the transport's measured round trip, bounded: a stale or wild figure holds a
  // moment only. It counts from here, not from the start's sending: both sides set up their
  // match between the two, the joiner after the start arrived.
  const std::int64_t roundTripMs = transport_->RoundTripMs();
  constexpr std::int64_t kLongestHoldMs = 400;
  firstFrameAt_ = role_ == Role::kHost && startSent_
                      ? now_() + std::clamp<std::int64_t>(roundTripMs / 2, 0, kLongestHoldMs)
                      : 0;
  localNext_ = remoteNext_ = acked_ = ackSent_ = static_cast<std::uint32_t>(delay);
  for (std::uint32_t f = 0; f < static_cast<std::uint32_t>(delay); ++f)
    ring_[f % kRing] = Slot{true, true, FrameInput{}, FrameInput{}};
  // The round trip the connection has measured so far chooses this side's first delay, so
  // that a long one is not played on the start's delay, guessing to the limit, until the
  // inputs have measured it again.
  if (!delayFixed_ && roundTripMs > 0) delay_ = DelayFor(static_cast<double>(roundTripMs));
}

std::int64_t Session::HoldsFirstFrameMs() const {
  return next_ == 0 ? std::max<std::int64_t>(firstFrameAt_ - now_(), 0) : 0;
}

void Session::QueueLocal(PilotActions actions, const FrameValues& values) {
  if (!NeedsLocalInput() || ending_ != Ending::kNone) return;
  Slot& slot = ring_[localNext_ % kRing];
  if (!slot.remote) slot.input = FrameInput{};
  slot.local = true;
  slot.input.actions[localSeat()] = actions;
  if (role_ == Role::kHost) slot.input.values = values;
  local_[localNext_ % kRing] = {actions, values};
  ++localNext_;
  // What the other side has not acknowledged cannot be held longer than the ring.
  acked_ = std::max(acked_, localNext_ - std::min(localNext_, kRing));
  SendInputs();
}

// The other side plays at most kMaxPredicted frames beyond the inputs it has from this one,
// and gives its own at most kMaxDelay frames beyond what it plays.
static std::uint32_t Reach(std::uint32_t localNext) {
  return localNext + static_cast<std::uint32_t>(kMaxPredicted + kMaxDelay) + 1;
}

void Session::AcceptInput(const Input& in) {
  // Sent one by one, inputs come in order, each frame once.
  if (in.frame != remoteNext_ || in.frame >= Reach(localNext_) || in.frame - settled_ >= kRing)
    return Drop();
  AcceptRemote(in.actions, in.values);
}

void Session::AcceptInputs(const Inputs& in) {
  const auto count = static_cast<std::uint32_t>(in.actions.size());
  const bool values = role_ == Role::kJoiner;
  if (in.first + count > Reach(localNext_) || in.received > localNext_ ||
      in.values.size() != (values ? count : 0u))
    return Drop();
  acked_ = std::max(acked_, in.received);
  // An average over the last few dozen packets: one late datagram moves it little. The
  // first packet sets it, so that the round trip is known from the start.
  const double sample =
      std::clamp(static_cast<double>(next_) - static_cast<double>(in.playing), -127.0, 127.0);
  lead_ += (sample - lead_) / (std::exchange(leadKnown_, true) ? 32 : 1);
  otherLead_ = in.lead;
  // A new delay at most once a second, so that one burst of late packets moves it little;
  // the first a third of a second in, once both sides have seen a few of each other's
  // packets, so that a long round trip does not play its first second on the start's delay.
  constexpr std::uint32_t kDelayKeptFrames = 60, kFirstDelayAfter = 20;
  if (!delayFixed_ &&
      next_ - delayChangedAt_ >= (delayChangedAt_ == 0 ? kFirstDelayAfter : kDelayKeptFrames)) {
    const int delay = DelayFor(RoundTripFrames() * 16);
    if (delay != delay_) delay_ = delay, delayChangedAt_ = next_;
  }
  // Frames this side has are repeats, and a gap before the first is a packet lost: the
  // next one repeats it.
  for (std::uint32_t i = 0; i < count && in.first + i <= remoteNext_; ++i) {
    if (in.first + i < remoteNext_) continue;
    if (remoteNext_ - settled_ >= kRing) return;
    AcceptRemote(in.actions[i], values ? std::optional(in.values[i]) : std::nullopt);
  }
}

void Session::AcceptRemote(PilotActions actions, const std::optional<FrameValues>& values) {
  const std::uint32_t frame = remoteNext_;
  Slot& slot = ring_[frame % kRing];
  if (!slot.local) slot.input = FrameInput{};
  slot.remote = true;
  slot.input.actions[1 - localSeat()] = actions;
  if (values) slot.input.values = *values;
  lastRemote_ = slot.input;
  ++remoteNext_;
  // A frame already played with another guess is played again, with every frame after it.
  if (frame < next_ && !SameRemote(slot.used, slot.input) && (!rollback_ || frame < *rollback_))
    rollback_ = frame;
  Settle();
}

int Session::FrameAdvantage() const {
  return static_cast<int>(std::lround((lead_ - otherLead_) / 2));
}

FrameInput Session::Predict(std::uint32_t frame) const {
  const Slot& slot = ring_[frame % kRing];
  if (slot.remote) return slot.input;
  FrameInput input = slot.input;
  const int remote = 1 - localSeat();
  input.actions[remote] = lastRemote_.actions[remote];
  if (role_ == Role::kJoiner) input.values = lastRemote_.values;
  return input;
}

bool Session::SameRemote(const FrameInput& a, const FrameInput& b) const {
  const int remote = 1 - localSeat();
  return a.actions[remote] == b.actions[remote] && (role_ == Role::kHost || a.values == b.values);
}

void Session::Settle() {
  while (settled_ < next_ && !(rollback_ && *rollback_ <= settled_)) {
    Slot& slot = ring_[settled_ % kRing];
    if (!slot.remote) break;
    played_.push_back(slot.input);
    slot = Slot{};
    ++settled_;
  }
}

std::optional<FrameInput> Session::Take() {
  if (ending_ != Ending::kNone || !inMatch_ || rollback_) return std::nullopt;
  Slot& slot = ring_[next_ % kRing];
  if (!slot.local || !slot.remote) {
    // Once the other side has gone, nothing more of it will come to settle a guess.
    if (gone_) {
      End(gone_->first, gone_->second);
      return std::nullopt;
    }
    if (!slot.local || next_ - settled_ >= static_cast<std::uint32_t>(kMaxPredicted))
      return std::nullopt;
  }
  slot.used = Predict(next_);
  const FrameInput input = slot.used;
  ++next_;
  Settle();
  return input;
}

std::optional<std::uint32_t> Session::TakeRollback() {
  return std::exchange(rollback_, std::nullopt);
}

FrameInput Session::Replay(std::uint32_t frame) {
  Slot& slot = ring_[frame % kRing];
  const FrameInput input = slot.used = Predict(frame);
  if (frame + 1 == next_) Settle();
  return input;
}

void Session::NoteDigest(std::uint32_t frame, std::uint64_t digest) {
  if ((frame + 1) % kDigestEvery != 0 || ending_ != Ending::kNone) return;
  Send(Digest{frame, digest});
  localDigests_[frame] = digest;
  if (localDigests_.size() > kDigestsKept) localDigests_.erase(localDigests_.begin());
  Compare();
}

void Session::AcceptDigest(const Digest& d) {
  const std::uint32_t ahead = localNext_ + static_cast<std::uint32_t>(kMaxPredicted) + kDigestEvery;
  const bool old = !localDigests_.empty() && d.frame < localDigests_.begin()->first;
  if (d.frame > ahead || old || static_cast<std::int64_t>(d.frame) <= lastCompared_ ||
      remoteDigests_.count(d.frame) != 0 || remoteDigests_.size() >= kDigestsKept)
    return Drop();
  remoteDigests_[d.frame] = d.digest;
  Compare();
}

void Session::Compare() {
  for (auto it = remoteDigests_.begin(); it != remoteDigests_.end();) {
    const auto local = localDigests_.find(it->first);
    if (local == localDigests_.end()) {
      ++it;
      continue;
    }
    if (local->second != it->second)
      return End(Ending::kOutOfStep,
                 "out of step: the two worlds differ after frame " + std::to_string(it->first));
    lastCompared_ = std::max<std::int64_t>(lastCompared_, it->first);
    it = remoteDigests_.erase(it);
  }
}

void Session::End(Ending ending, std::string detail) {
  if (ending_ != Ending::kNone) return;
  ending_ = ending;
  endingDetail_ = std::move(detail);
}

void Session::Leave() {
  // The last inputs go with the goodbye, which comes after them.
  if (inMatch_ && ending_ == Ending::kNone && acked_ < localNext_) SendInputs(true);
  transport_->Leave();
}

}  // namespace net
