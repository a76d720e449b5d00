#include "platform/worker_pool.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

WorkerPool::WorkerPool(int threads) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

namespace {

// How long a thread looks for what it waits on before it sleeps: some 2,000 pauses, a few
// tens of microseconds. A step settles bursts in rounds that follow each other that closely,
// and waking a sleeping thread through the system costs as much again on each side.
constexpr int kLookBeforeSleep = 2048;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

void WorkerPool::WaitForWorkers(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  for (int i = 0; i < kLookBeforeSleep && busy_.load(std::memory_order_acquire) != 0; ++i) Pause();
  lock.lock();
  done_.wait(lock, [this] { return busy_ == 0; });
}

void WorkerPool::TakeTasks(const std::function<void(int)>& task, int count) {
  for (int i = next_.fetch_add(1, std::memory_order_relaxed); i < count;
       i = next_.fetch_add(1, std::memory_order_relaxed)) {
    task(i);
    finished_.fetch_add(1, std::memory_order_release);
  }
}

void WorkerPool::Run(int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  if (workers_.empty() || count == 1) {
    for (int i = 0; i < count; ++i) task(i);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    task_ = &task;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    finished_.store(0, std::memory_order_relaxed);
    round_.fetch_add(1, std::memory_order_release);
  }
  wake_.notify_all();
  TakeTasks(task, count);
  // Every task is taken: wait for the workers still running one, not for those that have
  // not woken yet (on a busy machine they may not for a while); those find the round over.
  std::unique_lock lock(mutex_);
  WaitForWorkers(lock);
  task_ = nullptr;
}

void WorkerPool::Start(int count, std::function<void(int)> task) {
  std::lock_guard lock(mutex_);
  started_ = std::move(task);
  count_ = std::max(count, 0);
  next_.store(0, std::memory_order_relaxed);
  finished_.store(0, std::memory_order_relaxed);
  if (workers_.empty() || count_ == 0) return;  // all left to Join
  task_ = &started_;
  round_.fetch_add(1, std::memory_order_release);
  wake_.notify_all();
}

bool WorkerPool::Finished() const {
  return finished_.load(std::memory_order_acquire) >= count_;
}

void WorkerPool::Join() {
  if (!started_) return;
  TakeTasks(started_, count_);
  {
    std::unique_lock lock(mutex_);
    WaitForWorkers(lock);
    task_ = nullptr;
  }
  started_ = nullptr;
}

std::uint64_t WorkerPool::Rounds() {
  return round_.load();
}

void WorkerPool::Work() {
  // Named, so that the CPU the drawing threads take can be told apart (scripts/frame_cpu.sh).
  pthread_setname_np(pthread_self(), "orvandel-draw");
  std::uint64_t seen = 0;
  for (;;) {
    for (int i = 0; i < kLookBeforeSleep && round_.load(std::memory_order_acquire) == seen; ++i)
      Pause();
    const std::function<void(int)>* task;
    int count;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      if (task_ == nullptr) continue;  // woke after the round was over
      task = task_, count = count_;
      ++busy_;
    }
    TakeTasks(*task, count);
    {
      std::lock_guard lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }
}

int DrawingThreads() {
  if (const char* text = std::getenv("ORVANDEL_THREADS"); text != nullptr && *text != '\0') {
    int n = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, n);
    if (error == std::errc() && stop == end && n >= 1 && n <= 64) return n;
    std::fprintf(stderr, "orvandel: ORVANDEL_THREADS=%.40s is not a number from 1 to 64; ignored\n",
                 text);
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

WorkerPool& SharedDrawingPool() {
  // A process forked after the pool was made has none of its threads: it makes a pool of
  // its own. No pool is ever destroyed, as joining threads another process owns would hang;
  // each stays reachable here until the process ends.
  static auto* const pools = new std::vector<std::unique_ptr<WorkerPool>>;
  static pid_t owner = 0;
  if (pools->empty() || owner != getpid()) {
    pools->push_back(std::make_unique<WorkerPool>(DrawingThreads()));
    owner = getpid();
  }
  return *pools->back();
}
