// TrackWidget: adding, sorting, removing and pruning instances, the two drawing strategies, the
// materials' shaders, tinting, the script message and properties, and the saved forms.
#include "track/TrackWidget.h"

#include <cmath>

#include "platform/Debug.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "track/TrackDir.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
// Save writes this number first. Load accepts 0 up to it and reads the later fields only from the
// revision that brought them in, so a new saved field needs a higher number here and its own test
// in Load.
const int32_t kTrackWidgetRev = 4;
// The coloured part has a revision of its own, written ahead of the plain widget's; the two count
// separately.
const int32_t kTrackWidgetColoredRev = 1;
// Instances this close in time and across the track are the same place.
const float kTrackWidgetTolerance = 0.0001f;
}  // namespace

// ---- The strategies -----------------------------------------------------------------------------

MultiMeshWidgetImp::MultiMeshWidgetImp()
    : mMultiMesh(dynamic_cast<RndMultiMesh*>(Cvn::Object::NewObject(RndMultiMesh::StaticClassName()))) {
  // The factory may give nothing, or an object of another class, which the cast turns into null.
  // The plain constructor then fills in, so the other methods use the pointer without a test.
  if (!mMultiMesh) mMultiMesh = new RndMultiMesh;
}

MultiMeshWidgetImp::~MultiMeshWidgetImp() { delete mMultiMesh; }

// The list is the multi-mesh's own, so what the widget adds, sorts or prunes is what gets drawn,
// with no copying between.
RndMultiMesh::InstanceList& MultiMeshWidgetImp::Instances() { return mMultiMesh->mInstances; }

// A negative maxMeshes sets no limit and 0 draws nothing. With a limit of 2 and three meshes, n is
// 0 and 1 for the first two, and the third ends the loop.
void MultiMeshWidgetImp::DrawInstances(const ObjPtrList<RndMesh>& meshes, int maxMeshes) {
  int n = 0;
  for (RndMesh* mesh : meshes) {
    if (maxMeshes >= 0 && n++ >= maxMeshes) break;
    mMultiMesh->SetMesh(mesh);
    mMultiMesh->DrawShowing();
  }
}

// Chooses, mesh by mesh, one of four ways to place the copies; the first test that fits wins, so a
// constrained mesh is treated as such even when it has bones. The meshes are moved themselves and
// stay where the last instance put them.
void ImmediateWidgetImp::DrawInstances(const ObjPtrList<RndMesh>& meshes, int maxMeshes) {
  int n = 0;
  for (RndMesh* mesh : meshes) {
    if (maxMeshes >= 0 && n++ >= maxMeshes) break;
    // A null entry has already been counted against the limit by now.
    if (!mesh) continue;
    if (RndTransformable::Dynamic(mesh->TransConstraint(), mesh->TransTarget())) {
      // The constraint acts on each copy.
      for (const RndMultiMesh::Instance& i : mInstances) {
        mesh->SetLocalXfm(i.xfm);
        mesh->SetDirty();
        mesh->DrawShowing();
      }
    } else if (mesh->NumBones() > 0 && mesh->Bones()[0].bone) {
      // A skinned mesh is lengthened by its first bone, not scaled along the track.
      RndTransformable* bone = mesh->Bones()[0].bone;
      for (const RndMultiMesh::Instance& i : mInstances) {
        Transform xfm = i.xfm;
        // AddInstance keeps the stretch in m.y.y. Here it is taken out of the matrix and becomes
        // the bone's y offset: a stretch of 3 draws the mesh at scale 1 with its bone at (0, 3,
        // 0). The bone has to be set before the draw, for each instance anew.
        float s = xfm.m.y.y;
        xfm.m.y.y = 1;
        bone->DirtyLocalXfm().v.Set(0, s, 0);
        mesh->SetWorldXfm(xfm);
        mesh->DrawShowing();
      }
    } else if (mAllowRotation) {
      mesh->WorldXfm();
      for (const RndMultiMesh::Instance& i : mInstances) {
        // Only the position comes from the instance, so the stretch in its matrix has no effect on
        // this path.
        mesh->SetWorldPos(i.xfm.v);
        mesh->DrawShowing();
      }
    } else {
      for (const RndMultiMesh::Instance& i : mInstances) {
        mesh->SetWorldXfm(i.xfm);
        mesh->DrawShowing();
      }
    }
  }
}

