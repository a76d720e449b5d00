// How frames are shown: through OpenGL, or drawn by the software canvas and shown through
// the window's surface. OpenGL unless its renderer is itself a software rasterizer (where
// the software canvas costs a fraction of it); the command line, then the environment
// variable ORVANDEL_RENDERER, can say otherwise.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class RendererRequest { kAuto, kGl, kSoftware };
enum class Renderer { kGl, kSoftware };

// "gl", "software" or "auto"; nothing for any other text.
std::optional<RendererRequest> ParseRendererRequest(std::string_view text);

// The values a request accepts, for messages and the help.
inline constexpr std::string_view kRendererValues = "gl, software or auto";

// Whether a GL_RENDERER string names a rasterizer that runs on the processor.
bool IsSoftwareGlRenderer(std::string_view glRenderer);

struct RendererChoice {
  Renderer renderer = Renderer::kGl;
  std::string why;  // what decided it, for the line printed at start
};

// The request from the command line (if given) wins over the environment's (if set and
// not empty); with neither, or with auto, the GL renderer decides, and it is asked for only
// then: glRenderer gives its name, or nothing when no GL context can be made (software
// frames then, which need no GL).
// Returns an error line instead when the environment's value is not one of the three.
struct RendererDecision {
  std::optional<RendererChoice> choice;
  std::string error;
};
RendererDecision ChooseRenderer(std::optional<RendererRequest> commandLine, const char* environment,
                                const std::function<std::optional<std::string>()>& glRenderer);

// The line printed once at start, e.g. "orvandel: software frames (the OpenGL renderer
// "llvmpipe (LLVM 15.0.6, 256 bits)" runs on the processor)".
std::string ChoiceLine(const RendererChoice& choice);
