/*
 * Records each frame's drawing into current_ between beginFrame and endFrame, which moves it to
 * last_ for tests. Every drawing entry first goes through allowed, which refuses and reports any
 * call outside a frame. glBegin opens a primitive in open_, glVertex adds vertices in the current
 * colour, and glEnd appends it to the ops; endFrame drops a primitive still open and reports it.
 * enterPhase sets the 2-D flag that graphicsState checks.
 */
#include "simhost/drawing_record.h"

namespace simhost {
namespace {

// enterPhase treats this phase and every later one as 2-D drawing.
constexpr int kFirstCockpitPhase = 35;

}  // namespace

// Returns a copy of the first match in drawing order; an empty search text matches the first
// string drawn.
std::optional<TextOp> DrawnFrame::findText(std::string_view contains) const {
  for (const auto& op : ops)
    if (const auto* text = std::get_if<TextOp>(&op);
        text && text->text.find(contains) != std::string::npos)
      return *text;
  return std::nullopt;
}

void DrawingRecord::beginFrame(std::int64_t frame, double simSeconds) {
  // Neither colour_ nor twoD_ is reset here, so the last glColor and phase carry over into the
  // next frame.
  current_ = DrawnFrame{frame, simSeconds, {}};
  inFrame_ = true;
}

void DrawingRecord::enterPhase(int phase) { twoD_ = phase >= kFirstCockpitPhase; }

void DrawingRecord::endFrame() {
  if (open_) {
    misuse_.report("glBegin without glEnd by the end of the frame");
    open_.reset();
  }
  inFrame_ = false;
  // last_ changes only here, so a test reading lastFrame mid-frame still sees the previous
  // complete frame.
  last_ = std::move(current_);
  current_ = {};
}

bool DrawingRecord::allowed(const char* function) {
  // Each refused call is reported separately, so a loop of draws outside a frame fills the misuse
  // log.
  if (!inFrame_) misuse_.report(std::string(function) + " called outside a draw callback");
  return inFrame_;
}

void DrawingRecord::drawString(const float* rgb, int x, int y, const char* text,
                               const int* wrapWidth, int font) {
  if (!allowed("XPLMDrawString")) return;
  if (!rgb || !text) {
    misuse_.report("XPLMDrawString: null colour or text");
    return;
  }
  current_.ops.push_back(TextOp{x,
                                y,
                                text,
                                {rgb[0], rgb[1], rgb[2]},
                                wrapWidth ? std::optional<int>(*wrapWidth) : std::nullopt,
                                font});
}

void DrawingRecord::darkBox(int left, int top, int right, int bottom) {
  if (allowed("XPLMDrawTranslucentDarkBox"))
    current_.ops.push_back(DarkBoxOp{left, top, right, bottom});
}

void DrawingRecord::graphicsState(const GraphicsStateOp& state) {
  if (!allowed("XPLMSetGraphicsState")) return;
  // The state is still recorded after the report, so the frame shows what was actually set.
  if (twoD_ && (state.fog || state.lighting))
    misuse_.report("XPLMSetGraphicsState with fog or lighting on while drawing in 2-D");
  current_.ops.push_back(state);
}

void DrawingRecord::widget(WidgetOp op) {
  if (allowed("widget drawing")) current_.ops.push_back(std::move(op));
}

void DrawingRecord::glColor(float r, float g, float b, float a) {
  // Only later glVertex calls take this colour; vertices already given keep theirs.
  if (allowed("glColor4f")) colour_ = {r, g, b, a};
}

void DrawingRecord::glBegin(unsigned int mode) {
  if (!allowed("glBegin")) return;
  // The nested glBegin is dropped and the outer primitive stays open with its vertices.
  if (open_) {
    misuse_.report("glBegin inside glBegin");
    return;
  }
  open_ = PrimitiveOp{mode, {}};
}

void DrawingRecord::glVertex(float x, float y) {
  if (!allowed("glVertex2f")) return;
  if (!open_) {
    misuse_.report("glVertex2f outside glBegin/glEnd");
    return;
  }
  open_->vertices.push_back({x, y, colour_});
}

void DrawingRecord::glEnd() {
  if (!allowed("glEnd")) return;
  if (!open_) {
    misuse_.report("glEnd without glBegin");
    return;
  }
  current_.ops.push_back(std::move(*open_));
  open_.reset();
}

}  // namespace simhost
