#include "net/session.h"

#include <algorithm>
#include <utility>

#include "platform/steady_clock.h"

namespace net {
namespace {

// Digests the other side may have sent ahead of this one, and this side's kept for the
// other's: a few stretches each, so no packet can make the maps grow without bound.
constexpr std::size_t kDigestsKept = 8;
constexpr int kEventsPerService = 256;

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
  if (now - lastSent_ >= kAliveEveryMs) Send(Alive{});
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
  } else if (const auto* digest = std::get_if<Digest>(&m)) {
    if (!inMatch_) return Drop();
    AcceptDigest(*digest);
  }
}

void Session::SendStart(const Start& start) {
  Send(start);
  startSent_ = true;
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
  localNext_ = remoteNext_ = static_cast<std::uint32_t>(delay);
  for (std::uint32_t f = 0; f < static_cast<std::uint32_t>(delay); ++f)
    ring_[f % kRing] = Slot{true, true, FrameInput{}, FrameInput{}};
}

void Session::QueueLocal(PilotActions actions, const FrameValues& values) {
  if (!NeedsLocalInput() || ending_ != Ending::kNone) return;
  Slot& slot = ring_[localNext_ % kRing];
  if (!slot.remote) slot.input = FrameInput{};
  slot.local = true;
  slot.input.actions[localSeat()] = actions;
  Input in{localNext_, actions, std::nullopt};
  if (role_ == Role::kHost) slot.input.values = values, in.values = values;
  Send(in);
  ++localNext_;
}

void Session::AcceptInput(const Input& in) {
  // Inputs come in order, each frame once. The other side plays at most kMaxPredicted
  // frames beyond the inputs it has from this one, and sends its own at most kMaxDelay
  // frames beyond what it plays.
  const std::uint32_t window =
      localNext_ + static_cast<std::uint32_t>(kMaxPredicted + kMaxDelay) + 1;
  if (in.frame != remoteNext_ || in.frame >= window || in.frame - settled_ >= kRing) return Drop();
  Slot& slot = ring_[in.frame % kRing];
  if (!slot.local) slot.input = FrameInput{};
  slot.remote = true;
  slot.input.actions[1 - localSeat()] = in.actions;
  if (in.values) slot.input.values = *in.values;
  lastRemote_ = slot.input;
  ++remoteNext_;
  // A frame already played with another guess is played again, with every frame after it.
  if (in.frame < next_ && !SameRemote(slot.used, slot.input) &&
      (!rollback_ || in.frame < *rollback_))
    rollback_ = in.frame;
  Settle();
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
  transport_->Leave();
}

}  // namespace net
