// Tasks started on a pool while the caller goes on: every task once, on pools of every size,
// whether the caller joins at once, waits until they are finished or runs others after.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/worker_pool.h"

namespace {

TEST(WorkerPoolStart, RunsEveryTaskOnceWhileTheCallerGoesOn) {
  enum class Then { kJoinAtOnce, kRunAfter, kWaitForFinished };
  for (int threads : {1, 2, 4}) {
    WorkerPool pool(threads);
    for (int count : {0, 1, 3, 50}) {
      for (Then then : {Then::kJoinAtOnce, Then::kRunAfter, Then::kWaitForFinished}) {
        if (then == Then::kWaitForFinished && threads == 1 && count > 0)
          continue;  // a pool of one thread runs the tasks in Join alone
        SCOPED_TRACE(::testing::Message() << threads << " threads, " << count << " tasks, way "
                                          << static_cast<int>(then));
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        for (int round = 0; round < 3; ++round) {
          pool.Start(count, [&](int i) { runs[static_cast<size_t>(i)].fetch_add(1); });
          if (then == Then::kRunAfter) {
            // The pool runs other tasks once the started ones are joined.
            std::vector<int> own(7, 0);
            pool.Join();
            pool.Run(7, [&](int i) { ++own[static_cast<size_t>(i)]; });
            EXPECT_EQ(own, std::vector<int>(7, 1));
            continue;
          }
          if (then == Then::kWaitForFinished)
            while (!pool.Finished()) std::this_thread::yield();
          pool.Join();
          EXPECT_TRUE(pool.Finished());
        }
        for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 3);
      }
    }
  }
}

// A pool of one thread has no thread of its own to start tasks on: none runs before Join.
TEST(WorkerPoolStart, OneThreadRunsTheTasksInJoin) {
  WorkerPool pool(1);
  int runs = 0;
  pool.Start(5, [&](int) { ++runs; });
  EXPECT_FALSE(pool.Finished());
  EXPECT_EQ(runs, 0);
  pool.Join();
  EXPECT_EQ(runs, 5);
  EXPECT_TRUE(pool.Finished());
}

}  // namespace
