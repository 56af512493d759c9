/*
 * Paints a recorded frame into a PNG with Cairo. renderPng first draws a sky and ground backdrop
 * tilted by the scene's pitch and bank, then an optional north-up traffic view, then each recorded
 * op in order, so later ops cover earlier ones. Painter wraps the Cairo context: it turns host y
 * (up from the bottom) into Cairo y (down from the top). It also scales the font so each glyph
 * fills the basic font's cell, which keeps basicFontWidth measurements in step with what is drawn.
 * releaseRendererCaches frees Cairo's and Fontconfig's process-wide caches.
 */
#include "simhost/png_renderer.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>

#include "plugin/shell/host_api.h"
#include "simhost/basic_font.h"
#include "simhost/latin1.h"
#include "simhost/widget_labels.h"

#ifdef SKYWEAVE_SANITIZE
// Fontconfig keeps its caches for the life of the process and never frees them; in a sanitizer
// build that would be reported as a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace simhost {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr const char* kFontFace = "DejaVu Sans Mono";
constexpr int kLineHeight = 12;  // between wrapped lines
// Pitch moves the horizon by this much: 5 degrees moves it 40 pixels.
constexpr double kHorizonPixelsPerDegree = 8.0;
constexpr int kTrafficViewSize = 220;

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

class Painter {
 public:
  // Text comes out in the basic font's glyph cell: the monospace face is scaled to its width
  // and its height (the tallest ASCII glyph, "|", from top to bottom), with unhinted metrics so
  // that no glyph is rounded wider.
  Painter(cairo_t* cr, int height) : cr_(cr), height_(height) {
    cairo_select_font_face(cr_, kFontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
    // Measuring "|" at size 1 gives the face's proportions, which the matrix below scales
    // separately in x and y.
    cairo_set_font_size(cr_, 1.0);
    cairo_text_extents_t bar;
    cairo_text_extents(cr_, "|", &bar);
    cairo_matrix_t scale;
    // For example, if "|" advances 0.6 and stands 0.9 tall at size 1, x is scaled by
    // kBasicFontCharWidth/0.6 and y by kBasicFontCharHeight/0.9.
    cairo_matrix_init_scale(&scale, kBasicFontCharWidth / bar.x_advance,
                            kBasicFontCharHeight / bar.height);
    cairo_set_font_matrix(cr_, &scale);
    // This is the cell's reach above the baseline at the new scale; minus half a cell, it is the
    // baseline's distance below the cell's middle, which textCentredOn subtracts.
    const double reachAbove = -bar.y_bearing / bar.height * kBasicFontCharHeight;
    baselineBelowMiddle_ = reachAbove - kBasicFontCharHeight / 2.0;
  }
  // Host y (up) to Cairo y (down).
  double flip(double y) const { return height_ - y; }
  cairo_t* cr() const { return cr_; }

  void colour(double r, double g, double b, double a = 1.0) {
    cairo_set_source_rgba(cr_, r, g, b, a);
  }
  // A host rectangle (left, top, right, bottom; y up).
  void rect(double left, double top, double right, double bottom) {
    // Cairo rectangles grow downward from their corner. On a 100-high surface, host (10, 50, 30,
    // 20) becomes corner (10, 50), 20 wide and 30 high.
    cairo_rectangle(cr_, left, flip(top), right - left, top - bottom);
  }
  void fillRect(double left, double top, double right, double bottom) {
    rect(left, top, right, bottom);
    cairo_fill(cr_);
  }
  void strokeRect(double left, double top, double right, double bottom) {
    cairo_set_line_width(cr_, 1.0);
    // The half-pixel inset puts the 1-pixel outline on whole pixels inside the rectangle rather
    // than across two.
    cairo_rectangle(cr_, left + 0.5, flip(top) + 0.5, right - left - 1, top - bottom - 1);
    cairo_stroke(cr_);
  }
  // Text whose baseline starts at host (x, y).
  void text(double x, double y, const std::string& text) {
    cairo_move_to(cr_, x, flip(y));
    // Host text is Latin-1, while Cairo takes UTF-8.
    cairo_show_text(cr_, latin1ToUtf8(text).c_str());
    cairo_new_path(cr_);  // no current point for the next shape to join
  }
  // Text from x whose glyph cells are centred on host y.
  void textCentredOn(double x, double y, const std::string& text) {
    this->text(x, y - baselineBelowMiddle_, text);
  }

 private:
  cairo_t* cr_;
  int height_;
  double baselineBelowMiddle_;
};

void paintBackdrop(Painter& p, const SceneView& scene) {
  cairo_t* cr = p.cr();
  cairo_save(cr);
  // The horizon centre moves down 8 pixels for each degree of positive pitch.
  cairo_translate(cr, scene.width / 2.0,
                  scene.height / 2.0 + scene.pitchDegrees * kHorizonPixelsPerDegree);
  // Rotating by minus the bank tilts the horizon against the bank.
  cairo_rotate(cr, -scene.bankDegrees * kRadiansPerDegree);
  // The sky and ground rectangles are each 2·reach wide and reach high, above and below the line y
  // = 0.
  const double reach = scene.width + scene.height;
  // The gradient runs from deep blue reach/2 above the horizon to pale blue at it; Cairo's default
  // padding keeps the end colours beyond those points.
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, -reach / 2, 0, 0);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.16, 0.36, 0.66);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.62, 0.78, 0.92);
  cairo_set_source(cr, sky);
  cairo_rectangle(cr, -reach, -reach, 2 * reach, reach);
  cairo_fill(cr);
  cairo_pattern_destroy(sky);
  cairo_pattern_t* ground = cairo_pattern_create_linear(0, 0, 0, reach / 2);
  cairo_pattern_add_color_stop_rgb(ground, 0, 0.42, 0.50, 0.30);
  cairo_pattern_add_color_stop_rgb(ground, 1, 0.28, 0.34, 0.20);
  cairo_set_source(cr, ground);
  cairo_rectangle(cr, -reach, 0, 2 * reach, reach);
  cairo_fill(cr);
  cairo_pattern_destroy(ground);
  // Restoring drops the translation and rotation before anything else is drawn.
  cairo_restore(cr);
}

