// TqDirector: runs the show of the song being played. It holds the song's own data (its
// preferences and song animation), the venue and scene worlds loaded for the song, the world
// being shown and the band members' directory, and drives them once a frame. There is one
// director, an object of the global world's scene file: the directory that owns its outfit
// loader becomes TheWorld when it enters. Scripts reach it as the variable "tqdirector", code as
// TheTqDirector (the last one constructed).
//
// A song's show: "load_song" has the loader load the song's directory (category "songs"); when it
// arrives the director picks the venue, loads the band, chooses the worlds for the four venue and
// eight scene slots, dresses the members and hands their loaders to the outfit coordinator. The
// loader then asks "venue_path" for each slot whose world changes.
#pragma once

#include <list>
#include <map>
#include <vector>

#include "character/OutfitLoader.h"
#include "render/Dir.h"
#include "render/Draw.h"
#include "render/Poll.h"
#include "script/ObjDirPtr.h"
#include "script/ObjPtr.h"
#include "util/Symbol.h"

class CamShot;
class CharInterest;
class EventTrigger;
class LightPresetManager;
class RndFont;
class RndGroup;
class RndPostProc;
class RndPropAnim;
class RndWind;
class TqCharacter;
class TqSongPref;
class WorldDir;

class TqDirector : public RndPollable, public RndDrawable {
  OBJ_CLASS(TqDirector)

 public:
  static constexpr int kNumMembers = 4;
  static constexpr int kNumVenueSlots = 4;
  static constexpr int kFirstVenueSlot = 2;
  static constexpr int kNumSceneSlots = 8;
  static constexpr int kFirstSceneSlot = 6;

  struct CharSpots {
    void Delete();
    // The member's lights (this renderer has no light class of its own yet).
    ObjPtrList<Cvn::Object>* lights = nullptr;
    bool show = false;
  };

  // One venue or scene slot while the slots are reassigned: 0 loaded but not wanted, 1 empty,
  // 2 loaded and wanted.
  struct VenueSort {
    WorldDir* dir;
    int state;
  };

  TqDirector();
  ~TqDirector() override;

  // Revision 5: the object part twice (once per role), the drawable part, the venue.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void SetType(Symbol type) override;

  void Enter() override;
  void Exit() override;
  void Poll() override;
  void ListPollChildren(std::list<RndPollable*>& children) const override;
  void ListDrawChildren(std::list<RndDrawable*>& children) override;
  void DrawShowing() override;
  void Highlight() override { RndDrawable::Highlight(); }

  // ---- Venue kinds
  // The venue "dreamscape".
  bool IsDreamscape() const;
  // Any venue but "none" and "dreamscape" ("blank" included).
  bool IsHistorical() const;
  Symbol Venue() const { return mVenue; }

  // ---- The band
  // Member index 0-3 by the order of the member names; null when absent or of another class.
  TqCharacter* GetCharacter(int index) const;
  // False while any member's character is still loading its outfits.
  bool AllCharsLoaded() const;
  void SetSyncMove(const char* group, int index);
  // The current world's light presets in a historical venue, else null.
  LightPresetManager* LightPresetMgr() const;

  // ---- Loading a song's show
  DataNode OnLoadSong(DataArray* msg);
  DataNode OnLoadNextSong(DataArray* msg);
  DataNode OnOutfitLoadStarted(DataArray* msg);
  DataNode OnOutfitLoaded(DataArray* msg);
  DataNode OnVenuePath(DataArray* msg);
  DataNode OnSaveSong(DataArray* msg);
  // Reassigns count slots from category position first to the worlds names lists; names keeps
  // the names still to load, in byte order.
  void LoadVenues(int count, int first, std::list<Symbol>& names);
  void SetNewWorld(WorldDir* world);
  void SetNewScene(WorldDir* world);
  void SetNewVenue(Symbol name);
  void SetCrowdAudioBank(Symbol name);
  void SetCharOutfits();
  void SetDreamOutfit(Symbol outfit);
  void LoadCrowd(ObjectDir* dir);
  void LoadFont(Symbol font);

