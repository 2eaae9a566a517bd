// WiiMovieDisplay: the console renderer's movie display. A movie's copy texture takes each
// converted frame into a block of its own, which the graphics processor reads when it runs the
// frame: the block it replaces goes through the renderer's delayed free, two frame starts later.
// The texture is drawn in the orthographic projection, replacing what is there. A movie texture
// loads and swaps the two frame buffers the console's texture holds.
#pragma once

#include <vector>

#include "render/Tex.h"
#include "render_console/MovieDisplay.h"
#include "script/ObjPtr.h"

class WiiMovieDisplay : public MovieDisplay {
 public:
  void SetContent(RndTex* tex, const uint8_t* pixels, int pitch) override;
  void DrawTexture(RndTex* tex, const Cvn::Rect& corners) override;
  uint8_t* MovieLoadingFrame(RndTex* tex, int& bytes) override;
  void MovieSwapFrames(RndTex* tex) override;

 private:
  struct Entry {
    explicit Entry(RndTex* t) : mTex(nullptr, t) {}
    ObjPtr<RndTex> mTex;  // null once the texture is gone
    int mWidth = 0;
    int mHeight = 0;
    void* mContent = nullptr;  // RGBA8 rows, the graphics processor's to read
    bool mFresh = false;       // not yet drawn since it changed
  };
  // The texture's entry (made when asked to); entries of textures that are gone are let go first.
  Entry* Find(RndTex* tex, bool make);

  std::vector<Entry*> mEntries;
};

extern WiiMovieDisplay& TheWiiMovieDisplay;