// ---- The widget ---------------------------------------------------------------------------------

TrackWidget::TrackWidget()
    : mMeshes(this),
      mEnviron(this),
      mBaseLength(1.0f),
      mMultiMesh(false),
      mAllowRotation(false),
      mMaxMeshes(-1),
      mTrackDir(nullptr),
      mImp(nullptr) {
  // From here on mImp is not null, which Clear, Poll and the draw rely on. It has to start as null
  // because SyncImp deletes the old strategy first.
  SyncImp();
}

TrackWidget::~TrackWidget() {
  delete mImp;
  mImp = nullptr;
}

// The instances belong to the strategy and go with it, so a reference taken from Instances() is
// dead after this call. The rotation flag is handed over at construction, which is why changing it
// needs a new strategy too.
void TrackWidget::SyncImp() {
  delete mImp;
  if (mMultiMesh) {
    mImp = new MultiMeshWidgetImp;
  } else {
    mImp = new ImmediateWidgetImp(mAllowRotation);
  }
}

// Setting the value it already has still empties the widget.
void TrackWidget::SetMultiMesh(bool on) {
  mMultiMesh = on;
  SyncImp();
}

void TrackWidget::SetAllowRotation(bool on) {
  mAllowRotation = on;
  SyncImp();
}

void TrackWidget::Enter() {
  RndPollable::Enter();
  // In a directory of another kind this is null: Poll then does nothing, and RemoveAt and
  // stretched additions are refused with a notice.
  mTrackDir = dynamic_cast<TrackDir*>(Dir());
  Clear();
}

void TrackWidget::Clear() { mImp->Instances().clear(); }

void TrackWidget::AddInstance(const Transform& xfm, float seconds) {
  RndMultiMesh::InstanceList& list = mImp->Instances();
  // Must be worked out before the push, while back() is still the previous last instance. An equal
  // y counts as in order.
  const bool outOfOrder = !list.empty() && xfm.v.y < list.back().xfm.v.y;
  RndMultiMesh::Instance instance(xfm);
  if (seconds != 0) {
    if (!mTrackDir) {
      TheDebug.Notify(kNoticeTrack, "%s: an instance %g s long is added before the widget entered a track",
                      Cvn::PathName(this), seconds);
      return;
    }
    // Unlike the case above, the instance is still added, only at the length its transform came
    // with.
    if (mBaseLength == 0) {
      TheDebug.Notify(kNoticeTrack, "%s: an instance %g s long cannot be stretched: base_length is 0",
                      Cvn::PathName(this), seconds);
    } else {
      // The stretch is a multiple of base_length: if the duration covers 10 units of track and
      // base_length is 2, m.y.y becomes 5.
      instance.xfm.m.y.y = mTrackDir->SecondsToY(seconds) / mBaseLength;
    }
  }
  list.push_back(instance);
  if (outOfOrder) {
    // The list's sort is stable, so instances at the same y keep the order they were added in. The
    // loops in RemoveAt, Poll and ClipBelow stop early on the strength of this order.
    list.sort([](const RndMultiMesh::Instance& a, const RndMultiMesh::Instance& b) { return a.xfm.v.y < b.xfm.v.y; });
  }
}

