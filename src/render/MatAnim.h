// RndMatAnim: the material animation: keys of one material's diffuse colour, alpha, texture
// transform (translation, Euler rotation, per-row scale) and diffuse texture. Files of the
// oldest revisions kept several stages of one material in one animation; loading splits them
// into animations of their own. Scene files name it "MatAnim".
#pragma once

#include "math/Color.h"
#include "math/Key.h"
#include "math/Vec.h"
#include "render/KeyedAnim.h"
#include "render/Mat.h"
#include "render/PropKeys.h"
#include "render/Tex.h"

class RndMatAnim : public RndKeyedAnim<RndMatAnim, RndMat> {
  OBJ_CLASS_NAMED("MatAnim")
  static Cvn::Object* NewObject() { return new RndMatAnim; }

  // A texture key's reference, owned by the animation whose list holds it (the animation current
  // in ObjectStage::sOwner when it is made).
  class TexPtr : public ObjPtr<RndTex> {
   public:
    TexPtr() : ObjPtr<RndTex>(ObjectStage::sOwner) {}
    TexPtr(Cvn::Object* owner, RndTex* tex) : ObjPtr<RndTex>(owner, tex) {}
    TexPtr(const TexPtr&) = default;
    TexPtr& operator=(const TexPtr& t) {
      ObjPtr<RndTex>::operator=(t.Ptr());
      return *this;
    }
  };

  // Texture keys: between two keys nothing blends, the earlier one's texture holds. Every
  // reference in the list is owned by its owner, the animation.
  class TexKeys : public Keys<TexPtr, RndTex*> {
   public:
    explicit TexKeys(Cvn::Object* owner) : mOwner(owner) {}
    TexKeys(const TexKeys&) = delete;
    // The other list's textures and frames, owned here.
    TexKeys& operator=(const TexKeys& from);
    // In frame order; with unique, a key at exactly frame takes the texture. Answers the index.
    int Add(RndTex* tex, float frame, bool unique);
    Cvn::Object* Owner() const { return mOwner; }

   private:
    Cvn::Object* mOwner;
  };

  RndMatAnim();

  // Revision 7: the object and animatable parts, the material, the keys owner, then the
  // colour, alpha, translation, scale, rotation and texture keys. Every older revision loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Print() override;

  // Writes the keyed values at the frame into the material, blended over its own.
  void SetFrame(float frame, float blend) override;
  float EndFrame() override;
  // Records the material's values as a key in every list.
  void SetKey(float frame) override;

  RndMat* GetMat() const { return mTarget; }
  void SetMat(RndMat* mat) { mTarget = mat; }

  // The keys played: the keys owner's.
  Keys<Cvn::Color, Cvn::Color>& ColorKeys() { return Played()->mColorKeys; }
  Keys<float, float>& AlphaKeys() { return Played()->mAlphaKeys; }
  Keys<Vector3, Vector3>& TransKeys() { return Played()->mTransKeys; }
  Keys<Vector3, Vector3>& ScaleKeys() { return Played()->mScaleKeys; }
  Keys<Vector3, Vector3>& RotKeys() { return Played()->mRotKeys; }
  TexKeys& GetTexKeys() { return Played()->mTexKeys; }

 private:
  friend RndKeyedAnim;
  void CopyKeys(const RndMatAnim& played);
  // Revisions below 7: the stages, the second and later ones into new animations of new
  // materials.
  void LoadStages(BinStream& s, int rev);
  void LoadStage(BinStream& s, int rev);

  Keys<Cvn::Color, Cvn::Color> mColorKeys;
  Keys<float, float> mAlphaKeys;
  Keys<Vector3, Vector3> mTransKeys;
  Keys<Vector3, Vector3> mScaleKeys;
  Keys<Vector3, Vector3> mRotKeys;  // Euler angles in radians
  TexKeys mTexKeys;
};

// The earlier key's texture.
void Interp(const RndMatAnim::TexPtr& a, const RndMatAnim::TexPtr& b, float r, RndTex*& out);
// The texture's name, or "<null>".
TextStream& operator<<(TextStream& s, const RndMatAnim::TexPtr& t);
// Read with the list's owner owning the references.
BinStream& operator>>(BinStream& s, RndMatAnim::TexKeys& k);
