// The SDL backends (OpenGL, and the window surface with the software canvas) on a virtual X
// server of its own: the same scenes drawn through the platform operations must give the
// same pixels as on the headless backend.
#include "platform/sdl_backend.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/match_start.h"
#include "app/world.h"
#include "game/ammo.h"
#include "platform/headless_backend.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/png_image.h"
#include "platform/sdl_surface_backend.h"
#include "x_window_pixels.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr int kWidth = 320, kHeight = 200;

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// An Xvfb that picks a free display number and reports it through a pipe.
struct XServer {
  pid_t pid = -1;
  std::string display;

  std::string Start(const std::string& program) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const std::string fd = std::to_string(fds[1]);
    pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
      close(fds[0]);
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with the test, however it ends
      int devNull = open("/dev/null", O_WRONLY);
      if (devNull >= 0) dup2(devNull, 1), dup2(devNull, 2);
      // -noreset: the server would otherwise restart, refusing connections for a moment,
      // whenever its last client leaves.
      execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
            "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return "Xvfb reported no display number within 10 s";
    display = ":" + number;
    return "";
  }

  void Stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
};

XServer server;
std::string serverProblem;  // why the server could not be started, if it could not
bool xvfbMissing = false;

class SdlBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string program = FindProgram("Xvfb");
    if (program.empty()) {
      xvfbMissing = true;
      return;
    }
    serverProblem = server.Start(program);
    if (serverProblem.empty()) setenv("DISPLAY", server.display.c_str(), 1);
  }

  static void TearDownTestSuite() {
    UseBackend(std::make_unique<HeadlessBackend>());  // closes any SDL window first
    server.Stop();
  }

  void SetUp() override {
    if (xvfbMissing) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(serverProblem, "");
  }
};

// --- Same pixels as the headless backend ------------------------------------------------

TImage TestImage() {
  // Two 12 x 10 frames with every kind of alpha the mask and blend modes must tell apart.
  TImage image;
  image.width = 12;
  image.height = 10;
  image.handleX = 6;
  image.handleY = 5;
  image.id = NewImageId();
  const Argb alphas[] = {0, 64, 127, 128, 200, 255};
  for (int f = 0; f < 2; ++f) {
    std::vector<Argb> pixels;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        Argb a = alphas[(x + y * 5 + f) % 6];
        Argb rgb = (static_cast<Argb>(x * 20) << 16) | (static_cast<Argb>(y * 25) << 8) |
                   static_cast<Argb>(f == 0 ? 255 : 90);
        pixels.push_back((a << 24) | rgb);
      }
    }
    image.frames.push_back(pixels);
  }
  return image;
}

void PointsWithAlpha() {
  SetClsColor(30, 60, 90);
  Cls();
  SetBlend(3);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      SetColor(x * 4, y * 6, 255 - x * 3);
      SetAlpha(((x + y * 7) % 11) / 10.0f);
      Plot(5 + x, 5 + y);
    }
  }
  SetBlend(1);
  SetColor(255, 255, 0);
  for (int i = 0; i <= 20; ++i) {
    SetAlpha(i / 20.0f);  // drawn from 0.5 up
    Plot(5 + i * 2, 60);
  }
  SetAlpha(1);
  DrawLine(100, 10, 180, 70);
  DrawLine(0, 199, 319, 0);  // corner to corner
}

void Rectangles() {
  SetColor(200, 40, 40);
  DrawRect(10, 10, 40, 20);
  DrawRect(60.25f, 10.75f, 30.5f, 20.5f);
  DrawRect(300, 190, 50, 50);  // runs off the display
  SetBlend(3);
  SetAlpha(0.5f);
  SetColor(40, 200, 90);
  DrawRect(20, 20, 60, 30);
  SetAlpha(0.2f);
  DrawRect(40, 5, 100, 100);
  SetBlend(1);
  SetAlpha(0.49f);
  DrawRect(0, 0, kWidth, kHeight);  // below the mask threshold: nothing
}

// Level and upright lines (filled as runs), overlapping whole-pixel rectangles blended in
// order, and both cut by a viewport.
void RunsAndPixelRects() {
  SetClsColor(20, 20, 40);
  Cls();
  SetColor(255, 255, 255);
  DrawLine(10, 10, 120, 10);
  DrawLine(120, 14, 10, 14, 0);  // leftward, without its last pixel
  DrawLine(10.7f, 20.2f, 10.1f, 90.9f);
  DrawLine(14, 90, 14, 20);
  DrawLine(30, 30, 30, 30);  // a single pixel
  SetBlend(3);
  SetAlpha(0.125f);
  const Rect rects[] = {{40, 40, 60, 1},  {40, 40, 1, 30}, {50, 45, 20, 20},   {55, 50, 20, 20},
                        {55, 50, 20, 20}, {90, 60, 1, 1},  {300, 180, 40, 40}, {-5, 100, 20, 3}};
  SetColor(255, 200, 0);
  FillPixelRects(rects, std::size(rects));
  SetAlpha(0.6f);
  SetColor(0, 120, 255);
  DrawLine(0, 120, 319, 120);
  DrawLine(200, 0, 200, 199);
  SetViewport(150, 130, 60, 40);
  DrawLine(0, 150, 319, 150);
  DrawLine(170, 0, 170, 199);
  FillPixelRects(rects, std::size(rects));
  const Rect inView[] = {{140, 125, 30, 10}, {160, 140, 5, 100}};
  SetBlend(1);
  SetAlpha(1);
  FillPixelRects(inView, std::size(inView));
  SetViewport(0, 0, kWidth, kHeight);
}

