/*
 * Paints a PNG picture of a flight with cairo: a map on the left, a legend column on the right and
 * a title strip along the top. Positions go through the scenario's common tangent-plane frame to
 * east and north metres, then through Projection to pixels, scaled to fit all pilots' own tracks.
 * The drawing order matters, since later strokes cover earlier ones: background and title, dashed
 * latitude boundaries, solid true tracks, dashed crew-member own tracks, the observers' rings from
 * the analysis samples, callsign labels, a cross where the leaving pilot went out of sight, and
 * last the legend with its scale bar. The file is then written, and the call throws if that fails.
 */
#include "map_picture.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <stdexcept>

namespace skyweave::demo {
namespace {

using simhost::LocalPoint;
using simhost::TangentPlane;

constexpr int kMapWidth = 1100;
constexpr int kMapHeight = 900;
constexpr int kLegendWidth = 400;
constexpr int kTitleHeight = 44;
// Margin on each side, as a share of the tracks' span.
constexpr double kMarginShare = 0.08;
constexpr double kViewSpacingSeconds =
    3.0;  // one ring per observer and aircraft every three seconds
// Observer i's ring has radius 2 + 1.6 * i pixels (e.g. 5.2 px for the third pilot), so the rings
// of different observers nest instead of overlapping.
constexpr double kInnerRingRadius = 2.0;
constexpr double kRingStep = 1.6;
constexpr double kScaleBarMeters = 2000;
// A line of latitude is curved in the tangent plane, so it is drawn as 32 straight segments.
constexpr int kBoundarySteps = 32;
constexpr const char* kFont = "DejaVu Sans";

struct Colour {
  double r, g, b;
};
// Pilots take colours by their index in the scenario, so a seventh pilot shares the first pilot's
// colour.
constexpr std::array<Colour, 6> kPalette = {{{0.12, 0.47, 0.71},
                                             {1.00, 0.50, 0.05},
                                             {0.17, 0.63, 0.17},
                                             {0.58, 0.40, 0.74},
                                             {0.84, 0.15, 0.16},
                                             {0.55, 0.34, 0.29}}};

struct Bounds {
  // The bounds start inverted, so the first include sets all four sides; west still above east
  // afterwards means no point was included.
  double west = std::numeric_limits<double>::max(), east = std::numeric_limits<double>::lowest();
  double south = std::numeric_limits<double>::max(), north = std::numeric_limits<double>::lowest();
  void include(double x, double y) {
    west = std::min(west, x);
    east = std::max(east, x);
    south = std::min(south, y);
    north = std::max(north, y);
  }
};

// East and north metres of the common frame to pixels, north up, one scale for both axes.
class Projection {
 public:
  // Fits the bounds, with a margin, into width by height pixels, centred.
  Projection(const Bounds& bounds, int width, int height) {
    // Spans are floored at 1 m so one point alone still gives a finite scale. Example: 10000 m by
    // 5000 m become 11600 by 5800, and scale = min(1100/11600, 900/5800) ≈ 0.095 px/m, so the east
    // span fills the width and the north span is centred.
    const double spanEast = std::max(bounds.east - bounds.west, 1.0) * (1 + 2 * kMarginShare);
    const double spanNorth = std::max(bounds.north - bounds.south, 1.0) * (1 + 2 * kMarginShare);
    scale_ = std::min(width / spanEast, height / spanNorth);
    // west_ and north_ are the metres at the map's left and top edges, placed so the middle of the
    // bounds lands at the middle of the map.
    west_ = (bounds.west + bounds.east) / 2 - width / scale_ / 2;
    north_ = (bounds.south + bounds.north) / 2 + height / scale_ / 2;
  }
  double x(double east) const { return (east - west_) * scale_; }
  double east(double x) const { return west_ + x / scale_; }
  // y grows downward, so north is subtracted; the title strip offsets the map.
  double y(double north) const { return kTitleHeight + (north_ - north) * scale_; }
  double pixelsPerMeter() const { return scale_; }