// North-up, the user in the middle, in the lower-left corner.
void paintTrafficView(Painter& p, const SceneView& scene) {
  cairo_t* cr = p.cr();
  // The view sits 10 pixels in from the left and top: host top height-10 flips to Cairo y 10.
  const double size = kTrafficViewSize, left = 10, top = scene.height - 10.0;
  const double cx = left + size / 2, cy = p.flip(top) + size / 2;  // Cairo coordinates
  // Pixels per metre, with the range on the outer ring 8 pixels inside the edge: a range of 10000
  // m gives 102/10000.
  const double scale = (size / 2 - 8) / scene.trafficRangeMeters;
  cairo_save(cr);
  cairo_rectangle(cr, left, p.flip(top), size, size);
  // The clip keeps far blips inside the square until the restore at the end lifts it.
  cairo_clip(cr);
  p.colour(0.02, 0.06, 0.04, 0.75);
  cairo_paint(cr);
  p.colour(0.3, 0.8, 0.4, 0.5);
  cairo_set_line_width(cr, 1.0);
  // Rings at half and full range; each is its own sub-path, so no line joins them.
  for (double ring : {0.5, 1.0}) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, ring * (size / 2 - 8), 0, 2 * std::numbers::pi);
  }
  cairo_stroke(cr);
  // The triangle points up (north) before rotation, so rotating clockwise by the heading points it
  // along the track.
  auto marker = [&](double x, double y, double headingDegrees) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, headingDegrees * kRadiansPerDegree);
    cairo_move_to(cr, 0, -6);
    cairo_line_to(cr, 4, 5);
    cairo_line_to(cr, -4, 5);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
  };
  p.colour(1, 1, 1);
  marker(cx, cy, scene.headingDegrees);
  for (const auto& blip : scene.traffic) {
    // North is up, so a northward offset lowers Cairo y.
    const double x = cx + blip.eastMeters * scale, y = cy - blip.northMeters * scale;
    p.colour(1.0, 0.8, 0.2);
    marker(x, y, blip.headingDegrees);
    cairo_move_to(cr, x + 6, y - 4);
    cairo_show_text(cr, std::to_string(blip.index).c_str());
    // Clears the current point left by the index text.
    cairo_new_path(cr);
  }
  p.colour(0.6, 1.0, 0.7);
  // Whole kilometres: 9600 m reads "10 km".
  const std::string range =
      std::to_string(static_cast<int>(std::lround(scene.trafficRangeMeters / 1000))) + " km";
  cairo_move_to(cr, left + 6, p.flip(top) + 14);
  cairo_show_text(cr, ("N  " + range).c_str());
  cairo_restore(cr);
}

