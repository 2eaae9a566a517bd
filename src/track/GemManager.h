// GemManager: one player's chart on the instrument track. It holds a Gem per chart gem (same
// index as the song's gem list) but draws a gem (its instances in the track widgets, a sustain
// tail per lane) only while it lies in the window that can be seen. It chooses each gem's look,
// shows hits, misses and passes, eats a held sustain from the now bar upward, keeps the now bar in
// step, lays the lanes out from the smasher positions (which is how left-handed play mirrors the
// track) and hides the gems of fills, the coda, a practice range or a part not yet enabled.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "math/Mtx.h"
#include "songdata/FillInfo.h"
#include "songdata/SongDB.h"
#include "track/NowBar.h"
#include "track/Tail.h"
#include "util/Symbol.h"

class DataArray;
class GameGem;
class GemManager;
class RndDir;
class RndGroup;
class TrackConfig;
class TrackDir;
class TrackWidget;
class Player;
struct PlayerState;

class Gem {
 public:
  Gem(const GameGem& gem, uint8_t lanes, float start, float end, bool hopo);
  ~Gem();
  Gem(Gem&& other) noexcept;
  Gem& operator=(Gem&&) = delete;
  Gem(const Gem&) = delete;

  bool OnScreen(float songMs) const;
  void AddRep(GemRepTemplate& tmpl, RndGroup* tailGroup, Symbol type, const TrackConfig& config);
  void RemoveRep();
  void AddInstance(Symbol type, int lane);
  void RemoveAllInstances();
  Transform GetTransform(int lane) const;
  void SetType(Symbol type);
  void Hit();
  void Miss();
  void Release();
  void ApplyDuration(float lower, float upper);
  void KillDuration();
  void Reset();
  void Poll(float songMs, float whammy, float bonusBlend);

  bool HasSustain() const { return mEnd > mStart; }
  const GameGem& Chart() const { return *mGem; }
  float Start() const { return mStart; }
  float End() const { return mEnd; }
  float TailOffset() const { return mTailOffset; }
  void SetTailOffset(float s) { mTailOffset = s; }
  bool IsHit() const { return mHit; }
  bool Missed() const { return mMissed; }
  bool Released() const { return mReleased; }
  bool Hopo() const { return mHopo; }
  bool Invisible() const { return mInvisible; }
  uint8_t Lanes() const { return mLanes; }
  const std::vector<Tail*>& Tails() const { return mTails; }

  GemManager* mManager = nullptr;

 private:
  const GameGem* mGem;
  std::vector<TrackWidget*> mWidgets;
  float mStart;
  float mEnd;
  float mTailOffset = 0;
  bool mHit = false;
  bool mMissed = false;
  bool mReleased = false;
  bool mHopo;
  bool mInvisible = false;
  uint8_t mLanes;
  std::vector<Tail*> mTails;
};

class GemManager {
 public:
  static constexpr int kLanes = 5;
  // Only the lanes of the track: a damaged chart's higher bits never index past them.
  static constexpr uint8_t kLaneMask = 0x1F;

  struct HitGem {
    float mMs;
    int mGem;
  };

  GemManager(const TrackConfig& config, TrackDir* dir);
  virtual ~GemManager();
  GemManager(const GemManager&) = delete;
  GemManager& operator=(const GemManager&) = delete;

  // Lays the song's gems out again from the tick.
  virtual void SetupGems(int tick);
  void Poll(float songMs, const PlayerState& state);
  // The song time of the line just above the now bar up to which what is being played (a held
  // sustain, a fill's lanes) is eaten.
  float ClipSeconds(float songMs) const;
  void Hit(float songMs, int gem, int flags);
  void Miss(float songMs, int gem, int lane);
  void Pass(int gem);
  void Ignore(int) {}
  void Released(float songMs, int gem);
  void Jump(float songMs);
  void SetGemsEnabled(float ms);
  void SetBonusGems(bool on, const PlayerState& state);
  void SetInCoda(bool on) { mInCoda = on; }
  void OnMissPhrase(int phraseId);
  void SetSmasherGlowing(int lane, bool glowing);
  void PopSmasher(int lane);
  RndDir* GetSmasherObj(int lane) const;
  const Gem& GetGem(int i) const { return mGems[size_t(i)]; }
  int NumGems() const { return int(mGems.size()); }
  int GetSlotsForGem(int gem) const;
  void EnableSlot(int lane);
  void DisableSlot(int lane);
  bool SlotEnabled(int lane) const;
  void SetSlotRoll(int lane, float roll) { mLaneRoll[lane] = roll; }
  float SlotRoll(int lane) const;
  void UpdateLeftyFlip();
  void UpdateGemStates();
  void ClearGems();
  void HideGems();
  Symbol GetTypeForGem(int gem);
  bool IsSpotlightGem(int gem, bool& unison) const;
  bool GetFill(int tick, FillExtent& extent) const;
  bool IsInFill(int tick) const;
  bool IsEndOfFill(int tick) const;
  bool InMissedPhrase(int gem) const;
  bool GetGemWidget(Symbol& name, int lane, Symbol type) const;
  TrackWidget* GetWidgetByName(Symbol name);
  RndDir* NowBarDir();

  TrackDir* GetTrackDir() const { return mTrackDir; }
  const TrackConfig& Config() const { return mConfig; }
  NowBar* GetNowBar() const { return mNowBar; }
  GemRepTemplate& Template() { return mTemplate; }
  int WindowBegin() const { return mBegin; }
  int WindowEnd() const { return mEnd; }
  const std::vector<HitGem>& HitGems() const { return mHitGems; }
  float GemsEnabledMs() const { return mGemsEnabledMs; }
  bool InCoda() const { return mInCoda; }
  // Whether dir holds every object a gem track of that configuration draws with; each missing one
  // is told.
  static bool CheckScene(const TrackConfig& config, TrackDir* dir);

 private:
  void AdvanceEnd();
  void AdvanceBegin();
  void PollHitGems(float songMs);
  void PollVisibleGems(float songMs, float whammy);
  void ReleaseHitGems();
  void UpdateSlotPositions();
  void SetWidgetTable();
  static DataArray* WidgetTable(const TrackConfig& config, bool notify);
  Player* GetPlayer() const;
  bool LiveInWindow(int i) const;

  TrackDir* mTrackDir;
  const TrackConfig& mConfig;
  std::vector<Gem> mGems;
  DataArray* mGemWidgets = nullptr;
  float mGemsEnabledMs = 0;
  std::vector<SongDB::Extent> mMissedPhrases;
  std::vector<HitGem> mHitGems;
  int mBegin = 0;
  int mEnd = 0;
  GemRepTemplate mTemplate;
  DataArray* mGraphics = nullptr;
  bool mFillsDeploy = false;
  bool mDownbeatFills = false;
  NowBar* mNowBar = nullptr;
  bool mInCoda = false;
  float mTailClip = 0;
  std::vector<int> mDisabledLanes;
  std::map<int, float> mLaneRoll;
  std::map<Symbol, TrackWidget*> mWidgetCache;
  RndGroup* mTailGroup = nullptr;
  RndDir* mGuitarPlate = nullptr;
  RndDir* mDrumPlate = nullptr;
};