void ClippedByViewport() {
  SetClsColor(0, 0, 80);
  Cls();
  SetViewport(20, 15, 70, 40);
  SetClsColor(90, 20, 20);
  Cls();
  SetColor(255, 255, 255);
  DrawLine(0, 30, 319, 30);
  DrawRect(80, 40, 30, 30);
  PrintText("clipped text", 50, 10);
  SetViewport(280, 150, 100, 100);  // partly off the display
  SetClsColor(10, 200, 10);
  Cls();
  Plot(290, 160);
  Plot(250, 160);  // outside
  SetViewport(0, 0, kWidth, kHeight);
}

void Text() {
  PrintText("Keys 1 to 9 --- set player life attempts", 0, 0);
  SetColor(255, 128, 0);
  std::string all;
  for (int c = 32; c < 128; ++c) all += static_cast<char>(c);
  PrintText(all.substr(0, 32), 0, 20);
  PrintText(all.substr(32, 32), 0, 40);
  PrintText(all.substr(64), 0, 60);
  SetBlend(3);
  SetColor(90, 90, 255);
  DrawRect(0, 90, 200, 30);
  SetColor(255, 255, 255);
  SetAlpha(0.6f);
  PrintText("Orvandel version 1.0", 4, 97);
}

void TextAfterReopening() {
  PrintText("before", 0, 0);
  OpenDisplay(kWidth, kHeight, 0, 60, 0);  // a new context: the font texture is rebuilt
  PrintText("after reopening", 0, 20);
}

void ImageBlits() {
  const TImage image = TestImage();
  SetClsColor(50, 50, 50);
  Cls();
  BlitImage(image, 20, 20, 0);
  BlitImage(image, 40, 20, 1);
  SetColor(255, 100, 0);
  BlitImage(image, 60, 20, 0);
  SetBlend(3);
  SetColor(255, 255, 255);
  BlitImage(image, 20, 50, 0);
  BlitImage(image, 40, 50, 1);
  SetAlpha(0.7f);
  SetColor(100, 255, 200);
  BlitImage(image, 60, 50, 0);
  BlitImage(image, 316, 196, 1);  // cut by the display's edge
}

// Batches of points large enough to be drawn as one layer, overlapping up to four deep
// with every kind of alpha, in both blend modes, cut by the viewport and the display.
void PointBatches() {
  SetClsColor(30, 60, 90);
  Cls();
  std::vector<Spark> sparks;
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int i = 0; i < 4000; ++i) {
    const float alpha = static_cast<float>(next(11)) / 10.0f;
    sparks.push_back({static_cast<int>(next(70)), static_cast<int>(next(60)),
                      static_cast<std::uint8_t>(next(256)), static_cast<std::uint8_t>(next(256)),
                      static_cast<std::uint8_t>(next(256)), alpha});
  }
  SetBlend(3);
  SetViewport(4, 4, 50, 40);
  PlotPoints(sparks.data(), sparks.size());
  for (Spark& s : sparks) s.x += 80;
  SetViewport(0, 0, kWidth, kHeight);
  PlotPoints(sparks.data(), sparks.size());
  for (Spark& s : sparks) s.x += 80, s.y += 100;
  SetBlend(1);
  PlotPoints(sparks.data(), sparks.size());
  for (Spark& s : sparks) s.x += 70, s.y += 70;  // partly off the display
  SetBlend(3);
  PlotPoints(sparks.data(), sparks.size());
  PlotPoints(sparks.data(), 100);  // a small batch, drawn point by point
  for (Spark& s : sparks)
    s.x = static_cast<int>(next(kWidth)), s.y = static_cast<int>(next(kHeight));
  PlotPoints(sparks.data(), 300);  // a batch too sparse for a layer, drawn point by point
  SetColor(255, 255, 255);         // the last point's colour and alpha stay set
  DrawRect(0, 190, 10, 10);
}

