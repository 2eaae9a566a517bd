// CharInterest: its cone test, score, stored form, properties and debug drawing.
#include "character/CharInterest.h"

#include <cmath>
#include <cstring>

#include "character/CharEyeDartRuleset.h"
#include "render/Cam.h"
#include "render/Graph.h"
#include "render/Rnd.h"
#include "math/Rand.h"
#include "script/DataContext.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

// Rates a point as something to look at and keeps the settings that decide it. ComputeScore
// filters by category, then adds closeness and two cone tests, with a random spread from the
// generator here, which is made on first use with a fixed seed. The cone tests compare against a
// cached cosine, so each route that changes the view angle has to end in SyncMaxViewAngle. Load,
// Copy and the property code all do so.
Rand& CharGazeRand() {
  static Rand sGaze(0x6A2E);
  return sGaze;
}

namespace {
const uint32_t kCharInterestRev = 6;
constexpr float kInterestDegToRad = 0.0174532924f;

// The mask a sub-element names: an int, or "BIT_" and a macro's name; anything else is none.
int InterestMask(const DataNode& n) {
  // An unknown name gives mask 0, which reads as unset and changes nothing when written.
  if (n.Type() == kDataInt) return n.LiteralInt();
  if (n.Type() != kDataSymbol) return 0;
  const char* s = n.LiteralSym().Str();
  if (std::strncmp(s, "BIT_", 4) != 0) return 0;
  // The prefix is cut off before the lookup: BIT_FOO asks for the macro FOO, whose first element
  // must be an int.
  DataArray* macro = DataGetMacro(Symbol(s + 4));
  return macro && macro->Size() > 0 && macro->Type(0) == kDataInt ? macro->Int(0) : 0;
}
}  // namespace

bool CharSyncBitFlags(int& flags, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return PropSync(flags, val, path, i, op);
  // Exactly one element may follow the property's name; a longer path is refused.
  if (i + 1 != path->Size()) return false;
  const int mask = InterestMask(path->Node(i));
  if (op == kPropGet) {
    val = DataNode(int((flags & mask) > 0));
  } else if (val.Type() == kDataInt && val.LiteralInt() != 0) {
    // With flags 6, setting mask 1 gives 7, and clearing mask 2 gives 4.
    flags |= mask;
  } else {
    // An int 0 arrives here, and so does a value of another type.
    flags &= ~mask;
  }
  return true;
}

CharInterest::CharInterest()
    : mMaxViewAngle(20),
      mPriority(1),
      mMinLookTime(1),
      mMaxLookTime(3),
      mRefractoryPeriod(6.1f),
      mDartRulesetOverride(this),
      mCategoryFlags(0),
      mOverridesMinTargetDist(false),
      mMinTargetDistOverride(35),
      mMaxViewAngleCos(0) {
  // Replaces the placeholder 0 with the cosine of the default 20 degrees, about 0.94.
  SyncMaxViewAngle();
}

void CharInterest::SetDartRulesetOverride(CharEyeDartRuleset* r) { mDartRulesetOverride = r; }

// A cosine lets the cone tests compare a dot product without an arccosine: 60 degrees gives 0.5. A
// larger cosine means a narrower cone, which holds for angles from 0 to 180.
void CharInterest::SyncMaxViewAngle() { mMaxViewAngleCos = std::cos(mMaxViewAngle * kInterestDegToRad); }

bool CharInterest::IsWithinViewCone(const Vector3& position, const Vector3& direction) const {
  Vector3 d;
  Normalize(const_cast<CharInterest*>(this)->WorldXfm().v - position, d);
  // Both vectors must be unit length for the dot product to be a cosine. The cone's edge counts as
  // inside.
  return Dot(direction, d) >= mMaxViewAngleCos;
}

bool CharInterest::IsMatchingFilterFlags(int flags) const {
  // Categories 6 match flags 7 but not flags 2, where one of the two bits is missing.
  return mCategoryFlags != 0 && (flags & mCategoryFlags) == mCategoryFlags;
}

float CharInterest::ComputeScore(const Vector3& headAxis, const Vector3& headPos, const Vector3& lookDir,
                                 float invMaxDistSq, int filterFlags, bool allowUncategorised) {
  // An interest without categories never matches the filter, so it passes only when the caller
  // allows it.
  if (!IsMatchingFilterFlags(filterFlags) && !(allowUncategorised && mCategoryFlags == 0)) return -1;
  Vector3 d = WorldXfm().v - headPos;
  const float distSq = LengthSquared(d);
  Normalize(d, d);
  // The head's axis and the look direction are each tested against the same cone and add a whole
  // point apiece, so both must be unit vectors.
  const float a = Dot(headAxis, d) >= mMaxViewAngleCos ? 1.0f : 0.0f;
  const float b = Dot(lookDir, d) >= mMaxViewAngleCos ? 1.0f : 0.0f;
  // Half the maximum distance away and in one cone: -0.99 + 0.75 + 1 = 0.76. In neither cone, the
  // sum stays at 0 or above only within a tenth of the maximum distance.
  float score = -0.99f + ((1 - distSq * invMaxDistSq) + a + b);
  // Refused scores get no spread, so chance cannot lift them above zero. A positive priority then
  // keeps the sign.
  if (score >= 0) score += CharGazeRand().Float(-0.25f, 0.25f);
  return score * mPriority;
}

