// Which way frames are shown: the command line, then ORVANDEL_RENDERER, then the GL renderer.
#include "app/renderer_choice.h"

#include <gtest/gtest.h>

namespace {

// The table includes a hardware renderer whose string mentions LLVM, so that word alone must not
// mark a renderer as software. An empty string and virgl count as not software too.
TEST(RendererChoiceTest, SoftwareGlRenderersAreRecognised) {
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 swrast", true},
      {"GDI Generic", true},
      {"Apple Software Renderer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {"virgl", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSoftwareGlRenderer(c.renderer), c.software) << c.renderer;
}

TEST(RendererChoiceTest, TheOptionThenTheVariableThenTheGlRendererDecide) {
  constexpr auto G = Renderer::kGl;
  constexpr auto S = Renderer::kSoftware;
  const std::optional<RendererRequest> none;
  const struct {
    std::optional<RendererRequest> option;
    // Null stands for a variable that is not set; an empty one must behave the same and leave the
    // decision to the GL renderer.
    const char* variable;
    std::optional<std::string> glRenderer;  // nothing: no GL context
    Renderer expected;
    const char* why;
    // Whether the GL renderer may be queried at all. An explicit gl or software settles the matter
    // first, so no context is needed for it.
    bool asksGl;
  } cases[] = {
      {none, nullptr, "Mesa Intel(R) UHD Graphics 620", G,
       "the OpenGL renderer is \"Mesa Intel(R) UHD Graphics 620\"", true},
      {none, nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)", S,
       "the OpenGL renderer \"llvmpipe (LLVM 15.0.6, 256 bits)\" runs on the processor", true},
      {none, nullptr, std::nullopt, S, "no OpenGL context could be made", true},
      {none, "", "llvmpipe", S, "the OpenGL renderer \"llvmpipe\" runs on the processor", true},
      {none, "auto", "NVIDIA GeForce", G, "the OpenGL renderer is \"NVIDIA GeForce\"", true},
      {none, "gl", "llvmpipe", G, "asked for by ORVANDEL_RENDERER", false},
      {none, "software", "NVIDIA GeForce", S, "asked for by ORVANDEL_RENDERER", false},
      {RendererRequest::kGl, "software", "llvmpipe", G, "asked for by --renderer", false},
      {RendererRequest::kSoftware, "gl", "NVIDIA GeForce", S, "asked for by --renderer", false},
      {RendererRequest::kSoftware, "nonsense", "NVIDIA", S, "asked for by --renderer", false},
      {RendererRequest::kAuto, "software", "NVIDIA GeForce", G,
       "the OpenGL renderer is \"NVIDIA GeForce\"", true},
  };
  // An option given on the command line hides the variable completely: "nonsense" there raises no
  // error, and the option auto overrides "software" and goes on to ask GL.
  for (const auto& c : cases) {
    bool asked = false;
    // The callback stands in for creating a GL context and notes that it was called, so the test
    // can check when the query happens as well as its outcome.
    const RendererDecision d = ChooseRenderer(c.option, c.variable, [&] {
      asked = true;
      return c.glRenderer;
    });
    // The null check is needed because a std::string cannot be built from a null pointer.
    const std::string label =
        std::string(c.variable ? c.variable : "(unset)") + " / " + c.glRenderer.value_or("(no GL)");
    // Stops the test here on failure, since the checks below dereference the choice.
    ASSERT_TRUE(d.choice.has_value()) << label << ": " << d.error;
    EXPECT_EQ(d.choice->renderer, c.expected) << label;
    EXPECT_EQ(d.choice->why, c.why) << label;
    EXPECT_EQ(asked, c.asksGl) << label;
  }
}

TEST(RendererChoiceTest, ABadVariableIsOneClearLine) {
  // Matching is exact: case counts, longer or shorter words fail, and surrounding spaces are not
  // trimmed.
  for (const char* bad : {"GL", "opengl", "soft", " gl", "gl "}) {
    bool asked = false;
    const RendererDecision d = ChooseRenderer(std::nullopt, bad, [&] {
      asked = true;
      return std::optional<std::string>("llvmpipe");
    });
    EXPECT_FALSE(d.choice.has_value()) << bad;
    EXPECT_EQ(d.error, "orvandel: ORVANDEL_RENDERER is \"" + std::string(bad) +
                           "\"; it must be gl, software or auto")
        << bad;
    EXPECT_EQ(d.error.find('\n'), std::string::npos);
    // A bad value is refused before GL is asked, and it does not fall back to the automatic choice
    // even though the callback could supply a renderer.
    EXPECT_FALSE(asked);
  }
}

TEST(RendererChoiceTest, RequestsAndTheLinePrintedAtStart) {
  EXPECT_EQ(ParseRendererRequest("gl"), RendererRequest::kGl);
  EXPECT_EQ(ParseRendererRequest("software"), RendererRequest::kSoftware);
  EXPECT_EQ(ParseRendererRequest("auto"), RendererRequest::kAuto);
  // The parser refuses an empty string, although ChooseRenderer accepts an empty variable as
  // unset; the two cases must stay distinct. "gl=1" shows that a valid beginning is not enough.
  for (const char* bad : {"", "GL", "Software", "sw", "gl=1"})
    EXPECT_FALSE(ParseRendererRequest(bad).has_value()) << bad;
  // The reason is placed in parentheses word for word, quotes included, and the line carries no
  // newline of its own.
  EXPECT_EQ(ChoiceLine({Renderer::kSoftware, "asked for by --renderer"}),
            "orvandel: software frames (asked for by --renderer)");
  EXPECT_EQ(ChoiceLine({Renderer::kGl, "the OpenGL renderer is \"X\""}),
            "orvandel: OpenGL frames (the OpenGL renderer is \"X\")");
}

}  // namespace
