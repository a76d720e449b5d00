// Reading and writing a small text file the player may edit (the settings): bounded in
// size, and written atomically so that a crash or a full disk mid-write leaves the old file
// whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>

// Larger files are refused rather than read.
inline constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

// How a read ended: the file's text, no file at all, or why it cannot be read.
struct FileAbsent {};
struct FileUnreadable {
  std::string reason;
};
using FileText = std::variant<std::string, FileAbsent, FileUnreadable>;

FileText ReadSmallTextFile(const std::filesystem::path& file,
                           std::size_t maxBytes = kMaxSettingsFileBytes);
// Writes the text to a temporary file beside `file`, flushes it to the disk and renames it
// over `file`, making the directory first if need be. Returns why it failed, or an empty
// string; on failure `file` is as it was.
std::string WriteFileAtomically(const std::filesystem::path& file, const std::string& text);
// Moves (or, with `keep`, copies) `file` to `file` + suffix, replacing what was there.
// Returns why it failed, or an empty string.
std::string SetFileAside(const std::filesystem::path& file, const std::string& suffix, bool keep);
