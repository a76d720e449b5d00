// One side of a network match with rollback. Frames are numbered from 0. Each side sends its
// player's actions for frame N + delay while it plays frame N; frames below the delay are
// played with no actions. A frame is played as soon as this side's actions for it are known:
// the other side's part, when it has not come yet, is predicted as the last one received
// (its actions, and on the joiner the host's frame values). At most kMaxPredicted frames
// are played ahead of the last settled one; beyond that the side waits. When the other
// side's real part of a frame already played differs from the prediction, the frames from
// there on are to be played again (TakeRollback, then Replay for each). A frame is settled
// once it has been played with both real parts and every frame before it is settled.
// The host alone chooses each frame's values (time step, detail, effects, slow motion) and
// sends them with its actions. Every kDigestEvery frames both sides send a digest of their
// world after a settled frame; a difference ends the match.
//
// The session owns the transport and is driven by its caller: Service takes what arrived,
// keeps the connection alive and notices silence; it never blocks longer than asked.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/packet.h"
#include "net/transport.h"

namespace net {

inline constexpr std::int64_t kSilenceLimitMs = 5000;
inline constexpr std::int64_t kAliveEveryMs = 200;
inline constexpr int kMaxPredicted = 8;
// How often this side's inputs the other has not acknowledged are sent again while no new
// one is given.
inline constexpr std::int64_t kInputsAgainMs = 16;

// Both players' actions and the host's values for one frame; [0] is the host's ship 1.
struct FrameInput {
  std::array<PilotActions, 2> actions{};
  FrameValues values;
  bool operator==(const FrameInput&) const = default;
};

enum class Ending {
  kNone,
  kOutOfStep,       // the digests differ
  kConnectionLost,  // silence, or the connection broke
  kOtherLeft,       // the other player ended the program
  kRefused,         // the other side will not play with this one
};

class Session {
 public:
  using Clock = std::function<std::int64_t()>;  // real time in ms
  Session(Role role, std::unique_ptr<Transport> transport, std::string version,
          Clock now = nullptr);

  Role role() const { return role_; }
  // Takes every event that is waiting, waiting at most waitMs for the first.
  void Service(int waitMs = 0);
  // Connected, and both sides run the same version.
  bool Agreed() const { return agreed_; }
  Ending ending() const { return ending_; }
  // How the match will end once the frames in hand are played, when the other side has
  // gone; nothing while it is there.
  std::optional<Ending> otherGone() const {
    return gone_ ? std::optional(gone_->first) : std::nullopt;
  }
  const std::string& endingDetail() const { return endingDetail_; }
  // Packets refused: malformed, out of place, or out of the window of frames in flight.
  int dropped() const { return dropped_; }

  // The host starts the match; the joiner receives its start.
  void SendStart(const Start& start);
  std::optional<Start> TakeStart();

  // Both sides begin the match the host's start describes. The joiner begins as the start
  // arrives, half a round trip after the host sent it: the host holds its first frame that
  // long (HoldsFirstFrameMs), so that both play each frame at about the same moment and
  // neither begins by guessing a round trip's worth of frames. Unless fixed, this side's
  // delay is then chosen from the round trip the transport has measured.
  void BeginMatch(const Start& start);
  // How long the host is still to hold before frame 0; 0 once it may play.
  std::int64_t HoldsFirstFrameMs() const;
  const Start& start() const { return match_; }
  int delay() const { return delay_; }
  // Whether the delay stays as the start set it; else it follows the round trip, measured
  // from the inputs' frames: 1 frame under 40 ms, 2 under 100 ms, 3 under 150 ms, 4 above,
  // so that the frames guessed (half a round trip less the delay) stay well inside
  // kMaxPredicted even at 300 ms. Each side's
  // delay is its own: it only says for which frame this side's actions are given.
  void FixDelay(bool fixed) { delayFixed_ = fixed; }
  // Sets this side's delay from the next input on (1..kMaxDelay).
  void SetDelay(int frames) { delay_ = std::clamp(frames, 1, kMaxDelay); }
  // The round trip in frames, averaged.
  double RoundTripFrames() const { return lead_ + otherLead_; }
  std::uint32_t nextFrame() const { return next_; }
  // Whether this side's input for frame nextFrame() + delay is still to be given.
  bool NeedsLocalInput() const { return localNext_ <= next_ + static_cast<std::uint32_t>(delay_); }
  // This side's actions for the next frame it owes, with the frame's values on the host.
  void QueueLocal(PilotActions actions, const FrameValues& values = {});
  // The input to play frame nextFrame() with, the other side's part predicted when it has
  // not come, and it is then the next frame's turn; nothing while this side must wait
  // (its own actions not given, or kMaxPredicted frames unsettled). A pending rollback is
  // taken first.
  std::optional<FrameInput> Take();
  // The first frame played with a prediction that proved wrong, once: the caller restores
  // the match as it was before that frame and plays it and every later frame up to
  // nextFrame() again, with Replay's inputs.
  std::optional<std::uint32_t> TakeRollback();
  // The input to play an earlier frame again with, as now known or predicted.
  FrameInput Replay(std::uint32_t frame);
  // The frames below this one are settled.
  std::uint32_t settledFrames() const { return settled_; }
  // Whether the frame was played with the other side's part predicted.
  bool Predicted(std::uint32_t frame) const { return frame >= settled_ && frame < next_; }
  // How many frames this side runs ahead of the other, averaged: half the difference of what
  // each side finds when the other's inputs arrive, so that the time on the way cancels.
  int FrameAdvantage() const;
  // The digest of the world after the settled frame `frame`, sent when it ends a stretch.
  void NoteDigest(std::uint32_t frame, std::uint64_t digest);
  // Every settled frame, for the replay record.
  const std::vector<FrameInput>& played() const { return played_; }

