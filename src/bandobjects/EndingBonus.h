// EndingBonus: the display of the song's big ending (the coda) and of unison phrases: the
// bonus score, a row of instrument icons lit as each player succeeds or fails, and triggers for
// the start, success, failure and unison moments. Scene files know it as "EndingBonusDir".
#pragma once

#include <vector>

#include "gameplay/GameConfig.h"
#include "render/Dir.h"
#include "script/ObjPtr.h"

class BandLabel;
class EventTrigger;
class RndPropAnim;
class RndText;
class Task;

class EndingBonus : public RndDir {
  OBJ_CLASS_NAMED("EndingBonusDir")
  static Cvn::Object* NewObject() { return new EndingBonus; }

  static constexpr int kNumInstruments = 4;
  // Icons of a row stand this far apart, centred on the directory's origin.
  static constexpr float kIconSpacing = 1.5f;
  // Song seconds after the coda's end before its result stands.
  static constexpr float kCodaEndDelay = 2.0f;

  EndingBonus();
  ~EndingBonus() override;

  // Stores nothing of its own: the directory's forms.
  void Save(BinStream& s) override { RndDir::Save(s); }
  void Copy(const Cvn::Object* from, CopyType type) override { RndDir::Copy(from, type); }

  void Reset();
  void SetIconText(TrackInstrument i, const char* text);
  void Start();
  void Success();
  void PlayerSuccess(TrackInstrument i);
  void PlayerFailure(TrackInstrument i);
  void CodaEnd();
  void UnisonStart();
  void UnisonEnd();
  void UnisonSucceed();
  void SetScore(int score);
  void HideIcons();
  void SetupEnding();
  void SetupUnison();
  void SetIconOrder(bool withVocals);

  // The instruments in display order; the owner fills it before Reset.
  std::vector<TrackInstrument>& Instruments() { return mInstruments; }
  void SetDisabled(TrackInstrument i, bool disabled);
  bool IsDisabled(TrackInstrument i) const;
  bool UnisonActive() const { return mUnisonActive; }
  bool Succeeded() const { return mSucceeded; }
  int Score() const { return mScore; }
  BandLabel* IconLabel(TrackInstrument i) const;

 private:
  DataNode OnReset(DataArray* msg);
  DataNode OnCodaEndScript(DataArray* msg);
  // The named scene object, or null with a notice naming the directory.
  template <class T>
  T* Required(const char* name);
  void Fire(const char* trigger);
  // The game mode's property, 0 without a game mode.
  int GameModeProperty(const char* prop);
  void SetIconFrame(TrackInstrument i, float frame);

  bool mUnisonActive;
  int mScore;
  bool mSucceeded;
  ObjPtr<Task> mCodaEndTask;
  std::vector<TrackInstrument> mInstruments;
  bool mDisabled[kNumInstruments];
  // Bound by name; an object that goes leaves its entry null.
  std::vector<ObjPtr<BandLabel>> mIconLabels;
  ObjPtr<RndPropAnim> mIconAnims[kNumInstruments];
  ObjPtr<Cvn::Object> mGameMode;
  bool mGameModeLooked;
};
