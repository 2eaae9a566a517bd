// WiiMovieDisplay: the copy textures' blocks and their draw, the movie textures' buffers.
#include "render_console/WiiMovieDisplay.h"

#include <algorithm>
#include <cstring>

#include "render_console/WiiRnd.h"
#include "render_console/WiiTex.h"
#include "sdk/gx/GX.h"
#include "util/MemMgr.h"

// Kept to the end: the graphics processor may read its blocks while the program ends.
WiiMovieDisplay& TheWiiMovieDisplay = *new WiiMovieDisplay;

// Dead entries are swept out on each call, before the search, so one lookup also frees whatever
// destroyed textures left behind. Entries are owned through raw pointers, deleted here and nowhere
// else in this file. A null texture never gets an entry, even with make set.
WiiMovieDisplay::Entry* WiiMovieDisplay::Find(RndTex* tex, bool make) {
  for (auto it = mEntries.begin(); it != mEntries.end();) {
    Entry* e = *it;
    if (e->mTex) {
      ++it;
      continue;
    }
    TheWiiRnd.SyncFree(e->mContent);
    delete e;
    it = mEntries.erase(it);
  }
  for (Entry* e : mEntries) {
    if (e->mTex.Ptr() == tex) return e;
  }
  if (!make || !tex) return nullptr;
  mEntries.push_back(new Entry(tex));
  return mEntries.back();
}

// Copies the picture into rows packed without gaps, whatever the source's pitch: with a width of
// 100 and a pitch of 512, row 2 is read at byte 1024 and stored at byte 800. The caller's pixels
// are not needed after the return.
void WiiMovieDisplay::SetContent(RndTex* tex, const uint8_t* pixels, int pitch) {
  Entry* e = Find(tex, true);
  if (!e) return;
  int w = tex->Width(), h = tex->Height();
  void* block = MemAlloc(w * h * 4, 32);
  for (int y = 0; y < h; y++) {
    std::memcpy(static_cast<uint8_t*>(block) + size_t(y) * size_t(w) * 4, pixels + size_t(y) * size_t(pitch),
                size_t(w) * 4);
  }
  TheWiiRnd.SyncFree(e->mContent);
  e->mContent = block;
  // The size is kept beside the block because DrawTexture describes the block by it, not by the
  // texture's size at that time.
  e->mWidth = w;
  e->mHeight = h;
  e->mFresh = true;
}

void WiiMovieDisplay::DrawTexture(RndTex* tex, const Cvn::Rect& c) {
  Entry* e = Find(tex, false);
  if (!e || !e->mContent || !gPreInitComplete) return;
  // The texture cache knows blocks by address: a new picture must not be taken for an old one.
  if (e->mFresh) GXInvalidateTexAll();
  e->mFresh = false;
  WiiOrthoProj ortho;
  // Over the whole screen, whatever view the frame left.
  float view[6];
  // The draw changes the viewport, so the six values are kept here and put back after the last
  // vertex.
  GXGetViewportv(view);
  const GXRenderModeObj& mode = TheWiiRnd.RenderMode();
  GXSetViewport(0, 0, mode.fbWidth, mode.efbHeight, 0, 1);
  GXTexObj obj;
  GXInitTexObj(&obj, e->mContent, uint16_t(e->mWidth), uint16_t(e->mHeight), GX_TF_HOST_RGBA8, GX_CLAMP, GX_CLAMP,
               GX_FALSE);
  GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  // No depth test and no depth write: the picture covers what is there and leaves the depth buffer
  // as it was.
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetNumChans(0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_POS, GX_POS_XY, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  // The rectangle's corners are (x0, y0) and (x1, y1).
  GXBegin(GX_QUADS, GX_VTXFMT3, 4);
  // The rectangle's w and h serve as the right and bottom edges, not as sizes: (10, 20, 110, 70)
  // covers 100 x 50.
  GXPosition2f32(c.x, c.y);
  GXTexCoord2f32(0, 0);
  GXPosition2f32(c.w, c.y);
  GXTexCoord2f32(1, 0);
  GXPosition2f32(c.w, c.h);
  GXTexCoord2f32(1, 1);
  GXPosition2f32(c.x, c.h);
  GXTexCoord2f32(0, 1);
  GXEnd();
  GXSetViewport(view[0], view[1], view[2], view[3], view[4], view[5]);
}

// A texture of another class, or one without a loading frame, gives null and 0 bytes;
// WiiMovie::Upload then skips both the copy and the swap.
uint8_t* WiiMovieDisplay::MovieLoadingFrame(RndTex* tex, int& bytes) {
  WiiTex* t = dynamic_cast<WiiTex*>(tex);
  void* frame = t ? t->GetMovieLoadingFramePtr() : nullptr;
  bytes = frame ? t->MovieFrameBytes() : 0;
  return static_cast<uint8_t*>(frame);
}

void WiiMovieDisplay::MovieSwapFrames(RndTex* tex) {
  if (WiiTex* t = dynamic_cast<WiiTex*>(tex)) t->MovieSwapFrames();
}
