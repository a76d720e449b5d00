// Network matches between two programs on this machine: each side runs in a child process
// of its own (a fresh world, a headless backend, its player's keys scripted from a seed),
// joined over ENet on 127.0.0.1. The children write what they saw; the test compares the
// two sides with each other and with a replay of the match on one machine.
#include "app/network_match.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/match.h"
#include "match_driver.h"
#include "net/match_record.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/key_codes.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A moment on the machine's monotonic clock, in ms: the same in every process.
std::int64_t MonotonicMs(Clock::time_point at = Clock::now()) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// Notes since when this process was kept off the processor, whatever it was doing: a thread
// that wakes every few ms and finds itself more than kLateMs late.
class HoldUpWatch {
 public:
  explicit HoldUpWatch(std::chrono::milliseconds late)
      : thread_([this, late] {
          auto last = Clock::now();
          while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            const auto now = Clock::now();
            if (now - last > late) {
              const std::lock_guard lock(mutex_);
              since_.push_back(MonotonicMs(last));
            }
            last = now;
          }
        }) {}
  ~HoldUpWatch() { Stop(); }
  std::vector<std::int64_t> Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    const std::lock_guard lock(mutex_);
    return since_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::int64_t> since_;
  std::thread thread_;
};

constexpr int kWidth = 640, kHeight = 480;
constexpr std::uint32_t kSeed = 4242;
constexpr std::uint8_t kLifeAttempts = 9;
constexpr auto kLateMs = std::chrono::milliseconds(48);
const char* const kWaitLine = "WAITING FOR THE OTHER PLAYER";

std::uint16_t FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

// What one side does.
struct Side {
  net::Role role = net::Role::kHost;
  std::uint16_t port = 0;  // listened on by the host, connected to by the joiner
  int delay = 4;
  int frames = 3000;
  int escAt = -1;             // Esc held once this frame is reached
  int keyBindingAt = -1;      // F1 at this frame; Esc on the first prompt 1.5 s later
  int perturbAt = -1;         // ship 1 nudged after this frame, once: the worlds part
  int stopAt = -1;            // the program stops answering (SIGSTOP) at this frame
  bool paced = false;         // a frame every 16 ms of real time, as a person plays
  fs::path startAfter;        // the host starts the match only once this file exists
  bool leaveAtTitle = false;  // leaves once joined, before the match starts
  std::string version = "test";
  fs::path out;  // the file its report goes to
};

// What a side reports.
struct Report {
  int frames = 0;   // the frame it had come to
  int settled = 0;  // frames settled
  std::string ending = "none";
  int dropped = 0;
  bool sawWaitLine = false;
  bool exited = false;  // ended through EndProgram, as the program ends
  std::string lastLine;
  int waited = 0, largestRollback = 0, lowerings = 0;
  int waitedLate = 0;  // of them, once the first 600 frames were played
  // Paced sides: the frames at which a pass began to wait, and when (ms on the machine's
  // monotonic clock, which both sides and the relay share); and since when this side was
  // held up by a busy machine (it came to a frame more than kLateMs after its last, or was
  // kept off the processor that long).
  std::vector<std::int64_t> waitFrames, waitTimes, lateTimes;
  std::vector<std::uint64_t> checkpoints;  // after every 60th settled frame
  std::string record;                      // the first `frames` settled frames
};

Side MakeSide(net::Role role, std::uint16_t port) {
  Side side;
  side.role = role;
  side.port = port;
  return side;
}

const char* EndingName(net::Ending e) {
  switch (e) {
    case net::Ending::kNone:
      return "none";
    case net::Ending::kOutOfStep:
      return "out-of-step";
    case net::Ending::kConnectionLost:
      return "lost";
    case net::Ending::kOtherLeft:
      return "left";
    case net::Ending::kRefused:
      return "refused";
  }
  return "?";
}

// The match's world as both sides and the replay build it: ships close enough to fight.
soak::SampledCanvasBackend& NewMatch(std::uint32_t seed, std::uint8_t attempts) {
  auto owned = std::make_unique<soak::SampledCanvasBackend>();
  soak::SampledCanvasBackend& backend = *owned;
  soak::StartMatch(seed, kWidth, kHeight, attempts, 100000, std::move(owned));
  backend.rasterize = false;
  ShipB().xValue = ShipA().xValue + 160;
  ShipB().yValue = ShipA().yValue - 220;
  return backend;
}

