// The simulator's plug-in interface, as far as Skyweave uses it: data access, flight loops,
// drawing, legacy windows, key sniffers, menus, multiplayer aircraft, utilities, the standard
// widgets and the few OpenGL 1.x calls of the chat frame. Written from the documented interface
// with the exact C types of the binary interface; every function has C linkage. On Linux the
// module leaves them undefined for whoever hosts it (the simulator, or our stand-in simulator) to
// resolve at load time; on Windows it imports them from the simulator's XPLM_64.dll and
// XPWidgets_64.dll (as listed in XPLM_64.def and XPWidgets_64.def beside this file) and from
// opengl32.dll.
#pragma once

#include <cstdint>

extern "C" {

// ---- Handles and scalar types --------------------------------------------------------------
typedef void* XPLMDataRef;
typedef void* XPLMWindowID;
typedef void* XPLMMenuID;
typedef void* XPWidgetID;
typedef void* XPLMFlightLoopID;
typedef int XPLMPluginID;
typedef int XPLMKeyFlags;
typedef int XPLMMouseStatus;
typedef int XPLMDrawingPhase;
typedef int XPLMFlightLoopPhaseType;
typedef int XPLMFontID;
typedef int XPWidgetClass;
typedef int XPWidgetPropertyID;
typedef int XPWidgetMessage;

// ---- Key flags (bits) ----------------------------------------------------------------------
enum {
  xplm_ShiftFlag = 1,
  xplm_OptionAltFlag = 2,
  xplm_ControlFlag = 4,
  xplm_DownFlag = 8,
  xplm_UpFlag = 16,
};

// ---- Mouse status --------------------------------------------------------------------------
enum {
  xplm_MouseDown = 1,
  xplm_MouseDrag = 2,
  xplm_MouseUp = 3,
};

// ---- Plug-ins and the messages the simulator sends them ----------------------------------------
enum {
  XPLM_NO_PLUGIN_ID = -1,
  XPLM_PLUGIN_XPLANE = 0,
};
enum {
  XPLM_MSG_SCENERY_LOADED = 104,
  XPLM_MSG_RELEASE_PLANES = 111,
};

// ---- Flight-loop phases --------------------------------------------------------------------
enum {
  xplm_FlightLoop_Phase_BeforeFlightModel = 0,
  xplm_FlightLoop_Phase_AfterFlightModel = 1,
};

// ---- Drawing phases ------------------------------------------------------------------------
enum {
  xplm_Phase_FirstScene = 0,
  xplm_Phase_Airplanes = 25,
  xplm_Phase_Modern3D = 31,
  xplm_Phase_Window = 50,
};

// ---- Fonts ---------------------------------------------------------------------------------
enum { xplmFont_Basic = 0 };

// ---- Aircraft ------------------------------------------------------------------------------
enum { XPLM_USER_AIRCRAFT = 0 };

// ---- Standard widget classes, properties and messages --------------------------------------
enum {
  xpWidgetClass_None = 0,
  xpWidgetClass_MainWindow = 1,
  xpWidgetClass_SubWindow = 2,
  xpWidgetClass_Button = 3,
  xpWidgetClass_TextField = 4,
  xpWidgetClass_Caption = 6,
};

enum {
  xpProperty_Refcon = 0,
  xpProperty_Hilited = 4,
  xpProperty_Enabled = 7,
  xpProperty_MainWindowType = 1100,
  xpProperty_MainWindowHasCloseBoxes = 1200,
  xpProperty_SubWindowType = 1200,
  xpProperty_ButtonType = 1300,
  xpProperty_ButtonBehavior = 1301,
  xpProperty_ButtonState = 1302,
  xpProperty_EditFieldSelStart = 1400,
  xpProperty_EditFieldSelEnd = 1401,
  xpProperty_TextFieldType = 1403,
  xpProperty_PasswordMode = 1404,
  xpProperty_MaxCharacters = 1405,
};

enum {
  xpSubWindowStyle_SubWindow = 0,
  xpPushButton = 0,
  xpRadioButton = 1,
  xpButtonBehaviorPushButton = 0,
  xpButtonBehaviorCheckBox = 1,
  xpButtonBehaviorRadioButton = 2,
  xpTextEntryField = 0,
};

enum {
  xpMsg_None = 0,
  xpMsg_Create = 1,
  xpMsg_Destroy = 2,
  xpMsg_Paint = 3,
  xpMsg_Draw = 4,
  xpMsg_KeyPress = 5,
  xpMsg_KeyTakeFocus = 6,
  xpMsg_KeyLoseFocus = 7,
  xpMsg_MouseDown = 8,
  xpMsg_MouseDrag = 9,
  xpMsg_MouseUp = 10,
  xpMsg_Shown = 16,
  xpMsg_Hidden = 17,
  xpMsg_DescriptorChanged = 18,
  xpMsg_PropertyChanged = 19,
  xpMessage_CloseButtonPushed = 1200,
  xpMsg_PushButtonPressed = 1300,
  xpMsg_ButtonStateChanged = 1301,
  xpMsg_TextFieldChanged = 1400,
};

// Payloads that widget messages carry by pointer.
struct XPMouseState_t {
  int x;
  int y;
  int button;
  int delta;
};
struct XPKeyState_t {
  char key;
  XPLMKeyFlags flags;
  char vkey;
};

// ---- OpenGL primitive modes used by the chat frame -------------------------------------------
enum : unsigned int {
  GL_LINES = 0x1,
  GL_QUADS = 0x7,
};

// ---- Callback types --------------------------------------------------------------------------
typedef float (*XPLMFlightLoop_f)(float sinceLastCall, float sinceLastFlightLoop, int counter,
                                  void* refcon);
typedef int (*XPLMDrawCallback_f)(XPLMDrawingPhase phase, int isBefore, void* refcon);
typedef int (*XPLMKeySniffer_f)(char key, XPLMKeyFlags flags, char virtualKey, void* refcon);
typedef void (*XPLMDrawWindow_f)(XPLMWindowID window, void* refcon);
typedef void (*XPLMHandleKey_f)(XPLMWindowID window, char key, XPLMKeyFlags flags, char virtualKey,
                                void* refcon, int losingFocus);
typedef int (*XPLMHandleMouseClick_f)(XPLMWindowID window, int x, int y, XPLMMouseStatus status,
                                      void* refcon);
typedef void (*XPLMMenuHandler_f)(void* menuRef, void* itemRef);
typedef void (*XPLMPlanesAvailable_f)(void* refcon);
typedef int (*XPWidgetFunc_t)(XPWidgetMessage message, XPWidgetID widget, intptr_t param1,
                              intptr_t param2);

// What a flight loop is created with; structSize is sizeof the structure.
struct XPLMCreateFlightLoop_t {
  int structSize;
  XPLMFlightLoopPhaseType phase;
  XPLMFlightLoop_f callbackFunc;
  void* refcon;
};

// ---- Data access -----------------------------------------------------------------------------
XPLMDataRef XPLMFindDataRef(const char* name);
int XPLMGetDatai(XPLMDataRef ref);
void XPLMSetDatai(XPLMDataRef ref, int value);
float XPLMGetDataf(XPLMDataRef ref);
void XPLMSetDataf(XPLMDataRef ref, float value);
int XPLMGetDatavf(XPLMDataRef ref, float* values, int offset, int count);
void XPLMSetDatavf(XPLMDataRef ref, float* values, int offset, int count);
void XPLMSetDatavi(XPLMDataRef ref, int* values, int offset, int count);

// ---- Flight loops ----------------------------------------------------------------------------
void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f callback, float interval, void* refcon);
void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f callback, void* refcon);
// A flight loop in a chosen phase: created inactive, then scheduled; relativeToNow 0 counts a
// positive interval from the loop's last call instead of from now.
XPLMFlightLoopID XPLMCreateFlightLoop(XPLMCreateFlightLoop_t* params);
void XPLMDestroyFlightLoop(XPLMFlightLoopID flightLoop);
void XPLMScheduleFlightLoop(XPLMFlightLoopID flightLoop, float interval, int relativeToNow);

