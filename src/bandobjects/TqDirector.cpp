// TqDirector: construction, entering and leaving the world, the per-frame poll, the saved form
// and the replacement of its worlds.
#include "bandobjects/TqDirector.h"

#include <cstring>

#include "bandobjects/OutfitCoordinator.h"
#include "bandobjects/TqSongPref.h"
#include "bandobjects/TqWaypointConfiguration.h"
#include "character/CharInterest.h"
#include "platform/Debug.h"
#include "platform/HostWatch.h"
#include "platform/PlatformMgr.h"
#include "render/Cam.h"
#include "render/EventTrigger.h"
#include "render/Font.h"
#include "render/Group.h"
#include "render/Lit.h"
#include "render/PostProc.h"
#include "render/PropAnim.h"
#include "render/Wind.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "world/CamShot.h"
#include "world/WorldDir.h"

// Enters, polls, draws and leaves the show of a song, and reads and writes its saved form. Enter
// needs an outfit loader that sits in a world; it makes that world the global one, subscribes to
// it, resets the show's state and marks outfits, configuration and scene trigger as pending. Poll
// and drawing then work on the current world, while entering, leaving and the child lists go
// through the whole venue and scene lists. Exit takes back the subscription, and Replace keeps
// those lists and the interest cache in step when a world is swapped.
TqDirector* TheTqDirector = nullptr;

namespace {
const int kDirectorRev = 5;
const Symbol& DirectorVarName() {
  static const Symbol s("tqdirector");
  return s;
}
}  // namespace

// Clearing the pointer makes a second call harmless, because deleting null does nothing. There is
// no destructor to do this, so the owner has to call it.
void TqDirector::CharSpots::Delete() {
  delete lights;
  lights = nullptr;
}

TqDirector::TqDirector()
    : mCharInterests(this),
      mSongAnim(this),
      mLyricConfigAnim(this),
      mOutfitLoader(this),
      mSongPref(this),
      mVenue("none"),
      mVenues(this, kObjListToOwner),
      mScenes(this, kObjListToOwner),
      mCurWorld(this),
      mGreenscreenWorld(this),
      mWaypointConfig(this),
      mForceOutfits(0),
      mPickNewShot(false),
      mOutfitsDirty(false),
      mSceneTrig(this),
      mStartTrig(this),
      mVenueLyricGroup(this),
      mVenueLyrics(this),
      mNextLyricDir(-1),
      mNextLyric(0),
      mResetLyrics(true),
      mLyricLeadTime(0.4f),
      mWind(this),
      mBodyClips(kNumMembers, Symbol("idle")),
      mSing{},
      mLyricFont(this),
      mLyricsShowing(false),
      mSceneTriggerDirty(false),
      mConfiguration(1),
      mConfigurationDirty(false),
      mForceConfiguration(-1),
      mWorldPostProc(this),
      mCamPostProc(this),
      mForcePostProc(this),
      mForcePostProcBlend(0.0f),
      mForcePostProcBlendRate(1.0f),
      mPostProcA(this),
      mPostProcB(this),
      mPostProcInterp(0.0f),
      mHistPresetInterp(0.0f),
      mDisablePicking(false),
      mDisabled(false),
      mAsyncLoad(false),
      mCurShot(this),
      mNextShot(this),
      mExtrasLoader(this) {
  // Room for 400 lyrics up front, so the vector does not reallocate and move its strings until a
  // song has more.
  mLyrics.reserve(400);
  for (CharSpots& s : mCharSpots) s.lights = new ObjPtrList<RndLight>(this);
  // The last director made is the one scripts and code talk to.
  *DataVariable(DirectorVarName()) = DataNode(static_cast<Cvn::Object*>(this));
  TheTqDirector = this;
}

TqDirector::~TqDirector() {
  ClearInterestCache();
  // A newer director may have taken over both the global and the script variable. In that case
  // they point at the newer one and must be left alone.
  if (TheTqDirector == this) {
    *DataVariable(DirectorVarName()) = DataNode(static_cast<Cvn::Object*>(nullptr));
    TheTqDirector = nullptr;
  } else {
    TheDebug.Notify(kNoticeWorld, "Deleting second TqDirector, should be singleton");
  }
  for (CharSpots& s : mCharSpots) s.Delete();
}

void TqDirector::Init() { Register(); }
void TqDirector::Register() { REGISTER_OBJ_FACTORY(TqDirector); }

void TqDirector::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(ClassName(), type)); }

