// TqCharacter: one of the four band members on stage. A character that holds up to four
// instruments and two outfits (historical and dreamscape), each a character of its own loaded into
// the member by its outfit loader; the member draws and polls only the current outfit and
// instrument itself. Its stance (a clip group and the play flags) picks the clips of its main or
// add driver; it steps out of and back into its place, and teleports follow the stage's waypoints.
//
// Main thread only. The member owns none of the objects it refers to: they live in its directory
// or in those of its outfits and instruments.
#pragma once

#include <vector>

#include "character/Character.h"
#include "script/ObjPtr.h"
#include "script/Task.h"
#include "util/String.h"
#include "util/Symbol.h"

class CharClip;
class CharClipDriver;
class CharDriver;
class CharEyes;
class CharIKHead;
class CharInterest;
class CharLipSyncDriver;
class CharLookAt;
class OutfitCoordinator;
class OutfitLoader;
class RndMat;
class RndOverlay;
class Waypoint;

class TqCharacter : public Character {
  OBJ_CLASS(TqCharacter)

  static constexpr int kNumMembers = 4;
  static constexpr int kNumInstruments = 4;
  // The text fields are 64 bytes on the console: 63 characters and the terminator.
  static constexpr int kGroupNameMax = 63;
  // How far a member steps back, along its home y axis.
  static constexpr float kStepBackDistance = 42;

  // Clip-choice bits of the member's clip groups.
  enum PlayFlags {
    kPlayLean = 0x100,         // "S"
    kPlayNoLean = 0x200,       // "NS"
    kPlayRealtimeIdle = 0x1000,  // "IR"
    kPlayIdle = 0x2000,        // "I"
    kPlayIdleMedium = 0x4000,  // "IM"
    kPlayPlayMedium = 0x8000,  // "PM"
    kPlayPlay = 0x10000,       // "P"
    kPlayPlayEnergy = 0x20000, // "PE"
    kPlayPlayHigh = 0x40000,   // "PH"
    kPlayLevelMask = 0x7F000,
    kPlayLeanMask = 0x300,
    // The levels that send the group "sit" to the add driver.
    kPlayAddDriverMask = 0x38000,
  };

  // Member names in member order ("dorvil", "dunmo", "fenwy", "oskel").
  static const char* const sCharNames[kNumMembers];
  // One interest category bit per member, in member order.
  static const int sCharInterestFilter[kNumMembers];
  // The member index of a name, -1 for none.
  static int MemberIndex(Symbol name);

  // One instrument slot: the instrument character and its "bone_"/"spot_" transformables.
  class Instrument {
   public:
    explicit Instrument(Cvn::Object* owner);
    Instrument(const Instrument& o);
    Instrument& operator=(const Instrument& o);

    // Binds a freshly loaded instrument character to member's skeleton; null only takes the
    // slot's character.
    void Load(Character* instrument, Character* member);
    // Poses the member's instrument bones for this instrument; answers the slot's character.
    Character* Select();

    Character* Char() const { return mChar; }
    const ObjPtrList<RndTransformable>& Bones() const { return mBones; }

   private:
    ObjPtr<Character> mChar;
    ObjPtrList<RndTransformable> mBones;
  };

  TqCharacter();
  ~TqCharacter() override;

  void SetType(Symbol type) override;
  bool AllowsInlineProxy() override { return false; }

  // ---- Saved form (revision 8) and copy --------------------------------------------------------
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;

  // ---- Scene bookkeeping -------------------------------------------------------------------------
  void SyncObjects() override;
  void AddedObject(Cvn::Object* o) override;
  void RemovingObject(Cvn::Object* o) override;

  // ---- Frames --------------------------------------------------------------------------------
  void Poll() override;
  void Enter() override;
  void Exit() override;
  void Teleport(Waypoint* w) override;

  // ---- Drawing and the sphere ------------------------------------------------------------------
  void DrawShowing() override;
  void DrawLodOrShadow(int lod, bool shadow, DrawMode mode) override;
  void CalcBoundingSphere() override;
  float ComputeScreenSize(RndCam* cam) override;
  void DrawOutfit(int lod, bool shadow, DrawMode mode);
  void DrawInstrument(int lod, bool shadow, DrawMode mode);

  // ---- Interests -------------------------------------------------------------------------------
  bool ValidateInterest(CharInterest* interest, ObjectDir* dir) override;
  bool SetFocusInterest(CharInterest* interest, int priority) override;
  void SetInterestFilterFlags(int flags) override;
  void ClearInterestFilterFlags() override;

  // ---- Stance and clips ------------------------------------------------------------------------
  // Records the stance; starts a main clip when needed and answers its driver, or null.
  CharClipDriver* SetState(const char* group, int flags, int mode, bool force, bool fresh);
  CharClipDriver* PlayMainClip(int mode, bool fresh);
  // Plays group, by default the song's or the default one; a non-zero offset enters the clip
  // that far past its start (or past the frame event named event).
  void OverrideGroup(const char* group, bool force, int mode, float offset, TaskUnits units, Symbol event);
  const char* GetDefaultGroup() const;
  void SetStand(bool stand) { mStand = stand; }
  bool Stand() const { return mStand; }
  // Copies at most 63 characters.
  void SetSongGroup(const char* group);
  const char* SongGroup() const { return mSongGroup; }
  const char* GroupName() const { return mGroupName; }
  bool HasAddDriver() const;
  int PlayFlagsValue() const { return mPlayFlags; }
  CharDriver* CurrentDriver() const { return mCurDriver; }
  CharDriver* AddDriver() const { return mAddDriver; }
  static String FlagString(int flags);