  // Tells the other side this one is leaving.
  void Leave();

 private:
  struct Slot {
    bool local = false, remote = false;
    FrameInput input;  // the parts known
    FrameInput used;   // what the frame was last played with
  };
  static constexpr std::uint32_t kRing = 128;

  void Send(const Message& m);
  void Handle(const TransportEvent& e);
  void Handle(const Message& m);
  void AcceptInput(const Input& in);
  void AcceptInputs(const Inputs& in);
  // Takes the other side's part of frame remoteNext_.
  void AcceptRemote(PilotActions actions, const std::optional<FrameValues>& values);
  // Sends this side's inputs the other side has not said it received, and what came from it.
  void SendInputs(bool reliably = false);
  void AcceptDigest(const Digest& d);
  void Compare();
  void End(Ending ending, std::string detail);
  // The frame's input with the other side's part as known, else as last received.
  FrameInput Predict(std::uint32_t frame) const;
  // Whether two inputs agree in the other side's part.
  bool SameRemote(const FrameInput& a, const FrameInput& b) const;
  void Settle();
  void Drop() { ++dropped_; }
  int localSeat() const { return role_ == Role::kHost ? 0 : 1; }

  Role role_;
  std::unique_ptr<Transport> transport_;
  std::string version_;
  Clock now_;
  bool agreed_ = false;
  bool inMatch_ = false;
  bool startSent_ = false;
  Ending ending_ = Ending::kNone;
  std::string endingDetail_;
  // The other side went away in the match: the frames whose inputs came before are still
  // played (their digests may yet show the worlds apart), then the match ends so.
  std::optional<std::pair<Ending, std::string>> gone_;
  int dropped_ = 0;
  std::optional<Start> start_;  // received, not yet taken
  Start match_;
  std::int64_t lastHeard_ = 0, lastSent_ = 0;
  std::int64_t startSentAt_ = 0, firstFrameAt_ = 0;

  int delay_ = 4;
  std::uint32_t next_ = 0, settled_ = 0, localNext_ = 0, remoteNext_ = 0;
  std::uint32_t acked_ = 0;  // this side's inputs below it have reached the other side
  std::uint32_t ackSent_ = 0;
  std::int64_t lastInputsSent_ = 0;
  bool delayFixed_ = false;
  std::uint32_t delayChangedAt_ = 0;
  double lead_ = 0;         // this side's frame less the other's as sent, when it arrives
  bool leadKnown_ = false;  // lead_ has had its first sample
  int otherLead_ = 0;       // the same, as the other side finds it
  // This side's inputs by frame, kept until the other side has them.
  std::array<std::pair<PilotActions, FrameValues>, kRing> local_{};
  std::optional<std::uint32_t> rollback_;
  FrameInput lastRemote_;  // the other side's part of the last frame received
  std::array<Slot, kRing> ring_{};
  std::map<std::uint32_t, std::uint64_t> localDigests_, remoteDigests_;
  std::int64_t lastCompared_ = -1;
  std::vector<FrameInput> played_;
};

}  // namespace net
