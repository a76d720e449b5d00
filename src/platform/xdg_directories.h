// Where the program keeps its files, by the XDG base directory rules.
#pragma once

#include <filesystem>
#include <optional>

// $XDG_STATE_HOME/orvandel, or ~/.local/state/orvandel; nothing when neither is set (or
// either is not an absolute path, which the rules say to ignore).
std::optional<std::filesystem::path> StateDirectory();
// $XDG_CONFIG_HOME/orvandel, or ~/.config/orvandel, by the same rules.
std::optional<std::filesystem::path> ConfigDirectory();
