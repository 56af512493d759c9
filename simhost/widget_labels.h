// Where the stand-in draws a standard widget's label in the basic font: a main window's title
// centred in its title bar, a caption's text from its left edge, a push button's label centred,
// a radio button's or check box's label after its box. The PNG renderer paints labels there,
// and tests hold them against the widgets' own rectangles.
#pragma once

#include <optional>

#include "simhost/drawing_record.h"

namespace simhost {

inline constexpr int kTitleBarHeight = 18;

// The label's glyph cells lie across the box, centred between its top and bottom.
struct LabelBox {
  int left, top, right, bottom;  // y up
};

// A button that looks and behaves as a push button; any other button is drawn as a toggle.
bool isPushButton(const WidgetOp& widget);

// The side of a radio button's or check box's square: the smaller of its widget's sides.
int toggleSide(const WidgetOp& button);

// The box the widget's label takes; none for a sub-window or a text field, whose descriptor is
// its content, drawn inside it.
std::optional<LabelBox> labelBox(const WidgetOp& widget);

}  // namespace simhost