// Breaks text into lines no wider than the wrap width, at blanks where it can.
std::vector<std::string> wrapLines(const std::string& text, std::optional<int> wrapWidth) {
  // No width, or one of zero or less, keeps the text as one line.
  if (!wrapWidth || *wrapWidth <= 0) return {text};
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    const std::string candidate = line.empty() ? word : line + " " + word;
    // A word starts a new line only when the current line has something in it. A single word wider
    // than the width stays whole on its own line; "ab cd ef", where only "ab cd" fits, gives "ab
    // cd" and "ef".
    if (!line.empty() && basicFontWidth(candidate) > *wrapWidth) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    // Skips the blank after the word; past the last word, at reaches text.size() and the loop
    // ends.
    at = end + 1;
  }
  // The last line is always added, so empty text gives one empty line.
  lines.push_back(line);
  return lines;
}

void paintText(Painter& p, const TextOp& op) {
  p.colour(op.rgb[0], op.rgb[1], op.rgb[2]);
  int y = op.y;
  for (const auto& line : wrapLines(op.text, op.wrapWidth)) {
    p.text(op.x, y, line);
    // Each further line goes kLineHeight lower, since host y grows upward.
    y -= kLineHeight;
  }
}

void paintPrimitive(Painter& p, const PrimitiveOp& op) {
  cairo_t* cr = p.cr();
  const auto& v = op.vertices;
  auto source = [&](const Vertex& vertex) {
    p.colour(vertex.rgba[0], vertex.rgba[1], vertex.rgba[2], vertex.rgba[3]);
  };
  auto polygon = [&](std::size_t first, std::size_t count) {
    // A filled shape takes only its first vertex's colour; other vertex colours are not blended.
    source(v[first]);
    cairo_move_to(cr, v[first].x, p.flip(v[first].y));
    for (std::size_t i = 1; i < count; ++i)
      cairo_line_to(cr, v[first + i].x, p.flip(v[first + i].y));
    cairo_close_path(cr);
    cairo_fill(cr);
  };
  auto line = [&](const Vertex& a, const Vertex& b) {
    source(a);
    cairo_set_line_width(cr, 1.0);
    // The half-pixel offset puts 1-pixel lines on pixel centres; y takes minus 0.5 because flip
    // has already turned up into down.
    cairo_move_to(cr, a.x + 0.5, p.flip(a.y) - 0.5);
    cairo_line_to(cr, b.x + 0.5, p.flip(b.y) - 0.5);
    cairo_stroke(cr);
  };
  switch (op.mode) {
    case 0x0:  // points
      for (const auto& vertex : v) {
        source(vertex);
        // A point fills the single pixel whose bottom edge is host y.
        cairo_rectangle(cr, vertex.x, p.flip(vertex.y) - 1, 1, 1);
        cairo_fill(cr);
      }
      break;
    case GL_LINES:
      // Vertices are taken in pairs; an odd last vertex is dropped.
      for (std::size_t i = 0; i + 1 < v.size(); i += 2) line(v[i], v[i + 1]);
      break;
    case 0x2:  // line loop
    case 0x3:  // line strip
      for (std::size_t i = 0; i + 1 < v.size(); ++i) line(v[i], v[i + 1]);
      // The loop is closed only with at least three vertices.
      if (op.mode == 0x2 && v.size() > 2) line(v.back(), v.front());
      break;
    case 0x4:  // triangles
      // Vertices short of a full triangle or quad are ignored.
      for (std::size_t i = 0; i + 2 < v.size(); i += 3) polygon(i, 3);
      break;
    case GL_QUADS:
      for (std::size_t i = 0; i + 3 < v.size(); i += 4) polygon(i, 4);
      break;
    case 0x5:  // triangle strip
    case 0x8:  // quad strip
      // Each run of three consecutive vertices is filled, quad strips included: four vertices give
      // 0-1-2 and 1-2-3.
      for (std::size_t i = 0; i + 2 < v.size(); ++i) polygon(i, 3);
      break;
    default:  // triangle fan, polygon
      // The whole vertex list is filled as one polygon; fewer than three vertices draw nothing.
      if (v.size() >= 3) polygon(0, v.size());
      break;
  }
}

