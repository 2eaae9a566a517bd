// VocalsTutorialPanel: the singing lessons' tutorial panel. It adds a guide melody that plays one
// vocal part so the learner hears the pitch, the choice of which microphone is the learner's, and
// computer singers: the vocal player's other singers can sing a part by themselves, with a timing
// offset and a pitch variation, so harmony lessons are shown against the learner's own line.
#pragma once

#include "audio/MicClientMapper.h"
#include "frontend/tutorial/TutorialPanel.h"
#include "gameplay/VocalGuidePitch.h"

class Singer;
class VocalPlayer;

class VocalsTutorialPanel : public TutorialPanel {
  OBJ_CLASS(VocalsTutorialPanel)

 public:
  VocalsTutorialPanel();
  ~VocalsTutorialPanel() override;

  void SetType(Symbol type) override;
  void Enter() override;
  void Exit() override;
  void Poll() override;
  void Load() override;
  bool IsLoaded() override;
  void FinishLoad() override;
  void Unload() override;

  void UpdateGuideTrack(const Symbol& song) override { mGuidePitch.SetSong(song); }
  void PauseGuideTrack() override;
  void UnpauseGuideTrack() override;
  void EnableGuideTrack(int part) override { mGuidePitch.EnableGuideTrack(part); }
  void ModifyGuidePitch(int semitones) override { mGuidePitch.ModifyPitch(semitones); }

  void SetMicId(int mic);
  int GetMicId() const;
  MicClientID GetClientMicId() const { return mLearnerMic; }
  void BlockMics();
  void BlockAllMics(bool block);
  void UnblockMics();
  // -1: every other singer stops singing by itself; else the first free other singer sings part.
  void AutoplayPart(int part);
  void SetAutoplayOffset(int part, float offset, float variation);

  const VocalGuidePitch& GuidePitch() const { return mGuidePitch; }

 private:
  static VocalPlayer* Singers();
  // The singer's microphone, -1 without one.
  static int MicOf(const Singer* singer);

  VocalGuidePitch mGuidePitch;
  int mPausedGuidePart = -1;
  MicClientID mLearnerMic = sNullMicClientID;
};

extern VocalsTutorialPanel* TheVocalsTutorialPanel;