bool TqDirector::IsDreamscape() const { return mVenue == Symbol("dreamscape"); }

bool TqDirector::IsHistorical() const { return mVenue != Symbol("none") && !IsDreamscape(); }

// Null without a shown world as well as in the venues "none" and "dreamscape", so callers have to
// test the result.
LightPresetManager* TqDirector::LightPresetMgr() const {
  if (!mCurWorld || !IsHistorical()) return nullptr;
  return &mCurWorld->GetLightPresetManager();
}

void TqDirector::SetOutfitLoader(OutfitLoader* l) { mOutfitLoader = l; }

// ---- The world

void TqDirector::Enter() {
  // Without a loader nothing is reset or subscribed, so the director keeps the state it had.
  if (!mOutfitLoader) return;
  mDreamOutfit = Symbol();
  for (int i = 0; i < kNumMembers; i++) {
    mSing[i] = 0.0f;
    mAttention[i] = Symbol();
  }
  mCurWorld = nullptr;
  CacheCharacterInterestObjects();
  // The world is checked before the subscription and the global are touched; on failure only the
  // member state above has been reset.
  WorldDir* world = dynamic_cast<WorldDir*>(mOutfitLoader->Dir());
  if (!world) {
    TheDebug.Notify(kNoticeWorld, "%s: its outfit loader is not in a world; the show is not entered",
                    Cvn::PathName(this));
    return;
  }
  *DataVariable(Symbol("world")) = DataNode(static_cast<Cvn::Object*>(world));
  TheWorld = world;
  // Exit removes this subscription through TheWorld.
  TheWorld->AddSink(this);
  mShot = Symbol("NO_BAND");
  mSceneTriggerDirty = true;
  mWorldPostProc = TheWorld->Find<RndPostProc>("world.pp", false);
  RndPostProc* film = TheWorld->Find<RndPostProc>("film_16mm.pp", false);
  if (mWorldPostProc) {
    // The world's own effect takes on the film look when both exist; without the film effect it is
    // selected with its own settings.
    if (film) mWorldPostProc->Copy(film, kCopyFull);
    mWorldPostProc->Select();
  }
  // Both ends of the blend start as the same effect, so the mix is the film look at whatever
  // position it is read.
  mPostProcA = film;
  mPostProcB = film;
  mPostProcInterp = 0.0f;
  mCamPostProc = nullptr;
  mForcePostProc = nullptr;
  mForcePostProcBlend = 0.0f;
  mForcePostProcBlendRate = 1.0f;
  mHistPresetA = Symbol();
  mHistPresetB = Symbol();
  mDisabled = false;
  if (mSceneTrig) {
    mSceneTrig->BasicReset();
    mSceneTrig = nullptr;
  }
  for (WorldDir* w : mVenues) w->Enter();
  for (WorldDir* w : mScenes) w->Enter();
  if (mSongAnim) {
    mSongAnim->StartAnim();
    mSongAnim->SetFrame(0.000001f, 1.0f);
  }
  if (IsDreamscape() && mLyricFont) ResetVenueLyrics();
  mDisablePicking = false;
  mNextShot = nullptr;
  mOutfitsDirty = true;
  mConfigurationDirty = true;
  if (mStartTrig) {
    mStartTrig->BasicReset();
    mStartTrig = nullptr;
  }
  // The type's script may choose the opening shot; when it gives none, the normal search decides.
  CamShot* intro = PickIntroShot();
  SyncSceneTrigger();
  SetNewShot(intro ? intro : FindNewShot());
  // The shown world was cleared at the start of Enter, so this holds only if one of the calls
  // since then has set it. Looking for the lights earlier would find no world to search.
  if (mCurWorld && IsHistorical()) FindCharLights();
}

CamShot* TqDirector::PickIntroShot() {
  if (mVenues.empty()) return nullptr;
  // The message is built once and reused. Its argument is set back to 0 after the call so that it
  // does not go on referring to a venue that may be unloaded later.
  static Message& sMsg = *new Message(Symbol("pick_intro_shot"), 0);
  sMsg.Arg(0) = DataNode(static_cast<Cvn::Object*>(mVenues.front()));
  DataNode r = HandleType(sMsg);
  sMsg.Arg(0) = DataNode(0);
  return r.Type() == kDataObject ? dynamic_cast<CamShot*>(r.GetObj()) : nullptr;
}

