// Holds back what the process writes to its standard error (file descriptor 2, where C
// libraries write) until Release passes it on or Discard drops it; the destructor releases
// what is still held. For library calls whose own lines matter only when the call succeeds.
// Where stderr cannot be held back, it is left as it was.
#pragma once

#include <cstdio>

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture() { Stop(true); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  void Release() { Stop(true); }
  void Discard() { Stop(false); }

 private:
  void Stop(bool passOn);

  int realStderr_ = -1;
  std::FILE* held_ = nullptr;
};
