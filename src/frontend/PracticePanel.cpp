// PracticePanel: the practice settings, the song's fader, the guide melody, the scored part and
// the metronome's clicks.
#include "frontend/PracticePanel.h"

#include <vector>

#include "audio/Faders.h"
#include "audio/Mic.h"
#include "audio/Sequence.h"
#include "audio/Synth.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/Game.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/SongMgr.h"
#include "gameplay/VocalPlayer.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "songdata/MidiParser.h"

// Turns practice scripts' messages into changes to the speed ratio, the song's fader, the guide
// part and the scored part. Enter adds the fader to the game and listens to the metronome's track,
// Poll advances the guide while the singer is in a section, and Exit silences the guide and puts
// scoring back to every part. The mExited flag joins these steps: from Exit until the next Enter
// it holds back polling of the guide and requests for a guide part. Gameplay reads two of the
// settings through small functions that look up this pointer, which is null while no panel exists.
PracticePanel* ThePracticePanel = nullptr;

namespace {
BandUser* FirstParticipant() {
  std::vector<BandUser*> users;
  if (TheBandUserMgr) TheBandUserMgr->GetParticipatingBandUsers(users);
  return users.empty() ? nullptr : users.front();
}

Player* FirstActivePlayer() { return TheGame ? TheGame->GetActivePlayer(0) : nullptr; }

float InvSpeed() { return ThePracticePanel ? ThePracticePanel->GetInvSpeed() : 1.0f; }
// False without a panel, although a new panel starts with the setting true.
bool AllTracks() { return ThePracticePanel && ThePracticePanel->PlayAllTracks(); }
}  // namespace

// The cast gives null if the object made is not a Fader, so each use of mSongFader tests it first.
PracticePanel::PracticePanel()
    : mSongFader(dynamic_cast<Fader*>(Cvn::Object::NewObject(Fader::StaticClassName()))) {
  ThePracticePanel = this;
}

PracticePanel::~PracticePanel() {
  delete mSongFader;
  // A panel made later may have taken over the global, so it is cleared only while it still points
  // here.
  if (ThePracticePanel == this) ThePracticePanel = nullptr;
}

// Casting null gives null, so one test by the caller covers both no active player and a first
// player who does not sing.
VocalPlayer* PracticePanel::FirstVocalPlayer() { return dynamic_cast<VocalPlayer*>(FirstActivePlayer()); }

MidiParser* PracticePanel::Metronome() {
  return ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<MidiParser>("practice_metronome", false) : nullptr;
}

// ---- The panel's life -------------------------------------------------------------------------

void PracticePanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void PracticePanel::Load() {
  UIPanel::Load();
  mGuidePitch.Load();
}

bool PracticePanel::IsLoaded() { return UIPanel::IsLoaded() && mGuidePitch.IsLoaded(); }

void PracticePanel::FinishLoad() {
  UIPanel::FinishLoad();
  mGuidePitch.FinishLoad();
}

void PracticePanel::Unload() {
  UIPanel::Unload();
  mGuidePitch.Unload();
}

void PracticePanel::Enter() {
  mGuidePitch.Init();
  UIPanel::Enter();
  if (TheGame && mSongFader) TheGame->AddMusicFader(mSongFader);
  // Brings the song back to 0 dB over 100 ms, even when an earlier fade left it at kSilenceDb.
  OnFadeSongIn(kEnterFadeSeconds);
  // The metronome's cues reach Handle as "practice_metronome".
  if (MidiParser* metronome = Metronome()) metronome->AddSink(this);
  // Cleared only now, so on a second visit a guide part asked for during UIPanel::Enter is still
  // ignored.
  mExited = false;
  mScorePart = -1;
}

void PracticePanel::Exit() {
  UIPanel::Exit();
  if (MidiParser* metronome = Metronome()) metronome->RemoveSink(this);
  mGuidePitch.EnableGuideTrack(-1);
  mGuidePitch.Terminate();
  // Forgotten so that a TrackIn on the next visit cannot bring back a part chosen on this one.
  mRememberedGuidePart = -1;
  if (VocalPlayer* v = FirstVocalPlayer()) {
    for (int i = 0; i < GetNumVocalParts(); i++) v->EnablePartScoring(i, true);
  }
  // Goes through ScoreParts so the scripts also get isolate_vocal_track with -1 and mScorePart is
  // reset.
  ClearScorePart();
  mExited = true;
}