// ---- Drawing ---------------------------------------------------------------------------------
int XPLMRegisterDrawCallback(XPLMDrawCallback_f callback, XPLMDrawingPhase phase, int wantsBefore,
                             void* refcon);
int XPLMUnregisterDrawCallback(XPLMDrawCallback_f callback, XPLMDrawingPhase phase, int wantsBefore,
                               void* refcon);
void XPLMSetGraphicsState(int fog, int textureUnits, int lighting, int alphaTesting,
                          int alphaBlending, int depthTesting, int depthWriting);
void XPLMDrawString(float* colorRGB, int x, int y, const char* text, int* wrapWidth,
                    XPLMFontID font);
void XPLMDrawTranslucentDarkBox(int left, int top, int right, int bottom);

// ---- Windows ---------------------------------------------------------------------------------
XPLMWindowID XPLMCreateWindow(int left, int top, int right, int bottom, int visible,
                              XPLMDrawWindow_f draw, XPLMHandleKey_f key,
                              XPLMHandleMouseClick_f mouse, void* refcon);
void XPLMDestroyWindow(XPLMWindowID window);
void XPLMGetWindowGeometry(XPLMWindowID window, int* left, int* top, int* right, int* bottom);
void XPLMSetWindowGeometry(XPLMWindowID window, int left, int top, int right, int bottom);
void XPLMSetWindowIsVisible(XPLMWindowID window, int visible);
void XPLMTakeKeyboardFocus(XPLMWindowID window);

