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
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "platform/headless_backend.h"
#include "platform/platform.h"
#include "platform/png_image.h"
#include "platform/sdl_surface_backend.h"
#include "x_window_pixels.h"

namespace {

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
    {"points with alpha", PointsWithAlpha, 1},       {"rectangles", Rectangles, 1},
    {"clipping by viewport", ClippedByViewport, 0},  {"text", Text, 1},
    {"text after reopening", TextAfterReopening, 0}, {"image blits", ImageBlits, 1},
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

TEST_F(SdlBackendTest, OpensWindowsOfTheAskedSize) {
  UseBackend(std::make_unique<SdlBackend>());
  EXPECT_EQ(DesktopPixelWidth(), 1920);
  EXPECT_EQ(DesktopPixelHeight(), 1080);
  const struct { int width, height; } modes[] = {{1024, 768}, {1440, 900}, {1024, 768}};
  for (const auto& m : modes) {
    OpenDisplay(m.width, m.height, 0, 60, 0);
    EXPECT_EQ(DisplayWidth(), m.width);
    EXPECT_EQ(DisplayHeight(), m.height);
  }
}

TEST_F(SdlBackendTest, OpenFailsWithoutAnXServer) {
  UseBackend(std::make_unique<HeadlessBackend>());  // no SDL video left running
  int unused = 200;
  struct stat st;
  while (stat(("/tmp/.X11-unix/X" + std::to_string(unused)).c_str(), &st) == 0) ++unused;
  setenv("DISPLAY", (":" + std::to_string(unused)).c_str(), 1);
  {
    SdlBackend backend;
    std::string error;
    EXPECT_FALSE(backend.Open(DisplayMode{640, 480, 0, 60, 0}, error));
    EXPECT_NE(error, "");
    EXPECT_EQ(backend.Width(), 0);
    EXPECT_EQ(backend.DesktopWidth(), 0);
    EXPECT_EQ(backend.DesktopHeight(), 0);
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
  UseBackend(std::make_unique<SdlBackend>());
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

}  // namespace