  // ---- Read access
  OutfitLoader* GetOutfitLoader() const { return mOutfitLoader; }
  void SetOutfitLoader(OutfitLoader* l);
  TqSongPref* SongPref() const { return mSongPref; }
  RndPropAnim* SongAnim() const { return mSongAnim; }
  WorldDir* CurWorld() const { return mCurWorld; }
  WorldDir* GreenscreenWorld() const { return mGreenscreenWorld; }
  const ObjPtrList<WorldDir>& Venues() const { return mVenues; }
  const ObjPtrList<WorldDir>& Scenes() const { return mScenes; }
  const std::list<Symbol>& VenueNames() const { return mVenueNames; }
  const std::list<Symbol>& SceneNames() const { return mSceneNames; }
  RndDir* CharsDir() const { return mCharsDir; }
  EventTrigger* StartTrig() const { return mStartTrig; }
  RndFont* LyricFont() const { return mLyricFont; }
  ObjectDir* PreloadDir() const { return mPreloadDir; }
  Symbol DreamOutfit() const { return mDreamOutfit; }
  bool OutfitsDirty() const { return mOutfitsDirty; }
  CamShot* CurShot() const { return mCurShot; }
  Symbol Shot() const { return mShot; }

  // The factory.
  static void Init();
  static void Register();

 private:
  // A venue, mini-venue or scene name that names one folder of the world tree: plain, or refused
  // with a notice.
  bool PlainWorldName(Symbol name, const char* what) const;
  // Venue and scene lists of the song preferences, refused names left out.
  void AddWorldNames(std::list<Symbol>& to, const std::list<Symbol>& names, const char* what);
  void SetUpSong(ObjectDir* dir);
  void SetUpMembers(Symbol tempo, Symbol era, Symbol venueOutfit);
  void LoadExtras(const char* name);
  // The loader's category at a position, or null.
  OutfitLoader::Category* Slot(int pos) const;
  DataNode TypeAnswer(const char* handler);
  void ShowIntroShot();

  std::map<const Cvn::Object*, ObjPtrList<CharInterest>*> mWorldInterests;
  ObjPtrList<CharInterest> mCharInterests;
  ObjPtr<RndPropAnim> mSongAnim;
  ObjPtr<RndPropAnim> mLyricConfigAnim;
  ObjPtr<OutfitLoader> mOutfitLoader;
  ObjPtr<TqSongPref> mSongPref;
  Symbol mVenue;
  ObjPtrList<WorldDir> mVenues;
  ObjPtrList<WorldDir> mScenes;
  ObjPtr<WorldDir> mCurWorld;
  ObjPtr<WorldDir> mGreenscreenWorld;
  // The current world's stage configurations (found by name and class).
  ObjPtr<Cvn::Object> mWaypointConfig;
  std::list<Symbol> mVenueNames;
  std::list<Symbol> mSceneNames;
  Symbol mForceMiniVenue;
  Symbol mForceScene;
  DataNode mForceOutfits;
  Symbol mForceTrigger;
  bool mPickNewShot;
  bool mOutfitsDirty;
  ObjPtr<EventTrigger> mSceneTrig;
  ObjPtr<EventTrigger> mStartTrig;
  ObjPtr<RndGroup> mVenueLyricGroup;
  ObjPtrList<RndDir> mVenueLyrics;
  Symbol mLyricTransition;
  float mLyricLeadTime;  // seconds
  ObjDirPtr<RndDir> mCharsDir;
  ObjDirPtr<ObjectDir> mMaleCrowd;
  ObjDirPtr<ObjectDir> mFemaleCrowd;
  ObjPtr<RndWind> mWind;
  std::vector<Symbol> mBodyClips;
  float mSing[kNumMembers];
  Symbol mAttention[kNumMembers];
  ObjPtr<RndFont> mLyricFont;
  Symbol mSceneTrigger;
  bool mSceneTriggerDirty;
  Symbol mDreamOutfit;
  int mConfiguration;
  bool mConfigurationDirty;
  int mForceConfiguration;
  ObjPtr<RndPostProc> mWorldPostProc;
  ObjPtr<RndPostProc> mCamPostProc;
  ObjPtr<RndPostProc> mForcePostProc;
  float mForcePostProcBlend;
  float mForcePostProcBlendRate;  // per second
  ObjPtr<RndPostProc> mPostProcA;
  ObjPtr<RndPostProc> mPostProcB;
  float mPostProcInterp;
  Symbol mHistPresetA;
  Symbol mHistPresetB;
  float mHistPresetInterp;
  Symbol mShot;
  bool mDisablePicking;
  bool mDisabled;
  bool mAsyncLoad;
  ObjPtr<CamShot> mCurShot;
  ObjPtr<CamShot> mNextShot;
  ObjPtr<OutfitLoader> mExtrasLoader;
  std::list<Symbol> mExtras;
  ObjDirPtr<ObjectDir> mPreloadDir;
  CharSpots mCharSpots[kNumMembers];
};

// The registered director, or null.
extern TqDirector* TheTqDirector;
