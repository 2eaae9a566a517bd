// Tail and GemRepTemplate: the shared artwork and tuning, the pooled strip meshes, the looks of a
// tail's states, the whammy wobble and the rebuild of the strip along the visible tail.
#include "track/Tail.h"

#include <algorithm>
#include <cmath>

#include "platform/Debug.h"
#include "platform/System.h"
#include "render/Group.h"
#include "render/Line.h"
#include "render/Mat.h"
#include "render/ParticleSys.h"
#include "render/Utl.h"
#include "render/UtlMesh.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "track/Track.h"
#include "util/MakeString.h"
#include "util/String.h"

// Builds and animates the strip and glow of a sustained gem. A template reads the tuning, finds
// the materials and keeps a pool of strip meshes; a tail borrows one, or shares the geometry of a
// leader, and gives a borrowed one back when its duration ends. SetType, Hit, Miss and Release
// pick the look, while Poll turns the whammy into a ring of sideways offsets that UpdateVerts lays
// along the strip. The template must be initialized before it makes meshes and must outlive its
// tails.
void UnhookGroupParents(Cvn::Object* o) {
  while (RndGroup* g = GroupOwner(o)) g->RemoveObject(o);
}

void UnhookAllParents(Cvn::Object* o) {
  if (!o) return;
  UnhookGroupParents(o);
  if (auto* t = dynamic_cast<RndTransformable*>(o)) t->SetTransParent(nullptr, false);
}

// ---- The template -------------------------------------------------------------------------------

namespace {

DataArray* TailGemConfig() {
  static const Symbol kGraphics("track_graphics"), kGem("gem");
  return SystemConfig(kGraphics, kGem);
}

// A required key of "track_graphics" "gem"; a missing one is told and reads 0.
float TailTuning(DataArray* gem, const char* key) {
  float v = 0;
  if (!gem || !gem->FindData(Symbol(key), v, false)) {
    TheDebug.Notify(kNoticeTrack, "the required key (track_graphics gem %s) is missing from the configuration", key);
  }
  return v;
}

// Rows by y (within 0.1), then across by x.
bool TailVertLess(const RndMesh::Vert& a, const RndMesh::Vert& b) {
  // The tolerance keeps a slightly uneven row together: heights of 0 and 0.05 are ordered by x.
  // Rows must be flatter than 0.1 and further apart than that, or the order is not consistent
  // enough for std::sort.
  if (std::fabs(a.pos.y - b.pos.y) < 0.1f) return a.pos.x < b.pos.x;
  return a.pos.y < b.pos.y;
}

}  // namespace

GemRepTemplate::GemRepTemplate(const TrackConfig& config) : mConfig(config) {
  DataArray* gem = TailGemConfig();
  mGlowWidth = TailTuning(gem, "tail_glow_width");
  mGlowTightWidth = TailTuning(gem, "tail_glow_tight_width");
  mPulseRate = TailTuning(gem, "tail_pulse_rate");
  mPulseSmoothing = TailTuning(gem, "tail_pulse_smoothing");
  mOffsetX = TailTuning(gem, "tail_offset_x");
  mMinAlpha = TailTuning(gem, "tail_min_alpha");
  mMaxAlpha = TailTuning(gem, "tail_max_alpha");
  mAlphaSmoothing = TailTuning(gem, "tail_alpha_smoothing");
  mFadeDistance = TailTuning(gem, "tail_fade_distance");
  mMinFreq = TailTuning(gem, "tail_min_freq");
  mMaxFreq = TailTuning(gem, "tail_max_freq");
  mMinAmp = TailTuning(gem, "tail_min_amp");
  mMaxAmp = TailTuning(gem, "tail_max_amp");
}

// Deletes the meshes lying in the pool; those on loan belong to their tails, which return them
// through this object and so have to go first.
GemRepTemplate::~GemRepTemplate() {
  for (RndMesh* m : mPool) delete m;
}