void WriteReport(const Side& side, const Report& r) {
  std::ofstream f(side.out);
  f << r.frames << " " << r.settled << " " << r.ending << " " << r.dropped << " " << r.sawWaitLine
    << " " << r.exited << " " << r.waited << " " << r.largestRollback << " " << r.lowerings << " "
    << r.waitedLate << " " << r.checkpoints.size() << "\n";
  f << (r.lastLine.empty() ? "-" : r.lastLine) << "\n";
  for (const std::vector<std::int64_t>* list : {&r.waitFrames, &r.waitTimes, &r.lateTimes}) {
    f << list->size();
    for (std::int64_t value : *list) f << " " << value;
    f << "\n";
  }
  for (std::uint64_t c : r.checkpoints) f << c << "\n";
  f << r.record;
}

Report ReadReport(const fs::path& file) {
  Report r;
  std::ifstream f(file);
  std::size_t n = 0;
  f >> r.frames >> r.settled >> r.ending >> r.dropped >> r.sawWaitLine >> r.exited >> r.waited >>
      r.largestRollback >> r.lowerings >> r.waitedLate >> n;
  f.ignore();
  std::getline(f, r.lastLine);
  for (std::vector<std::int64_t>* list : {&r.waitFrames, &r.waitTimes, &r.lateTimes}) {
    std::size_t count = 0;
    f >> count;
    list->resize(std::min<std::size_t>(count, 100000));
    for (std::int64_t& value : *list) f >> value;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t c = 0;
    f >> c;
    r.checkpoints.push_back(c);
  }
  f.ignore();
  std::stringstream rest;
  rest << f.rdbuf();
  r.record = rest.str();
  return r;
}

