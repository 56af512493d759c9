// Draw callbacks by phase. A registration is the tuple (callback, phase, before, refcon); the
// same callback may be registered for several phases or refcons. The renderer decides which
// phases a frame calls (see Simulator). A callback that draws nothing, call after call, costs
// the frame for nothing: past kSilentCallsTolerated such calls in a row it is misuse (work
// that does not draw belongs in a flight loop).
#pragma once

#include <string>
#include <vector>

#include "plugin/shell/host_api.h"
#include "simhost/drawing_record.h"
#include "simhost/misuse_log.h"

namespace simhost {

class DrawCallbacks {
 public:
  static constexpr int kSilentCallsTolerated = 100;

  DrawCallbacks(const DrawingRecord& drawing, MisuseLog& misuse)
      : drawing_(drawing), misuse_(misuse) {}

  // 1 on success, 0 for a phase this simulator does not have (or a duplicate tuple).
  int add(XPLMDrawCallback_f callback, XPLMDrawingPhase phase, int wantsBefore, void* refcon);
  // 1 if the identical tuple was registered, 0 otherwise.
  int remove(XPLMDrawCallback_f callback, XPLMDrawingPhase phase, int wantsBefore, void* refcon);

  // Calls the phase's "before" or "after" callbacks in registration order. Returns false when a
  // "before" callback asked to suppress the simulator's own drawing of the phase.
  bool run(XPLMDrawingPhase phase, bool before);

  std::vector<std::string> describe() const;

 private:
  struct Registration {
    XPLMDrawCallback_f callback;
    XPLMDrawingPhase phase;
    bool before;
    void* refcon;
    bool removed = false;
    int silentCalls = 0;  // in a row
  };
  const DrawingRecord& drawing_;
  MisuseLog& misuse_;
  std::vector<Registration> registrations_;
  int running_ = 0;  // nesting depth of run(); removals are swept when it is 0
};

}  // namespace simhost
