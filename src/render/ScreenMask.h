// RndScreenMask ("ScreenMask"): a drawable that fills a rectangle of the screen with a colour and
// an optional material; the rectangle is in normalised screen units, of the whole screen or of
// the current camera's rectangle. It is also the one class a material's alpha mask may be.
#pragma once

#include "math/Color.h"
#include "math/Geo.h"
#include "render/Draw.h"
#include "script/ObjPtr.h"

class RndMat;

class RndScreenMask : public RndDrawable {
  OBJ_CLASS_NAMED("ScreenMask")
  static Cvn::Object* NewObject() { return new RndScreenMask; }

  static constexpr int kRev = 2;

  RndScreenMask();

  // Revision 2: the object and drawable parts, the material, the colour, the rectangle, the
  // camera-rectangle flag. Older revisions keep the defaults of what they lack.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // Through the current camera (none: nothing): the whole screen's rectangle through the default
  // camera, or, with the camera-rectangle flag or a camera drawing into a texture, the rectangle
  // within that camera's.
  void DrawShowing() override;

  RndMat* GetMat() const { return mMat; }                       // "mat"
  void SetMat(RndMat* mat);
  const Cvn::Color& GetColor() const { return mColor; }          // "color" (red, green, blue), "alpha"
  void SetColor(const Cvn::Color& color) { mColor = color; }
  const Cvn::Rect& ScreenRect() const { return mScreenRect; }    // "screen_rect"
  void SetScreenRect(const Cvn::Rect& rect) { mScreenRect = rect; }
  bool UseCamRect() const { return mUseCamRect; }                // "use_cam_rect"
  void SetUseCamRect(bool on) { mUseCamRect = on; }

 private:
  ObjPtr<RndMat> mMat;
  Cvn::Color mColor;
  Cvn::Rect mScreenRect;
  bool mUseCamRect;
};