// The widget's body, then its label where widget_labels puts it.
void paintWidget(Painter& p, const WidgetOp& w) {
  cairo_t* cr = p.cr();
  const double midY = (w.top + w.bottom) / 2.0;
  switch (w.widgetClass) {
    case xpWidgetClass_MainWindow:
      p.colour(0.42, 0.45, 0.49);
      p.fillRect(w.left, w.top, w.right, w.bottom);
      p.colour(0.22, 0.25, 0.30);
      // The title bar runs kTitleBarHeight down from the top edge.
      p.fillRect(w.left, w.top, w.right, w.top - kTitleBarHeight);
      p.colour(0.1, 0.1, 0.12);
      p.strokeRect(w.left, w.top, w.right, w.bottom);
      if (w.hasCloseBox) {
        p.colour(0.8, 0.3, 0.3);
        // A 14 by 14 close box, 4 pixels from the right edge and 2 below the top.
        p.fillRect(w.right - 18, w.top - 2, w.right - 4, w.top - 16);
        p.colour(1, 1, 1);
        p.text(w.right - 15, w.top - 13, "x");
      }
      // White stays the source for the label drawn after the switch, as with the colours left at
      // the end of the Caption and toggle cases.
      p.colour(1, 1, 1);
      break;
    case xpWidgetClass_SubWindow:
      p.colour(0.33, 0.36, 0.40);
      p.fillRect(w.left, w.top, w.right, w.bottom);
      p.colour(0.2, 0.22, 0.25);
      p.strokeRect(w.left, w.top, w.right, w.bottom);
      break;
    case xpWidgetClass_Caption:
      p.colour(0.95, 0.95, 0.95);
      break;
    case xpWidgetClass_TextField: {
      p.colour(0.96, 0.96, 0.93);
      p.fillRect(w.left, w.top, w.right, w.bottom);
      if (w.hasKeyboardFocus)
        p.colour(0.2, 0.45, 0.95);
      else
        p.colour(0.15, 0.15, 0.15);
      p.strokeRect(w.left, w.top, w.right, w.bottom);
      // A password field shows one star per character.
      const std::string shown = w.password ? std::string(w.descriptor.size(), '*') : w.descriptor;
      cairo_save(cr);
      // The clip sits 1 pixel inside the border, so long text is cut at the field's edge.
      p.rect(w.left + 1, w.top - 1, w.right - 1, w.bottom + 1);
      cairo_clip(cr);
      p.colour(0.05, 0.05, 0.05);
      p.textCentredOn(w.left + 3, midY, shown);
      if (w.hasKeyboardFocus) {
        // The caret goes at the end of the shown text, measured in basic font widths, which the
        // Painter's scaling matches.
        const double caret = w.left + 3 + basicFontWidth(shown) + 0.5;
        cairo_set_line_width(cr, 1.0);
        cairo_move_to(cr, caret, p.flip(w.top - 2));
        cairo_line_to(cr, caret, p.flip(w.bottom + 2));
        cairo_stroke(cr);
      }
      cairo_restore(cr);
      break;
    }
    case xpWidgetClass_Button:
      if (isPushButton(w)) {
        // A highlighted push button is drawn darker.
        p.colour(w.hilited ? 0.55 : 0.80, w.hilited ? 0.58 : 0.82, w.hilited ? 0.62 : 0.85);
        p.fillRect(w.left, w.top, w.right, w.bottom);
        p.colour(0.15, 0.15, 0.15);
        p.strokeRect(w.left, w.top, w.right, w.bottom);
      } else {
        const double size = toggleSide(w);
        const double cx = w.left + size / 2.0, cy = p.flip(midY);
        p.colour(0.96, 0.96, 0.93);
        if (w.buttonBehavior == xpButtonBehaviorRadioButton) {
          cairo_new_path(cr);  // the last text left a current point the circle would join
          cairo_arc(cr, cx, cy, size / 2.0, 0, 2 * std::numbers::pi);
          // fill_preserve keeps the circle's path so the outline strokes the same path.
          cairo_fill_preserve(cr);
          p.colour(0.15, 0.15, 0.15);
          cairo_set_line_width(cr, 1.0);
          cairo_stroke(cr);
          // The dot reuses the outline colour set just before.
          if (w.buttonState) {
            cairo_arc(cr, cx, cy, size / 4.0, 0, 2 * std::numbers::pi);
            cairo_fill(cr);
          }
        } else {
          p.fillRect(w.left, midY + size / 2, w.left + size, midY - size / 2);
          p.colour(0.15, 0.15, 0.15);
          p.strokeRect(w.left, midY + size / 2, w.left + size, midY - size / 2);
          if (w.buttonState) {
            cairo_set_line_width(cr, 2.0);
            // The tick runs from the left edge down to the middle bottom and then up to the top
            // right.
            cairo_move_to(cr, w.left + 2, cy);
            cairo_line_to(cr, cx, cy + size / 2 - 2);
            cairo_line_to(cr, w.left + size - 1, cy - size / 2 + 1);
            cairo_stroke(cr);
          }
        }
        p.colour(0.95, 0.95, 0.95);
      }
      break;
    default:
      break;
  }
  // The label is drawn only where labelBox gives a box, centred vertically on it.
  if (const auto label = labelBox(w)) {
    p.textCentredOn(label->left, (label->top + label->bottom) / 2.0, w.descriptor);
  }
}

}  // namespace