void PracticePanel::Poll() {
  UIPanel::Poll();
  if (mExited) return;
  VocalPlayer* v = FirstVocalPlayer();
  // The guide takes its time in milliseconds on the video clock: 12.5 seconds is passed as 12500.
  if (v && v->InSection()) mGuidePitch.Poll(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) * 1000);
}

// ---- Settings ---------------------------------------------------------------------------------

void PracticePanel::SetPitchShiftRatio(float ratio) {
  mInvSpeed = ratio;
  // The ratio is kept whoever plays, but only a gem player is told of it here. At 0.8 of full
  // speed it is 1 / 0.8 = 1.25.
  if (auto* gems = dynamic_cast<GemPlayer*>(FirstActivePlayer())) gems->SetPitchShiftRatio(ratio);
}

void PracticePanel::OnFadeSongOut(float seconds) {
  if (mSongFader) mSongFader->DoFade(kSilenceDb, seconds * 1000);
}

void PracticePanel::OnFadeSongIn(float seconds) {
  if (mSongFader) mSongFader->DoFade(0, seconds * 1000);
}

void PracticePanel::StopMics() {
  // The synth is tested in the loop's condition, so without one the loop ends before its first
  // step.
  for (int i = 0; TheSynth && i < TheSynth->GetNumMics(); i++) {
    if (Mic* mic = TheSynth->GetMic(i)) mic->Stop();
  }
}

void PracticePanel::PracticeMetronome(Symbol cue) {
  static const Symbol kKick("metronome_kick"), kSnare("metronome_snare"), kHat("metronome_hat");
  // The comparison is exact: only a ratio of precisely 1 counts as full speed. mPlayAllTracks
  // starts true, so no click sounds until the scripts turn it off.
  if (mInVocalMode || mInvSpeed == 1.0f || mPlayAllTracks || !TheSynth) return;
  // A cue that is none of the three gives null, and the next line then plays nothing.
  const char* sound = cue == kKick ? "click_kick.cue" : cue == kSnare ? "click_snare.cue" : cue == kHat ? "click_hat.cue" : nullptr;
  if (Sequence* seq = sound ? TheSynth->Find<Sequence>(sound) : nullptr) seq->Play(0.0f, 0.0f, 0.0f);
}

void PracticePanel::SetUsesHarmony(bool harmony) {
  BandUser* user = FirstParticipant();
  if (harmony && user) user->SetPreferredScoreType(kScoreHarmony);
}

bool PracticePanel::GetUsesHarmony() const {
  BandUser* user = FirstParticipant();
  return user && user->GetPreferredScoreType() == kScoreHarmony;
}

int PracticePanel::GetNumVocalParts() const {
  MetaPerformer* mp = MetaPerformer::Current();
  // The answer is 1 rather than 0 so that loops over the parts still reach part 0 when harmony is
  // not sung.
  if (!mp || !TheSongMgr || !mp->IsNowUsingVocalHarmony()) return 1;
  return TheSongMgr->GetNumVocalParts(mp->Song());
}

void PracticePanel::IncPart(int current, int& next, int& count) const {
  count = GetNumVocalParts();
  // Adding 2 shifts -1 to 1, so the remainder never sees a negative number. With 3 parts, -1 gives
  // 1 % 4 - 1 = 0, and 2 gives 4 % 4 - 1 = -1, which closes the cycle.
  next = (current + 2) % (count + 1) - 1;
}

// ---- The guide --------------------------------------------------------------------------------

void PracticePanel::EnableGuideTrack(int part) {
  if (!mExited) mGuidePitch.EnableGuideTrack(part);
}

void PracticePanel::IncGuidePart() {
  int next, count;
  IncPart(GetGuidePart(), next, count);
  EnableGuideTrack(next);
  // Matters when the part is changed between TrackOut and TrackIn: TrackIn then starts the new
  // choice, not the one TrackOut stored.
  mRememberedGuidePart = next;
}

void PracticePanel::ToggleGuidePart() {
  if (GetGuidePart() == -1) {
    SyncGuidePart();
    return;
  }
  EnableGuideTrack(-1);
  mRememberedGuidePart = -1;
}