void GemRepTemplate::Init(ObjectDir* dir) {
  // Set before anything else because GetMatByTag and SetupTailVerts look things up in it.
  mDir = dir;
  for (int lane = 0; lane < kLanes; lane++) {
    mTailMats[lane] = GetMatByTag("tail", lane);
    mGlowMats[lane] = GetMatByTag("tail_glow", lane);
  }
  auto find = [dir](const char* name) -> Cvn::Object* {
    Cvn::Object* o = dir ? dir->FindObject(name, false) : nullptr;
    if (!o) TheDebug.Notify(kNoticeTrack, "%s: the tail artwork has no %s", dir ? PathName(dir) : "(none)", name);
    return o;
  };
  // An object of another type ends up null just like a missing one, but without a notice.
  auto mat = [&find](const char* name) { return dynamic_cast<RndMat*>(find(name)); };
  mMissMat = mat("tail_miss.mat");
  mStarMat = mat("tail_star.mat");
  mBonusMat = mat("tail_bonus.mat");
  mGlowStarMat = mat("tail_glow_star.mat");
  mGlowWhammyMat = mat("tail_glow_whammy.mat");
  mGlowBonusMat = mat("tail_glow_bonus.mat");
  mGlowTightMat = mat("tail_glow_tight.mat");
  mBonusParticles = dynamic_cast<RndParticleSys*>(find("tail_bonus.part"));
  SetupTailVerts();
  if (Cvn::Object* view = find("gem_template.view")) UnhookAllParents(view);
}

RndMat* GemRepTemplate::GetMatByTag(const char* tag, int lane) {
  static const Symbol kFormats("mat_formats");
  DataArray* gem = TailGemConfig();
  DataArray* formats = gem ? gem->FindArray(kFormats, false) : nullptr;
  DataArray* entry = formats ? formats->FindArray(Symbol(tag), false) : nullptr;
  if (!entry || entry->Size() < 2) {
    TheDebug.Notify(kNoticeTrack,
                    "the required key (track_graphics gem mat_formats %s) is missing from the configuration", tag);
    return nullptr;
  }
  // The format holds one %s, filled by our own formatter (never a data format for snprintf).
  String format(entry->Str(1));
  // Lanes above 4 have no slot colour and take the word "star" instead.
  const char* color = lane > 4 ? "star" : mConfig.GetSlotColor(lane);
  String name(format);
  const int at = format.find("%s");
  // A format of "body_%s" and the colour "green" give "body_green", to which the next line adds
  // ".mat". A format without the mark is used as it stands.
  if (at >= 0) name = format.substr(0, at) + color + format.substr(at + 2);
  const char* file = MakeString("%s.mat", name.c_str());
  RndMat* m = mDir ? mDir->Find<RndMat>(file, false) : nullptr;
  if (!m) TheDebug.Notify(kNoticeTrack, "%s: the tail artwork has no %s", mDir ? PathName(mDir) : "(none)", file);
  return m;
}

// A reused mesh still has the vertices and material of its last tail; Tail::Init replaces them
// through SetType and UpdateVerts.
RndMesh* GemRepTemplate::GetTail() {
  if (mPool.empty()) return CreateTail();
  RndMesh* m = mPool.back();
  mPool.pop_back();
  return m;
}

void GemRepTemplate::ReturnTail(RndMesh* mesh) {
  if (!mesh) return;
  // Taken out of its groups and off its parent first, so a pooled mesh does not hang on a tail
  // that may be deleted.
  UnhookAllParents(mesh);
  mPool.push_back(mesh);
}

void GemRepTemplate::SetupTailVerts() {
  mStartRow.clear();
  mEndRow.clear();
  RndMesh* strip = mDir ? mDir->Find<RndMesh>("tail02.mesh", false) : nullptr;
  if (!strip || strip->Verts().size() < 4) {
    TheDebug.Notify(kNoticeTrack, "%s: the tail artwork has no strip tail02.mesh of two rows; tails draw no body",
                    mDir ? PathName(mDir) : "(none)");
    return;
  }
  std::vector<RndMesh::Vert> verts(strip->Verts().begin(), strip->Verts().end());
  std::sort(verts.begin(), verts.end(), TailVertLess);
  // The sort puts the lower row first, so each half is one row. With an odd count the last vertex
  // is dropped: 5 vertices give two rows of 2.
  const size_t half = verts.size() / 2;
  mStartRow.assign(verts.begin(), verts.begin() + long(half));
  mEndRow.assign(verts.begin() + long(half), verts.begin() + long(2 * half));
}

