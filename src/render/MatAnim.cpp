// RndMatAnim: writing the keys into the material, recording them, texture keys, the stored
// record at every revision with the old stages split, and copying.
#include "render/MatAnim.h"

#include <algorithm>

#include "math/Rot.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/LoadMgr.h"
#include "util/MakeString.h"
#include "util/String.h"

namespace {
// Plays keyed values into a target material and keeps the lists of keys. SetFrame, EndFrame and
// SetKey work on the lists of the animation that Played() answers, so one animation can borrow
// another's keys, while Save, Load and Print deal with this object's own lists. Values reach the
// material through its setters, which mark its dirty flags. Load reads fields in the fixed order
// of each revision, and records below 7 pass through LoadStages, which needs the material already
// read.
const uint32_t kMatAnimRev = 7;
// A damaged stage count makes no more animations than this; the stages past them are read into
// the last one.
const int kMaxStages = 64;
}  // namespace

// ---- Texture keys -----------------------------------------------------------------------------

void Interp(const RndMatAnim::TexPtr& a, const RndMatAnim::TexPtr& b, float r, RndTex*& out) { out = a.Ptr(); }

TextStream& operator<<(TextStream& s, const RndMatAnim::TexPtr& t) {
  s << (t.Ptr() ? t.Ptr()->Name() : "<null>");
  return s;
}

// TexPtr's default constructor takes its owner from ObjectStage::sOwner, so the owner is set for
// as long as the keys are being read. The cast picks the general list reader; without it this
// operator would call itself.
BinStream& operator>>(BinStream& s, RndMatAnim::TexKeys& k) {
  ObjectStageOwner owner(k.Owner());
  return s >> static_cast<Keys<RndMatAnim::TexPtr, RndTex*>&>(k);
}

// Each key is built anew with this list's mOwner, which itself stays unchanged. The self test
// comes first because clear() would empty the source too.
RndMatAnim::TexKeys& RndMatAnim::TexKeys::operator=(const TexKeys& from) {
  if (this == &from) return *this;
  clear();
  reserve(from.size());
  for (const Key<TexPtr>& k : from) push_back(Key<TexPtr>{TexPtr(mOwner, k.value.Ptr()), k.frame});
  return *this;
}

int RndMatAnim::TexKeys::Add(RndTex* tex, float frame, bool unique) {
  return Keys<TexPtr, RndTex*>::Add(TexPtr(mOwner, tex), frame, unique);
}

// ---- The animation ----------------------------------------------------------------------------

RndMatAnim::RndMatAnim() : mTexKeys(this) {}

void RndMatAnim::SetFrame(float frame, float blend) {
  RndAnimatable::SetFrame(frame, blend);
  if (!mTarget) return;
  RndMatAnim* k = Played();
  const bool moves = !k->mTransKeys.empty(), turns = !k->mRotKeys.empty(), scales = !k->mScaleKeys.empty();
  if (moves || turns || scales) {
    Transform xfm = mTarget->TexXfm();
    // What the blends start from, measured before the rotation replaces the matrix.
    Vector3 euler, scale;
    // At a blend of 1 nothing of the present rotation or scale is to remain, so neither is
    // measured.
    if (blend != 1) {
      if (scales) {
        MakeEulerScale(xfm.m, euler, scale);
      } else if (turns) {
        MakeEuler(xfm.m, euler);
      }
    }
    if (moves) {
      Vector3 v;
      k->mTransKeys.AtFrame(frame, v);
      BlendInto(v, blend, xfm.v);
    }
    if (turns) {
      Vector3 e;
      k->mRotKeys.AtFrame(frame, e);
      // Each angle on its own, with no wrap-around.
      BlendInto(e, blend, euler);
      MakeRotMatrix(euler, xfm.m, true);
    }
    // Scale comes after rotation, since rebuilding the matrix from the angles would wipe it out.
    if (scales) {
      Vector3 f;
      k->mScaleKeys.AtFrame(frame, f);
      BlendInto(f, blend, scale);
      Scale(scale, xfm.m, xfm.m);
    }
    mTarget->SetTexXfm(xfm);
  }
  // A texture has no halfway state, so blend plays no part here.
  if (!k->mTexKeys.empty()) {
    RndTex* tex = nullptr;
    k->mTexKeys.AtFrame(frame, tex);
    mTarget->SetDiffuseTex(tex);
  }
  if (!k->mColorKeys.empty()) {
    Cvn::Color c = mTarget->GetColor();
    Cvn::Color value;
    k->mColorKeys.AtFrame(frame, value);
    BlendInto(value, blend, c);
    // SetColor keeps the material's alpha, which has its own keys below.
    mTarget->SetColor(c);
  }
  if (!k->mAlphaKeys.empty()) {
    float a = mTarget->Alpha();
    float value = 0;
    k->mAlphaKeys.AtFrame(frame, value);
    BlendInto(value, blend, a);
    mTarget->SetAlpha(a);
  }
}

