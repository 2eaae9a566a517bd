// CameraManager: filing and shuffling the categories, matching filters, finding and starting
// shots, the frame of the current shot, the free camera and the script messages.
#include "world/CameraManager.h"

#include "math/Rand.h"
#include "render/DOFProc.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "world/CamShot.h"
#include "world/FreeCamera.h"
#include "world/WorldDir.h"

// Chooses which camera shot plays and keeps it running. SyncObjects files the world's shots into
// shuffled category lists. FindCameraShot walks one list and sends the shot it serves to the back,
// so the order of a list is its record of use. Picked or forced shots only wait in mNextShot until
// PrePoll hands them to StartShot. PrePoll and Poll then both drive the current shot from
// CalcFrame, so PrePoll must come first in a tick. Handle exposes the same operations to scripts.
Rand CameraManager::sRand(0);
int CameraManager::sSeed = 0;

CameraManager::CameraManager(WorldDir* owner)
    : mOwner(owner), mNextShot(owner), mCurrentShot(owner), mStartTime(0) {
  mCategoryIndex.reserve(100);
  mCategoryIndex.max_load_factor(1.0f);
  // Without a registered class there is no depth of field to make (a world outside the game).
  if (Cvn::Object::RegisteredFactory(DOFProc::StaticClassName())) DOFProc::Init();
}

// The current shot is ended first, while the manager's members are still whole. The index goes
// before the list because it holds bare pointers to the list's elements.
CameraManager::~CameraManager() {
  StartShot(nullptr);
  if (TheDOFProc) TheDOFProc->UnSet();
  mFreeCam.reset();
  mNextShot = nullptr;
  mCurrentShot = nullptr;
  mCategoryIndex.clear();
  mCategories.clear();
}

// The index hashes and compares the pointer, not the characters, so a lookup relies on equal
// symbols sharing one string.
CameraManager::Category* CameraManager::FindCategory(Symbol name) {
  auto it = mCategoryIndex.find(name.Str());
  return it == mCategoryIndex.end() ? nullptr : it->second;
}

std::vector<CamShot*> CameraManager::CategoryShots(Symbol category) const {
  std::vector<CamShot*> out;
  auto it = mCategoryIndex.find(category.Str());
  if (it != mCategoryIndex.end()) {
    for (CamShot* s : it->second->shots) out.push_back(s);
  }
  return out;
}

// Every category from the same seed: equal sizes are permuted alike. A category of any size is
// shuffled whole.
void CameraManager::Shuffle(Category& c) {
  // Reseeding here makes a category's order depend only on the seed, its size and its filing
  // order, not on how many categories were shuffled before it.
  sRand.Seed(sSeed);
  mWork.clear();
  for (CamShot* s : c.shots) mWork.push_back(s);
  int n = int(mWork.size());
  // Position i trades with a random position from i on, which needs Int(i, n) to stay below n. The
  // vector gives the random access that the list lacks.
  for (int i = 0; i < n; i++) std::swap(mWork[i], mWork[sRand.Int(i, n)]);
  auto it = c.shots.begin();
  // Entries are overwritten in place, so the list keeps its length and no shot is lost or doubled.
  for (CamShot* s : mWork) c.shots.Set(it++, s);
}

// Refiling discards the order that serving built up and shuffles afresh. The current and pending
// shots are left alone. Without an owner the manager ends up with no categories.
void CameraManager::SyncObjects() {
  mCategoryIndex.clear();
  mCategories.clear();
  if (!mOwner) return;
  for (ObjDirItr<CamShot> shot(mOwner, true); shot; ++shot) {
    if (!shot->PlatformOk()) continue;
    Category* c = FindCategory(shot->Category());
    if (!c) {
      // The index can keep this address because elements of a std::list do not move when others
      // are added.
      mCategories.emplace_back(shot->Category(), mOwner);
      c = &mCategories.back();
      mCategoryIndex[c->name.Str()] = c;
    }
    c->shots.push_back(shot);
  }
  for (Category& c : mCategories) Shuffle(c);
}

void CameraManager::Enter() {
  StartShot(nullptr);
  mFreeCam.reset();
}

// The old shot ends before the new one starts, even when both are the same shot, which therefore
// restarts. With null, nothing plays and mStartTime keeps its old value, which CalcFrame then
// ignores.
void CameraManager::StartShot(CamShot* shot) {
  if (mCurrentShot) mCurrentShot->EndAnim();
  mCurrentShot = shot;
  if (shot) {
    shot->StartAnim();
    mStartTime = TheTaskMgr.Time(shot->Units());
  }
}

// A shot started at time 10 with 30 frames per unit shows frame (12 - 10) * 30 = 60 at time 12.
// Both times must be read in the shot's own units.
float CameraManager::CalcFrame() const {
  CamShot* shot = mCurrentShot;
  if (!shot) return 0;
  return (TheTaskMgr.Time(shot->Units()) - mStartTime) * shot->FramesPerUnit();
}

