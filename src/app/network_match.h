// A match between two programs over the network, in lockstep (net/session.h). Each pass
// reads the local player's actions for a frame ahead, sends them, and plays the next frame
// once the other side's actions for it have come; until then the last picture stays, and
// after a second of waiting "WAITING FOR THE OTHER PLAYER" shows at the centre of the panel.
//
// The local player flies with player 1's keys or pad: the host flies ship 1, the joiner
// ship 2. Help and the key-binding screens stay local; the host's frame values (time step,
// detail, effect level, slow motion) rule both sides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/frame_loop.h"
#include "net/session.h"
#include "platform/platform.h"

struct World;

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

 private:
  net::FrameValues MeasureFrame();
  void QueueLocalInput();
  void Play(const net::FrameInput& input);
  void Redraw();

  net::Session& session_;
  FramePace pace_;  // the host's; the joiner's stays as it starts
  std::optional<std::int64_t> waitingSince_;
  std::int64_t lastRedraw_ = 0;
  std::string centreLine_;
};

// Plays one frame of a network match from its input: the host's frame values, the game
// clock, the statistics, then the frame as the local loop plays it with the given actions.
// A record of the inputs replays a network match through it on one machine.
void PlayNetworkFrame(World& w, const net::FrameInput& input);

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