  // ---- Stepping --------------------------------------------------------------------------------
  void SetStep(bool in);
  void TakeStep();
  void CancelStep();
  // What the messages "step_in" and "step_out" ask for; taken at the next poll.
  void SetStepInWanted(bool in) { mStepInWanted = in; }
  bool SteppedIn() const { return mSteppedIn; }
  bool StepInWanted() const { return mStepInWanted; }
  CharClip* StepClip() const { return mStepClip; }
  bool CamTeleported() const { return mCamTeleported; }
  const Transform& HomeXfm() const { return mHomeXfm; }
  void UpdateOverlay();

  // ---- Show settings (the director's) ----------------------------------------------------------
  void SetTempo(Symbol s) { mTempo = s; }
  void SetEra(Symbol s) { mEra = s; }
  void SetVenue(Symbol s) { mVenue = s; }
  void SetSong(Symbol s) { mSong = s; }
  Symbol Tempo() const { return mTempo; }
  Symbol Era() const { return mEra; }
  Symbol Venue() const { return mVenue; }
  Symbol Song() const { return mSong; }

  // ---- Instruments -----------------------------------------------------------------------------
  // Slot index (clamped to 0..3); negative selects the microphone.
  void SelectInstrument(int index);
  void HideInstrumentSync();
  int InstrumentIndex() const { return mInstrumentIndex; }
  Character* CurrentInstrument() const { return mCurInstrument; }
  Instrument& InstrumentSlot(int i) { return mInstruments[size_t(i)]; }
  bool HideInstrument() const { return mHideInstrument; }
  void SetHideInstrument(bool hide) { mHideInstrument = hide, HideInstrumentSync(); }
  // The "loaded_instrument" message: the slot is the name's last digit 0-3.
  void LoadedInstrument(Cvn::Object* instrument);

  // ---- Outfits and loading ---------------------------------------------------------------------
  void RemoveDrawAndPoll(Character* sub);
  static void BindToMember(Character* sub, ObjectDir* member);
  void SetOutfits(Symbol historical, Symbol dreamscape, const std::vector<Symbol>& instruments);
  void StartLoad(bool async);
  void CoordinateOutfit(OutfitCoordinator* coordinator);
  bool IsLoading() const;
  bool LoadingFlag() const { return mLoading; }
  void SetDreamscapeOutfit(bool on);
  void SwitchDreamscapeMaterials(bool on);
  Character* HistOutfit() const { return mHistOutfit; }
  Character* DreamOutfit() const { return mDreamOutfit; }
  Character* CurrentOutfit() const { return mCurOutfit; }
  OutfitLoader* GetOutfitLoader() const { return mOutfitLoader; }
  const ObjPtrList<RndMat>& DreamscapeMaterials() const { return mDreamscapeMats; }
  bool Hidden() const { return mHidden; }
  void SetHidden(bool h) { mHidden = h; }

  // ---- Face, look and singing ------------------------------------------------------------------
  CharLipSyncDriver* GetLipSyncDriver();
  void SetFaceOverrideClip(Symbol name, bool additive, bool warn);
  Symbol GetFaceOverrideClip(bool& additive);
  void SetFaceOverrideWeight(float w);
  float GetFaceOverrideWeight();
  void SetSinging(float weight);
  void SetHeadLookatWeight(float w);
  float GetHeadLookAtWeight() const;

  // ---- Other fields ----------------------------------------------------------------------------
  Waypoint* GetWaypoint() const { return mWaypoint; }
  void SetWaypoint(Waypoint* w);
  CharIKHead* MicIK() const { return mMicIK; }
  CharLookAt* HeadLookAt() const { return mHeadLookAt; }
  CharLookAt* NeckLookAt() const { return mNeckLookAt; }
  CharEyes* GetEyes() const { return mEyes; }
  RndDrawable* Bench() const { return mBench; }
  bool ForceVertical() const { return mForceVertical; }

 private:
  DataNode OnOverrideGroup(DataArray* msg);
  DataNode OnClearGroup(DataArray* msg);
  DataNode OnSetPlay(DataArray* msg);
  DataNode OnSetLeanIn(DataArray* msg);
  DataNode OnCamTeleport(DataArray* msg);
  DataNode OnLoadedInstrument(DataArray* msg);
  DataNode OnFindInterestObjects(DataArray* msg);
  DataNode OnFlagString(DataArray* msg);
  void SetGroupName(const char* group);

  int mPlayFlags;
  ObjPtr<CharDriver> mCurDriver;
  ObjPtr<CharDriver> mAddDriver;
  bool mStand;
  char mSongGroup[kGroupNameMax + 1];
  char mGroupName[kGroupNameMax + 1];
  bool mReplayPending;
  bool mForceVertical;
  ObjPtr<Character> mHistOutfit;
  ObjPtr<Character> mDreamOutfit;
  ObjPtr<Character> mCurOutfit;
  Symbol mTempo;
  Symbol mEra;
  Symbol mSong;
  Symbol mVenue;
  ObjPtr<OutfitLoader> mOutfitLoader;
  ObjPtrList<RndMat> mDreamscapeMats;
  ObjPtr<Waypoint> mWaypoint;
  Transform mHomeXfm;
  bool mCamTeleported;
  RndOverlay* mOverlay;
  ObjPtr<CharClip> mStepClip;
  ObjPtr<CharLookAt> mHeadLookAt;
  ObjPtr<CharLookAt> mNeckLookAt;
  ObjPtr<CharEyes> mEyes;
  bool mSteppedIn;
  bool mStepInWanted;
  bool mHideInstrument;
  ObjPtr<Character> mCurInstrument;
  int mInstrumentIndex;
  ObjPtr<CharIKHead> mMicIK;
  bool mHidden;
  bool mLoading;
  std::vector<Instrument> mInstruments;
  ObjPtr<RndDrawable> mBench;
};
