// Holding back a library's lines on stderr: passed on in order, or dropped, and stderr is
// the real one again afterwards.
#include "platform/stderr_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// What reaches file descriptor 2 while `run` runs.
std::string StderrDuring(const std::function<void()>& run) {
  std::fflush(stderr);
  std::FILE* sink = std::tmpfile();
  const int real = dup(STDERR_FILENO);
  dup2(fileno(sink), STDERR_FILENO);
  run();
  std::fflush(stderr);
  dup2(real, STDERR_FILENO);
  close(real);
  std::rewind(sink);
  std::string text;
  for (int c; (c = std::fgetc(sink)) != EOF;) text += static_cast<char>(c);
  std::fclose(sink);
  return text;
}

TEST(StderrCapture, HeldLinesArePassedOnInOrderOrDropped) {
  enum class End { kRelease, kDiscard, kScope };
  struct Case {
    End end;
    const char* shown;
  } cases[] = {
      {End::kRelease, "before\nlibrary: one\nlibrary: two\nafter\n"},
      {End::kScope, "before\nlibrary: one\nlibrary: two\nafter\n"},
      {End::kDiscard, "before\nafter\n"},
  };
  for (const Case& c : cases) {
    const std::string shown = StderrDuring([&] {
      std::fputs("before\n", stderr);
      {
        StderrCapture capture;
        (void)!write(STDERR_FILENO, "library: one\n", 13);  // straight to the descriptor
        std::fputs("library: two\n", stderr);
        if (c.end == End::kRelease) capture.Release();
        if (c.end == End::kDiscard) capture.Discard();
        // Once ended, stderr is the real one; unended, the capture's end releases this too.
        std::fputs("after\n", stderr);
      }
    });
    EXPECT_EQ(shown, c.shown) << static_cast<int>(c.end);
  }
}

}  // namespace