// Runs of like drawing broken by every change a batch must honour, each overlapping what
// came before so that any drawing out of order shows: two pictures in turn, rectangles and
// points between them, the clip changed in the middle of a run, blend switched back and
// forth, and more large point batches (each its own layer) than a frame usually has.
void InterleavedBatches() {
  const TImage first = TestImage();
  TImage second = TestImage();
  second.id = NewImageId();
  for (auto& frame : second.frames)
    for (Argb& p : frame) p ^= 0x00FF00FFu;  // other colours, the same alphas
  std::vector<Spark> sparks;
  for (int i = 0; i < 1200; ++i)
    sparks.push_back({i % 40, i / 40, static_cast<std::uint8_t>(i * 7),
                      static_cast<std::uint8_t>(255 - i), 200, (i % 9) / 8.0f});
  SetClsColor(40, 30, 20);
  Cls();
  for (int i = 0; i < 24; ++i) {
    const float x = 10.0f + static_cast<float>(i % 12) * 7,
                y = 10.0f + static_cast<float>(i / 12) * 6;
    SetBlend(i % 5 == 4 ? 1 : 3);
    SetAlpha(i % 3 == 0 ? 1.0f : 0.6f);
    SetColor(255, 255 - i * 8, 128 + i * 4);
    BlitImage(i % 2 == 0 ? first : second, x, y, i % 3 == 0 ? 1 : 0);
    if (i % 4 == 1) DrawRect(x - 2, y + 3, 5, 4);
    if (i % 6 == 2) Plot(x + 3, y - 1);
    if (i == 11) {  // the clip changes inside a run of one picture
      SetViewport(30, 5, 60, 30);
      BlitImage(second, x + 3, y + 5, 0);
    }
  }
  SetViewport(0, 0, kWidth, kHeight);
  for (int layer = 0; layer < 6; ++layer) {
    for (Spark& s : sparks) s.x = s.x % 40 + 100 + layer * 9, s.y = s.y % 30 + 60 + layer * 5;
    SetBlend(layer % 2 == 0 ? 3 : 1);
    PlotPoints(sparks.data(), sparks.size());
    SetBlend(3);
    SetAlpha(0.5f);
    SetColor(255, 255, 255);
    BlitImage(layer % 2 == 0 ? second : first, 120.0f + static_cast<float>(layer) * 9, 70,
              layer % 2);
    const Rect strip[] = {{100 + layer * 9, 62 + layer * 5, 30, 2}};
    FillPixelRects(strip, std::size(strip));
  }
}

TPixmap Render(std::unique_ptr<Backend> backend, void (*scene)()) {
  UseBackend(std::move(backend));
  OpenDisplay(kWidth, kHeight, 0, 60, 0);
  scene();
  return GrabPixmap(-4, -4, kWidth + 8, kHeight + 8);  // the border is outside the display
}

// What the X server shows in the current backend's window.
TPixmap ShownWindow() {
  auto& backend = dynamic_cast<SdlWindowBackend&>(CurrentBackend());
  TPixmap shown;
  shown.pixels = ShownPixels(backend.Window(), backend.Width(), backend.Height());
  if (!shown.pixels.empty()) shown.width = backend.Width(), shown.height = backend.Height();
  return shown;
}

TPixmap Crop(const TPixmap& from, int x, int y, int width, int height) {
  TPixmap out;
  out.width = width, out.height = height;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) out.pixels.push_back(ReadPixel(from, x + i, y + j));
  return out;
}

int ChannelDifference(Argb a, Argb b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    most = std::max(most, std::abs(d));
  }
  return most;
}

// Pixels whose channels differ by more than `tolerance`, the first few of them spelled out.
std::string Differences(const TPixmap& sdl, const TPixmap& headless, int tolerance) {
  if (sdl.width != headless.width || sdl.height != headless.height) return "sizes differ";
  std::ostringstream out;
  int count = 0;
  for (int y = 0; y < sdl.height; ++y) {
    for (int x = 0; x < sdl.width; ++x) {
      const Argb a = ReadPixel(sdl, x, y), b = ReadPixel(headless, x, y);
      if (ChannelDifference(a, b) > tolerance && ++count <= 5) {
        char line[96];
        std::snprintf(line, sizeof line, "  screen (%d, %d): sdl %08X, headless %08X\n", x - 4,
                      y - 4, a, b);
        out << line;
      }
    }
  }
  if (count == 0) return "";
  return std::to_string(count) + " pixels differ:\n" + out.str();
}

// OpenGL blends in 8 bits per channel, the headless canvas in floating point: where alpha
// blending mixes colours the two may round apart by one step.
// The scenes, with the one-step tolerance GL's 8-bit blending needs.
struct Scene {
  const char* name;
  void (*scene)();
  int tolerance;
};
const Scene kScenes[] = {
    {"points with alpha", PointsWithAlpha, 1},
    {"rectangles", Rectangles, 1},
    {"clipping by viewport", ClippedByViewport, 0},
    {"text", Text, 1},
    {"text after reopening", TextAfterReopening, 0},
    {"image blits", ImageBlits, 1},
    {"runs and pixel rectangles", RunsAndPixelRects, 1},
    {"point batches", PointBatches, 1},
    // Pictures blended over pictures: two steps of rounding stack.
    {"interleaved batches", InterleavedBatches, 2},
};

