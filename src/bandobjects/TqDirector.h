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
//
// Each frame TheWorld exports "select_camera" to its subscribers, the director among them (it
// subscribes on entry): the song animation goes to song seconds x 30, which writes the keyed
// values through the director's properties (shot category, stage configuration, scene trigger,
// the members' body, singing, attention, look-at and face keys, post-processing and light
// presets), then a pending scene trigger is applied and a camera shot picked. Later in the frame
// the director's Poll hands out lyrics, polls the shown world and blends the post-processing.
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
#include "util/String.h"
#include "util/Symbol.h"

class CamShot;
class CharInterest;
class EventTrigger;
class LightPresetManager;
class RndFont;
class RndGroup;
class RndLight;
class RndPostProc;
class RndPropAnim;
class RndWind;
class TqCharacter;
class TqSongPref;
class TqWaypointConfiguration;
class WorldDir;

class TqDirector : public RndPollable, public RndDrawable {
  OBJ_CLASS(TqDirector)

 public:
  static constexpr int kNumMembers = 4;
  static constexpr int kNumVenueSlots = 4;
  static constexpr int kFirstVenueSlot = 2;
  static constexpr int kNumSceneSlots = 8;
  static constexpr int kFirstSceneSlot = 6;

  // The venue's "fake_spot_" lights of one member, shown while show is set.
  struct CharSpots {
    void Delete();
    ObjPtrList<RndLight>* lights = nullptr;
    bool show = false;
  };

  // One lyric: a syllable, or the syllables of a hyphenated word joined; the time of its first
  // syllable, in song seconds.
  struct Lyric {
    String text;
    float time;
  };
  // A cleaned syllable keeps at most this many bytes.
  static constexpr int kMaxSyllable = 63;
  // Shot categories "dc_lyrics_<n>" place the lyric displays at frame n of "lyric_config.anim".
  static constexpr const char* kLyricShotPrefix = "dc_lyrics_";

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
  // A band made in place rather than loaded from "shared/chars.vesk"; held as a loaded one is.
  // The band, handed to the current world's stage arrangements too.
  void SetCharsDir(RndDir* band);
  EventTrigger* StartTrig() const { return mStartTrig; }
  RndFont* LyricFont() const { return mLyricFont; }
  ObjectDir* PreloadDir() const { return mPreloadDir; }
  Symbol DreamOutfit() const { return mDreamOutfit; }
  bool OutfitsDirty() const { return mOutfitsDirty; }
  CamShot* CurShot() const { return mCurShot; }
  Symbol Shot() const { return mShot; }
  int Configuration() const { return mConfiguration; }
  EventTrigger* SceneTrig() const { return mSceneTrig; }
  const std::vector<Lyric>& Lyrics() const { return mLyrics; }
  const ObjPtrList<RndDir>& VenueLyrics() const { return mVenueLyrics; }
  bool LyricsShowing() const { return mLyricsShowing; }
  RndPostProc* WorldPostProc() const { return mWorldPostProc; }
  float ForcePostProcBlend() const { return mForcePostProcBlend; }
  const ObjPtrList<RndLight>& CharLights(int member) const { return *mCharSpots[member].lights; }
  Symbol BodyClip(int member) const { return mBodyClips[size_t(member)]; }
  float Sing(int member) const { return mSing[member]; }
  Symbol Attention(int member) const { return mAttention[member]; }

  // ---- Camera shots, stage configurations and scene triggers
  DataNode OnSelectCamera(DataArray* msg);
  DataNode OnCycleShot(DataArray* msg);
  DataNode OnForceShot(DataArray* msg);
  DataNode OnGetSceneTriggers(DataArray* msg);
  // The world whose shots are searched: the green-screen stage for a scene world, else the
  // current world itself; null without one.
  WorldDir* CameraSource() const;
  // No global world, picking switched off, or the debug free camera in use.
  bool ShotsAndTriggersDisabled() const;
  // Categories shot towards the band's faces: "dc_..." and the win, lose, intro and outro ones.
  static bool FacingCamera(Symbol category);
  CamShot* FindNewShot();
  // Shows the shot (null: none forced), first applying a changed stage configuration.
  void SetNewShot(CamShot* shot);
  void SetShot(Symbol category);
  // The next shot of world after current holding every configuration bit, else world's first.
  CamShot* ShotAfter(CamShot* current, WorldDir* world) const;
  void SetConfiguration(int bits);
  void SetForceConfiguration(int bits);
  void SetSceneTrigger(Symbol trigger);
  // Copies at most size bytes of text into buffer (size + 1 bytes) and ends the copy at its first
  // "_"; the trigger part after it, or null when there is no "_".
  static const char* SplitSceneTrigger(const char* text, char* buffer, int size);
  void ForceTrigger(Symbol trigger);
  void SyncSceneTrigger();
  // The world's name, then "<world>_<trigger>" for each of its triggers not named "ns_...".
  void AddSceneTriggers(WorldDir* world, std::vector<Symbol>& list) const;