// The body of a side's process.
void RunSide(Side side) {
  alarm(240);  // a side that hangs is killed, and the test fails
  Report report;
  std::string error;
  std::unique_ptr<net::Transport> transport =
      side.role == net::Role::kHost
          ? net::Listen(side.port,
                        net::Encode(net::Refuse{net::RefuseReason::kMatchFull, side.version}),
                        error)
          : net::Connect("127.0.0.1", side.port, 5000, error);
  if (!transport) {
    report.ending = "no-transport";
    WriteReport(side, report);
    return;
  }
  net::Session session(side.role, std::move(transport), side.version);
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  net::Start start{kSeed, kLifeAttempts, static_cast<std::uint8_t>(side.delay)};
  if (side.role == net::Role::kHost) {
    while (!(session.Agreed() && (side.startAfter.empty() || fs::exists(side.startAfter))) &&
           Clock::now() < giveUp)
      session.Service(10);
    if (side.leaveAtTitle) {
      session.Leave();
      report.ending = "title";
      WriteReport(side, report);
      return;
    }
    session.SendStart(start);
  } else {
    std::optional<net::Start> got;
    while (!(side.leaveAtTitle && session.Agreed()) && !(got = session.TakeStart()) &&
           session.ending() == net::Ending::kNone && Clock::now() < giveUp)
      session.Service(10);
    if (side.leaveAtTitle) {
      session.Leave();
      report.ending = "title";
      WriteReport(side, report);
      return;
    }
    if (!got) {
      report.ending = EndingName(session.ending());
      report.lastLine = session.endingDetail();
      WriteReport(side, report);
      return;
    }
    start = *got;
  }
  soak::SampledCanvasBackend& backend = NewMatch(start.seed, start.lifeAttempts);
  SetWaitHook([&session] { session.Service(0); });
  SetEndHook([&session] { session.Leave(); });
  session.BeginMatch(start);
  NetworkMatch match(session);
  match.onSettledDigest = [&](std::uint32_t frame, std::uint64_t digest) {
    if (static_cast<int>(frame) < side.frames) report.checkpoints.push_back(digest);
  };
  std::ofstream(side.out.string() + ".playing").put('\n');

  // The ending's picture stays until Esc: pressed as soon as it is shown.
  backend.onPresent = [&](HeadlessBackend& b) {
    if (session.ending() != net::Ending::kNone) b.Press(kKeyEsc);
  };
  Clock::time_point bindingSince{};
  backend.onIdle = [&](HeadlessBackend& b) {
    // On a key-binding screen: this player thinks for 1.5 s, then presses Esc. A key going
    // up keeps the screen waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Clock::now() - bindingSince > std::chrono::milliseconds(1500))
      b.Tap(kKeyEsc);
    else
      b.Release(kKeyF1);
  };

  soak::Keyboard keyboard(backend);
  soak::RandomKeys keys(kSeed * 7 + 1);
  std::mt19937 timing(kSeed + 3);
  const int seat = side.role == net::Role::kHost ? 0 : 1;
  Clock::time_point lastPaced = Clock::now();
  HoldUpWatch holdUps(kLateMs);
  std::optional<int> waitedEarly;
  try {
    while (static_cast<int>(session.settledFrames()) < side.frames) {
      const int frame = static_cast<int>(session.nextFrame());
      if (session.NeedsLocalInput()) {
        if (side.paced) {
          // Held up since the frame was due, which may be long before this side noticed.
          if (Clock::now() - lastPaced > kLateMs)
            report.lateTimes.push_back(MonotonicMs(lastPaced) + 16);
          std::this_thread::sleep_until(lastPaced + std::chrono::milliseconds(16));
          lastPaced = Clock::now();
        }
        const soak::KeyMask both = keys.At(world().match.gameTime);
        keyboard.Hold(static_cast<soak::KeyMask>((both >> (7 * seat)) & 0x7F));
        const std::uint32_t r = timing() % 100;
        backend.AdvanceClock(r < 40 ? timing() % 16 : r < 95 ? 16 + timing() % 10 : 60);
      }
      if (frame == side.escAt) backend.Press(kKeyEsc);
      if (frame == side.keyBindingAt) {
        bindingSince = Clock::now();
        backend.Tap(kKeyF1);
      }
      if (frame == side.stopAt) raise(SIGSTOP);
      if (frame == 600 && !waitedEarly) waitedEarly = match.waitedFrames();
      const int waitedBefore = match.waitedFrames();
      const PassOutcome pass = match.RunPass();
      if (match.waitedFrames() > waitedBefore) {
        report.waitFrames.push_back(frame);
        report.waitTimes.push_back(MonotonicMs());
      }
      if (match.centreLine() == kWaitLine) report.sawWaitLine = true;
      if (!match.centreLine().empty()) report.lastLine = match.centreLine();
      // Nudged once nothing is guessed, so that no rollback can undo it.
      if (side.perturbAt >= 0 && frame >= side.perturbAt &&
          session.settledFrames() == session.nextFrame()) {
        ShipA().xValue += 1;
        side.perturbAt = -1;
      }
      if (!pass) EndProgram(*pass.leave);  // as the program does
    }
    // The joiner plays last and then leaves; the host waits for it to go.
    if (session.ending() == net::Ending::kNone && side.escAt < 0) {
      const auto until = Clock::now() + std::chrono::seconds(side.role == net::Role::kHost ? 5 : 1);
      while (!session.otherGone() && Clock::now() < until) session.Service(10);
    }
  } catch (const HeadlessExit&) {
    report.exited = true;
  }
  for (std::int64_t since : holdUps.Stop()) report.lateTimes.push_back(since);
  report.frames = static_cast<int>(session.nextFrame());
  report.settled = static_cast<int>(session.settledFrames());
  report.ending = EndingName(session.otherGone().value_or(session.ending()));
  report.dropped = session.dropped();
  report.waited = match.waitedFrames();
  report.waitedLate = match.waitedFrames() - waitedEarly.value_or(match.waitedFrames());
  report.largestRollback = match.largestRollback();
  report.lowerings = match.detailLowerings();
  std::vector<net::FrameInput> frames = session.played();
  if (frames.size() > static_cast<std::size_t>(side.frames))
    frames.resize(static_cast<std::size_t>(side.frames));
  report.record = net::RecordText({side.role, side.version, session.start(), frames});
  WriteReport(side, report);
  session.Leave();
}