TEST_F(SdlBackendTest, DrawsTheSamePixelsAsTheHeadlessBackend) {
  for (const Scene& s : kScenes) {
    const TPixmap headless = Render(std::make_unique<HeadlessBackend>(), s.scene);
    const TPixmap sdl = Render(std::make_unique<SdlBackend>(), s.scene);
    EXPECT_EQ(Differences(sdl, headless, s.tolerance), "") << s.name;
  }
}

// The window-surface backend draws with the headless canvas's own code: exactly the same
// pixels, both read back and as the X server shows them.
TEST_F(SdlBackendTest, SoftwareFramesAreTheHeadlessPixelsExactly) {
  for (const Scene& s : kScenes) {
    const TPixmap headless = Render(std::make_unique<HeadlessBackend>(), s.scene);
    auto owned = std::make_unique<SdlSurfaceBackend>();
    SdlSurfaceBackend* surface = owned.get();
    const TPixmap readBack = Render(std::move(owned), s.scene);
    EXPECT_EQ(Differences(readBack, headless, 0), "") << s.name;
    EXPECT_TRUE(surface->DrawsIntoTheSurface()) << s.name;
    Flip(0);
    const TPixmap shown = ShownWindow();
    EXPECT_EQ(Differences(shown, Crop(headless, 4, 4, kWidth, kHeight), 0), "") << s.name;
  }
}

// --- Display modes and events -------------------------------------------------------------

// Both SDL backends, made afresh.
const struct {
  const char* name;
  std::unique_ptr<Backend> (*make)();
} kSdlBackends[] = {
    {"OpenGL", []() -> std::unique_ptr<Backend> { return std::make_unique<SdlBackend>(); }},
    {"window surface",
     []() -> std::unique_ptr<Backend> { return std::make_unique<SdlSurfaceBackend>(); }},
};

TEST_F(SdlBackendTest, OpensWindowsOfTheAskedSize) {
  for (const auto& b : kSdlBackends) {
    UseBackend(b.make());
    EXPECT_EQ(DesktopPixelWidth(), 1920) << b.name;
    EXPECT_EQ(DesktopPixelHeight(), 1080) << b.name;
    const struct {
      int width, height, depth;
    } modes[] = {{1024, 768, 0}, {1440, 900, 0}, {1920, 1080, 32}, {1024, 768, 0}};
    for (const auto& m : modes) {
      OpenDisplay(m.width, m.height, m.depth, 60, 0);
      EXPECT_EQ(DisplayWidth(), m.width) << b.name;
      EXPECT_EQ(DisplayHeight(), m.height) << b.name;
    }
    // A full-screen mode no screen has: the open one is kept, as on every backend.
    testing::internal::CaptureStderr();
    OpenDisplay(30000, 20000, 32, 60, 0);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(DisplayWidth(), 1024) << b.name;
    EXPECT_EQ(DisplayHeight(), 768) << b.name;
    EXPECT_NE(message.find("keeping 1024x768"), std::string::npos) << b.name << ": " << message;
  }
}

TEST_F(SdlBackendTest, OpenFailsWithoutAnXServer) {
  UseBackend(std::make_unique<HeadlessBackend>());  // no SDL video left running
  int unused = 200;
  struct stat st;
  while (stat(("/tmp/.X11-unix/X" + std::to_string(unused)).c_str(), &st) == 0) ++unused;
  std::string display = ":";  // appended: GCC 12 warns (-Wrestrict, at -O3) about ":" + string
  display += std::to_string(unused);
  setenv("DISPLAY", display.c_str(), 1);
  for (const auto& b : kSdlBackends) {
    const std::unique_ptr<Backend> backend = b.make();
    std::string error;
    EXPECT_FALSE(backend->Open(DisplayMode{640, 480, 0, 60, 0}, error)) << b.name;
    EXPECT_NE(error, "") << b.name;
    EXPECT_EQ(backend->Width(), 0) << b.name;
    EXPECT_EQ(backend->DesktopWidth(), 0) << b.name;
    EXPECT_EQ(backend->DesktopHeight(), 0) << b.name;
  }
  setenv("DISPLAY", server.display.c_str(), 1);
}

struct RecordingSink : InputSink {
  std::string log;
  void KeyDown(int code, bool isRepeat) override {
    log += (isRepeat ? "repeat " : "down ") + std::to_string(code) + ";";
  }
  void KeyUp(int code) override { log += "up " + std::to_string(code) + ";"; }
  void FocusLost() override { log += "focus lost;"; }
  void CloseRequest() override { log += "close;"; }
};

SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, int repeat) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = static_cast<Uint8>(repeat);
  e.key.keysym.scancode = scancode;
  return e;
}

SDL_Event WindowEvent(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  return e;
}

TEST_F(SdlBackendTest, TurnsSdlEventsIntoKeyAndWindowEvents) {
  for (const auto& b : kSdlBackends) {
    SCOPED_TRACE(b.name);
    UseBackend(b.make());
    OpenDisplay(200, 100, 0, 60, 0);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    const struct {
      const char* name;
      SDL_Event event;
      const char* expected;
    } cases[] = {
        {"key down", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W, 0), "down 87;"},
        {"auto-repeat", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_1, 1), "repeat 97;"},
        {"key up", KeyEvent(SDL_KEYUP, SDL_SCANCODE_ESCAPE, 0), "up 27;"},
        {"key without a code", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LGUI, 0), ""},
        {"quit", quit, "close;"},
        {"close button", WindowEvent(SDL_WINDOWEVENT_CLOSE), "close;"},
        {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), "focus lost;"},
    };
    RecordingSink drain;
    CurrentBackend().PumpEvents(drain);  // whatever the new window produced
    for (const auto& c : cases) {
      SDL_Event e = c.event;
      ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
      RecordingSink sink;
      CurrentBackend().PumpEvents(sink);
      EXPECT_EQ(sink.log, c.expected) << c.name;
    }
    SDL_Event e = KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, 0);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    RecordingSink sink;
    CurrentBackend().WaitEvents(sink, 5000);
    EXPECT_EQ(sink.log, "down 13;") << "WaitEvents";
  }
}

void ShowAndWait5Ms() {
  Flip(0);
  const std::uint32_t start = SDL_GetTicks();
  while (SDL_GetTicks() - start < 5) {
  }
}

// The window-surface backend asks the X server for events only now and then: a key the
// server sends is seen by the first read after the next sleep, or a few milliseconds after
// the last look, a frame shown or not.
TEST_F(SdlBackendTest, TheWindowSurfaceSeesAKeyAtTheFirstReadAfterASleepOrAWhile) {
  UseBackend(std::make_unique<SdlSurfaceBackend>());
  ASSERT_TRUE(OpenDisplay(200, 100, 0, 60, 0));
  SDL_Window* window = static_cast<SdlSurfaceBackend&>(CurrentBackend()).Window();
  Flip(0);
  ClearKeyState();
  ASSERT_EQ(IsDown(kKeyW), 0);  // the events are read now
  const struct {
    const char* name;
    void (*pass)();
  } boundaries[] = {{"a sleep", [] { SleepMs(1); }},
                    {"a frame shown, then 5 ms without a sleep", ShowAndWait5Ms}};
  for (const auto& b : boundaries) {
    for (bool press : {true, false}) {
      ASSERT_TRUE(SendKeyW(window, press));
      b.pass();
      EXPECT_EQ(IsDown(kKeyW), press ? 1 : 0) << b.name;
    }
  }
}

// --- The window on a desktop --------------------------------------------------------------

TEST(PictureFit, ThePictureFillsTheWindowWithItsShapeKept) {
  struct Case {
    int pw, ph, ww, wh;
    PictureFit fit;
  } cases[] = {
      {1024, 768, 1024, 768, {0, 0, 1024, 768, true}},        // its own size
      {1024, 768, 2048, 1536, {0, 0, 2048, 1536, true}},      // 2 x 2 blocks
      {1024, 768, 2560, 1600, {256, 32, 2048, 1536, true}},   // 2x, bars all round
      {1024, 768, 3840, 2160, {896, 312, 2048, 1536, true}},  // room for 2.8x: 2x, crisp
      {1024, 768, 1300, 700, {183, 0, 933, 700, false}},      // bars at the sides
      {1024, 768, 800, 1000, {0, 200, 800, 600, false}},      // bars above and below
      {1440, 900, 1920, 1080, {96, 0, 1728, 1080, false}},
      {1440, 900, 2047, 900, {303, 0, 1440, 900, true}},  // its height: pixel for pixel
      {1024, 768, 0, 768, {0, 0, 0, 0, true}},            // no window: nothing drawn
  };
  for (const Case& c : cases) {
    const PictureFit f = FitPicture(c.pw, c.ph, c.ww, c.wh);
    const std::string shown = std::to_string(c.ww) + "x" + std::to_string(c.wh);
    EXPECT_EQ(f.x, c.fit.x) << shown;
    EXPECT_EQ(f.y, c.fit.y) << shown;
    EXPECT_EQ(f.width, c.fit.width) << shown;
    EXPECT_EQ(f.height, c.fit.height) << shown;
    EXPECT_EQ(f.whole, c.fit.whole) << shown;
  }
}

