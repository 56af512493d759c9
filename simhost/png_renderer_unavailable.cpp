// The Windows build of the stand-in is made without Cairo: it records every frame as the Linux
// one does but cannot paint one, and says so when a screenshot is asked for.
#include <stdexcept>

#include "simhost/png_renderer.h"

namespace simhost {

void renderPng(const DrawnFrame&, const SceneView&, const std::filesystem::path& file) {
  throw std::runtime_error("cannot write " + file.string() +
                           ": this build of the stand-in simulator has no PNG renderer");
}

void releaseRendererCaches() {}

}  // namespace simhost