RndMesh* GemRepTemplate::CreateTail() {
  RndMesh* m = NewMesh();
  m->SetMutable(RndMesh::kSyncVerts);
  // The row width is fixed here from the artwork, and without artwork the mesh stays empty and
  // gets no faces.
  const int w = int(mStartRow.size());
  m->Verts().resize((kSegments + 1) * w, true);
  for (int r = 0; r < kSegments + 1; r++) {
    const std::vector<RndMesh::Vert>& row = r < kSegments ? mStartRow : mEndRow;
    for (int k = 0; k < w; k++) m->Verts()[r * w + k] = row[size_t(k)];
  }
  std::vector<RndMesh::Face>& faces = m->Faces();
  faces.clear();
  if (w >= 2) faces.reserve(size_t(kSegments * (w - 1) * 2));
  for (int r = 0; r < kSegments; r++) {
    for (int k = 0; k + 1 < w; k++) {
      // Neighbouring segments share a row. With 2 vertices per row the first quad has a 0 and b 2,
      // giving the triangles 0 1 2 and 2 1 3.
      const int a = r * w + k, b = a + w;
      RndMesh::Face f;
      f.Set(uint16_t(a), uint16_t(a + 1), uint16_t(b));
      faces.push_back(f);
      f.Set(uint16_t(b), uint16_t(a + 1), uint16_t(b + 1));
      faces.push_back(f);
    }
  }
  m->Sync(RndMesh::kSyncAll | RndMesh::kSyncOrderedPatches);
  return m;
}

// ---- One tail -----------------------------------------------------------------------------------

Tail::Tail(GemRepTemplate& tmpl) : mGroup(new RndGroup), mGlow(new RndLine), mType("normal"), mTemplate(tmpl) {
  mGlow->SetNumPoints(2);
  mGlow->SetHasCaps(true);
  mGlow->SetWidth(tmpl.mGlowWidth);
  mGroup->AddObject(mGlow);
  mGlow->SetTransParent(mGroup, false);
}

// The mirror goes first since it draws geometry owned by another mesh. A mesh with its own
// geometry returns to the pool, while one that borrowed a leader's is simply deleted.
Tail::~Tail() {
  delete mMirror;
  if (mMesh && mMesh->OwnsGeometry()) {
    mTemplate.ReturnTail(mMesh);
  } else {
    delete mMesh;
  }
  delete mGlow;
  delete mGroup;
}

// A tail used before needs Done first, because a new mesh overwrites the pointer to the old one.
// The mesh has to exist before SetType, which otherwise just stores the type, and UpdateVerts
// comes last to straighten a pooled strip.
void Tail::Init(int lane, float x, float y, bool withDuration, bool, Symbol type, RndGroup* parent, Tail* leader) {
  mState = kNotPlayed;
  mLane = lane;
  if (withDuration) {
    EnableDuration(leader ? leader->mMesh : nullptr);
  } else {
    SetDuration(0, 0);
  }
  mGlow->SetShowing(false);
  SetType(type);
  mGroup->SetLocalPos(Vector3(x, y, 0));
  if (parent) parent->AddObject(mGroup);
  mGroup->SetFrame(0, 1);
  mPhase = 0;
  mSmoothedWhammy = 0;
  UpdateVerts();
}

