// The host functions the plug-in calls, with C linkage and default visibility so that a module
// opened with RTLD_LOCAL resolves its undefined host symbols against them. Each forwards to
// the current simulator; a call with no simulator alive is a fatal error, since there is
// nowhere to record it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "plugin/shell/host_api.h"
#include "simhost/simulator.h"

namespace {

// Returns a reference, never a null. A missing simulator ends the process after naming the
// function that was called.
simhost::Simulator& sim(const char* function) {
  simhost::Simulator* current = simhost::Simulator::current();
  if (!current) {
    std::fprintf(stderr, "simhost: %s called with no simulator alive\n", function);
    std::abort();
  }
  return *current;
}

// __func__ puts the calling host function's own name, such as "XPLMGetDatai", into the abort
// message.
#define SIM sim(__func__)

}  // namespace

extern "C" {

// ---- Data access -----------------------------------------------------------------------------
XPLMDataRef XPLMFindDataRef(const char* name) { return name ? SIM.data().find(name) : nullptr; }
// The handle and value are passed through unchanged; checking the handle is left to the
// simulator's data store.
int XPLMGetDatai(XPLMDataRef ref) { return SIM.data().getInt(ref); }
void XPLMSetDatai(XPLMDataRef ref, int value) { SIM.data().setInt(ref, value); }
float XPLMGetDataf(XPLMDataRef ref) { return SIM.data().getFloat(ref); }
void XPLMSetDataf(XPLMDataRef ref, float value) { SIM.data().setFloat(ref, value); }
// Returns whatever getFloatArray returns, with offset and count passed as given.
int XPLMGetDatavf(XPLMDataRef ref, float* values, int offset, int count) {
  return SIM.data().getFloatArray(ref, values, offset, count);
}
// The values pointer is forwarded as given, null included.
void XPLMSetDatavf(XPLMDataRef ref, float* values, int offset, int count) {
  SIM.data().setFloatArray(ref, values, offset, count);
}
void XPLMSetDatavi(XPLMDataRef ref, int* values, int offset, int count) {
  SIM.data().setIntArray(ref, values, offset, count);
}

// ---- Flight loops ----------------------------------------------------------------------------
void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f callback, float interval, void* refcon) {
  // The callback, interval and refcon are handed to the flight-loop list as they are.
  SIM.flightLoops().add(callback, interval, refcon);
}
void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f callback, void* refcon) {
  // Removal is keyed by the callback together with its refcon.
  SIM.flightLoops().remove(callback, refcon);
}
// The parameter block pointer is forwarded without being read here.
XPLMFlightLoopID XPLMCreateFlightLoop(XPLMCreateFlightLoop_t* params) {
  return SIM.flightLoops().create(params);
}
void XPLMDestroyFlightLoop(XPLMFlightLoopID flightLoop) { SIM.flightLoops().destroy(flightLoop); }
void XPLMScheduleFlightLoop(XPLMFlightLoopID flightLoop, float interval, int relativeToNow) {
  // Any non-zero relativeToNow counts as true.
  SIM.flightLoops().schedule(flightLoop, interval, relativeToNow != 0);
}

// ---- Drawing ---------------------------------------------------------------------------------
int XPLMRegisterDrawCallback(XPLMDrawCallback_f callback, XPLMDrawingPhase phase, int wantsBefore,
                             void* refcon) {
  // wantsBefore stays an int here; the draw-callback list decides what it means.
  return SIM.drawCallbacks().add(callback, phase, wantsBefore, refcon);
}
int XPLMUnregisterDrawCallback(XPLMDrawCallback_f callback, XPLMDrawingPhase phase, int wantsBefore,
                               void* refcon) {
  return SIM.drawCallbacks().remove(callback, phase, wantsBefore, refcon);
}
void XPLMSetGraphicsState(int fog, int textureUnits, int lighting, int alphaTesting,
                          int alphaBlending, int depthTesting, int depthWriting) {
  // Brace initialisation is positional, so the seven flags must stay in the same order as the
  // state type's fields.
  SIM.drawing().graphicsState(
      {fog, textureUnits, lighting, alphaTesting, alphaBlending, depthTesting, depthWriting});
}
void XPLMDrawString(float* colorRGB, int x, int y, const char* text, int* wrapWidth,
                    XPLMFontID font) {
  // The colour and wrap-width pointers are forwarded as given.
  SIM.drawing().drawString(colorRGB, x, y, text, wrapWidth, font);
}
void XPLMDrawTranslucentDarkBox(int left, int top, int right, int bottom) {
  SIM.drawing().darkBox(left, top, right, bottom);
}