void PracticePanel::SyncGuidePart() {
  int part = GetUsesHarmony() && mScorePart != -1 ? mScorePart : 0;
  EnableGuideTrack(part);
  mRememberedGuidePart = part;
}

void PracticePanel::SetGuidePitchPaused(bool paused) {
  if (!mExited) mGuidePitch.Pause(paused);
}

void PracticePanel::TrackOut() {
  // Read before the guide is silenced, or -1 would be remembered and TrackIn would have nothing to
  // bring back.
  mRememberedGuidePart = GetGuidePart();
  EnableGuideTrack(-1);
}

void PracticePanel::TrackIn() {
  EnableGuideTrack(mRememberedGuidePart);
  // The remembered part serves one return only, so each TrackIn needs its own TrackOut before it.
  mRememberedGuidePart = -1;
}

// ---- The scored part --------------------------------------------------------------------------

void PracticePanel::ScoreParts(int part) {
  static const Symbol kIsolate("isolate_vocal_track");
  // The practice scripts isolate that part's stem.
  Handle(Message(kIsolate, DataNode(part)), false);
  VocalPlayer* v = FirstVocalPlayer();
  // With 3 parts, part 1 leaves scoring on for 1 and off for 0 and 2, while -1 turns it on for all
  // three.
  for (int i = 0; v && i < GetNumVocalParts(); i++) v->EnablePartScoring(i, part == -1 || i == part);
  mScorePart = part;
}

void PracticePanel::IncScorePart() {
  int next, count;
  IncPart(mScorePart, next, count);
  ScoreParts(next);
  // A guide that is playing moves to the newly scored part; a silent one stays silent.
  if (GetGuidePart() != -1) SyncGuidePart();
}

void PracticePanel::ClearScorePart() { ScoreParts(-1); }

// Arguments are read from index 2 of the message, and flags come as integers where any nonzero
// value is true. Unlike set_guide_pitch_paused, the pause and unpause commands reach the guide
// even after Exit.
BEGIN_HANDLERS(PracticePanel)
  HANDLE_ACTION(set_pitch_shift_ratio, SetPitchShiftRatio(_msg->Float(2)))
  HANDLE_ACTION(set_in_vocal_mode, SetInVocalMode(_msg->Int(2) != 0))
  HANDLE_EXPR(in_vocal_mode, int(InVocalMode()))
  HANDLE_ACTION(fade_song_out, OnFadeSongOut(_msg->Float(2)))
  HANDLE_ACTION(fade_song_in, OnFadeSongIn(_msg->Float(2)))
  HANDLE_ACTION(stop_mics, StopMics())
  HANDLE_ACTION(practice_metronome, PracticeMetronome(_msg->Sym(2)))
  HANDLE_ACTION(set_uses_harmony, SetUsesHarmony(_msg->Int(2) != 0))
  HANDLE_ACTION(set_play_all_tracks, SetPlayAllTracks(_msg->Int(2) != 0))
  HANDLE_EXPR(get_play_all_tracks, int(PlayAllTracks()))
  HANDLE_ACTION(enable_guide_track, EnableGuideTrack(_msg->Int(2)))
  HANDLE_ACTION(inc_guide_part, IncGuidePart())
  HANDLE_EXPR(get_guide_part, GetGuidePart())
  HANDLE_ACTION(toggle_guide_part, ToggleGuidePart())
  HANDLE_ACTION(inc_score_part, IncScorePart())
  HANDLE_EXPR(get_score_part, GetScorePart())
  HANDLE_ACTION(set_guide_pitch_paused, SetGuidePitchPaused(_msg->Int(2) != 0))
  HANDLE_ACTION(track_in, TrackIn())
  HANDLE_ACTION(track_out, TrackOut())
  HANDLE_ACTION(update_guide_track, UpdateGuideTrack(_msg->Sym(2)))
  HANDLE_ACTION(pause_guide_track, PauseGuideTrack())
  HANDLE_ACTION(unpause_guide_track, UnpauseGuideTrack())
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(PracticePanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

void PracticePanelInit() {
  // Functions are handed over rather than values, so gameplay sees each later change, and this can
  // run before a panel exists.
  TheFrontEndServices.practiceInvSpeed = InvSpeed;
  TheFrontEndServices.practicePlayAllTracks = AllTracks;
}