// The longest list decides: colour keys ending at 30 and texture keys ending at 45 give 45.
// LoadStages takes 0 to mean there is nothing to split.
float RndMatAnim::EndFrame() {
  RndMatAnim* k = Played();
  return std::max({k->mTransKeys.LastFrame(), k->mScaleKeys.LastFrame(), k->mTexKeys.LastFrame(),
                   k->mRotKeys.LastFrame(), k->mAlphaKeys.LastFrame(), k->mColorKeys.LastFrame()});
}

// Keys go into the played lists, so a borrowing animation records into its keys owner. With unique
// set, recording twice at one frame replaces the first values.
void RndMatAnim::SetKey(float frame) {
  if (!mTarget) return;
  const Transform& xfm = mTarget->TexXfm();
  Vector3 euler, scale;
  MakeEulerScale(xfm.m, euler, scale);
  TransKeys().Add(xfm.v, frame, true);
  RotKeys().Add(euler, frame, true);
  ScaleKeys().Add(scale, frame, true);
  GetTexKeys().Add(mTarget->GetDiffuseTex(), frame, true);
  ColorKeys().Add(mTarget->GetColor(), frame, true);
  AlphaKeys().Add(mTarget->Alpha(), frame, true);
}

void RndMatAnim::Print() {
  TheDebug << "   mat: " << (mTarget ? mTarget->Name() : "<null>");
  TheDebug << "\n   transKeys: " << mTransKeys;
  TheDebug << "\n   scaleKeys: " << mScaleKeys;
  TheDebug << "\n   rotKeys:" << mRotKeys;
  TheDebug << "\n   texKeys: " << mTexKeys;
  TheDebug << "\n";
  TheDebug << "   keysOwner: " << (KeysOwner() ? KeysOwner()->Name() : "<null>") << "\n";
  TheDebug << "   baseKeys: " << mColorKeys << "\n";
  TheDebug << "   alphaKeys: " << mAlphaKeys << "\n";
}

BEGIN_HANDLERS(RndMatAnim)
  // The material and its colour keys (red, green, blue from 0 to 1, then the frame), as the scene
  // tools write them.
  HANDLE_ACTION(set_mat, SetMat(_msg->Obj<RndMat>(2)))
  HANDLE_ACTION(add_color_key,
                ColorKeys().Add(Cvn::Color(_msg->Float(2), _msg->Float(3), _msg->Float(4)), _msg->Float(5), false))
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndMatAnim)
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

// ---- Copy and the stored record ---------------------------------------------------------------

void RndMatAnim::CopyKeys(const RndMatAnim& played) {
  mColorKeys = played.mColorKeys;
  mAlphaKeys = played.mAlphaKeys;
  mTransKeys = played.mTransKeys;
  mScaleKeys = played.mScaleKeys;
  mRotKeys = played.mRotKeys;
  mTexKeys = played.mTexKeys;
}