// A UDP relay between the joiner and the host that delays every datagram by a random few
// milliseconds (so they overtake each other), drops some, and once holds everything back
// for 1.5 s: ENet must still deliver every packet, in order.
class Shim {
 public:
  // Each datagram held `oneWayMs` and a random 0..5 ms more; `lossPercent` of them lost;
  // with `hold`, everything held back for 1.5 s once the match is under way.
  Shim(std::uint16_t hostPort, std::uint32_t seed, int oneWayMs = 0, int lossPercent = 5,
       bool hold = true)
      : rng_(seed), oneWayMs_(oneWayMs), lossPercent_(lossPercent), hold_(hold) {
    front_ = Bound(0, &frontPort_);
    back_ = Bound(0, nullptr);
    host_.sin_family = AF_INET;
    host_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    host_.sin_port = htons(hostPort);
  }
  ~Shim() { close(front_), close(back_); }
  std::uint16_t port() const { return frontPort_; }
  int dropped = 0, passed = 0;
  // Since when the relay itself was held up by a busy machine for more than kLateMs between
  // two looks at its sockets (ms on the monotonic clock).
  std::vector<std::int64_t> stallTimes;

  // Relays until `done` says stop.
  void Run(const std::function<bool()>& done) {
    // The hold starts once the match's own traffic has begun (a title screen sends a few
    // datagrams a second, a match hundreds), however long the programs took to get there.
    constexpr int kMatchUnderWay = 600;
    std::optional<Clock::time_point> stallFrom;
    auto lastLook = Clock::now();
    while (!done()) {
      pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
      poll(fds, 2, 1);
      const auto now = Clock::now();
      if (now - lastLook > kLateMs) stallTimes.push_back(MonotonicMs(lastLook));
      lastLook = now;
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        Datagram d;
        d.bytes.resize(2048);
        sockaddr_in from{};
        socklen_t n = sizeof from;
        const ssize_t got = recvfrom(fds[i].fd, d.bytes.data(), d.bytes.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &n);
        if (got <= 0) continue;
        d.bytes.resize(static_cast<std::size_t>(got));
        d.toHost = i == 0;
        if (d.toHost) joiner_ = from, knowJoiner_ = true;
        if (rng_() % 100 < static_cast<std::uint32_t>(lossPercent_)) {
          ++dropped;
          continue;
        }
        auto due = now + std::chrono::milliseconds(oneWayMs_ + static_cast<int>(rng_() % 6));
        if (hold_ && !stallFrom && passed >= kMatchUnderWay) stallFrom = now;
        if (stallFrom) {
          const auto stallTo = *stallFrom + std::chrono::milliseconds(1500);
          if (due >= *stallFrom && due < stallTo) due = stallTo;
        }
        queue_.emplace(due, std::move(d));
      }
      while (!queue_.empty() && queue_.begin()->first <= now) {
        const Datagram& d = queue_.begin()->second;
        if (d.toHost)
          sendto(back_, d.bytes.data(), d.bytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(&host_), sizeof host_);
        else if (knowJoiner_)
          sendto(front_, d.bytes.data(), d.bytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(&joiner_), sizeof joiner_);
        ++passed;
        queue_.erase(queue_.begin());
      }
    }
  }

 private:
  struct Datagram {
    bool toHost = false;
    std::vector<std::uint8_t> bytes;
  };
  static int Bound(std::uint16_t port, std::uint16_t* bound) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    if (bound != nullptr) *bound = ntohs(a.sin_port);
    return fd;
  }

  std::mt19937 rng_;
  int oneWayMs_, lossPercent_;
  bool hold_;
  int front_ = -1, back_ = -1;
  std::uint16_t frontPort_ = 0;
  sockaddr_in host_{}, joiner_{};
  bool knowJoiner_ = false;
  std::multimap<Clock::time_point, Datagram> queue_;
};

class NetworkMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orvandel-net-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  }
  void TearDown() override {
    for (pid_t pid : running_) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    if (!HasFailure()) fs::remove_all(dir_);
  }

  pid_t Start(Side side, const char* name) {
    side.out = dir_ / name;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      try {
        RunSide(side);
      } catch (...) {
      }
      std::fflush(nullptr);
      _exit(0);
    }
    running_.push_back(pid);
    return pid;
  }
  bool Ended(pid_t pid) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == 0) return false;
    std::erase(running_, pid);
    return true;
  }
  void WaitFor(pid_t pid) {
    const auto until = Clock::now() + std::chrono::seconds(250);
    while (!Ended(pid) && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Report Read(const char* name) { return ReadReport(dir_ / name); }

  // Replays the host's record of the match on this machine; the digests after every 60th
  // frame.
  static std::vector<std::uint64_t> ReplayRecord(const std::string& text) {
    const std::optional<net::MatchRecord> record = net::ParseRecord(text);
    EXPECT_TRUE(record.has_value());
    if (!record) return {};
    NewMatch(record->start.seed, record->start.lifeAttempts);
    std::vector<std::uint64_t> digests;
    for (std::size_t f = 0; f < record->frames.size(); ++f) {
      PlayNetworkFrame(world(), record->frames[f]);
      if ((f + 1) % net::kDigestEvery == 0) digests.push_back(MatchDigest(world().match));
    }
    return digests;
  }

  // A whole match of 3,000 frames, directly or through the shim; both sides in step with
  // each other and with the replay.
  void PlayInStep(bool throughShim) {
    const std::uint16_t hostPort = FreeUdpPort();
    std::optional<Shim> shim;
    if (throughShim) shim.emplace(hostPort, 99);
    const pid_t host = Start(MakeSide(net::Role::kHost, hostPort), "host");
    const pid_t joiner =
        Start(MakeSide(net::Role::kJoiner, throughShim ? shim->port() : hostPort), "joiner");
    if (shim) shim->Run([&] { return !running_.empty() && Ended(host) && Ended(joiner); });
    WaitFor(joiner);
    WaitFor(host);
    const Report h = Read("host"), j = Read("joiner");
    EXPECT_GE(h.settled, 3000);
    EXPECT_GE(j.settled, 3000);
    EXPECT_EQ(h.ending, "left") << "the joiner leaves when it is done";
    EXPECT_EQ(j.ending, "none");
    ASSERT_EQ(h.checkpoints.size(), 50u);
    EXPECT_EQ(h.checkpoints, j.checkpoints);
    EXPECT_EQ(h.record.substr(h.record.find("\nseed")), j.record.substr(j.record.find("\nseed")))
        << "both sides played the same inputs";
    EXPECT_EQ(ReplayRecord(h.record), h.checkpoints);
    EXPECT_EQ(h.dropped + j.dropped, 0);
    // Both players acted, and the host's frame times varied.
    const std::optional<net::MatchRecord> record = net::ParseRecord(h.record);
    ASSERT_TRUE(record.has_value());
    int acting[2] = {0, 0};
    std::set<int> steps;
    for (const net::FrameInput& f : record->frames) {
      acting[0] += f.actions[0].bits != 0;
      acting[1] += f.actions[1].bits != 0;
      steps.insert(f.values.frameTime);
    }
    EXPECT_GT(acting[0], 1000);
    EXPECT_GT(acting[1], 1000);
    EXPECT_GT(steps.size(), 10u);
    if (shim) {
      EXPECT_GT(shim->dropped, 10);
      EXPECT_TRUE(h.sawWaitLine || j.sawWaitLine) << "the 1.5 s hold shows the wait line";
    }
  }

  fs::path dir_;
  std::vector<pid_t> running_;
};

TEST_F(NetworkMatchTest, TwoProgramsOnLoopbackStayInStepWithEachOtherAndWithAReplay) {
  PlayInStep(false);
}

TEST_F(NetworkMatchTest, DelayedReorderedAndDroppedDatagramsKeepTheMatchInStep) {
  PlayInStep(true);
}

// Two people far apart, each playing a frame every 16 ms: through a relay that holds every
// datagram half the round trip and loses 2 % of them, guesses cover the round trip (and
// are played again when wrong), the detail level is never lowered, both sides stay in step
// with each other and with a replay of the record, and at 300 ms the match still plays to
// its end.
class NetworkLatencyTest : public NetworkMatchTest, public ::testing::WithParamInterface<int> {};

TEST_P(NetworkLatencyTest, AMatchAcrossARoundTripPlaysOnInStep) {
  const int roundTripMs = GetParam();
  const std::uint16_t hostPort = FreeUdpPort();
  Shim shim(hostPort, 7, roundTripMs / 2, 2, false);
  Side hostSide = MakeSide(net::Role::kHost, hostPort);
  Side joinerSide = MakeSide(net::Role::kJoiner, shim.port());
  for (Side* side : {&hostSide, &joinerSide}) side->paced = true, side->delay = 2;
  const pid_t host = Start(hostSide, "host");
  const pid_t joiner = Start(joinerSide, "joiner");
  shim.Run([&] { return !running_.empty() && Ended(host) && Ended(joiner); });
  WaitFor(joiner);
  WaitFor(host);
  const Report h = Read("host"), j = Read("joiner");
  EXPECT_GE(h.settled, 3000);
  EXPECT_GE(j.settled, 3000);
  ASSERT_EQ(h.checkpoints.size(), 50u);
  EXPECT_EQ(h.checkpoints, j.checkpoints);
  EXPECT_EQ(ReplayRecord(h.record), h.checkpoints);
  EXPECT_GT(shim.dropped, 50);
  std::cout << "round trip " << roundTripMs << " ms: waited " << h.waited << " + " << j.waited
            << " frames (" << h.waitedLate << " + " << j.waitedLate
            << " after the first 600), largest rollback " << h.largestRollback << " / "
            << j.largestRollback << " frames, detail lowered " << h.lowerings << " times\n";
  EXPECT_EQ(h.lowerings, 0);
  // Up to 200 ms neither side waits, from the first frame on. A wait is excused only within
  // kExcusedMs after a busy machine held up a side or the relay (the other side waits until
  // time sync levels them), and in the last frames, where the other side has finished and
  // sends no more.
  constexpr std::int64_t kExcusedMs = 2000;
  std::vector<std::int64_t> heldUp = shim.stallTimes;
  heldUp.insert(heldUp.end(), h.lateTimes.begin(), h.lateTimes.end());
  heldUp.insert(heldUp.end(), j.lateTimes.begin(), j.lateTimes.end());
  auto unexcused = [&](const Report& r) {
    int n = 0;
    for (std::size_t i = 0; i < r.waitFrames.size() && i < r.waitTimes.size(); ++i) {
      bool excused = r.waitFrames[i] >= 3000 - net::kMaxPredicted;
      for (std::int64_t at : heldUp)
        excused = excused || (at <= r.waitTimes[i] && r.waitTimes[i] - at <= kExcusedMs);
      n += !excused;
    }
    return n;
  };
  std::cout << "  held up by a busy machine: host " << h.lateTimes.size() << ", joiner "
            << j.lateTimes.size() << ", relay " << shim.stallTimes.size()
            << " times; waits not after one: " << unexcused(h) << " + " << unexcused(j) << "\n";
  for (const Report* side : {&h, &j}) {
    std::cout << "  " << (side == &h ? "host" : "joiner") << " waited at frames:";
    for (std::size_t i = 0; i < side->waitFrames.size() && i < 12; ++i)
      std::cout << " " << side->waitFrames[i];
    std::cout << (side->waitFrames.size() > 12 ? " ...\n" : "\n");
  }
  if (roundTripMs > 0) {
    EXPECT_GT(j.largestRollback, 0);
  }
  if (roundTripMs <= 200) {
    EXPECT_EQ(unexcused(h), 0);
    EXPECT_EQ(unexcused(j), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(RoundTrips, NetworkLatencyTest, ::testing::Values(0, 100, 200, 300));

// One side's world is nudged after frame 100: at the next digest both sides end the match
// "OUT OF STEP" and each writes its record of the match, which tell where they parted.
TEST_F(NetworkMatchTest, WorldsThatPartEndOutOfStepAndBothWriteTheirRecords) {
  const std::uint16_t port = FreeUdpPort();
  const pid_t host = Start(MakeSide(net::Role::kHost, port), "host");
  Side joinerSide = MakeSide(net::Role::kJoiner, port);
  joinerSide.perturbAt = 100;
  const pid_t joiner = Start(joinerSide, "joiner");
  WaitFor(joiner);
  WaitFor(host);
  const Report h = Read("host"), j = Read("joiner");
  for (const Report* r : {&h, &j}) {
    EXPECT_EQ(r->ending, "out-of-step");
    EXPECT_EQ(r->lastLine, "OUT OF STEP");
    EXPECT_TRUE(r->exited);
    EXPECT_LT(r->frames, 200);
  }
  ASSERT_EQ(h.checkpoints.size(), 2u);
  ASSERT_EQ(j.checkpoints.size(), 2u);
  EXPECT_EQ(h.checkpoints[0], j.checkpoints[0]);
  EXPECT_NE(h.checkpoints[1], j.checkpoints[1]);

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir_ / "state" / "orvandel"))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 4u) << "a match record and its text on each side";
  std::set<net::Role> roles;
  for (const fs::path& file : files) {
    std::optional<net::MatchRecord> record;
    if (file.extension() == ".txt") {
      std::ifstream in(file);
      std::stringstream text;
      text << in.rdbuf();
      record = net::ParseRecord(text.str());
    } else {
      const auto bytes = ReadReplayFile(file);
      ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(bytes)) << file;
      record = net::DecodeRecord(std::get<std::vector<std::uint8_t>>(bytes));
    }
    ASSERT_TRUE(record.has_value()) << file;
    roles.insert(record->role);
    EXPECT_EQ(record->start.seed, kSeed);
    EXPECT_GE(record->frames.size(), 120u);
  }
  EXPECT_EQ(roles.size(), 2u) << "one record from each side";
}

