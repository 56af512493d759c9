// The renderer draws a label where the stand-in measures it: inside the box widget_labels
// gives it, as wide and as tall as the basic font's glyph cells say.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "plugin/shell/host_api.h"
#include "simhost/basic_font.h"
#include "simhost/png_renderer.h"
#include "simhost/widget_labels.h"
#include "support/temporary_folder.h"

namespace simhost::testing {
namespace {

using skyweave::testing::TemporaryFolder;

constexpr int kWidth = 400, kHeight = 200;

struct Bounds {
  int left = INT_MAX, top = INT_MIN, right = INT_MIN, bottom = INT_MAX;  // host pixels, y up
};

// The bounds of the bright pixels (caption text on the darker panel) inside the host box.
Bounds inkWithin(cairo_surface_t* image, const Bounds& box) {
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  Bounds ink;
  for (int row = kHeight - box.top; row < kHeight - box.bottom; ++row) {
    for (int column = box.left; column < box.right; ++column) {
      const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + row * stride + column * 4);
      if (((pixel >> 16) & 0xFF) < 160) continue;  // the panel is 84, the text 242
      ink = {std::min(ink.left, column), std::max(ink.top, kHeight - row),
             std::max(ink.right, column + 1), std::min(ink.bottom, kHeight - row - 1)};
    }
  }
  return ink;
}

TEST(PngRenderer, CaptionsFillTheirMeasuredBoxAndStayInIt) {
  struct Case {
    std::string label;
    int width;                               // 8 pixels a character
    bool reachesRight, reachesTopAndBottom;  // glyphs whose ink fills their cells
  };
  const Case cases[] = {{"MMMMMMMMMMMMMMM", 120, true, false},
                        {"|||", 24, false, true},
                        {"Call/Nickname:", 112, false, false}};
  DrawnFrame frame;
  frame.ops.push_back(WidgetOp{xpWidgetClass_SubWindow, 0, kHeight, kWidth, 0, ""});
  std::vector<WidgetOp> captions;
  for (const Case& c : cases) {
    const int top = 150 - 40 * static_cast<int>(captions.size());
    captions.push_back(
        WidgetOp{xpWidgetClass_Caption, 40, top, 360, top - kBasicFontCharHeight, c.label});
    frame.ops.push_back(captions.back());
  }
  TemporaryFolder folder;
  const auto file = folder.path() / "labels.png";
  renderPng(frame, SceneView{kWidth, kHeight, 0, 0, 0, false, 1000, {}}, file);
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
      cairo_image_surface_create_from_png(file.c_str()), cairo_surface_destroy);
  ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);

  for (std::size_t i = 0; i < captions.size(); ++i) {
    const Case& c = cases[i];
    const LabelBox label = *labelBox(captions[i]);
    EXPECT_EQ(label.right - label.left, c.width) << c.label;
    // Searched with room around the box; antialiasing may light one pixel past a cell's edge.
    const Bounds ink = inkWithin(
        image.get(), {label.left - 10, label.top + 10, label.right + 10, label.bottom - 10});
    // Without ink the empty bounds would pass every containment check below.
    ASSERT_LT(ink.left, ink.right) << c.label << " was not drawn";
    EXPECT_GE(ink.left, label.left - 1) << c.label;
    EXPECT_LE(ink.right, label.right + 1) << c.label;
    EXPECT_LE(ink.top, label.top + 1) << c.label;
    EXPECT_GE(ink.bottom, label.bottom - 1) << c.label;
    if (c.reachesRight) {
      EXPECT_GE(ink.right, label.right - 2) << c.label;
    }
    if (c.reachesTopAndBottom) {
      EXPECT_GE(ink.top, label.top - 1) << c.label;
      EXPECT_LE(ink.bottom, label.bottom + 1) << c.label;
    }
  }
}

}  // namespace
}  // namespace simhost::testing
