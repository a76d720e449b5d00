// A small pool of threads that share out numbered tasks, made once and kept: the software
// canvas hands it the bands of a frame. The thread that calls Run works too, so a pool of
// n threads keeps n - 1 of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Threads() const { return static_cast<int>(workers_.size()) + 1; }
  // Calls task(0) .. task(count - 1), each once, on the pool's threads and the caller's,
  // and returns when all are done. Tasks must not call Run.
  void Run(int count, const std::function<void(int)>& task);
  // The same, but started on the pool's own threads only and returning at once, so that the
  // caller goes on with other work meanwhile. Finished tells, without waiting, whether all
  // are done; Join takes on the calling thread the tasks no thread has begun and returns
  // when all are done (a pool of one thread runs them all there). Between Start and Join
  // the caller must not call Run or Start, and nothing else may call them.
  void Start(int count, std::function<void(int)> task);
  bool Finished() const;
  void Join();
  // How many times Run has woken the pool's threads.
  std::uint64_t Rounds();

 private:
  void Work();
  void TakeTasks(const std::function<void(int)>& task, int count);
  // Returns, the lock held, when no worker runs a task of the round.
  void WaitForWorkers(std::unique_lock<std::mutex>& lock);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* task_ = nullptr;
  std::function<void(int)> started_;  // Start's task, until Join
  int count_ = 0;
  std::atomic<int> next_{0};
  std::atomic<int> finished_{0};  // tasks of the current round done
  // Changed under the lock; read without it too, by threads about to sleep.
  std::atomic<int> busy_{0};             // workers that joined the current round and are not done
  std::atomic<std::uint64_t> round_{0};  // which Run the workers were woken for
  bool stopping_ = false;
};

// Threads for drawing: ORVANDEL_THREADS when it holds a number from 1 to 64, else one per
// core the machine reports (at least 1). A value that is not such a number gets one line
// on stderr.
int DrawingThreads();

// The process's pool for drawing, of DrawingThreads() threads, made at its first use.
WorkerPool& SharedDrawingPool();
