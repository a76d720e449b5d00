// A match between two programs over the network, with rollback (net/session.h). Each pass
// reads the local player's actions for a frame ahead, sends them, and plays the next frame
// at once, the other side's part predicted when it has not come. The match before each
// frame is kept in a ring; when a prediction proves wrong the match is restored to the frame
// that went wrong and the frames from there on are played again, without a picture, before
// the pass's own frame is drawn. When too many frames are predicted the side waits: the
// last picture stays, and after a second "WAITING FOR THE OTHER PLAYER" shows at the centre
// of the panel.
//
// The local player flies with player 1's keys or pad: the host flies ship 1, the joiner
// ship 2. Help and the key-binding screens stay local; the host's frame values (time step,
// detail, effect level, slow motion) rule both sides.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "app/frame_loop.h"
#include "game/match.h"
#include "net/session.h"
#include "platform/platform.h"

struct World;
struct Scenery;

// The match before each frame played on a guess, kept so that a wrong guess can be undone:
// restored, and the frames from there on played again with what is now known of them, by
// the rules alone. It also takes the digests of settled frames for the session.
class RollbackRing {
 public:
  // Keeps the match as it is before frame `frame` is played.
  void Save(std::uint32_t frame, const Match& match) { saved_[frame % kSaved] = match; }
  // Takes the session's rollback, if any, and plays the frames again; how many. `replayed`
  // is told of each frame just played again, with the match after it.
  int RollBack(net::Session& session, Match& match, const Scenery& scenery,
               const std::function<void(std::uint32_t frame)>& replayed = nullptr);
  // Digests the settled frames that end a stretch of net::kDigestEvery and gives them to the
  // session and to `noted`; `match` is the match after the newest frame.
  void NoteSettledDigests(net::Session& session, const Match& match,
                          const std::function<void(std::uint32_t, std::uint64_t)>& noted);

 private:
  static constexpr std::uint32_t kSaved = net::kMaxPredicted + 8;
  std::array<Match, kSaved> saved_;  // the match before frame f at f % kSaved
  std::uint32_t digestsNoted_ = 0;   // frames below this are digested, when due
};

class NetworkMatch {
 public:
  explicit NetworkMatch(net::Session& session);

  // One pass; false once the match has ended (its ending then shown and reported) or the
  // local player asked to leave (Esc, the close button, a termination signal, or one of
  // these on the key-binding screens), with the reason the program is to end.
  PassOutcome RunPass();
  // The line at the centre of the panel now; empty while the match runs smoothly.
  const std::string& centreLine() const { return centreLine_; }
  // Shows how the match ended and reports it on stderr; after an "OUT OF STEP" writes the
  // match's record. Holds the picture until Esc, the close button or a termination signal
  // (the reason returned), or for a few seconds (Leave::Why::kNetworkEnded).
  Leave ShowEnding();

  // Frames that had to wait for the other side, the longest rollback in frames, and how
  // often the host's detail level was lowered: counts a test can read.
  int waitedFrames() const { return waitedFrames_; }
  // Frames this side held back because it ran ahead of the other.
  int slowedFrames() const { return slowedFrames_; }
  int largestRollback() const { return largestRollback_; }
  int detailLowerings() const { return detailLowerings_; }
  // Called with the digest of the match after each settled frame that ends a stretch of
  // net::kDigestEvery, as it is sent to the other side.
  std::function<void(std::uint32_t frame, std::uint64_t digest)> onSettledDigest;

 private:
  net::FrameValues MeasureFrame();
  void QueueLocalInput();
  void Play(const net::FrameInput& input);
  // Plays again the frames a wrong guess spoiled, with their sounds set right; how many.
  int RollBack();
  void Redraw();
  // Hands the frames settled since the last call to the match's recording.
  void RecordSettledFrames();

  net::Session& session_;
  RollbackRing ring_;
  std::size_t recorded_ = 0;     // settled frames handed to the match's recording
  std::int64_t lastWorkMs_ = 0;  // the last displayed frame's own work
  int waitedFrames_ = 0, largestRollback_ = 0, detailLowerings_ = 0;
  int slowedFrames_ = 0, framesSinceSlowed_ = 0;
  FramePace pace_;  // the host's; the joiner's stays as it starts
  std::optional<std::int64_t> waitingSince_;
  std::int64_t lastRedraw_ = 0;
  std::string centreLine_;
};

// Plays one frame of a network match from its input: the host's frame values, the game
// clock, the statistics, then the frame as the local loop plays it with the given actions.
// A record of the inputs replays a network match through it on one machine.
void PlayNetworkFrame(World& w, const net::FrameInput& input);
// The same frame's rules alone, as a rollback plays a frame again: no picture, no sound, no
// statistics.
void SimulateNetworkFrame(Match& match, const Scenery& scenery, const net::FrameInput& input);
// Puts a saved match back, keeping the players' key bindings as they are now: they belong
// to the people at this machine, not to the moment saved.
void RestoreMatch(Match& match, const Match& saved);

// The host's wait for a player of the same version, on a screen that says so; nothing once
// one is there, or the reason to leave when the local player leaves first (Esc, the close
// button, a termination signal).
[[nodiscard]] std::optional<Leave> AwaitOtherPlayer(net::Session& session);
// The joiner's title screen: the title's lines and a line that it waits for the host, with
// the display keys working, until the host starts the match. A reason to leave when the
// match cannot start: the local player left, the host refused this program (kFailed), the
// host went away (its line then shows a few seconds; kNetworkEnded) or no display opens
// again (kFailed); the network's reason is on stderr.
[[nodiscard]] std::variant<net::Start, Leave> AwaitHostStart(net::Session& session);
// The text at the centre of the panel, over a black box, in the texts' drawing state.
void DrawCentreLine(const std::string& text);