// ---- Windows ---------------------------------------------------------------------------------
XPLMWindowID XPLMCreateWindow(int left, int top, int right, int bottom, int visible,
                              XPLMDrawWindow_f draw, XPLMHandleKey_f key,
                              XPLMHandleMouseClick_f mouse, void* refcon) {
  // Returns the handle that the window list creates.
  return SIM.windows().create(left, top, right, bottom, visible, draw, key, mouse, refcon);
}
void XPLMDestroyWindow(XPLMWindowID window) { SIM.windows().destroy(window); }
void XPLMGetWindowGeometry(XPLMWindowID window, int* left, int* top, int* right, int* bottom) {
  // The function name goes with the handle to the window lookup; found may be null.
  const simhost::Window* found = SIM.windows().get(window, "XPLMGetWindowGeometry");
  // Each output is checked on its own. A null pointer is skipped, and an unknown window yields
  // zeros rather than leaving outputs unset.
  if (left) *left = found ? found->left : 0;
  if (top) *top = found ? found->top : 0;
  if (right) *right = found ? found->right : 0;
  if (bottom) *bottom = found ? found->bottom : 0;
}
void XPLMSetWindowGeometry(XPLMWindowID window, int left, int top, int right, int bottom) {
  SIM.windows().setGeometry(window, left, top, right, bottom);
}
void XPLMSetWindowIsVisible(XPLMWindowID window, int visible) {
  // Any non-zero value means visible.
  SIM.windows().setVisible(window, visible != 0);
}
void XPLMTakeKeyboardFocus(XPLMWindowID window) { SIM.windows().takeFocus(window); }

// ---- Key sniffers ----------------------------------------------------------------------------
int XPLMRegisterKeySniffer(XPLMKeySniffer_f callback, int beforeWindows, void* refcon) {
  return SIM.windows().addSniffer(callback, beforeWindows, refcon);
}
int XPLMUnregisterKeySniffer(XPLMKeySniffer_f callback, int beforeWindows, void* refcon) {
  return SIM.windows().removeSniffer(callback, beforeWindows, refcon);
}

// ---- Menus -----------------------------------------------------------------------------------
XPLMMenuID XPLMFindPluginsMenu(void) { return SIM.menus().pluginsMenu(); }
// The last int argument is accepted and ignored.
int XPLMAppendMenuItem(XPLMMenuID menu, const char* name, void* itemRef, int) {
  return SIM.menus().append(menu, name, itemRef);
}
void XPLMRemoveMenuItem(XPLMMenuID menu, int index) { SIM.menus().remove(menu, index); }
// The parent menu and item, handler and menuRef are forwarded as given.
XPLMMenuID XPLMCreateMenu(const char* name, XPLMMenuID parentMenu, int parentItem,
                          XPLMMenuHandler_f handler, void* menuRef) {
  return SIM.menus().create(name, parentMenu, parentItem, handler, menuRef);
}
void XPLMDestroyMenu(XPLMMenuID menu) { SIM.menus().destroy(menu); }

// ---- Multiplayer aircraft --------------------------------------------------------------------
void XPLMSetActiveAircraftCount(int count) { SIM.planes().setActiveCount(count); }
// The path list, callback and refcon are forwarded; the result comes from the planes list.
int XPLMAcquirePlanes(char** aircraftPaths, XPLMPlanesAvailable_f callback, void* refcon) {
  return SIM.planes().acquire(aircraftPaths, callback, refcon);
}
void XPLMReleasePlanes(void) { SIM.planes().release(); }
void XPLMDisableAIForPlane(int planeIndex) { SIM.planes().disableAI(planeIndex); }
void XPLMSetAircraftModel(int index, const char* aircraftPath) {
  SIM.planes().setModel(index, aircraftPath);
}
// Both output buffers are filled by the planes list.
void XPLMGetNthAircraftModel(int index, char* fileName, char* path) {
  SIM.planes().getModel(index, fileName, path);
}