void CameraManager::PrePoll() {
  if (mNextShot) {
    CamShot* next = mNextShot;
    // Cleared before the start, so a shot requested while StartAnim runs stays pending for the
    // next pre-poll and is not wiped out here.
    mNextShot = nullptr;
    StartShot(next);
  }
  if (mCurrentShot) mCurrentShot->SetPreFrame(CalcFrame(), 1.0f);
}

void CameraManager::Poll() {
  if (mCurrentShot) mCurrentShot->SetFrame(CalcFrame(), 1.0f);
  if (mFreeCam) mFreeCam->Poll();
}

// ---- Finding ----------------------------------------------------------------------------------

bool CameraManager::ShotMatches(CamShot* shot, const std::vector<PropertyFilter>& filters) {
  static const Symbol kExact("flags_exact"), kAny("flags_any");
  // Filters are joined by "and", so an empty list accepts the shot. For "flags_exact", flags 6
  // with mask 3 give 2, which passes only if the filter's value is 2.
  for (const PropertyFilter& f : filters) {
    DataNode value;
    if (f.prop.Type() == kDataArray) {
      const DataNode* v = shot->Property(f.prop.LiteralArray(), false);
      // A property the shot lacks becomes an unhandled node and is compared like any other value.
      value = v ? v->Evaluate() : DataNode(kDataUnhandled, 0);
    } else if (f.prop.Type() == kDataSymbol && f.prop.LiteralSym() == kExact) {
      value = DataNode(shot->Flags() & f.mask);
    } else if (f.prop.Type() == kDataSymbol && f.prop.LiteralSym() == kAny) {
      value = DataNode((shot->Flags() & f.mask) != 0 ? 1 : 0);
    } else if (f.prop.Type() == kDataSymbol) {
      const DataNode* v = shot->Property(f.prop.LiteralSym(), false);
      value = v ? v->Evaluate() : DataNode(kDataUnhandled, 0);
    } else {
      return false;
    }
    // An array lists alternatives and one equal entry is enough; an empty array accepts nothing.
    if (f.value.Type() == kDataArray) {
      DataArray* accepted = f.value.LiteralArray();
      bool any = false;
      for (int i = 0; i < accepted->Size() && !any; i++) any = accepted->Node(i) == value;
      if (!any) return false;
    } else if (!(f.value == value)) {
      return false;
    }
  }
  return true;
}

CamShot* CameraManager::FindCameraShot(Symbol category, const std::vector<PropertyFilter>& filters) {
  if (TheWorld) {
    static Message sFirstShotOk(Symbol("first_shot_ok"));
    TheWorld->HandleType(sFirstShotOk);
  }
  // Looked up after the message, whose script may have refiled the categories.
  Category* c = FindCategory(category);
  if (!c) return nullptr;
  // The type's "shot_ok" may run any script: a snapshot whose entries turn null when their shot
  // goes keeps the walk safe.
  ObjPtrList<CamShot> walk(nullptr, kObjListKeepNull);
  walk = c->shots;
  CamShot* current = mCurrentShot;
  for (CamShot* shot : walk) {
    // ShotOk comes last, so it is asked only about shots that are enabled and pass the filters.
    if (!shot || !shot->Enabled() || !ShotMatches(shot, filters) || !shot->ShotOk(current)) continue;
    // ShotOk may have led to a refiling that destroyed the old category, so c is fetched again. If
    // the category or the shot's entry is gone, the shot is still returned, just not moved.
    // Otherwise, with A, B, C filed and A disabled, serving B leaves A, C, B.
    c = FindCategory(category);
    if (!c) return shot;
    auto it = c->shots.find(shot);
    if (it != c->shots.end()) {
      c->shots.erase(it);
      c->shots.push_back(shot);
    }
    return shot;
  }
  return nullptr;
}

// The shot goes to the back of its category and is returned even when it already plays or waits.
// In that case mNextShot is not touched.
CamShot* CameraManager::PickCameraShot(Symbol category, const std::vector<PropertyFilter>& filters) {
  CamShot* shot = FindCameraShot(category, filters);
  if (shot && shot != mCurrentShot.Ptr() && shot != mNextShot.Ptr()) mNextShot = shot;
  return shot;
}

void CameraManager::ForceCameraShot(CamShot* shot) { mNextShot = shot; }

// With shots A, B, C, the one after A is B, and after C the loop runs out and A is returned. A
// lone shot follows itself. The walk covers the world's directory, not the categories, so platform
// and category play no part.
CamShot* CameraManager::ShotAfter(CamShot* shot) {
  if (!mOwner) return nullptr;
  CamShot* first = nullptr;
  bool takeNext = false;
  for (ObjDirItr<CamShot> it(mOwner, true); it; ++it) {
    if (!first) first = it;
    if (takeNext) return it;
    if (shot && it == shot) takeNext = true;
  }
  return first;
}

FreeCamera* CameraManager::GetFreeCam(int pad) {
  if (!mFreeCam) {
    mFreeCam = std::make_unique<FreeCamera>(0.001f, 0.2f, 0);
    mFreeCam->SetPadNum(pad);
  }
  return mFreeCam.get();
}

void CameraManager::DeleteFreeCam() { mFreeCam.reset(); }

// ---- Messages ----------------------------------------------------------------------------------