// Esc in the match: the program ends and the other side shows "THE OTHER PLAYER LEFT".
TEST_F(NetworkMatchTest, APlayerWhoLeavesTheMatchIsShownAsGoneOnTheOtherSide) {
  const std::uint16_t port = FreeUdpPort();
  const pid_t host = Start(MakeSide(net::Role::kHost, port), "host");
  Side joinerSide = MakeSide(net::Role::kJoiner, port);
  joinerSide.escAt = 400;
  const pid_t joiner = Start(joinerSide, "joiner");
  WaitFor(joiner);
  WaitFor(host);
  const Report h = Read("host"), j = Read("joiner");
  EXPECT_TRUE(j.exited);
  EXPECT_EQ(j.frames, 400);
  EXPECT_EQ(h.ending, "left");
  EXPECT_EQ(h.lastLine, "THE OTHER PLAYER LEFT");
  EXPECT_TRUE(h.exited);
  EXPECT_GE(h.frames, 400);
}

// The host opens the key-binding screens: the joiner waits, with the wait line after a
// second; Esc on the prompt ends the host's program, and the joiner learns that it left.
TEST_F(NetworkMatchTest, WhileOneSideBindsKeysTheOtherWaitsAndSeesItLeave) {
  const std::uint16_t port = FreeUdpPort();
  Side hostSide = MakeSide(net::Role::kHost, port);
  hostSide.keyBindingAt = 300;
  const pid_t host = Start(hostSide, "host");
  const pid_t joiner = Start(MakeSide(net::Role::kJoiner, port), "joiner");
  WaitFor(host);
  WaitFor(joiner);
  const Report h = Read("host"), j = Read("joiner");
  EXPECT_TRUE(h.exited);
  EXPECT_EQ(h.ending, "none");
  EXPECT_TRUE(j.sawWaitLine);
  EXPECT_EQ(j.ending, "left");
  EXPECT_EQ(j.lastLine, "THE OTHER PLAYER LEFT");
  EXPECT_GE(j.frames, 300);
}