// ---- Key sniffers ----------------------------------------------------------------------------
int XPLMRegisterKeySniffer(XPLMKeySniffer_f callback, int beforeWindows, void* refcon);
int XPLMUnregisterKeySniffer(XPLMKeySniffer_f callback, int beforeWindows, void* refcon);

// ---- Menus -----------------------------------------------------------------------------------
XPLMMenuID XPLMFindPluginsMenu(void);
int XPLMAppendMenuItem(XPLMMenuID menu, const char* name, void* itemRef, int forceEnglish);
void XPLMRemoveMenuItem(XPLMMenuID menu, int index);
XPLMMenuID XPLMCreateMenu(const char* name, XPLMMenuID parentMenu, int parentItem,
                          XPLMMenuHandler_f handler, void* menuRef);
void XPLMDestroyMenu(XPLMMenuID menu);

// ---- Multiplayer aircraft --------------------------------------------------------------------
void XPLMSetActiveAircraftCount(int count);
int XPLMAcquirePlanes(char** aircraftPaths, XPLMPlanesAvailable_f callback, void* refcon);
void XPLMReleasePlanes(void);
void XPLMDisableAIForPlane(int planeIndex);
void XPLMSetAircraftModel(int index, const char* aircraftPath);
void XPLMGetNthAircraftModel(int index, char* fileName, char* path);

// ---- Utilities -------------------------------------------------------------------------------
void XPLMGetScreenSize(int* width, int* height);
const char* XPLMGetDirectorySeparator(void);
// Fills outSystemPath, of 512 bytes at least, with the full path of the simulator's
// folder, ending in a separator.
void XPLMGetSystemPath(char* outSystemPath);
void XPLMWorldToLocal(double latitude, double longitude, double altitude, double* x, double* y,
                      double* z);

// ---- Widgets ---------------------------------------------------------------------------------
XPWidgetID XPCreateWidget(int left, int top, int right, int bottom, int visible,
                          const char* descriptor, int isRoot, XPWidgetID container,
                          XPWidgetClass widgetClass);
void XPDestroyWidget(XPWidgetID widget, int destroyChildren);
void XPAddWidgetCallback(XPWidgetID widget, XPWidgetFunc_t callback);
void XPSetWidgetProperty(XPWidgetID widget, XPWidgetPropertyID property, intptr_t value);
intptr_t XPGetWidgetProperty(XPWidgetID widget, XPWidgetPropertyID property, int* exists);
void XPSetWidgetDescriptor(XPWidgetID widget, const char* descriptor);
int XPGetWidgetDescriptor(XPWidgetID widget, char* descriptor, int maxLength);
void XPShowWidget(XPWidgetID widget);
void XPHideWidget(XPWidgetID widget);
int XPIsWidgetVisible(XPWidgetID widget);

// ---- OpenGL 1.x immediate mode -----------------------------------------------------------------
void glColor4f(float red, float green, float blue, float alpha);
void glBegin(unsigned int mode);
void glVertex2f(float x, float y);
void glEnd(void);

// ---- Entry points the module exports -----------------------------------------------------------
#ifdef _WIN32
#define SKYWEAVE_EXPORT __declspec(dllexport)
#else
#define SKYWEAVE_EXPORT __attribute__((visibility("default")))
#endif
SKYWEAVE_EXPORT int XPluginStart(char* name, char* signature, char* description);
SKYWEAVE_EXPORT void XPluginStop(void);
SKYWEAVE_EXPORT int XPluginEnable(void);
SKYWEAVE_EXPORT void XPluginDisable(void);
SKYWEAVE_EXPORT void XPluginReceiveMessage(XPLMPluginID from, int message, void* param);

}  // extern "C"