void TqDirector::Exit() {
  if (mSongAnim) mSongAnim->EndAnim();
  if (TheWorld) TheWorld->RemoveSink(this);
  for (WorldDir* w : mVenues) w->Exit();
  for (WorldDir* w : mScenes) w->Exit();
  // A restart keeps the members' outfits for the game that follows.
  if (!ThePlatformMgr.IsRestarting() && TheOutfitCoordinator) TheOutfitCoordinator->Clear();
  // The restart mark serves one exit only; if it stayed set, the next ordinary exit would keep the
  // outfits too.
  ThePlatformMgr.SetIsRestarting(false);
}

void TqDirector::Poll() {
  if (mLyricsShowing) PollLyrics();
  // The post-processing and the members' lights only change what a frame shows.
  const bool seen = !SystemHostUnseen();
  if (mCurWorld) {
    // Pending outfits wait for a shown world and are put on before that world and the band are
    // polled in the same frame.
    if (mOutfitsDirty) SetCharOutfits();
    mCurWorld->Poll();
    PollBand();
    // One named preset is enough to blend; only when both are null are the presets left alone.
    if (IsHistorical() && (!mHistPresetA.Null() || !mHistPresetB.Null())) {
      LightPresetManager& lpm = mCurWorld->GetLightPresetManager();
      lpm.Interp(mHistPresetA, mHistPresetB, mHistPresetInterp);
      lpm.Poll();
    }
  }
  if (!seen) return;
  if (mWorldPostProc) PollPostProc();
  ShowCharLights();
}

void TqDirector::ListPollChildren(std::list<RndPollable*>& children) const {
  for (WorldDir* w : mVenues) children.push_back(w);
  for (WorldDir* w : mScenes) children.push_back(w);
}

void TqDirector::ListDrawChildren(std::list<RndDrawable*>& children) {
  for (WorldDir* w : mVenues) children.push_back(w);
  for (WorldDir* w : mScenes) children.push_back(w);
}

void TqDirector::DrawShowing() {
  if (!mCurWorld) return;
  // The shown world is seen through its own camera, which its shots place; drawn as a world that
  // is not current, it would not select it itself.
  if (RndCam* cam = mCurWorld->Cam()) cam->Select();
  mCurWorld->DrawShowing();
  DrawBand();
}

// ---- Saved form

void TqDirector::Save(BinStream& s) {
  // The revision goes first because Load uses it to decide which parts follow. A change to the
  // order or the parts below needs a new revision and a matching branch in Load.
  s << int32_t(kDirectorRev);
  Cvn::Object::Save(s);
  // The pollable role carries the object part again.
  Cvn::Object::Save(s);
  RndDrawable::Save(s);
  s << mVenue;
}

void TqDirector::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // Newer data is read as the newest form this build knows.
  Cvn::Object::Load(s);
  Cvn::Object::Load(s);
  RndDrawable::Load(s);
  // Older data has extra parts. Revision 3 holds a third object part before the venue and a string
  // after it, revision 4 only the third object part, revision 5 neither. The extras must be read
  // even though unused, or the values after them would be misread.
  if (rev <= 4) Cvn::Object::Load(s);
  s >> mVenue;
  if (rev <= 3) {
    String discarded;
    s >> discarded;
  }
}

void TqDirector::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  Cvn::Object::Copy(from, type);
  if (const TqDirector* d = dynamic_cast<const TqDirector*>(from)) mVenue = d->mVenue;
}

void TqDirector::Replace(Cvn::Object* from, Cvn::Object* to) {
  Cvn::Object::Replace(from, to);
  if (!from) return;
  // Null when the replacement is null or not a world; the old world is then dropped without a
  // successor.
  WorldDir* toWorld = dynamic_cast<WorldDir*>(to);
  auto cached = mWorldInterests.find(from);
  if (cached != mWorldInterests.end()) {
    // The map holds plain pointers, so the list is deleted before its entry goes. The new world
    // gets its own list, built afresh.
    delete cached->second;
    mWorldInterests.erase(cached);
    if (toWorld) CacheInterestObjectsForWorld(toWorld);
  }
  for (ObjPtrList<WorldDir>* list : {&mVenues, &mScenes}) {
    for (auto it = list->begin(); it != list->end();) {
      if (static_cast<Cvn::Object*>(*it) != from) {
        ++it;
        continue;
      }
      // The new world goes in where the old one stood, and the iterator already points past it.
      // With worlds A, B, C, replacing B by D gives A, D, C, and the loop goes on at C.
      it = list->erase(it);
      if (toWorld) {
        list->insert(it, toWorld);
      }
    }
  }
}
