// The program in a network match: it hosts or joins, shows the title, starts the match the
// host chose, and plays it to its end.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "app/command_line.h"
#include "net/session.h"
#include "platform/platform.h"

// Runs the whole network program once the backend is in use, calling `windowOpened` once its
// window is open, and returns why the program is to end: a way out taken on a screen or in
// the match, the match's end, or a failure (no connection, no display, refused by the host;
// the reason is on stderr). The end hook it leaves tells the other side, if there is one.
[[nodiscard]] Leave PlayOverNetwork(const NetworkOptions& options,
                                    const std::function<void()>& windowOpened);

// Plays a network match that `start` begins, once the session has agreed, until it ends (its
// line shown; Leave::Why::kNetworkEnded) or the local player leaves.
[[nodiscard]] Leave PlayNetworkMatch(net::Session& session, const net::Start& start,
                                     std::optional<int> fixedDelay = std::nullopt);