void CharInterest::Highlight() {
  RndGraph* g = RndGraph::GetOneFrame();
  if (!g) return;
  const Vector3 pos = WorldXfm().v;
  g->AddSphere(pos, 1, Cvn::Color(1, 0, 0, 1), 8);
  if (RndCam::sCurrent && TheRnd) {
    Vector2 screen;
    if (RndCam::sCurrent->WorldToScreen(pos, screen) > 0) {
      // The screen position is a fraction of the display: (0.5, 0.5) at 640 by 480 puts the name
      // at (290, 255).
      const Vector2 at(screen.x * TheRnd->Width() - 30, screen.y * TheRnd->Height() + 15);
      g->AddString(Name(), at, Cvn::Color(1, 1, 1, 1));
    }
  }
  if (mDartRulesetOverride) {
    const EyeDartRulesetData& d = mDartRulesetOverride->Data();
    g->AddSphere(pos, d.mMinRadius, Cvn::Color(0.7f, 0.7f, 0.7f, 1), 8);
    g->AddSphere(pos, d.mMaxRadius, Cvn::Color(1, 1, 1, 1), 8);
  }
}

void CharInterest::Save(BinStream& s) {
  s << kCharInterestRev;
  Cvn::Object::Save(s);
  RndTransformable::Save(s);
  s << mMaxViewAngle << mPriority << mMinLookTime << mMaxLookTime << mRefractoryPeriod << mDartRulesetOverride
    << int32_t(mCategoryFlags) << mOverridesMinTargetDist << mMinTargetDistOverride;
}

void CharInterest::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  const int rev = int(word & 0xFFFF);
  Cvn::Object::Load(s);
  RndTransformable::Load(s);
  s >> mMaxViewAngle >> mPriority >> mMinLookTime >> mMaxLookTime >> mRefractoryPeriod;
  // The stored name is read past and not used, so the ruleset override keeps its earlier value for
  // these revisions.
  if (rev >= 2 && rev <= 5) {
    char name[128];
    ReadObjRefName(s, this, name);
  }
  if (rev >= 6) s >> mDartRulesetOverride;
  if (rev >= 3) {
    // Read through an int32_t to match the width that Save writes.
    int32_t flags = 0;
    s >> flags;
    mCategoryFlags = flags;
  }
  if (rev == 3) {
    bool dropped = false;
    s >> dropped;
  }
  if (rev >= 5) s >> mOverridesMinTargetDist >> mMinTargetDistOverride;
  // The angle was read straight into its field, so the cosine is stale until this call.
  SyncMaxViewAngle();
}

void CharInterest::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndTransformable::Copy(from, type);
  if (const CharInterest* c = dynamic_cast<const CharInterest*>(from)) {
    mMaxViewAngle = c->mMaxViewAngle;
    mPriority = c->mPriority;
    mMinLookTime = c->mMinLookTime;
    mMaxLookTime = c->mMaxLookTime;
    mRefractoryPeriod = c->mRefractoryPeriod;
    mDartRulesetOverride = c->mDartRulesetOverride.Ptr();
    mCategoryFlags = c->mCategoryFlags;
    mOverridesMinTargetDist = c->mOverridesMinTargetDist;
    mMinTargetDistOverride = c->mMinTargetDistOverride;
  }
  SyncMaxViewAngle();
}

BEGIN_HANDLERS(CharInterest)
  HANDLE_SUPERCLASS(RndTransformable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharInterest)
  {
    // Handled by hand because a write must also refresh the cosine; a failed sync returns before
    // that.
    OBJ_NAME_MATCHES(max_view_angle) {
      if (!PropSync(mMaxViewAngle, _val, _prop, _i + 1, _op)) return false;
      if (_op != kPropGet) SyncMaxViewAngle();
      return true;
    }
  }
  SYNC_PROP(priority, mPriority)
  SYNC_PROP(min_look_time, mMinLookTime)
  SYNC_PROP(max_look_time, mMaxLookTime)
  SYNC_PROP(refractory_period, mRefractoryPeriod)
  SYNC_PROP(dart_ruleset_override, mDartRulesetOverride)
  {
    // The index moves past the property's name, so that what remains of the path is empty or names
    // one mask.
    OBJ_NAME_MATCHES(category_flags) { return CharSyncBitFlags(mCategoryFlags, _val, _prop, _i + 1, _op); }
  }
  SYNC_PROP(overrides_min_target_dist, mOverridesMinTargetDist)
  SYNC_PROP(min_target_dist_override, mMinTargetDistOverride)
  SYNC_SUPERCLASS(RndTransformable)
END_PROPSYNCS
