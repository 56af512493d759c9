// Texts the plug-in draws are single-byte: the status file and the screenshot show them as
// Latin-1, whatever bytes they hold.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

#include "sim_fixture.h"
#include "simhost/run_logs.h"

namespace simhost::testing {
namespace {

// What a window draws this frame, one string a line from its top.
std::vector<std::string> shownTexts;

// Draws each text 20 pixels below the one before, starting at 700, so three texts land at 700, 680
// and 660.
void drawTexts(XPLMWindowID, void*) {
  float white[3] = {1, 1, 1};
  int y = 700;
  for (const std::string& text : shownTexts) {
    XPLMDrawString(white, 100, y, const_cast<char*>(text.c_str()), nullptr, xplmFont_Basic);
    y -= 20;
  }
}

// Reads the whole file as raw bytes; binary mode keeps them unchanged on every platform.
std::string fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using TextEncoding = SimTest;

TEST_F(TextEncoding, EightBitTextShowsAsLatin1InTheStatusFileAndTheScreenshot) {
  XPLMWindowID window =
      XPLMCreateWindow(50, 750, 600, 400, 1, drawTexts, nullptr, nullptr, nullptr);
  // Sets the texts, runs one frame so the window draws them, then returns the screenshot bytes;
  // comparing results between calls shows whether the picture changed.
  auto screen = [&](std::vector<std::string> texts, const char* name) {
    shownTexts = std::move(texts);
    sim().runFrames(1);
    const std::filesystem::path file = folder_ / name;
    sim().screenshot(file, {.trafficView = false});
    return fileBytes(file);
  };
  const std::string none = screen({}, "none.png");
  const std::string eightBit = screen({"Zo\xeb", "chat \xff\x80"}, "eight-bit.png");
  const std::string andAfter = screen({"Zo\xeb", "chat \xff\x80", "AFTER"}, "after.png");
  EXPECT_TRUE(eightBit != none) << "the 8-bit texts are not drawn";
  // The third picture differs only if drawing went on past the 8-bit texts.
  EXPECT_TRUE(andAfter != eightBit) << "the text after them is not drawn";

  const std::filesystem::path status = folder_ / "status.json";
  ASSERT_NO_THROW(writeStatus(status, sim()));
  // The status holds the three texts from the last frame, each byte read as the Latin-1 character
  // of the same value.
  const nlohmann::json texts = nlohmann::json::parse(fileBytes(status)).at("text");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].at("text"), "Zo\u00eb");
  EXPECT_EQ(texts[1].at("text"), "chat \u00ff\u0080");
  XPLMDestroyWindow(window);
}

}  // namespace
}  // namespace simhost::testing
