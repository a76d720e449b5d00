/*
 * Builds each path from the environment at every call, without creating the directory or checking
 * that it exists.
 */
#include "platform/xdg_directories.h"

#include <cstdlib>

namespace {

// $variable/orvandel, or ~/underHome/orvandel.
std::optional<std::filesystem::path> AppDirectory(const char* variable,
                                                  const std::filesystem::path& underHome) {
  // An empty value has no leading slash, so it falls through to HOME just as an unset or relative
  // one does.
  if (const char* dir = std::getenv(variable); dir != nullptr && *dir == '/')
    return std::filesystem::path(dir) / "orvandel";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
    return std::filesystem::path(home) / underHome / "orvandel";
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> StateDirectory() {
  return AppDirectory("XDG_STATE_HOME", std::filesystem::path(".local") / "state");
}

std::optional<std::filesystem::path> ConfigDirectory() {
  return AppDirectory("XDG_CONFIG_HOME", ".config");
}