void RndMatAnim::Save(BinStream& s) {
  s << kMatAnimRev;
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  // Load reads revision 7 in exactly this order; a change here needs a new revision number and a
  // branch there.
  s << mTarget << mKeysOwner << mColorKeys << mAlphaKeys << mTransKeys << mScaleKeys << mRotKeys << mTexKeys;
}

// A stage of revision 0 holds no keys, revision 1 has the transform keys, and later ones add the
// texture keys.
void RndMatAnim::LoadStage(BinStream& s, int rev) {
  if (rev > 0) s >> mTransKeys >> mScaleKeys >> mRotKeys;
  if (rev > 1) s >> mTexKeys;
}

void RndMatAnim::LoadStages(BinStream& s, int rev) {
  uint32_t n = 0;
  s >> n;
  if (n == 0 || s.Fail()) return;
  TheLoadMgr.SetEditMode(true);
  const String base(FileGetBase(Name()));
  const String matBase(FileGetBase(mTarget ? mTarget->Name() : Name()));
  // The first stage stays in this animation, so 65 stages still fit with 64 split off.
  if (n > uint32_t(kMaxStages) + 1) {
    TheDebug.Notify(kNoticeAnim, "%s: %u stages; no more than %d are split off", Cvn::PathName(this), n, kMaxStages);
    // Revision 0 stages hold nothing to read: there is nothing more to skip.
    if (rev == 0) n = uint32_t(kMaxStages) + 1;
  }
  RndMatAnim* current = this;
  int made = 0;
  // With three stages, "water.mnm" keeps the first, "water_1.mnm" gets the second and
  // "water_2.mnm" the third. The next animation is made only after a stage has been read, so the
  // last stage makes none.
  for (uint32_t c = 1; c <= n && !s.Fail(); c++) {
    current->LoadStage(s, rev);
    // EndFrame is asked of this animation, not of current: if it has no key past frame 0, no stage
    // is split off. Stages that get no animation are still read, to keep the stream in step.
    if (c == n || EndFrame() == 0 || !Dir() || made == kMaxStages) continue;
    auto* next = dynamic_cast<RndMatAnim*>(Cvn::Object::NewObject(StaticClassName()));
    if (!next) continue;
    made++;
    next->SetName(MakeString("%s_%d.mnm", base.c_str(), int(c)), Dir());
    next->SetMat(LookupOrCreateMat(MakeString("%s_%d", matBase.c_str(), int(c)), Dir()));
    current = next;
  }
  TheLoadMgr.SetEditMode(false);
}

void RndMatAnim::Load(BinStream& s) {
  uint32_t r = 0;
  s >> r;
  if (r > kMatAnimRev) {
    TheDebug.Notify(kNoticeAnim, "%s: revision %d is newer than %d; it is read as %d", Cvn::PathName(this), int(r),
                    int(kMatAnimRev), int(kMatAnimRev));
    r = kMatAnimRev;
  }
  const int rev = int(r);
  if (rev > 5) Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  s >> mTarget;
  if (rev < 7) LoadStages(s, rev);
  SetKeysOwner(ReadObjRef<RndMatAnim>(s, this));
  if (rev > 1) {
    Keys<Cvn::Color, Cvn::Color> a, b;
    // Revision 2 stores four colour lists (a, b, the colour keys, one dropped), revision 3 leaves
    // out b, revision 4 also the dropped one, and revision 5 keeps just the colour keys.
    if (rev < 5) s >> a;
    if (rev < 3) s >> b;
    s >> mColorKeys;
    if (rev < 4) {
      Keys<Cvn::Color, Cvn::Color> dropped;
      s >> dropped;
    }
    s >> mAlphaKeys;
    // The older lists only fill in for missing colour keys, a before b.
    if (rev < 5 && mColorKeys.empty()) {
      if (!a.empty()) {
        mColorKeys = a;
      } else if (!b.empty()) {
        mColorKeys = b;
      }
    }
  }
  if (rev > 6) s >> mTransKeys >> mScaleKeys >> mRotKeys >> mTexKeys;
}
