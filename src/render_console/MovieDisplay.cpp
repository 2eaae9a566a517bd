// MovieDisplay: the display that shows nothing, and which display is in use.
#include "render_console/MovieDisplay.h"

namespace {
class NullMovieDisplay : public MovieDisplay {
 public:
  void SetContent(RndTex*, const uint8_t*, int) override {}
  void DrawTexture(RndTex*, const Cvn::Rect&) override {}
  uint8_t* MovieLoadingFrame(RndTex*, int& bytes) override {
    bytes = 0;
    return nullptr;
  }
  void MovieSwapFrames(RndTex*) override {}
};

NullMovieDisplay gNullDisplay;
MovieDisplay* gDisplay = nullptr;
}  // namespace

void SetMovieDisplay(MovieDisplay* display) { gDisplay = display; }

MovieDisplay& TheMovieDisplay() { return gDisplay ? *gDisplay : gNullDisplay; }