  // ---- Directing the band members (member 0-3)
  // Sends the member the body message: one of the show's stance messages, or a handler of the
  // member's script type; anything else is refused with a notice.
  void SendMessage(Symbol msg, int member);
  void SetSing(float weight, int member);
  // "ADD_<clip>" lays the clip over the lip sync additively, "BLEND_<clip>" or "<clip>" blended.
  void SetFaceOverrideClip(Symbol clip, int member);
  Symbol GetFaceOverrideClip(int member) const;
  void SetFaceOverrideWeight(float weight, int member);
  float GetFaceOverrideWeight(int member) const;
  void SetLookAt(float weight, int member);
  float GetLookAt(int member) const;
  // "" clears the focus, "FOCUS_<interest>" or "<interest>" focuses, "FILTER_<category>" filters.
  void SetForceAttention(Symbol attention, int member);
  CharInterest* FindCachedInterestByName(const char* name) const;
  // The bits of the category whose alias is name in the macro "INTEREST_CATEGORY_BITFIELD", -1.
  static int FindInterestFilterCategoryByName(const char* name);
  void ClearInterestCache();
  void CacheCharacterInterestObjects();
  void CacheInterestObjectsForWorld(WorldDir* world);
  void FindCharLights();
  void ShowCharLights();
  // The members, entered once they have loaded, polled and drawn in the shown world.
  void PollBand();
  void DrawBand();
  Symbol PickExtra(const OutfitLoader::Category& category);
  DataNode OnSelectExtras(DataArray* msg);
  DataNode OnGetSongClips(DataArray* msg);
  DataNode OnGetFaceOverrideClips(DataArray* msg);
  DataNode OnGetInterestTargets(DataArray* msg);
  DataNode OnIterateChars(DataArray* msg);
  DataNode OnDetectSinging(DataArray* msg);

  // ---- Venue lyrics
  DataNode OnAddLyrics(DataArray* msg);
  DataNode OnClearLyrics(DataArray* msg);
  DataNode OnDisplayLyricsStart(DataArray* msg);
  DataNode OnDisplayLyricsStop(DataArray* msg);
  DataNode OnListLyricTransitions(DataArray* msg);
  bool ValidLyricPart(Symbol part) const;
  void RecordLyricConfig();
  // "<dreamscape_font>.font", or null for the font "none" or without song preferences.
  const char* VenueLyricFont() const;
  void ResetVenueLyrics();
  void ResetLyricsPointer();
  static bool LyricsComp(const Lyric& lyric, float time) { return lyric.time < time; }
  // n for the category "dc_lyrics_<n>" (0 when no digits follow), -1 for any other.
  static int LyricShotNumber(Symbol category);
  // The source without its trailing markup, cut to kMaxSyllable bytes.
  static void MassageLyric(String& to, const char* from);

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
  // The world a slot holds, or null.
  WorldDir* SlotWorld(int pos) const;
  DataNode TypeAnswer(const char* handler);
  CamShot* PickIntroShot();
  void SetUpWorldInterests(TqCharacter* c, WorldDir* world);
  // Each frame's lyric hand-out and post-processing.
  void PollLyrics();
  void PollPostProc();
  // The properties of the song animation's keys; false for any other.
  bool SyncDirectorKey(DataNode& val, DataArray* path, int i, PropOp op);
  DataNode OnPostProcInterp(DataArray* msg);
  DataNode OnHistLightPresetInterp(DataArray* msg);
  DataNode OnForcePreset(DataArray* msg);
  DataNode OnForcePresetBlend(DataArray* msg);
  DataNode OnFindFirstMarrowgate(DataArray* msg);
  DataNode OnCurPostProcs(DataArray* msg);
  DataNode OnGetCharacter(DataArray* msg);
  DataNode OnForceOutfits(DataArray* msg);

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
  ObjPtr<TqWaypointConfiguration> mWaypointConfig;
  std::list<Symbol> mVenueNames;
  std::list<Symbol> mSceneNames;
  Symbol mForceMiniVenue;
  Symbol mForceScene;
  DataNode mForceOutfits;
  Symbol mForceTrigger;
  bool mPickNewShot;
  bool mOutfitsDirty;
  // The members have loaded and entered the show.
  bool mBandEntered = false;
  // The last instrument key (inst0 ... inst_mic) of each member.
  Symbol mInstrumentKeys[kNumMembers];
  ObjPtr<EventTrigger> mSceneTrig;
  ObjPtr<EventTrigger> mStartTrig;
  ObjPtr<RndGroup> mVenueLyricGroup;
  ObjPtrList<RndDir> mVenueLyrics;
  // The display that shows the next lyric, by its place in mVenueLyrics; -1 when all are used.
  int mNextLyricDir;
  std::vector<Lyric> mLyrics;
  // The next lyric to show, by its place in mLyrics (its size: none).
  size_t mNextLyric;
  bool mResetLyrics;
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
  bool mLyricsShowing;
  Symbol mSceneTrigger;
  // The last bank name found with no bank loaded, said once until another is asked for.
  Symbol mNoCrowdBank;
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
