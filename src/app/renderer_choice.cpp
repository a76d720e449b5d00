/*
 * Decides between OpenGL and software frames and keeps the reason as text. ChooseRenderer settles
 * the request first, from the command line or else the environment, and asks for the GL renderer's
 * name only if the request is still auto. ChoiceLine then puts the result into words.
 */
#include "app/renderer_choice.h"

#include <algorithm>
#include <cctype>

std::optional<RendererRequest> ParseRendererRequest(std::string_view text) {
  if (text == "gl") return RendererRequest::kGl;
  if (text == "software") return RendererRequest::kSoftware;
  if (text == "auto") return RendererRequest::kAuto;
  return std::nullopt;
}

bool IsSoftwareGlRenderer(std::string_view glRenderer) {
  std::string lower(glRenderer);
  // tolower is undefined for negative values other than EOF, so each character goes through
  // unsigned char first.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Mesa's llvmpipe, softpipe and swrast, and the renderer Windows and Apple fall back to.
  for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                "gdi generic", "apple software renderer"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

// A decision holds either a choice or an error, so callers must check before using the choice.
// When the command line gives a request, the environment is not even parsed, and a bad value there
// does no harm.
RendererDecision ChooseRenderer(std::optional<RendererRequest> commandLine, const char* environment,
                                const std::function<std::optional<std::string>()>& glRenderer) {
  RendererDecision decision;
  std::string source;
  // Stays auto when neither source speaks. An explicit auto takes the same path below, where the
  // source is not mentioned.
  RendererRequest request = RendererRequest::kAuto;
  if (commandLine) {
    request = *commandLine;
    source = "--renderer";
  } else if (environment != nullptr && *environment != '\0') {
    const std::optional<RendererRequest> parsed = ParseRendererRequest(environment);
    if (!parsed) {
      decision.error = "orvandel: ORVANDEL_RENDERER is \"" + std::string(environment) +
                       "\"; it must be " + std::string(kRendererValues);
      return decision;
    }
    request = *parsed;
    source = "ORVANDEL_RENDERER";
  }
  if (request == RendererRequest::kGl) {
    decision.choice = RendererChoice{Renderer::kGl, "asked for by " + source};
  } else if (request == RendererRequest::kSoftware) {
    decision.choice = RendererChoice{Renderer::kSoftware, "asked for by " + source};
  } else if (const std::optional<std::string> name = glRenderer(); !name) {
    // Having no context is tested before the name is read, as the later branches dereference it.
    decision.choice = RendererChoice{Renderer::kSoftware, "no OpenGL context could be made"};
  } else if (IsSoftwareGlRenderer(*name)) {
    decision.choice = RendererChoice{Renderer::kSoftware,
                                     "the OpenGL renderer \"" + *name + "\" runs on the processor"};
  } else {
    decision.choice = RendererChoice{Renderer::kGl, "the OpenGL renderer is \"" + *name + "\""};
  }
  return decision;
}

std::string ChoiceLine(const RendererChoice& choice) {
  return std::string("orvandel: ") +
         (choice.renderer == Renderer::kGl ? "OpenGL frames" : "software frames") + " (" +
         choice.why + ")";
}