TEST(PictureFit, ANewWindowOpensAtTheDesktopsDensity) {
  struct Case {
    double dpi;
    int desktopH, usableW, usableH, multiple;
  } cases[] = {
      {96, 1080, 1920, 1050, 1},  {0, 1080, 1920, 1050, 1},   {192, 2160, 3840, 2130, 2},
      {0, 2160, 3840, 2130, 2},   {288, 2160, 3840, 2130, 2},  // 3x does not fit
      {144, 1600, 2560, 1570, 2}, {120, 1440, 2560, 1410, 1}, {0, 1440, 2560, 1410, 1},
      {192, 768, 1024, 740, 1},  // the desktop is smaller than the picture
      {-1, 4320, 7680, 4290, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowMultiple(1024, 768, c.dpi, c.desktopH, c.usableW, c.usableH), c.multiple)
        << c.dpi << " dpi, " << c.usableW << "x" << c.usableH;
}

// The picture at twice its size: each pixel a 2 x 2 block.
TPixmap Doubled(const TPixmap& p) {
  TPixmap out;
  out.width = p.width * 2, out.height = p.height * 2;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.pixels.push_back(ReadPixel(p, x / 2, y / 2));
  return out;
}

TPixmap ShownAt(int width, int height) {
  auto& backend = dynamic_cast<SdlWindowBackend&>(CurrentBackend());
  TPixmap shown;
  shown.pixels = ShownPixels(backend.Window(), width, height);
  if (!shown.pixels.empty()) shown.width = width, shown.height = height;
  return shown;
}

void PumpUntilShownSize(int width, int height) {
  auto& backend = dynamic_cast<SdlWindowBackend&>(CurrentBackend());
  for (int i = 0; i < 200; ++i) {
    PressCount(0);  // pumps the events
    int w = 0, h = 0;
    SDL_GetWindowSize(backend.Window(), &w, &h);
    if (w == width && h == height) {
      PressCount(0);
      return;
    }
    SDL_Delay(10);
  }
}

// Resized, the window shows the last frame again at once, scaled, without a new frame; the
// frames drawn after that are the same game pixels; an exposed window never shows a frame
// that is still being drawn; Alt+Enter is the window's, not the game's.
TEST_F(SdlBackendTest, AResizedOrExposedWindowShowsTheLastFrameScaled) {
  for (const auto& b : kSdlBackends) {
    SCOPED_TRACE(b.name);
    const TPixmap headless = Render(std::make_unique<HeadlessBackend>(), Text);
    const TPixmap frame = Crop(headless, 4, 4, kWidth, kHeight);
    UseBackend(b.make());
    OpenDisplay(kWidth, kHeight, 0, 60, 0);
    Text();
    Flip(0);
    auto& backend = dynamic_cast<SdlWindowBackend&>(CurrentBackend());
    SDL_SetWindowSize(backend.Window(), kWidth * 2, kHeight * 2);
    PumpUntilShownSize(kWidth * 2, kHeight * 2);
    EXPECT_EQ(Differences(ShownAt(kWidth * 2, kHeight * 2), Doubled(frame), 1), "")
        << "resized, no new frame";
    EXPECT_EQ(DisplayWidth(), kWidth);
    EXPECT_EQ(DisplayHeight(), kHeight);

    // A frame begun but not presented stays unseen when the window is exposed.
    SetClsColor(200, 0, 0);
    Cls();
    SDL_Event exposed = WindowEvent(SDL_WINDOWEVENT_EXPOSED);
    ASSERT_EQ(SDL_PushEvent(&exposed), 1);
    PressCount(0);
    EXPECT_EQ(Differences(ShownAt(kWidth * 2, kHeight * 2), Doubled(frame), 1), "")
        << "exposed while a frame is drawn";

    SetClsColor(0, 0, 0);  // the drawing state the display opened with
    SetColor(255, 255, 255);
    SetAlpha(1);
    SetBlend(1);
    Cls();
    Text();
    EXPECT_EQ(Differences(GrabPixmap(-4, -4, kWidth + 8, kHeight + 8), headless, 1), "")
        << "drawn in a window twice the picture's size";
    Flip(0);
    EXPECT_EQ(Differences(ShownAt(kWidth * 2, kHeight * 2), Doubled(frame), 1), "")
        << "a new frame, scaled";

    SDL_SetWindowSize(backend.Window(), kWidth, kHeight);
    PumpUntilShownSize(kWidth, kHeight);
    EXPECT_EQ(Differences(ShownAt(kWidth, kHeight), frame, 1), "") << "back to its size";

    RecordingSink sink;
    CurrentBackend().PumpEvents(sink);
    SDL_Event altEnter = KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, 0);
    altEnter.key.keysym.mod = KMOD_LALT;
    ASSERT_EQ(SDL_PushEvent(&altEnter), 1);
    CurrentBackend().PumpEvents(sink);
    EXPECT_EQ(sink.log, "") << "Alt+Enter";
  }
}