// ---- Utilities -------------------------------------------------------------------------------
void XPLMGetScreenSize(int* width, int* height) {
  // Sizes come from the simulator's options; null outputs are skipped.
  const simhost::SimulatorOptions& options = SIM.options();
  if (width) *width = options.screenWidth;
  if (height) *height = options.screenHeight;
}
// The system's own separator, as the simulator gives it: "/" on Linux, "\\" on Windows.
const char* XPLMGetDirectorySeparator(void) {
  // Static storage keeps the returned pointer valid after the call: one separator character plus a
  // terminator.
  static constexpr char kSeparator[] = {
      static_cast<char>(std::filesystem::path::preferred_separator), '\0'};
  return kSeparator;
}
// The simulator's folder, full, in the system's own form and UTF-8, ending in a separator.
void XPLMGetSystemPath(char* outSystemPath) {
  // The output buffer is taken to hold this many bytes.
  constexpr std::size_t kSystemPathBytes = 512;
  if (!outSystemPath) {
    // A null buffer is reported and nothing is written, instead of aborting.
    SIM.misuse().report("XPLMGetSystemPath: null buffer");
    return;
  }
  // Appending an empty element adds the trailing separator, and make_preferred turns separators
  // into the system's own.
  const std::u8string folder = (SIM.options().folder / "").make_preferred().u8string();
  // Leaves room for the terminator: a 600-byte folder is cut to 511 bytes.
  const std::size_t length = std::min(folder.size(), kSystemPathBytes - 1);
  std::memcpy(outSystemPath, folder.data(), length);
  outSystemPath[length] = '\0';
}
void XPLMWorldToLocal(double latitude, double longitude, double altitude, double* x, double* y,
                      double* z) {
  // Uses the simulator's current local frame, so the same world point gives different results
  // after the frame shifts.
  const simhost::LocalPoint local = SIM.localFrame().toLocal({latitude, longitude, altitude});
  if (x) *x = local.x;
  if (y) *y = local.y;
  if (z) *z = local.z;
}

// ---- Widgets ---------------------------------------------------------------------------------
XPWidgetID XPCreateWidget(int left, int top, int right, int bottom, int visible,
                          const char* descriptor, int isRoot, XPWidgetID container,
                          XPWidgetClass widgetClass) {
  return SIM.widgets().create(left, top, right, bottom, visible, descriptor, isRoot, container,
                              widgetClass);
}
void XPDestroyWidget(XPWidgetID widget, int destroyChildren) {
  // Any non-zero destroyChildren counts as true.
  SIM.widgets().destroy(widget, destroyChildren != 0);
}
void XPAddWidgetCallback(XPWidgetID widget, XPWidgetFunc_t callback) {
  SIM.widgets().addCallback(widget, callback);
}
void XPSetWidgetProperty(XPWidgetID widget, XPWidgetPropertyID property, intptr_t value) {
  SIM.widgets().setProperty(widget, property, value);
}
// exists is forwarded for the widget store to fill.
intptr_t XPGetWidgetProperty(XPWidgetID widget, XPWidgetPropertyID property, int* exists) {
  return SIM.widgets().getProperty(widget, property, exists);
}
void XPSetWidgetDescriptor(XPWidgetID widget, const char* descriptor) {
  SIM.widgets().setDescriptor(widget, descriptor);
}
// Returns whatever getDescriptor returns, with maxLength passed as given.
int XPGetWidgetDescriptor(XPWidgetID widget, char* descriptor, int maxLength) {
  return SIM.widgets().getDescriptor(widget, descriptor, maxLength);
}
void XPShowWidget(XPWidgetID widget) { SIM.widgets().show(widget); }
void XPHideWidget(XPWidgetID widget) { SIM.widgets().hide(widget); }
int XPIsWidgetVisible(XPWidgetID widget) { return SIM.widgets().isVisible(widget); }

// ---- OpenGL 1.x immediate mode -----------------------------------------------------------------
void glColor4f(float red, float green, float blue, float alpha) {
  // These definitions carry the GL names themselves, so the plug-in's immediate-mode calls land in
  // the simulator's drawing object.
  SIM.drawing().glColor(red, green, blue, alpha);
}
void glBegin(unsigned int mode) { SIM.drawing().glBegin(mode); }
void glVertex2f(float x, float y) { SIM.drawing().glVertex(x, y); }
void glEnd(void) { SIM.drawing().glEnd(); }

}  // extern "C"