void Tail::EnableDuration(RndMesh* leaderMesh) {
  if (leaderMesh) {
    mMesh = NewMesh();
    mMesh->SetGeomOwner(leaderMesh->GeomOwner());
  } else {
    mMesh = mTemplate.GetTail();
  }
  mGroup->AddObject(mMesh);
  mMesh->SetTransParent(mGroup, false);
  delete mMirror;
  mMirror = NewMesh();
  // Points at the real owner, not at mMesh, so the mirror of a follower also draws the leader's
  // geometry.
  mMirror->SetGeomOwner(mMesh->GeomOwner());
  mGroup->AddObject(mMirror);
  mMirror->SetTransParent(mGroup, false);
  Transform& x = mMirror->DirtyLocalXfm();
  // Flips x, so one set of vertices gives both sides and the wobble runs symmetrically.
  x.m = Cvn::Matrix3(Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
  // Clears the offsets of an earlier sustain, which would otherwise show up in this one.
  std::fill(mRing, mRing + kRingSize, 0.0f);
  mRingIndex = 0;
}

// Moves the glow at once; the strip takes the new length at the next UpdateVerts.
void Tail::SetDuration(float lower, float upper) {
  mLower = lower;
  mUpper = upper;
  mGlow->SetPointPos(0, Vector3(0, lower, 0.16f));
  mGlow->SetPointPos(1, Vector3(0, upper, 0.16f));
}

void Tail::MoveSlot(float x) {
  Vector3 p = mGroup->LocalXfm().v;
  p.x = x;
  mGroup->SetLocalPos(p);
}

// Needs a body mesh; the callers check for it.
void Tail::SetBodyMat(RndMat* mat) {
  mMesh->SetMat(mat);
  if (mMirror) mMirror->SetMat(mat);
}

void Tail::SetType(Symbol type) {
  static const Symbol kUnison("unison"), kStar("star"), kBonus("bonus"), kInvisible("invisible");
  if (type == kUnison) type = kStar;
  mType = type;
  if (!mMesh) return;
  bool shown = true;
  if (type == kStar) {
    SetBodyMat(mTemplate.mBonusMat);
    mGlow->SetMat(mTemplate.mGlowTightMat);
  } else if (type == kBonus) {
    SetBodyMat(mTemplate.TailMat(mLane));
    mGlow->SetMat(mTemplate.mGlowBonusMat);
  } else {
    SetBodyMat(mTemplate.TailMat(mLane));
    mGlow->SetMat(mTemplate.GlowMat(mLane));
    if (type == kInvisible) {
      shown = false;
      mGlow->SetShowing(false);
    }
  }
  mMesh->SetShowing(shown);
  if (mMirror) mMirror->SetShowing(false);
  // The lines above reset the glow and hide the mirror, so a tail being held has its held look put
  // back.
  if (mState == kHeld) Hit();
}

void Tail::Hit() {
  static const Symbol kStar("star");
  mState = kHeld;
  if (!mMesh) return;
  mGlow->SetShowing(true);
  mGlow->SetWidth(mTemplate.mGlowWidth);
  if (mMirror) mMirror->SetShowing(true);
  if (mType == kStar) mGlow->SetMat(mTemplate.mGlowStarMat);
}

void Tail::Miss() {
  mState = kMissed;
  if (!mMesh) return;
  SetBodyMat(mTemplate.mMissMat);
  mGlow->SetShowing(false);
}

// Poll goes on treating a released tail as active, so the wobble already in the ring can run out
// along the strip.
void Tail::Release() {
  mState = kReleased;
  if (!mMesh) return;
  SetBodyMat(mTemplate.mMissMat);
  mGlow->SetShowing(false);
}

void Tail::KillDuration() {
  if (mMesh) {
    if (mMesh->OwnsGeometry()) {
      mTemplate.ReturnTail(mMesh);
    } else {
      UnhookAllParents(mMesh);
      delete mMesh;
    }
    mMesh = nullptr;
    mGlow->SetShowing(false);
  }
  delete mMirror;
  mMirror = nullptr;
}

// The tail itself stays usable: a later Init adds the group to a parent again.
void Tail::Done() {
  UnhookAllParents(mGroup);
  KillDuration();
}

void Tail::Poll(float songMs, float whammy, float) {
  // 30 frames per second of song: 1000 ms is frame 30.
  mGroup->SetFrame(songMs * 0.03f, 1);
  if (mMesh) {
    // Body and mirror sit on either side of the centre, both starting at the lower end, which is
    // why UpdateVerts measures from 0.
    mMesh->SetLocalPos(Vector3(-mTemplate.mOffsetX, mLower, 0));
    if (mMirror) mMirror->SetLocalPos(Vector3(mTemplate.mOffsetX, mLower, 0));
  }
  const bool active = mState == kHeld || mState == kReleased;
  float amplitude = 0;
  if (active) {
    // Fixed steps from one frame ago to now, so the wobble does not depend on the frame rate.
    static const float sStep = mTemplate.mPulseRate > 0 ? 1.0f / mTemplate.mPulseRate : 0;
    // A pulse rate of zero or less gives no step and therefore no wobble; the loop below would
    // never end on a zero step.
    if (sStep > 0) {
      const float now = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo);
      float t = now - TheTaskMgr.DeltaSeconds();
      const GemRepTemplate& g = mTemplate;
      while (t < now) {
        mSmoothedWhammy += g.mPulseSmoothing * (whammy - mSmoothedWhammy);
        // The whammy counts downwards: 0 gives the minimum frequency and amplitude, -1 the
        // maximum. With a smoothing of 0.5, a jump from 0 to -1 makes u 0.5 after one step,
        // halfway between the two.
        const float u = -mSmoothedWhammy;
        const float freq = g.mMinFreq + u * (g.mMaxFreq - g.mMinFreq);
        amplitude = g.mMinAmp + u * (g.mMaxAmp - g.mMinAmp);
        mRingIndex = mRingIndex == kRingSize - 1 ? 0 : mRingIndex + 1;
        // After a release zeros follow the last wobble, so the strip calms down from its lower end
        // instead of snapping straight.
        mRing[mRingIndex] = mState == kHeld ? amplitude * std::sin(mPhase) : 0.0f;
        // Adding up the phase keeps the sine continuous when the frequency changes.
        mPhase += sStep * freq;
        t += sStep;
      }
    }
  } else {
    mPhase = 0;
  }
  if (mState != kNotPlayed) UpdateVerts();
  if (active) {
    // Moves a fifth of the way at each poll: from 1 with an amplitude of 0.5 the scale becomes
    // 1.1.
    mGlowScale += 0.2f * ((1 + amplitude) - mGlowScale);
    mGlow->SetWidth(mTemplate.mGlowWidth * mGlowScale);
  } else {
    mGlowScale = 1.0f;
  }
}