// A joiner who leaves the host's title screen frees the seat: the next one plays. A host
// who leaves its title screen tells the joiner waiting there.
TEST_F(NetworkMatchTest, LeavingTheTitleScreenFreesTheSeatOrTellsTheJoiner) {
  const std::uint16_t port = FreeUdpPort();
  Side hostSide = MakeSide(net::Role::kHost, port);
  hostSide.startAfter = dir_ / "early-left";
  hostSide.frames = 200;
  const pid_t host = Start(hostSide, "host");
  Side early = MakeSide(net::Role::kJoiner, port);
  early.leaveAtTitle = true;
  WaitFor(Start(early, "early"));
  std::ofstream(dir_ / "early-left").put('\n');
  Side second = MakeSide(net::Role::kJoiner, port);
  second.frames = 200;
  const pid_t joiner = Start(second, "joiner");
  WaitFor(joiner);
  WaitFor(host);
  EXPECT_EQ(Read("early").ending, "title");
  EXPECT_GE(Read("joiner").settled, 200);
  const Report h = Read("host");
  EXPECT_GE(h.settled, 200);
  EXPECT_EQ(h.checkpoints, Read("joiner").checkpoints);

  const std::uint16_t port2 = FreeUdpPort();
  Side leavingHost = MakeSide(net::Role::kHost, port2);
  leavingHost.leaveAtTitle = true;
  const pid_t host2 = Start(leavingHost, "host2");
  const pid_t joiner2 = Start(MakeSide(net::Role::kJoiner, port2), "joiner2");
  WaitFor(joiner2);
  WaitFor(host2);
  EXPECT_EQ(Read("joiner2").ending, "left");
}

