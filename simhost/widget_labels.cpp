/*
 * Computes the rectangle a widget's descriptor occupies, from its class, its edges and the
 * basic-font width of its text; classes without a label get no box.
 */
#include "simhost/widget_labels.h"

#include <algorithm>

#include "plugin/shell/host_api.h"
#include "simhost/basic_font.h"

namespace simhost {
namespace {

constexpr int kToggleLabelGap = 4;

// The label centred between left and right, across the band from top to bottom.
LabelBox centred(int left, int right, int top, int bottom, int width) {
  // Integer halving truncates: left 0, right 100, width 40 gives 30 to 70, while a label wider
  // than the span starts left of it.
  const int labelLeft = (left + right - width) / 2;
  return {labelLeft, top, labelLeft + width, bottom};
}

}  // namespace

bool isPushButton(const WidgetOp& widget) {
  return widget.widgetClass == xpWidgetClass_Button && widget.buttonType == xpPushButton &&
         widget.buttonBehavior == xpButtonBehaviorPushButton;
}

int toggleSide(const WidgetOp& button) {
  return std::min(button.right - button.left, button.top - button.bottom);
}

std::optional<LabelBox> labelBox(const WidgetOp& widget) {
  const int width = basicFontWidth(widget.descriptor);
  switch (widget.widgetClass) {
    case xpWidgetClass_MainWindow:
      return centred(widget.left, widget.right, widget.top, widget.top - kTitleBarHeight, width);
    case xpWidgetClass_Caption:
      return LabelBox{widget.left, widget.top, widget.left + width, widget.bottom};
    case xpWidgetClass_Button: {
      if (isPushButton(widget))
        return centred(widget.left, widget.right, widget.top, widget.bottom, width);
      // The label follows the square plus a gap: a 20-wide, 16-high toggle at left 10 has side 16,
      // so its label starts at 30.
      const int labelLeft = widget.left + toggleSide(widget) + kToggleLabelGap;
      return LabelBox{labelLeft, widget.top, labelLeft + width, widget.bottom};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace simhost
