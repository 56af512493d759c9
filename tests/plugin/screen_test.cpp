// What the pilot sees and does: the status line and plane list, the chat console, and the
// Control & Settings dialog, asserted on what the simulator drew and on the settings file.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "connected_pilot.h"
#include "simhost/widget_labels.h"
#include "wire/vocabulary.h"

namespace skyweave::testing {
namespace {

constexpr char kTab = 9;
constexpr char kEnter = 13;
constexpr char kBackspace = 8;
constexpr char kDelete = 127;

std::string fileText(const std::filesystem::path& file) {
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  return text.str();
}

// The chat console's input line as drawn in the last frame.
std::optional<std::string> chatInputLine(Pilot& pilot) {
  const simhost::Window& chat = pilot.chatWindow();
  for (const simhost::TextOp& text : pilot.sim().lastFrame().texts()) {
    if (text.x == chat.left + 5 && text.y == chat.bottom + 20) return text.text;
  }
  return std::nullopt;
}

// The chat frame as drawn in the last frame: its backing quad and its outline.
struct ChatFrame {
  std::optional<simhost::PrimitiveOp> quad, outline;
};
ChatFrame drawnChatFrame(simhost::Simulator& sim) {
  ChatFrame frame;
  for (const simhost::PrimitiveOp& primitive : sim.lastFrame().all<simhost::PrimitiveOp>()) {
    (primitive.mode == GL_QUADS ? frame.quad : frame.outline) = primitive;
  }
  return frame;
}

float chatAlphaOf(simhost::Simulator& sim) {
  const ChatFrame frame = drawnChatFrame(sim);
  return frame.quad ? frame.quad->vertices.at(0).rgba[3] : 0.0f;
}

TEST(PlaneList, StartsWithTheStatusWordsAndNineteenSlotLines) {
  Pilot pilot;
  pilot.chooseMenu("Toggle Plane List");
  pilot.sim().runFrames(1);
  const simhost::DrawnFrame& frame = pilot.sim().lastFrame();
  const auto boxes = frame.all<simhost::DarkBoxOp>();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ((std::array<int, 4>{boxes[0].left, boxes[0].top, boxes[0].right, boxes[0].bottom}),
            (std::array<int, 4>{734, 408, 1004, 88}));

  const auto texts = frame.texts();
  ASSERT_EQ(texts.size(), 20u);
  EXPECT_EQ(texts[0].text, "Network Traffic:         ");
  EXPECT_EQ((std::pair{texts[0].x, texts[0].y}), (std::pair{739, 388}));
  for (int slot = 1; slot <= 19; ++slot) {
    const simhost::TextOp& line = texts[static_cast<std::size_t>(slot)];
    EXPECT_EQ(line.text, std::to_string(slot) + ":  Plane " + std::to_string(slot));
    EXPECT_EQ(line.y, 408 - 34 - 14 * slot);
    EXPECT_EQ(line.rgb, (std::array<float, 3>{1, 1, 1}));
    EXPECT_FALSE(line.wrapWidth.has_value());
  }

  pilot.chooseMenu("Toggle Plane List");
  pilot.sim().runFrames(1);
  EXPECT_TRUE(pilot.sim().lastFrame().texts().empty());
}

TEST(PlaneList, StatusLineLightsAllFourMarksAndTheOverride) {
  ConnectedPilot link(crewedPreferences(2));
  link.pilot.chooseMenu("Toggle Plane List");
  link.deliverStream("4|I|Heavy1\n4|c|Lead\n");
  const std::string record =
      positionRecord(4, positionFields({47.52, -122.21, 900}, link.sim().localFrame().plane()));

  // Traffic both ways every frame; the identity report at ten seconds adds the "Tx".
  bool allLit = false;
  while (!allLit && link.sim().time() < 10.5) {
    link.server.sendDatagram(record);
    link.server.sendStream("5|c|Wing\n");
    link.sim().runFrames(1);
    allLit = link.pilot.drawnTexts().at(0) == "UDP Conn Open TxTrUxUr o";
  }
  EXPECT_TRUE(allLit) << link.pilot.drawnTexts().at(0);
  EXPECT_EQ(link.pilot.drawnTexts().at(4), "4: Lead Plane 4");
}

TEST(PlaneList, WindowsMoveWithTheMouseAndKeepTheirSize) {
  Pilot pilot;
  pilot.chooseMenu("Toggle Plane List");
  simhost::Simulator& sim = pilot.sim();
  sim.runFrames(1);
  ASSERT_TRUE(sim.mouseDown(800, 300));
  sim.mouseDrag(700, 250);
  sim.mouseDrag(640, 100);
  sim.mouseUp(640, 100);
  const simhost::Window& window = pilot.planeWindow();
  EXPECT_EQ((std::array<int, 4>{window.left, window.top, window.right, window.bottom}),
            (std::array<int, 4>{574, 208, 844, -112}));  // may leave the screen
  sim.runFrames(1);
  EXPECT_EQ(pilot.drawnTextStartingWith("Network")->x, 579);
}

TEST(ChatConsole, TabOpensFocusesReleasesAndClosesWithATenStepFade) {
  Pilot pilot;
  simhost::Simulator& sim = pilot.sim();
  const XPLMWindowID chat = pilot.chatWindowId();
  sim.runFor(0.5);  // the fade's first call comes 0.1 s after start

  sim.pressKey(kTab);
  EXPECT_EQ(sim.windows().focus(), chat);
  sim.runFrames(9);
  EXPECT_LT(chatAlphaOf(sim), 0.69f);
  sim.runFrames(1);
  EXPECT_FLOAT_EQ(chatAlphaOf(sim), 0.69f);
  sim.runFrames(5);
  EXPECT_FLOAT_EQ(chatAlphaOf(sim), 0.69f);  // never past the ceiling
  EXPECT_EQ(drawnChatFrame(sim).outline->vertices.at(0).rgba,
            (std::array<float, 4>{1, 1, 1, 0.69f * 0.5f + 0.5f}));

  // Tab with Shift held, now that the console has the keyboard: it hands the keyboard back
  // and the console stays open.
  sim.pressKey(kTab, xplm_ShiftFlag);
  EXPECT_EQ(sim.windows().focus(), nullptr);
  sim.runFrames(20);
  EXPECT_FLOAT_EQ(chatAlphaOf(sim), 0.69f);
  EXPECT_EQ(drawnChatFrame(sim).outline->vertices.at(0).rgba,
            (std::array<float, 4>{0, 0, 0, 0.69f}));

  sim.pressKey(kTab);  // unpins: ten steps down, then hidden
  sim.runFrames(9);
  EXPECT_TRUE(sim.windows().find(chat)->visible);
  sim.runFrames(1);
  EXPECT_FALSE(sim.windows().find(chat)->visible);
  EXPECT_FALSE(sim.windows().simulatorKeys().empty());  // Tab's releases went on
}

TEST(ChatConsole, ArrivingChatShowsTheConsoleWithACountdownAndScrolls) {
  ConnectedPilot link;
  simhost::Simulator& sim = link.sim();
  std::string lines;
  for (int line = 1; line <= 15; ++line) lines += "0|m|line " + std::to_string(line) + "\n";
  link.deliverStream(lines);
  sim.runFor(1.05);  // the alert starts at the next countdown second and fades in

  const auto texts = sim.lastFrame().texts();
  ASSERT_EQ(texts.size(), 14u + 1u + 1u);  // history, input line, countdown
  const XPLMWindowID chat = link.pilot.chatWindowId();
  const simhost::Window* window = sim.windows().find(chat);
  EXPECT_EQ(texts.front().text, "line 2");  // the first line scrolled away
  EXPECT_EQ(texts.front().y, window->bottom + 300);
  EXPECT_EQ(texts[13].text, "line 15");
  EXPECT_EQ(texts[13].y, window->bottom + 40);
  EXPECT_EQ(texts[13].rgb, (std::array<float, 3>{0.5f, 1.0f, 0.5f}));
  EXPECT_EQ(texts[13].wrapWidth, 500);
  EXPECT_EQ(texts.back().text, "9");
  EXPECT_EQ((std::pair{texts.back().x, texts.back().y}),
            (std::pair{window->right - 15, window->bottom + 14}));

  sim.runFor(3.0);
  EXPECT_EQ(sim.lastFrame().texts().back().text, "6");
  link.deliverStream("0|m|again\n");  // starts the countdown over
  sim.runFor(1.0);
  EXPECT_EQ(sim.lastFrame().texts().back().text, "9");
  sim.runFor(9.5);
  EXPECT_FALSE(sim.windows().find(chat)->visible);
}

TEST(ChatConsole, TypingEditsTheLineAndEnterSendsItOnlyWhenConnected) {
  ConnectedPilot link;
  simhost::Simulator& sim = link.sim();
  sim.pressKey(kTab);
  sim.typeText("Hellp");
  sim.pressKey(kBackspace);
  sim.typeText("o|x");
  sim.pressKey(kDelete);
  sim.pressKey(static_cast<char>(0xE9));            // codes 128 to 255 are not taken
  sim.pressKey(1);                                  // nor control codes
  sim.runFor(0.5);                                  // faded in
  EXPECT_EQ(chatInputLine(link.pilot), "Hello||");  // the caret follows the text

  sim.pressKey(kEnter);
  const std::string sent = link.server.readStream();
  EXPECT_TRUE(std::regex_match(sent, std::regex(R"(\d+\|MESSAGE\|Hello\|\n)"))) << sent;
  sim.runFrames(1);
  EXPECT_EQ(chatInputLine(link.pilot), "|");  // the line is empty again

  // Not connected: nothing goes out and the line stays.
  link.sim().plugin()->disable();
  link.server.readStream();
  sim.typeText("later");
  sim.pressKey(kEnter);
  EXPECT_EQ(link.server.readStream(), "");
  sim.runFrames(1);
  EXPECT_EQ(chatInputLine(link.pilot), "later|");
}

TEST(ChatConsole, APressOnThePlaneListTakesTheCaretButNotTheKeyboard) {
  Pilot pilot;
  simhost::Simulator& sim = pilot.sim();
  pilot.chooseMenu("Toggle Plane List");
  sim.pressKey(kTab);
  sim.runFrames(12);
  sim.click(800, 300);  // inside the plane list
  sim.runFrames(1);
  EXPECT_EQ(sim.windows().focus(), pilot.chatWindowId());
  EXPECT_EQ(drawnChatFrame(sim).outline->vertices.at(0).rgba[0], 0.0f);  // black outline
  EXPECT_EQ(chatInputLine(pilot), "");                                   // no caret
  sim.typeText("x");  // the console still takes keys, and shows the caret again
  sim.runFrames(1);
  EXPECT_EQ(chatInputLine(pilot), "x|");
}

// ---- Control & Settings ----

Preferences storedPreferences() {
  Preferences preferences;
  preferences.callsign = "N172SP";
  preferences.userID = "pilot1";
  preferences.password = "s3cret";
  preferences.crewID = "Heavy1";
  return preferences;
}

TEST(SettingsDialog, OpensBesideThePlaneListWithTheStoredSettings) {
  PilotSetup setup;
  setup.preferences = storedPreferences();
  Pilot pilot(setup);
  pilot.chooseMenu("Control & Settings");
  simhost::Widgets& widgets = pilot.sim().widgets();
  const simhost::Widget* window = widgets.find(pilot.widget("Control & Settings"));
  EXPECT_EQ((std::array<int, 4>{window->left, window->top, window->right, window->bottom}),
            (std::array<int, 4>{354, 408, 714, 88}));
  const simhost::Widget* userId = widgets.find(pilot.field("User ID:"));
  EXPECT_EQ((std::array<int, 4>{userId->left, userId->top, userId->right, userId->bottom}),
            (std::array<int, 4>{514, 358, 674, 342}));
  EXPECT_EQ(userId->descriptor, "pilot1");
  EXPECT_EQ(widgets.find(pilot.field("Password:"))->property(xpProperty_PasswordMode), 1);
  EXPECT_EQ(widgets.find(pilot.widget("Solo"))->property(xpProperty_ButtonState), 1);
  for (const char* crewWidget :
       {"Crew ID:", "Position:", "Pilot", "Co-Pilot", "Navigator", "Flight Engineer"}) {
    EXPECT_FALSE(XPIsWidgetVisible(widgets.findByDescriptor(crewWidget))) << crewWidget;
  }
  EXPECT_TRUE(pilot.widgetVisible("Connect"));
  EXPECT_FALSE(pilot.widgetVisible("Disconnect"));
  pilot.sim().runFrames(1);
  EXPECT_TRUE(pilot.sim().misuse().empty()) << pilot.sim().misuse().entries().front();
}

TEST(SettingsDialog, CrewedShowsTheCrewWidgetsAndSeatsAreExclusive) {
  Pilot pilot;
  simhost::Simulator& sim = pilot.sim();
  pilot.chooseMenu("Control & Settings");
  sim.clickWidget(pilot.widget("Crewed"));
  EXPECT_TRUE(pilot.widgetVisible("Crew ID:"));
  EXPECT_TRUE(pilot.widgetVisible("Flight Engineer"));
  EXPECT_EQ(sim.widgets().find(pilot.widget("Solo"))->property(xpProperty_ButtonState), 0);

  sim.clickWidget(pilot.widget("Navigator"));
  sim.clickWidget(pilot.widget("Co-Pilot"));
  auto state = [&](const char* seat) {
    return sim.widgets().find(pilot.widget(seat))->property(xpProperty_ButtonState);
  };
  EXPECT_EQ(std::vector<intptr_t>(
                {state("Pilot"), state("Co-Pilot"), state("Navigator"), state("Flight Engineer")}),
            std::vector<intptr_t>({0, 1, 0, 0}));

  sim.typeIntoField(pilot.field("Crew ID:"), "Heavy1");
  sim.clickWidget(pilot.widget("Apply"));
  EXPECT_EQ(fileText(pilot.preferencesFile()),
            "callsign=;userID=;password=;flightMode=1;cockpitPosition=1;crewID=Heavy1;"
            "connectAtStartup=0;");
  EXPECT_TRUE(pilot.widgetVisible("Apply"));  // Apply leaves the dialog open

  sim.clickWidget(pilot.widget("Solo"));
  EXPECT_FALSE(pilot.widgetVisible("Crew ID:"));
  sim.clickWidget(pilot.widget("Save & Close"));
  EXPECT_EQ(fileText(pilot.preferencesFile()),
            "callsign=;userID=;password=;flightMode=0;cockpitPosition=0;crewID=Heavy1;"
            "connectAtStartup=0;");
  EXPECT_FALSE(pilot.widgetVisible("Save & Close"));
}

TEST(SettingsDialog, FieldsAreCutToTheirLimitsAndTheServerRoundTrips) {
  Pilot pilot;
  simhost::Simulator& sim = pilot.sim();
  pilot.chooseMenu("Control & Settings");
  sim.typeIntoField(pilot.field("Call/Nickname:"), "ABCDEFGHIJKLMNOPQRST");
  sim.typeIntoField(pilot.field("Password:"), "abcdefghijklmnopqrstuvwxyz1234");
  sim.typeIntoField(pilot.field("Server:"), "relay.example:49600");
  sim.clickWidget(pilot.widget("Connect at startup"));
  sim.clickWidget(pilot.widget("Save & Close"));
  EXPECT_EQ(fileText(pilot.preferencesFile()),
            "callsign=ABCDEFGHIJKLMNO;userID=;password=abcdefghijklmnopqrstuvwxy;flightMode=0;"
            "cockpitPosition=0;crewID=;connectAtStartup=1;server=relay.example:49600;");

  // The next start reads it back into the dialog.
  pilot.unload();
  pilot.load();
  pilot.chooseMenu("Control & Settings");
  EXPECT_EQ(sim.widgets().find(pilot.field("Server:"))->descriptor, "relay.example:49600");
  EXPECT_EQ(sim.widgets().find(pilot.field("Call/Nickname:"))->descriptor, "ABCDEFGHIJKLMNO");
}

TEST(SettingsDialog, CancelKeepsTheSettingsAndReopeningResetsTheWidgets) {
  PilotSetup setup;
  setup.preferences = storedPreferences();
  Pilot pilot(setup);
  simhost::Simulator& sim = pilot.sim();
  const std::string before = fileText(pilot.preferencesFile());
  pilot.chooseMenu("Control & Settings");
  sim.typeIntoField(pilot.field("Call/Nickname:"), "Changed", true);
  sim.clickWidget(pilot.widget("Crewed"));
  pilot.chooseMenu("Control & Settings");  // already shown: edits stay
  EXPECT_EQ(sim.widgets().find(pilot.field("Call/Nickname:"))->descriptor, "Changed");
  sim.clickWidget(pilot.widget("Cancel"));
  EXPECT_EQ(fileText(pilot.preferencesFile()), before);

  pilot.chooseMenu("Control & Settings");
  EXPECT_EQ(sim.widgets().find(pilot.field("Call/Nickname:"))->descriptor, "N172SP");
  EXPECT_EQ(sim.widgets().find(pilot.widget("Solo"))->property(xpProperty_ButtonState), 1);
  EXPECT_FALSE(pilot.widgetVisible("Crew ID:"));
}

// A save that the file cannot hold changes neither the file nor the settings in use, and says
// so until a later save succeeds and gives the status line back what it said.
TEST(SettingsDialog, ARefusedSaveChangesNothingUntilALaterSaveSucceeds) {
  ConnectedPilot link(storedPreferences());
  Pilot& pilot = link.pilot;
  simhost::Simulator& sim = link.sim();
  const std::string stored = fileText(pilot.preferencesFile());
  pilot.chooseMenu("Toggle Plane List");
  pilot.chooseMenu("Control & Settings");
  sim.typeIntoField(pilot.field("User ID:"), "pilot2", true);
  sim.typeIntoField(pilot.field("Call/Nickname:"), "A;B", true);  // cannot be stored
  sim.clickWidget(pilot.widget("Save & Close"));
  EXPECT_TRUE(pilot.widgetVisible("Save & Close"));
  EXPECT_EQ(fileText(pilot.preferencesFile()), stored);
  sim.runFrames(1);
  EXPECT_EQ(pilot.drawnTexts().at(0).substr(0, 19), "Settings Not Saved ");
  link.server.readStream();
  sim.runFor(10.1);  // an identity report
  EXPECT_NE(link.server.readStream().find("|CALLSIGN|N172SP|"), std::string::npos);

  sim.typeIntoField(pilot.field("Call/Nickname:"), "N1", true);
  sim.clickWidget(pilot.widget("Apply"));
  EXPECT_TRUE(fileText(pilot.preferencesFile()).starts_with("callsign=N1;userID=pilot2;"));
  sim.runFrames(1);
  EXPECT_TRUE(pilot.drawnTexts().at(0).starts_with("UDP Conn Open ")) << pilot.drawnTexts().at(0);
  sim.runFor(10.1);
  EXPECT_NE(link.server.readStream().find("|CALLSIGN|N1|"), std::string::npos);
}

// ---- The dialog's layout, as drawn ----

struct Box {
  int left, top, right, bottom;
};

Box boxOf(const simhost::WidgetOp& widget) {
  return {widget.left, widget.top, widget.right, widget.bottom};
}

bool inside(const Box& inner, const Box& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top <= outer.top &&
         inner.bottom >= outer.bottom;
}

// Edges are pixels: boxes that share one overlap.
bool overlap(const Box& a, const Box& b) {
  return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

// A label across its widget, a push button's clear of its border; a radio button's or check
// box's label follows its box.
bool labelFits(const simhost::WidgetOp& widget, const simhost::LabelBox& label) {
  constexpr int kButtonBorder = 2;
  if (widget.widgetClass == xpWidgetClass_Button && !simhost::isPushButton(widget)) return true;
  const int clearance = simhost::isPushButton(widget) ? kButtonBorder : 0;
  return label.left >= widget.left + clearance && label.right <= widget.right - clearance;
}

// What a dialog drawn in the frame does wrong: a label that does not fit its widget, a widget
// or label outside the inner panel, two widgets or labels that share a pixel.
std::vector<std::string> layoutFaults(const simhost::DrawnFrame& frame) {
  std::vector<std::string> faults;
  std::optional<Box> panel;
  std::vector<std::pair<std::string, Box>> placed;
  for (const simhost::WidgetOp& widget : frame.all<simhost::WidgetOp>()) {
    const bool field = widget.widgetClass == xpWidgetClass_TextField;
    const std::string name = (field ? "the field of \"" : "\"") + widget.descriptor + "\"";
    const Box own = boxOf(widget);
    const std::optional<simhost::LabelBox> label = simhost::labelBox(widget);
    if (label && !labelFits(widget, *label)) faults.push_back(name + ": the label does not fit");
    if (widget.widgetClass == xpWidgetClass_SubWindow) panel = own;
    if (widget.widgetClass == xpWidgetClass_MainWindow ||
        widget.widgetClass == xpWidgetClass_SubWindow) {
      continue;
    }
    Box extent = own;
    if (label) {
      extent.left = std::min(own.left, label->left);
      extent.right = std::max(own.right, label->right);
    }
    if (!panel || !inside(extent, *panel)) faults.push_back(name + " is not inside the panel");
    for (const auto& [otherName, other] : placed) {
      if (overlap(extent, other)) faults.push_back(name + " overlaps " + otherName);
    }
    placed.emplace_back(name, extent);
  }
  return faults;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Both modes, and both connection buttons: Solo while disconnected, Crewed while connected.
TEST(SettingsDialog, EveryWidgetAndLabelHasItsOwnPlace) {
  {
    Pilot solo;
    solo.chooseMenu("Control & Settings");
    solo.sim().runFrames(1);
    EXPECT_TRUE(solo.widgetVisible("Connect"));
    const std::vector<std::string> faults = layoutFaults(solo.sim().lastFrame());
    EXPECT_TRUE(faults.empty()) << joined(faults);
  }
  ConnectedPilot crewed(crewedPreferences(kFlightEngineerSeat));
  crewed.pilot.chooseMenu("Control & Settings");
  crewed.sim().runFrames(1);
  EXPECT_TRUE(crewed.pilot.widgetVisible("Disconnect"));
  EXPECT_TRUE(crewed.pilot.widgetVisible("Flight Engineer"));
  const std::vector<std::string> faults = layoutFaults(crewed.sim().lastFrame());
  EXPECT_TRUE(faults.empty()) << joined(faults);
}

}  // namespace
}  // namespace skyweave::testing