Symbol CameraManager::MakeCategoryAndFilters(DataArray* msg, std::vector<PropertyFilter>& filters) {
  static const Symbol kExact("flags_exact"), kAny("flags_any");
  // Element 2 of the message is the category and element 3 the list of filters; both may be left
  // out.
  Symbol category = msg->Size() > 2 ? msg->ForceSym(2) : Symbol();
  if (msg->Size() <= 3) return category;
  DataArray* list = msg->Array(3);
  for (int i = 0; list && i < list->Size(); i++) {
    DataArray* f = list->Array(i);
    if (!f || f->Size() < 2) continue;
    PropertyFilter filter;
    DataNode prop = f->Evaluate(0);
    // (flags_exact 6 2) means mask 6, value 2. With only (flags_exact 5) the last branch takes it
    // and the mask stays -1, so the whole flag word must equal 5.
    if (prop.Type() == kDataSymbol && prop.LiteralSym() == kExact && f->Size() >= 3) {
      filter.prop = prop;
      filter.mask = f->Int(1);
      filter.value = DataNode(f->Int(2));
    } else if (prop.Type() == kDataSymbol && prop.LiteralSym() == kAny) {
      filter.prop = prop;
      filter.mask = f->Int(1);
      // ShotMatches reduces "flags_any" to 1 or 0, so the value to expect is 1.
      filter.value = DataNode(1);
    } else {
      filter.prop = prop;
      filter.value = f->Evaluate(1);
    }
    filters.push_back(filter);
  }
  return category;
}

DataNode CameraManager::OnFindShot(DataArray* msg, bool pick) {
  std::vector<PropertyFilter> filters;
  Symbol category = MakeCategoryAndFilters(msg, filters);
  CamShot* shot = pick ? PickCameraShot(category, filters) : FindCameraShot(category, filters);
  return DataNode(static_cast<Cvn::Object*>(shot));
}

// The variable takes each filed shot in turn while the commands run; it is put back after.
DataNode CameraManager::OnIterateShot(DataArray* msg) {
  DataNode* var = msg->Var(2);
  if (!var) return DataNode(0);
  DataNode saved = *var;
  // The pointers are gathered before a command runs, so commands that refile the categories do not
  // disturb this loop.
  std::vector<CamShot*> shots;
  for (Category& c : mCategories) {
    for (CamShot* s : c.shots) shots.push_back(s);
  }
  // A snapshot that follows deletions: the commands may delete shots.
  ObjPtrList<CamShot> walk(nullptr, kObjListKeepNull);
  for (CamShot* s : shots) walk.push_back(s);
  for (CamShot* s : walk) {
    if (!s) continue;
    *var = DataNode(static_cast<Cvn::Object*>(s));
    for (int i = 3; i < msg->Size(); i++) msg->Evaluate(i);
  }
  *var = std::move(saved);
  return DataNode(0);
}

DataNode CameraManager::Handle(DataArray* msg, bool warn) {
  const Symbol sym = Cvn::MsgSelector(msg);
  static const Symbol kPick("pick_shot"), kFind("find_shot"), kForce("force_shot"), kCurrent("current_shot"),
      kNext("next_shot"), kGetFree("get_free_cam"), kHasFree("has_free_cam"), kDeleteFree("delete_free_cam"),
      kCycle("cycle_shot"), kAfter("shot_after"), kResync("resync_categories"), kSeed("camera_random_seed"),
      kIterate("iterate_shot");
  if (sym == kPick) return OnFindShot(msg, true);
  if (sym == kFind) return OnFindShot(msg, false);
  if (sym == kForce) {
    // An object that is not a shot casts to null, which cancels a pending change.
    ForceCameraShot(dynamic_cast<CamShot*>(msg->GetObj(2)));
    return DataNode(0);
  }
  if (sym == kCurrent) return DataNode(static_cast<Cvn::Object*>(mCurrentShot.Ptr()));
  if (sym == kNext) return DataNode(static_cast<Cvn::Object*>(mNextShot.Ptr()));
  if (sym == kGetFree) return DataNode(static_cast<Cvn::Object*>(GetFreeCam(msg->Int(2))));
  if (sym == kHasFree) return DataNode(mFreeCam ? 1 : 0);
  if (sym == kDeleteFree) {
    DeleteFreeCam();
    return DataNode(0);
  }
  if (sym == kCycle) {
    // The step is taken from the shot that plays, not from one already waiting, so two of these
    // messages before a pre-poll advance by one shot only.
    if (CamShot* next = ShotAfter(mCurrentShot)) ForceCameraShot(next);
    return DataNode(0);
  }
  if (sym == kAfter) return DataNode(static_cast<Cvn::Object*>(ShotAfter(dynamic_cast<CamShot*>(msg->GetObj(2)))));
  if (sym == kResync) {
    SyncObjects();
    return DataNode(0);
  }
  if (sym == kSeed) {
    // The shots already filed keep their order; the seed counts from the next SyncObjects.
    sSeed = msg->Int(2);
    return DataNode(0);
  }
  if (sym == kIterate) return OnIterateShot(msg);
  return DataNode(kDataUnhandled, 0);
}