 private:
  double scale_, west_, north_;
};

struct Surface {
  cairo_surface_t* surface;
  cairo_t* cr;
  // Leaving drawMap by any path, including the throw on a failed write, destroys the context first
  // and then the surface.
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

void setColour(cairo_t* cr, const Colour& colour, double alpha = 1.0) {
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
}

void text(cairo_t* cr, double x, double y, const std::string& words, double size,
          const Colour& colour = {0, 0, 0}) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  setColour(cr, colour);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, words.c_str());
}

// A label on the map, moved left where it would run into the legend.
void mapLabel(cairo_t* cr, double x, double y, const std::string& words, double size,
              const Colour& colour = {0, 0, 0}) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, words.c_str(), &extents);
  // Keeps the label 6 px clear of the legend; e.g. a 100 px label asked for at x = 1050 is drawn
  // at 994.
  text(cr, std::min(x, kMapWidth - extents.x_advance - 6), y, words, size, colour);
}

}  // namespace

void drawMap(const FlightRun& run, const TrackAnalysis& analysis,
             const std::filesystem::path& file) {
  const Scenario& scenario = run.scenario;
  const TangentPlane frame = commonFrame(scenario);
  auto local = [&frame](const Geodetic& position) {
    const LocalPoint point = frame.toLocal(position);
    // The frame's x is taken as east and its negated z as north.
    return std::pair{point.x, -point.z};
  };
  std::map<std::string, Colour> colours;
  for (std::size_t i = 0; i < scenario.pilots.size(); ++i)
    colours[scenario.pilots[i].name] = kPalette[i % kPalette.size()];

  Bounds bounds;
  for (const auto& [name, pilot] : run.pilots)
    for (const TruePoint& point : pilot.track.own) {
      const auto [east, north] = local(point.position);
      bounds.include(east, north);
    }
  // With no track points at all, the origin is included so that the projection is still defined.
  if (bounds.west > bounds.east) bounds.include(0, 0);
  const Projection projection(bounds, kMapWidth, kMapHeight);
  const int width = kMapWidth + kLegendWidth;
  const int height = kMapHeight + kTitleHeight;

  // RGB24 has no alpha channel, so translucent strokes blend into the background that is already
  // painted.
  Surface canvas{cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), nullptr};
  canvas.cr = cairo_create(canvas.surface);
  cairo_t* cr = canvas.cr;
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.95);
  cairo_paint(cr);
  text(cr, 14, 28,
       "Skyweave demo: true tracks and where each pilot showed the others (" +
           std::to_string(static_cast<int>(scenario.seconds)) + " s)",
       17);

  // Whole-degree latitudes inside the map: the cells' boundaries, as polylines across it.
  const double westLongitude = frame.toWorld({projection.east(0), 0, 0}).longitude;
  const double eastLongitude = frame.toWorld({projection.east(kMapWidth), 0, 0}).longitude;
  std::set<double> boundaries;
  // Each pilot's centre latitude rounded up to a whole degree; the set keeps one line for pilots
  // that share a cell.
  for (const PilotPlan& pilot : scenario.pilots) boundaries.insert(std::ceil(pilot.centreLatitude));
  for (const double boundary : boundaries) {
    const auto [west, westNorth] = local({boundary, westLongitude, 0});
    const double labelY = projection.y(westNorth);
    // Skips a boundary whose left end lies above or below the map area.
    if (labelY < kTitleHeight || labelY > kTitleHeight + kMapHeight) continue;
    const double dash[] = {8, 6};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 1.2);
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
    cairo_new_path(cr);
    for (int step = 0; step <= kBoundarySteps; ++step) {
      const double longitude =
          westLongitude + (eastLongitude - westLongitude) * step / kBoundarySteps;
      const auto [east, north] = local({boundary, longitude, 0});
      cairo_line_to(cr, projection.x(east), projection.y(north));
    }
    cairo_stroke(cr);
    // Resets the dash so the strokes that follow are solid.
    cairo_set_dash(cr, nullptr, 0, 0);
    mapLabel(
        cr, projection.x(west) + 8, labelY - 6,
        std::to_string(static_cast<int>(boundary)) + "\u00b0 N: boundary of the one-degree cells",
        12, {0.35, 0.35, 0.35});
  }

  // A pilot's true track as one line in the current colour and width.
  auto strokeTrack = [&](const TrackRecord& track) {
    cairo_new_path(cr);
    for (const TruePoint& point : track.own) {
      const auto [east, north] = local(point.position);
      cairo_line_to(cr, projection.x(east), projection.y(north));
    }
    cairo_stroke(cr);
  };

  // True tracks of the aircraft the others see.
  for (const PilotPlan& pilot : scenario.pilots) {
    if (!pilot.showsOwnAircraft()) continue;
    const TrackRecord& track = run.pilots.at(pilot.name).track;
    if (track.own.empty()) continue;
    cairo_set_line_width(cr, 2.0);
    setColour(cr, colours[pilot.name], 0.8);
    strokeTrack(track);
  }

  // A crew member's own aircraft, dashed: its own pattern until its crew's pilot takes it over.
  for (const PilotPlan& pilot : scenario.pilots) {
    if (!scenario.crewPilotOf(pilot)) continue;
    const TrackRecord& track = run.pilots.at(pilot.name).track;
    if (track.own.empty()) continue;
    const double dash[] = {3, 3};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 1.2);
    setColour(cr, colours[pilot.name], 0.9);
    strokeTrack(track);
    cairo_set_dash(cr, nullptr, 0, 0);
    const auto [east, north] = local(track.own.front().position);
    mapLabel(cr, projection.x(east) + 8, projection.y(north) + 4,
             pilot.callsign + "'s own aircraft", 12, colours[pilot.name]);
  }

  // Each observer's view: rings at intervals for each aircraft, nested by observer.
  std::map<std::pair<std::string, std::string>, double> lastRing;
  for (const Sample& sample : analysis.samples) {
    // Each observer-sender pair gets a ring only if 3 s have passed since that pair's last one;
    // starting from -1e300 makes the first sample draw, e.g. samples at 0, 1, 2 and 3.5 s draw
    // rings at 0 and 3.5.
    double& last = lastRing.try_emplace({sample.observer, sample.sender}, -1e300).first->second;
    if (sample.wallSeconds - last < kViewSpacingSeconds) continue;
    last = sample.wallSeconds;
    std::size_t index = 0;
    while (scenario.pilots[index].name != sample.observer) ++index;
    const auto [east, north] = local(sample.shown);
    // A new sub-path keeps the arc from being joined to the previous point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, projection.x(east), projection.y(north),
              kInnerRingRadius + kRingStep * static_cast<double>(index), 0, 2 * std::numbers::pi);
    cairo_set_line_width(cr, 1.3);
    setColour(cr, colours[sample.observer]);
    cairo_stroke(cr);
  }

  // Callsigns at the start of the true tracks, over the rings.
  for (const PilotPlan& pilot : scenario.pilots) {
    const TrackRecord& track = run.pilots.at(pilot.name).track;
    if (!pilot.showsOwnAircraft() || track.own.empty()) continue;
    const auto [east, north] = local(track.own.front().position);
    mapLabel(cr, projection.x(east) + 8, projection.y(north) + 4, pilot.callsign, 13,
             colours[pilot.name]);
  }

  // Where the leaving pilot was when the server took it out of the others' sight.
  if (!analysis.outOfSight.empty() && run.pilots.contains(scenario.leavingPilot)) {
    // Uses the first out-of-sight event only; the cross is drawn only where the leaving pilot's
    // track gives a position at that time.
    const double leftAt = analysis.outOfSight.front().wallSeconds;
    if (const auto where = positionAt(run.pilots.at(scenario.leavingPilot).track, leftAt)) {
      const auto [east, north] = local(*where);
      const double x = projection.x(east), y = projection.y(north);
      cairo_set_line_width(cr, 3);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_move_to(cr, x - 8, y - 8);
      cairo_line_to(cr, x + 8, y + 8);
      cairo_move_to(cr, x - 8, y + 8);
      cairo_line_to(cr, x + 8, y - 8);
      cairo_stroke(cr);
      mapLabel(cr, x + 10, y - 10,
               scenario.pilot(scenario.leavingPilot).callsign + " disconnected: out of sight", 12);
    }
  }

  // Legend.
  const double left = kMapWidth + 20;
  // The white column is painted over anything that ran past the map's right edge, such as tracks
  // and rings.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, kMapWidth, 0, kLegendWidth, height);
  cairo_fill(cr);
  // Baseline of the first legend line; rows then step down by 22 or 24 px, and sections are
  // separated by 40 px.
  double y = 70;
  text(cr, left, y, "True track (line)", 14);
  for (const PilotPlan& pilot : scenario.pilots) {
    if (!pilot.showsOwnAircraft()) continue;
    y += 22;
    cairo_set_line_width(cr, 2.5);
    setColour(cr, colours[pilot.name]);
    cairo_move_to(cr, left, y - 4);
    cairo_line_to(cr, left + 28, y - 4);
    cairo_stroke(cr);
    text(cr, left + 38, y, pilot.callsign + "  (" + modelNameOf(pilot.aircraft) + ")", 13);
  }
  for (const PilotPlan& pilot : scenario.pilots) {
    const PilotPlan* crewPilot = scenario.crewPilotOf(pilot);
    if (!crewPilot) continue;
    y += 22;
    const double dash[] = {3, 3};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 1.5);
    setColour(cr, colours[pilot.name]);
    cairo_move_to(cr, left, y - 4);
    cairo_line_to(cr, left + 28, y - 4);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    text(cr, left + 38, y, pilot.callsign + "'s own aircraft, taken over by " + crewPilot->callsign,
         13);
  }
  y += 40;
  text(cr, left, y, "Shown by (rings, one every three seconds)", 14);
  for (std::size_t i = 0; i < scenario.pilots.size(); ++i) {
    const PilotPlan& pilot = scenario.pilots[i];
    y += 24;
    cairo_new_sub_path(cr);
    cairo_arc(cr, left + 14, y - 5, kInnerRingRadius + kRingStep * static_cast<double>(i), 0,
              2 * std::numbers::pi);
    cairo_set_line_width(cr, 1.5);
    setColour(cr, colours[pilot.name]);
    cairo_stroke(cr);
    const PilotPlan* crewPilot = scenario.crewPilotOf(pilot);
    text(cr, left + 38, y,
         pilot.callsign +
             (crewPilot ? "  (its own aircraft, flown by " + crewPilot->callsign + ")" : ""),
         13);
  }
  y += 40;
  const double dash[] = {8, 6};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, 1.2);
  cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
  cairo_move_to(cr, left, y - 4);
  cairo_line_to(cr, left + 28, y - 4);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  text(cr, left + 38, y, "boundary of one-degree cells", 13);
  y += 40;
  // The bar is 2000 m at the map's scale; at the 0.095 px/m of the example above it is about 190
  // px long and is labelled "2 km".
  const double barPixels = kScaleBarMeters * projection.pixelsPerMeter();
  cairo_set_line_width(cr, 3);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, left, y);
  cairo_line_to(cr, left + barPixels, y);
  cairo_stroke(cr);
  text(cr, left, y + 18, std::to_string(static_cast<int>(kScaleBarMeters / 1000)) + " km", 12);
  text(cr, left, y + 40, "north is up", 12);

  // Finishes any pending drawing on the surface before it is written out.
  cairo_surface_flush(canvas.surface);
  if (cairo_surface_write_to_png(canvas.surface, file.c_str()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write the map " + file.string());
}

}  // namespace skyweave::demo