// Instances carry no identity, so they are found by place: the time gives y and the slot gives x,
// and both must match.
void TrackWidget::RemoveAt(float seconds, int slot) {
  if (!mTrackDir) {
    TheDebug.Notify(kNoticeTrack, "%s: RemoveAt before the widget entered a track", Cvn::PathName(this));
    return;
  }
  const SlotPosition* lane = mTrackDir->Slot(slot, "RemoveAt");
  if (!lane) return;
  const float y = mTrackDir->SecondsToY(seconds);
  RndMultiMesh::InstanceList& list = mImp->Instances();
  for (auto it = list.begin(); it != list.end();) {
    if (it->xfm.v.y > y) break;
    if (std::fabs(it->xfm.v.y - y) < kTrackWidgetTolerance && std::fabs(it->xfm.v.x - lane->x) < kTrackWidgetTolerance) {
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

// Compares the far end by moving the limit back by the instance's length. With base_length 2, a
// stretch of 5 and a cut-off of 100 the limit is 90: an instance at 89 can go, one at 95 stays.
// With base_length 0 the position alone decides.
bool TrackWidget::Prunable(const Transform& xfm, float cutOffY) const {
  float limit = cutOffY;
  if (mBaseLength != 0) limit -= xfm.m.y.y * mBaseLength;
  return xfm.v.y < limit;
}

void TrackWidget::ClipBelow(float y) {
  // The new stretch is a division by base_length, so 0 has to leave here.
  if (mBaseLength == 0) return;
  RndMultiMesh::InstanceList& list = mImp->Instances();
  for (auto it = list.begin(); it != list.end() && it->xfm.v.y < y;) {
    if (Prunable(it->xfm, y)) {
      it = list.erase(it);
      continue;
    }
    // Taken before the position is overwritten. With base_length 2, an instance at 95 stretched by
    // 5 ends at 105; clipped at 100 it starts there with a stretch of 2.5 and still ends at 105.
    const float farY = it->xfm.v.y + it->xfm.m.y.y * mBaseLength;
    it->xfm.v.y = y;
    it->xfm.m.y.y = (farY - y) / mBaseLength;
    ++it;
  }
}

void TrackWidget::Poll() {
  if (!mTrackDir) return;
  const float cutOff = mTrackDir->CutOffY();
  RndMultiMesh::InstanceList& list = mImp->Instances();
  // This scan stops at the first instance that still reaches past the cut-off. Shorter ones behind
  // it in the list may be wholly passed already, and ClipBelow removes those.
  auto end = list.begin();
  while (end != list.end() && Prunable(end->xfm, cutOff)) ++end;
  if (end != list.begin()) list.erase(list.begin(), end);
  // What reaches back past the cut-off starts at it (a mask shortened, a passed gem squeezed into
  // what is left of its length), so nothing hangs past the end of the board.
  ClipBelow(cutOff);
}

void TrackWidget::DrawShowing() {
  if (mImp->Instances().empty()) return;
  // The environ stays selected after the draw; nothing here puts the former one back.
  if (mEnviron && mEnviron != RndEnviron::sCurrent) mEnviron->Select(nullptr);
  mImp->DrawInstances(mMeshes, mMaxMeshes);
}

// The shader must suit the strategy that will draw, so this depends on the multi_mesh flag of the
// moment. A material shared by several meshes is listed once for each and keeps the options of the
// last.
void TrackWidget::Mats(std::list<RndMat*>& mats, bool) {
  for (RndMesh* mesh : mMeshes) {
    RndMat* mat = mesh ? mesh->Mat() : nullptr;
    if (!mat) continue;
    MatShaderOptions opts;
    if (mMultiMesh) {
      bool billboard = mesh->TransConstraint() == RndTransformable::kFastBillboardXYZ;
      opts.SetShaderType(billboard ? kMultimeshBBShader : kMultimeshShader);
    } else {
      opts.SetShaderType(kStandardShader);
      opts.SetSkinned(mesh->NumBones() > 0);
    }
    mat->SetShaderOptions(opts);
    mats.push_back(mat);
  }
}

DataNode TrackWidget::OnClear(DataArray*) {
  Clear();
  return DataNode(0);
}

BEGIN_HANDLERS(TrackWidget)
  HANDLE(clear, OnClear)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(TrackWidget)
  SYNC_PROP(meshes, mMeshes)
  SYNC_PROP(environ, mEnviron)
  SYNC_PROP_MODIFY(multi_mesh, mMultiMesh, SyncImp())
  SYNC_PROP_MODIFY(allow_rotation, mAllowRotation, SyncImp())
  SYNC_PROP(base_length, mBaseLength)
  SYNC_PROP(max_meshes, mMaxMeshes)
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

void TrackWidget::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndDrawable::Copy(from, type);
  const TrackWidget* w = dynamic_cast<const TrackWidget*>(from);
  // A source of another class gives only its base parts, and copying from itself must not reach
  // SyncImp, which would drop the instances.
  if (!w || w == this) return;
  mMeshes = w->mMeshes;
  mEnviron = w->mEnviron.Ptr();
  mBaseLength = w->mBaseLength;
  mMultiMesh = w->mMultiMesh;
  mAllowRotation = w->mAllowRotation;
  // The strategy follows the flags copied.
  SyncImp();
}

void TrackWidget::Save(BinStream& s) {
  s << kTrackWidgetRev;
  Cvn::Object::Save(s);
  RndDrawable::Save(s);
  // Load reads the fields in this same order.
  s << mMeshes << mEnviron << mBaseLength << mMultiMesh << mAllowRotation;
}

void TrackWidget::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kTrackWidgetRev) {
    SceneDamage(s, MakeString("%s: TrackWidget revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kTrackWidgetRev));
    // Leaves before a single field is read, so the widget keeps what it had.
    return;
  }
  Cvn::Object::Load(s);
  if (rev >= 1) RndDrawable::Load(s);
  s >> mMeshes >> mEnviron;
  // A field the revision lacks keeps its present value: revision 2, for example, has multi_mesh
  // but neither base_length nor allow_rotation.
  if (rev >= 3) s >> mBaseLength;
  uint8_t flag = 0;
  if (rev >= 2) {
    s >> flag;
    mMultiMesh = flag != 0;
  }
  if (rev >= 4) {
    s >> flag;
    mAllowRotation = flag != 0;
  }
  SyncImp();
}

// ---- The coloured widget ------------------------------------------------------------------------

TrackWidgetColored::TrackWidgetColored() : mMats(this), mColor(1, 1, 1, 1), mTex(this) {}

// Only tells; the list is left whole, and DrawShowing stops at the limit by itself.
void TrackWidgetColored::CheckMats() {
  if (mMats.size() <= kMaxMats) return;
  TheDebug.Notify(kNoticeTrack, "%s: %d materials: only the first %d are tinted", Cvn::PathName(this),
                  mMats.size(), kMaxMats);
}

void TrackWidgetColored::DrawShowing() {
  // With nothing to draw, the materials need not be touched.
  if (Instances().empty()) return;
  Cvn::Color colors[kMaxMats];
  RndTex* texs[kMaxMats] = {};
  RndMat* mats[kMaxMats] = {};
  int n = 0;
  for (RndMat* mat : mMats) {
    if (n == kMaxMats) break;
    // A null entry also takes up one of the places, which keeps the three arrays in step.
    mats[n] = mat;
    if (mat) {
      colors[n] = mat->GetColor();
      mat->SetColor(mColor);
      if (mTex) {
        texs[n] = mat->GetDiffuseTex();
        mat->SetDiffuseTex(mTex);
      }
    }
    n++;
  }
  // The draw has to fall between the swap above and the restoring below, since the materials are
  // shared with whatever else uses them.
  TrackWidget::DrawShowing();
  for (int k = 0; k < n; k++) {
    if (!mats[k]) continue;
    mats[k]->SetColor(colors[k]);
    // The old texture was noted only when mTex was set, so the same test guards its return.
    if (mTex) mats[k]->SetDiffuseTex(texs[k]);
  }
}

BEGIN_HANDLERS(TrackWidgetColored)
  HANDLE_SUPERCLASS(TrackWidget)
END_HANDLERS

BEGIN_PROPSYNCS(TrackWidgetColored)
  SYNC_PROP_MODIFY(mats, mMats, CheckMats())
  SYNC_PROP(color, mColor)
  SYNC_PROP(tex, mTex)
  SYNC_SUPERCLASS(TrackWidget)
END_PROPSYNCS

void TrackWidgetColored::Copy(const Cvn::Object* from, CopyType type) {
  TrackWidget::Copy(from, type);
  const TrackWidgetColored* w = dynamic_cast<const TrackWidgetColored*>(from);
  if (!w || w == this) return;
  mMats = w->mMats;
  mColor = w->mColor;
  mTex = w->mTex.Ptr();
}

void TrackWidgetColored::Save(BinStream& s) {
  s << kTrackWidgetColoredRev;
  TrackWidget::Save(s);
  s << mMats << mColor.r << mColor.g << mColor.b << mColor.a << mTex;
}

void TrackWidgetColored::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kTrackWidgetColoredRev) {
    SceneDamage(s, MakeString("%s: TrackWidgetColored revision %d is not one this program reads (0 to %d)",
                              Cvn::PathName(this), rev, kTrackWidgetColoredRev));
    return;
  }
  // The plain widget's part follows this revision and begins with its own.
  TrackWidget::Load(s);
  s >> mMats >> mColor.r >> mColor.g >> mColor.b >> mColor.a;
  if (rev >= 1) s >> mTex;
  CheckMats();
}