// --- Gamepads through SDL's virtual joystick ---------------------------------------------

// A pad made in this process, of the game-controller type, with every button and axis and
// a rumble motor; the test drives it as a player would.
class VirtualPad {
 public:
  explicit VirtualPad(const char* name, Uint16 type = SDL_JOYSTICK_TYPE_GAMECONTROLLER)
      : name_(name) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = type;
    desc.naxes = type == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? SDL_CONTROLLER_AXIS_MAX : 2;
    desc.nbuttons = type == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? SDL_CONTROLLER_BUTTON_MAX : 3;
    desc.name = name_.c_str();
    desc.userdata = this;
    desc.Rumble = [](void* self, Uint16 low, Uint16 high) {
      static_cast<VirtualPad*>(self)->rumbles.push_back({low, high});
      return 0;
    };
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) joystick_ = SDL_JoystickOpen(index);
    if (joystick_ != nullptr) id_ = SDL_JoystickInstanceID(joystick_);
  }
  ~VirtualPad() { Detach(); }

  bool Attached() const { return joystick_ != nullptr; }
  void Button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, b, down ? SDL_PRESSED : SDL_RELEASED);
  }
  void Axis(SDL_GameControllerAxis a, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick_, a, value);
  }
  void Detach() {
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
  }

  struct Rumble {
    Uint16 low, high;
  };
  std::vector<Rumble> rumbles;

 private:
  std::string name_;
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

class SdlGamepadTest : public SdlBackendTest {
 protected:
  void SetUp() override {
    SdlBackendTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // Pads print a line when they take or leave a player; kept from the output unless the
    // test fails.
    CaptureStdout();
    capturing_ = true;
    UseBackend(std::make_unique<SdlBackend>());
    OpenDisplay(320, 240, 0, 60, 0);
    // Pads are made before the game's first look at them, as if plugged in before start.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    joystickStarted_ = true;
    // SDL hands pad events only to a program whose window has the keyboard focus.
    SDL_Window* window = SDL_GetWindowFromID(1);
    for (Uint32 id = 1; window == nullptr && id < 16; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    SDL_SetWindowInputFocus(window);
    for (int i = 0; i < 100 && SDL_GetKeyboardFocus() == nullptr; ++i) {
      SDL_PumpEvents();
      SDL_Delay(10);
    }
    ASSERT_NE(SDL_GetKeyboardFocus(), nullptr) << "the window never got the focus";
  }
  void TearDown() override {
    UseBackend(std::make_unique<HeadlessBackend>());
    if (joystickStarted_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    if (!capturing_) return;
    const std::string out = TakeStdout();
    if (HasFailure()) std::fputs(out.c_str(), stderr);
  }
  std::string TakeStdout() {
    capturing_ = false;
    return GetCapturedStdout();
  }
  // Pumps until the pad's state holds, or half a second has passed.
  template <class Predicate>
  bool Eventually(Predicate holds) {
    for (int i = 0; i < 50; ++i) {
      if (holds()) return true;
      SDL_Delay(10);
    }
    return holds();
  }

  bool joystickStarted_ = false;
  bool capturing_ = false;
};

TEST_F(SdlGamepadTest, EveryButtonAndAxisOfTheLayoutReachesThePlayersPad) {
  VirtualPad pad("ORVANDEL test pad");
  ASSERT_TRUE(pad.Attached()) << SDL_GetError();
  ASSERT_TRUE(Eventually([] { return PadOf(1).connected; }));
  EXPECT_FALSE(PadOf(2).connected);

  const struct {
    SDL_GameControllerButton sdl;
    PadButton button;
  } buttons[] = {
      {SDL_CONTROLLER_BUTTON_A, PadButton::kA},
      {SDL_CONTROLLER_BUTTON_B, PadButton::kB},
      {SDL_CONTROLLER_BUTTON_X, PadButton::kX},
      {SDL_CONTROLLER_BUTTON_Y, PadButton::kY},
      {SDL_CONTROLLER_BUTTON_BACK, PadButton::kBack},
      {SDL_CONTROLLER_BUTTON_START, PadButton::kStart},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadButton::kLeftShoulder},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadButton::kRightShoulder},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, PadButton::kDpadUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadButton::kDpadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::kDpadLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadButton::kDpadRight},
  };
  for (const auto& b : buttons) {
    pad.Button(b.sdl, true);
    const std::uint16_t only = static_cast<std::uint16_t>(1u << static_cast<int>(b.button));
    EXPECT_TRUE(Eventually([&] { return PadOf(1).buttons == only; }))
        << SDL_GameControllerGetStringForButton(b.sdl) << " gives " << PadOf(1).buttons;
    pad.Button(b.sdl, false);
    EXPECT_TRUE(Eventually([] { return PadOf(1).buttons == 0; }));
  }
  // Buttons outside the layout do nothing.
  pad.Button(SDL_CONTROLLER_BUTTON_GUIDE, true);
  pad.Button(SDL_CONTROLLER_BUTTON_LEFTSTICK, true);
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_TRUE(Eventually([] { return PadOf(1).buttons == 1u; }));
  EXPECT_EQ(PadPressCount(PadButton::kA), 2) << "A went down twice";

  const struct {
    SDL_GameControllerAxis sdl;
    PadAxis axis;
    Sint16 value;
  } axes[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, PadAxis::kLeftX, -20000},
      {SDL_CONTROLLER_AXIS_LEFTY, PadAxis::kLeftY, 17000},
      {SDL_CONTROLLER_AXIS_RIGHTX, PadAxis::kRightX, 32767},
      {SDL_CONTROLLER_AXIS_RIGHTY, PadAxis::kRightY, -32768},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, PadAxis::kLeftTrigger, 30000},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, PadAxis::kRightTrigger, 12000},
  };
  for (const auto& a : axes) {
    pad.Axis(a.sdl, a.value);
    // SDL maps a virtual trigger's -32768..32767 onto 0..32767.
    const bool trigger = a.axis == PadAxis::kLeftTrigger || a.axis == PadAxis::kRightTrigger;
    EXPECT_TRUE(Eventually([&] {
      const int got = PadOf(1).Axis(a.axis);
      return trigger ? got > 0 : got == a.value;
    })) << SDL_GameControllerGetStringForAxis(a.sdl)
        << " gives " << PadOf(1).Axis(a.axis);
  }
  const std::string out = TakeStdout();
  EXPECT_EQ(out.rfind("orvandel: gamepad \"", 0), 0u) << out;
  EXPECT_NE(out.find("\" flies player 1\n"), std::string::npos) << out;
}