void Tail::UpdateVerts() {
  // Followers share the leader's vertices, so the owner alone writes them.
  if (!mMesh || !mMesh->OwnsGeometry()) return;
  const std::vector<RndMesh::Vert>& start = mTemplate.mStartRow;
  const std::vector<RndMesh::Vert>& end = mTemplate.mEndRow;
  const int w = int(start.size());
  constexpr int kSegs = GemRepTemplate::kSegments;
  constexpr float kSeg = GemRepTemplate::kSegmentLength;
  if (w == 0 || mMesh->Verts().size() < (kSegs + 1) * w) return;
  const float length = mUpper - mLower;
  const int n = int(length / kSeg);
  float rem = length - float(n) * kSeg;
  // The mesh has a fixed number of rows, and k is how many of them are spare. With, say, 10
  // segments of 4, a length of 14 gives n 3, rem 2 and k 7: rows 0 to 6 fold together at 0, and
  // rows 7 and 8 stand at 2 and 6.
  int k = kSegs - n;
  // A tail longer than the mesh can cover uses all its rows; a negative k would write in front of
  // the vertices.
  if (k < 0) {
    k = 0;
    rem = kSeg;
  }
  auto wobble = [this](float d) {
    if (mState == kNotPlayed) return 0.0f;
    // Higher up the tail means further back in time, so the wobble travels upwards. With a ring of
    // 64 and index 1, a distance of 6 looks 3 entries back and reads entry 62.
    int i = (mRingIndex + kRingSize - int(std::floor(0.5f * d))) % kRingSize;
    // The remainder keeps its sign in C++, so a distance of more than a whole ring can come out
    // negative.
    if (i < 0) i += kRingSize;
    return mRing[i];
  };
  RndMesh::VertVector& verts = mMesh->Verts();
  auto writeRow = [&verts, w](int row, const std::vector<RndMesh::Vert>& from, float d, float dx) {
    for (int c = 0; c < w; c++) {
      RndMesh::Vert& v = verts[row * w + c];
      const RndMesh::Vert& t = from[size_t(c)];
      // Width and height come from the artwork row; its y is replaced by the distance along the
      // tail.
      v.pos.Set(t.pos.x + dx, d, t.pos.z);
      v.uv = t.uv;
    }
  };
  const float w0 = wobble(0);
  for (int r = 0; r < k && r < kSegs; r++) writeRow(r, start, 0, w0);
  float d = rem;
  for (int r = k; r < kSegs - 1; r++, d += kSeg) writeRow(r, start, d, wobble(d));
  if (k <= kSegs - 1) {
    const float last = rem + float(kSegs - 1 - k) * kSeg;
    const float wl = wobble(last);
    // The last two rows take the artwork's end row and share one offset, so the wobble does not
    // skew the tip.
    writeRow(kSegs - 1, end, last, wl);
    writeRow(kSegs, end, last, wl);
  }
  // Syncing the vertices is enough, as the faces stay as CreateTail made them.
  mMesh->Sync(RndMesh::kSyncVerts);
}
