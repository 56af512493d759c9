// Everything drawn in a frame, in order: strings, translucent boxes, graphics state, OpenGL
// immediate-mode primitives and the widgets the simulator draws. Tests query the last complete
// frame; the PNG renderer paints it. Drawing outside a draw pass, unbalanced glBegin/glEnd, and
// fog or lighting switched on while drawing in 2-D (the windows and the cockpit phases) are
// misuse.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "simhost/misuse_log.h"

namespace simhost {

struct TextOp {
  int x, y;  // lower left of the first character, y up
  std::string text;
  std::array<float, 3> rgb;
  std::optional<int> wrapWidth;
  int font;
};

struct DarkBoxOp {
  int left, top, right, bottom;
};

struct GraphicsStateOp {
  int fog, textureUnits, lighting, alphaTesting, alphaBlending, depthTesting, depthWriting;
};

struct Vertex {
  float x, y;
  std::array<float, 4> rgba;  // the current colour when the vertex was given
};

struct PrimitiveOp {
  unsigned int mode;  // GL_LINES, GL_QUADS, ...
  std::vector<Vertex> vertices;
};

// A standard widget as the simulator drew it.
struct WidgetOp {
  int widgetClass;
  int left, top, right, bottom;
  std::string descriptor;
  int buttonType = 0, buttonBehavior = 0, buttonState = 0, hilited = 0;
  bool password = false, hasKeyboardFocus = false, hasCloseBox = false;
};

using DrawOp = std::variant<TextOp, DarkBoxOp, GraphicsStateOp, PrimitiveOp, WidgetOp>;

struct DrawnFrame {
  std::int64_t frame = 0;
  double simSeconds = 0.0;
  std::vector<DrawOp> ops;

  template <class T>
  std::vector<T> all() const {
    std::vector<T> found;
    for (const auto& op : ops)
      if (const T* item = std::get_if<T>(&op)) found.push_back(*item);
    return found;
  }
  std::vector<TextOp> texts() const { return all<TextOp>(); }
  // The first string drawn that contains the given text, if any.
  std::optional<TextOp> findText(std::string_view contains) const;
};

class DrawingRecord {
 public:
  explicit DrawingRecord(MisuseLog& misuse) : misuse_(misuse) {}

  void beginFrame(std::int64_t frame, double simSeconds);
  // The drawing phase now drawn: the 3-D phases come before the first cockpit phase (35).
  void enterPhase(int phase);
  void endFrame();
  const DrawnFrame& lastFrame() const { return last_; }
  // Everything drawn so far in this frame, an open primitive included: a growing count shows
  // that a callback drew.
  std::size_t drawnCount() const { return current_.ops.size() + (open_ ? 1 : 0); }

  void drawString(const float* rgb, int x, int y, const char* text, const int* wrapWidth, int font);
  void darkBox(int left, int top, int right, int bottom);
  void graphicsState(const GraphicsStateOp& state);
  void widget(WidgetOp op);
  void glColor(float r, float g, float b, float a);
  void glBegin(unsigned int mode);
  void glVertex(float x, float y);
  void glEnd();

 private:
  bool allowed(const char* function);

  MisuseLog& misuse_;
  bool inFrame_ = false;
  bool twoD_ = false;
  DrawnFrame current_, last_;
  std::array<float, 4> colour_{1, 1, 1, 1};
  std::optional<PrimitiveOp> open_;
};

}  // namespace simhost