TEST_F(SdlGamepadTest, PadsComeAndGoAndTheThirdWaitsForAFreePlayer) {
  VirtualPad first("Pad One"), second("Pad Two");
  ASSERT_TRUE(first.Attached() && second.Attached()) << SDL_GetError();
  ASSERT_TRUE(Eventually([] { return PadOf(2).connected; }));
  // A joystick SDL cannot map as a game controller flies nobody and prints nothing.
  VirtualPad stick("Odd Stick", SDL_JOYSTICK_TYPE_ARCADE_STICK);
  VirtualPad third("Pad Three");
  ASSERT_TRUE(third.Attached());
  third.Button(SDL_CONTROLLER_BUTTON_Y, true);
  first.Button(SDL_CONTROLLER_BUTTON_X, true);
  ASSERT_TRUE(Eventually([] { return PadOf(1).Held(PadButton::kX); }));
  first.Detach();
  EXPECT_TRUE(Eventually([] { return PadOf(1).connected && !PadOf(1).Held(PadButton::kX); }));
  third.Button(SDL_CONTROLLER_BUTTON_Y, false);
  third.Button(SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_TRUE(Eventually([] { return PadOf(1).Held(PadButton::kB); }))
      << "the third pad took player 1";
  second.Detach();
  EXPECT_TRUE(Eventually([] { return !PadOf(2).connected; }));
  const std::string out = TakeStdout();
  const char* lines[] = {"flies player 1", "flies player 2", "no longer flies player 1",
                         "flies player 1", "no longer flies player 2"};
  std::size_t at = 0;
  for (const char* line : lines) {
    at = out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in\n" << out;
    ++at;
  }
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5) << out;
  EXPECT_EQ(out.find("Odd Stick"), std::string::npos) << out;
}

TEST_F(SdlGamepadTest, AHitInAMatchShakesThePadOfTheShipHit) {
  VirtualPad one("Pad One"), two("Pad Two");
  ASSERT_TRUE(one.Attached() && two.Attached()) << SDL_GetError();
  StartMatch({.seed = 7u});  // on the backend and window in place
  ASSERT_TRUE(Eventually([] { return PadOf(2).connected; }));
  world().match.ammoList.AddLast(
      Ammo::Create(world().match.random, ShipB().xValue, ShipB().yValue, 0, 0, 0, kRockets));
  ASSERT_TRUE(RunFramePass());
  ASSERT_LT(ShipB().lifePoints, 1000);
  EXPECT_TRUE(one.rumbles.empty());
  ASSERT_FALSE(two.rumbles.empty());
  EXPECT_GT(two.rumbles[0].low, 16000);
  EXPECT_GT(two.rumbles[0].high, 16000);
  ResetWorld();
}

}  // namespace