// A side that stops answering: after 5 s of silence the other shows "CONNECTION LOST".
TEST_F(NetworkMatchTest, FiveSecondsOfSilenceEndTheMatchAsConnectionLost) {
  const std::uint16_t port = FreeUdpPort();
  const pid_t host = Start(MakeSide(net::Role::kHost, port), "host");
  Side joinerSide = MakeSide(net::Role::kJoiner, port);
  joinerSide.stopAt = 200;
  Start(joinerSide, "joiner");
  const auto before = Clock::now();
  WaitFor(host);
  const Report h = Read("host");
  EXPECT_EQ(h.ending, "lost");
  EXPECT_EQ(h.lastLine, "CONNECTION LOST");
  EXPECT_TRUE(h.exited);
  EXPECT_GE(Clock::now() - before, std::chrono::seconds(5));
}

// A second joiner while a match is on is told so and sent away; the match goes on.
TEST_F(NetworkMatchTest, ASecondJoinerIsRefused) {
  const std::uint16_t port = FreeUdpPort();
  Side hostSide = MakeSide(net::Role::kHost, port);
  hostSide.frames = 600;
  const pid_t host = Start(hostSide, "host");
  Side joinerSide = MakeSide(net::Role::kJoiner, port);
  joinerSide.frames = 600;
  const pid_t joiner = Start(joinerSide, "joiner");
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (!fs::exists(dir_ / "joiner.playing") && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const pid_t third = Start(MakeSide(net::Role::kJoiner, port), "third");
  WaitFor(third);
  WaitFor(joiner);
  WaitFor(host);
  const Report t = Read("third");
  EXPECT_EQ(t.ending, "refused");
  EXPECT_NE(t.lastLine.find("already in a match"), std::string::npos) << t.lastLine;
  EXPECT_GE(Read("host").settled, 600);
  EXPECT_EQ(Read("host").checkpoints, Read("joiner").checkpoints);
}

// Programs of two versions do not play together; the joiner is told why.
TEST_F(NetworkMatchTest, AnotherVersionIsRefusedWithTheReason) {
  const std::uint16_t port = FreeUdpPort();
  Side hostSide = MakeSide(net::Role::kHost, port);
  hostSide.version = "1.0";
  const pid_t host = Start(hostSide, "host");
  Side joinerSide = MakeSide(net::Role::kJoiner, port);
  joinerSide.version = "0.9";
  const pid_t joiner = Start(joinerSide, "joiner");
  WaitFor(joiner);
  kill(host, SIGKILL);  // still waiting for a player of its own version
  WaitFor(host);
  const Report j = Read("joiner");
  EXPECT_EQ(j.ending, "refused");
  EXPECT_NE(j.lastLine.find("version 1.0"), std::string::npos) << j.lastLine;
  EXPECT_NE(j.lastLine.find("version 0.9"), std::string::npos) << j.lastLine;
}

}  // namespace
