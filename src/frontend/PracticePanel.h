// PracticePanel: the panel that runs practice mode beside the game panel: a section of a song
// played, perhaps slowed down (the inverse speed is the practice pitch shift that keeps the slowed
// song's pitch), perhaps with only the practised part heard, a metronome click while slowed, and
// for vocals a guide melody and the harmony part scored. It holds the settings gameplay reads
// (ThePracticePanel, handed down in FrontEndServices), fades the song through a fader of its own,
// and answers the practice scripts' commands. One for the whole run, "practice_panel".
#pragma once

#include "gameplay/VocalGuidePitch.h"
#include "ui/UIPanel.h"

class Fader;
class MidiParser;
class VocalPlayer;

class PracticePanel : public UIPanel {
  OBJ_CLASS(PracticePanel)
  // The fade of the song as the panel enters, in seconds.
  static constexpr float kEnterFadeSeconds = 0.1f;
  static constexpr float kSilenceDb = -96;

  PracticePanel();
  ~PracticePanel() override;

  // The type from "objects" "PracticePanel" "types".
  void SetType(Symbol type) override;

  float GetInvSpeed() const { return mInvSpeed; }
  bool PlayAllTracks() const { return mPlayAllTracks; }

  void Load() override;
  bool IsLoaded() override;
  void FinishLoad() override;
  void Unload() override;
  void Enter() override;
  void Exit() override;
  void Poll() override;

  void SetPitchShiftRatio(float ratio);
  void OnFadeSongOut(float seconds);
  void OnFadeSongIn(float seconds);
  void StopMics();
  // One click for a cue of the metronome's track: none at full speed, in vocal mode or while
  // every track plays.
  void PracticeMetronome(Symbol cue);
  void SetUsesHarmony(bool harmony);
  bool GetUsesHarmony() const;
  void SetPlayAllTracks(bool all) { mPlayAllTracks = all; }
  bool InVocalMode() const { return mInVocalMode; }
  void SetInVocalMode(bool on) { mInVocalMode = on; }
  // The current song's vocal parts while harmony is sung, else 1.
  int GetNumVocalParts() const;
  // Parts cycle -1 (none, or every part), 0, 1 ... count - 1, -1.
  void IncPart(int current, int& next, int& count) const;

  void EnableGuideTrack(int part);
  int GetGuidePart() const { return mGuidePitch.GetGuideTrack(); }
  void IncGuidePart();
  void ToggleGuidePart();
  // The guide plays the scored part when harmony is sung and a part is chosen, else the lead.
  void SyncGuidePart();
  void SetGuidePitchPaused(bool paused);
  void PauseGuideTrack() { mGuidePitch.Pause(true); }
  void UnpauseGuideTrack() { mGuidePitch.Pause(false); }
  void UpdateGuideTrack(Symbol song) { mGuidePitch.SetSong(song); }
  // Around the practised track leaving and coming back: the guide silent, then its part again.
  void TrackOut();
  void TrackIn();

  void IncScorePart();
  void ClearScorePart();
  int GetScorePart() const { return mScorePart; }

  bool Exited() const { return mExited; }
  Fader* SongFader() const { return mSongFader; }
  const VocalGuidePitch& GuidePitch() const { return mGuidePitch; }

 private:
  // The first active player, when it sings.
  static VocalPlayer* FirstVocalPlayer();
  static MidiParser* Metronome();
  // Scoring of every part on, or only of `part` (-1: every part).
  void ScoreParts(int part);

  bool mInVocalMode = false;
  Fader* mSongFader;
  // 1 / the playback speed; full speed until the scripts set it.
  float mInvSpeed = 1;
  bool mPlayAllTracks = true;
  VocalGuidePitch mGuidePitch;
  int mRememberedGuidePart = -1;
  bool mExited = false;
  int mScorePart = -1;
};

extern PracticePanel* ThePracticePanel;

// The practice settings handed down to gameplay (the class is registered by MetaPanel::Init).
void PracticePanelInit();