void renderPng(const DrawnFrame& frame, const SceneView& scene, const std::filesystem::path& file) {
  // The unique_ptrs free the context and the surface on every path, including the throw below.
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, scene.width, scene.height),
                     cairo_surface_destroy);
  ContextPtr context(cairo_create(surface.get()), cairo_destroy);
  Painter painter(context.get(), scene.height);
  paintBackdrop(painter, scene);
  if (scene.trafficView) paintTrafficView(painter, scene);
  for (const auto& op : frame.ops) {
    if (const auto* text = std::get_if<TextOp>(&op)) {
      paintText(painter, *text);
    } else if (const auto* box = std::get_if<DarkBoxOp>(&op)) {
      // A dark box is black at half opacity over whatever is already painted.
      painter.colour(0, 0, 0, 0.5);
      painter.fillRect(box->left, box->top, box->right, box->bottom);
    } else if (const auto* primitive = std::get_if<PrimitiveOp>(&op)) {
      paintPrimitive(painter, *primitive);
    } else if (const auto* widget = std::get_if<WidgetOp>(&op)) {
      paintWidget(painter, *widget);
    }
  }
  // Flushing first makes all the drawing reach the surface's pixels before they are written.
  cairo_surface_flush(surface.get());
  const cairo_status_t status = cairo_surface_write_to_png(surface.get(), file.c_str());
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + file.string() + ": " +
                             cairo_status_to_string(status));
}

// Both calls expect no Cairo surfaces, contexts or fonts still in use, so this belongs after the
// last renderPng.
void releaseRendererCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace simhost
