/*
 * Reads a small text file whole, replaces one in a single step, and moves or copies one aside,
 * through POSIX calls and std::filesystem. Failures come back as values: the reader tells an
 * absent file from an unreadable one, and the two others return an error text that is empty on
 * success.
 */
#include "platform/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// Must run before any other call that may change errno.
std::string ErrnoText() {
  return std::strerror(errno);
}

// Closes a file descriptor when it goes out of scope.
struct Descriptor {
  // Negative when open failed; the destructor then has nothing to close.
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

FileText ReadSmallTextFile(const std::filesystem::path& file, std::size_t maxBytes) {
  Descriptor d{open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (d.fd < 0) {
    // A missing parent directory gives ENOENT too, and so also counts as absent.
    if (errno == ENOENT) return FileAbsent{};
    return FileUnreadable{ErrnoText()};
  }
  struct stat info {};
  if (fstat(d.fd, &info) != 0) return FileUnreadable{ErrnoText()};
  // Opening a directory for reading succeeds, so it is turned away here.
  if (!S_ISREG(info.st_mode)) return FileUnreadable{"not a plain file"};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(d.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileUnreadable{ErrnoText()};
    if (n == 0) break;
    // Checked before appending, so the text never exceeds the limit. With maxBytes 5000, a first
    // read of 4096 and a second of 904 pass; 905 would not.
    if (text.size() + static_cast<std::size_t>(n) > maxBytes)
      return FileUnreadable{"larger than " + std::to_string(maxBytes) + " bytes"};
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::string WriteFileAtomically(const std::filesystem::path& file, const std::string& text) {
  std::error_code ec;
  // A bare file name has no parent, and there is no directory to create.
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return ec.message();
  }
  // Beside the target, so that the rename stays within one directory; readers see the old text or
  // the new, never a part.
  const std::filesystem::path temporary = file.string() + ".tmp";
  {
    Descriptor d{open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (d.fd < 0) return ErrnoText();
    std::size_t done = 0;
    while (done < text.size()) {
      // A write may take only part of the text, so the loop goes on from `done`.
      const ssize_t n = write(d.fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Saved first, since unlink may overwrite errno.
        const std::string reason = ErrnoText();
        unlink(temporary.c_str());
        return reason;
      }
      done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    if (fsync(d.fd) != 0) {
      const std::string reason = ErrnoText();
      unlink(temporary.c_str());
      return reason;
    }
  }
  if (rename(temporary.c_str(), file.c_str()) != 0) {
    const std::string reason = ErrnoText();
    unlink(temporary.c_str());
    return reason;
  }
  return {};
}

std::string SetFileAside(const std::filesystem::path& file, const std::string& suffix, bool keep) {
  const std::filesystem::path aside = file.string() + suffix;
  std::error_code ec;
  if (keep) {
    std::filesystem::copy_file(file, aside, std::filesystem::copy_options::overwrite_existing, ec);
  } else {
    std::filesystem::remove_all(aside, ec);
    // Failure to remove the old copy is not reported itself; the rename's result decides.
    ec.clear();
    std::filesystem::rename(file, aside, ec);
  }
  return ec ? ec.message() : std::string();
}
