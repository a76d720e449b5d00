/*
 * Points descriptor 2 at an unnamed temporary file and keeps a duplicate of the real one to
 * restore later.
 */
#include "platform/stderr_capture.h"

#include <unistd.h>

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  held_ = std::tmpfile();
  if (held_ == nullptr) return;
  realStderr_ = dup(STDERR_FILENO);
  if (realStderr_ < 0 || dup2(fileno(held_), STDERR_FILENO) < 0) {
    if (realStderr_ >= 0) close(realStderr_);
    realStderr_ = -1;
    std::fclose(held_);
    held_ = nullptr;
  }
}

void StderrCapture::Stop(bool passOn) {
  // Already stopped or never started: the destructor's call then does nothing.
  if (held_ == nullptr) return;
  // Buffered text must reach the temporary file before descriptor 2 moves back.
  std::fflush(stderr);
  dup2(realStderr_, STDERR_FILENO);
  close(realStderr_);
  realStderr_ = -1;
  if (passOn) {
    std::rewind(held_);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, held_)) > 0) {
      std::fwrite(buffer, 1, n, stderr);
    }
    std::fflush(stderr);
  }
  std::fclose(held_);
  held_ = nullptr;
}
