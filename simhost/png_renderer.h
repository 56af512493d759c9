// Paints a drawn frame into a PNG with Cairo, so that a person can check a screen by eye: a
// backdrop of sky and ground that follows the aircraft's attitude, an optional small top-down
// view of the traffic around the user, then everything the frame recorded in order -
// translucent dark boxes, OpenGL quads and lines with their alpha, text in its colours (in the
// basic font's glyph width), and the standard widgets with their labels where widget_labels
// puts them. The host's y grows upwards; Cairo's downwards.
#pragma once

#include <filesystem>
#include <vector>

#include "simhost/drawing_record.h"

namespace simhost {

struct TrafficBlip {
  int index;                       // multiplayer aircraft number
  double eastMeters, northMeters;  // from the user's aircraft
  double headingDegrees;
};

struct SceneView {
  int width, height;
  double pitchDegrees, bankDegrees, headingDegrees;
  bool trafficView;
  double trafficRangeMeters;
  std::vector<TrafficBlip> traffic;
};

// Throws std::runtime_error when the file cannot be written.
void renderPng(const DrawnFrame& frame, const SceneView& scene, const std::filesystem::path& file);

// Frees the font caches that Cairo and fontconfig keep for the whole process, so that a
// simulator leaves nothing behind (and leak checkers stay quiet). Only when nothing is being
// rendered; the next screenshot loads the fonts again.
void releaseRendererCaches();

}  // namespace simhost
