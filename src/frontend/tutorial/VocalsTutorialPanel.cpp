// VocalsTutorialPanel: the guide melody, the learner's microphone and the computer singers.
#include "frontend/tutorial/VocalsTutorialPanel.h"

#include "audio/Synth.h"
#include "gameplay/Game.h"
#include "gameplay/Singer.h"
#include "gameplay/VocalPlayer.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/Task.h"

// Runs the guide melody beside the tutorial's states and decides which singers are heard. Each
// panel step calls its base version, then the same step on mGuidePitch, which therefore loads,
// enters, polls and exits with the panel. The microphone and autoplay methods work on the singers
// of active player 0 and tell the learner apart by mLearnerMic, so script has to send set_mic_id
// after entry and before it blocks microphones or hands out parts.
VocalsTutorialPanel* TheVocalsTutorialPanel = nullptr;

VocalsTutorialPanel::VocalsTutorialPanel() { TheVocalsTutorialPanel = this; }

VocalsTutorialPanel::~VocalsTutorialPanel() {
  // Clears the global only while it still points here, so a panel constructed later stays
  // registered.
  if (TheVocalsTutorialPanel == this) TheVocalsTutorialPanel = nullptr;
}

void VocalsTutorialPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void VocalsTutorialPanel::Load() {
  TutorialPanel::Load();
  mGuidePitch.Load();
}

// Both must be ready: FinishLoad goes on to mGuidePitch.FinishLoad as soon as this answers true.
bool VocalsTutorialPanel::IsLoaded() { return UIPanel::IsLoaded() && mGuidePitch.IsLoaded(); }

void VocalsTutorialPanel::FinishLoad() {
  UIPanel::FinishLoad();
  mGuidePitch.FinishLoad();
}

void VocalsTutorialPanel::Unload() {
  TutorialPanel::Unload();
  mGuidePitch.Unload();
}

void VocalsTutorialPanel::Enter() {
  TutorialPanel::Enter();
  mGuidePitch.Init();
  // The learner's choice does not outlast a visit.
  mLearnerMic = sNullMicClientID;
}

void VocalsTutorialPanel::Exit() {
  TutorialPanel::Exit();
  mGuidePitch.Terminate();
}

void VocalsTutorialPanel::Poll() {
  TutorialPanel::Poll();
  // The guide follows the song's clock, whatever the tutorial's.
  mGuidePitch.Poll(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) * 1000);
}

void VocalsTutorialPanel::PauseGuideTrack() {
  // Remembers the part before -1 silences the guide; UnpauseGuideTrack puts it back.
  mPausedGuidePart = mGuidePitch.GetGuideTrack();
  mGuidePitch.EnableGuideTrack(-1);
}

void VocalsTutorialPanel::UnpauseGuideTrack() {
  mGuidePitch.EnableGuideTrack(mPausedGuidePart);
  mPausedGuidePart = -1;
}

VocalPlayer* VocalsTutorialPanel::Singers() {
  // Null without a game or when player 0 does not sing. The loops below test v before each step,
  // so they then do nothing.
  return TheGame ? dynamic_cast<VocalPlayer*>(TheGame->GetActivePlayer(0)) : nullptr;
}

namespace {
MicClientMapper* Mapper() { return TheSynth ? TheSynth->GetMicClientMapper() : nullptr; }
}  // namespace

int VocalsTutorialPanel::MicOf(const Singer* singer) {
  MicClientMapper* mapper = Mapper();
  return mapper ? mapper->GetMicIDForClientID(singer->GetMicClientID()) : -1;
}

void VocalsTutorialPanel::SetMicId(int mic) {
  // Keeps the client ID, not the microphone's number: GetMicId and MicOf map IDs back on each
  // call, so both follow the mapper's current assignment.
  if (MicClientMapper* mapper = Mapper()) mLearnerMic = mapper->GetClientIDForMicID(mic);
}

int VocalsTutorialPanel::GetMicId() const {
  MicClientMapper* mapper = Mapper();
  return mapper ? mapper->GetMicIDForClientID(mLearnerMic) : -1;
}

void VocalsTutorialPanel::BlockMics() {
  VocalPlayer* v = Singers();
  const int learner = GetMicId();
  for (int i = 0; v && i < v->NumSingers(); i++) {
    Singer* s = v->GetSinger(i);
    // Without a mapper both sides are -1, so every singer is started.
    if (MicOf(s) == learner) s->StartController();
    else s->StopController();
  }
}

void VocalsTutorialPanel::BlockAllMics(bool block) {
  VocalPlayer* v = Singers();
  for (int i = 0; v && i < v->NumSingers(); i++) {
    if (block) v->GetSinger(i)->StopController();
    else v->GetSinger(i)->StartController();
  }
}

void VocalsTutorialPanel::UnblockMics() {
  VocalPlayer* v = Singers();
  for (int i = 0; v && i < v->NumSingers(); i++) v->GetSinger(i)->EnableController();
}

// One call places one singer. With the learner as singer 0 and two free singers, parts 1 and 2 go
// to singers 1 and 2, and a third call finds nobody free and changes nothing.
void VocalsTutorialPanel::AutoplayPart(int part) {
  VocalPlayer* v = Singers();
  for (int i = 0; v && i < v->NumSingers(); i++) {
    Singer* s = v->GetSinger(i);
    if (s->GetMicClientID() == mLearnerMic) continue;
    if (part == -1) {
      s->SetAutoplayToPart(-1);
    } else if (s->GetAutoplayToPart() == -1) {
      s->SetAutoplayToPart(part);
      return;
    }
  }
}

void VocalsTutorialPanel::SetAutoplayOffset(int part, float offset, float variation) {
  VocalPlayer* v = Singers();
  for (int i = 0; v && i < v->NumSingers(); i++) {
    Singer* s = v->GetSinger(i);
    // Reaches just the singers already on that part, so AutoplayPart has to come first.
    if (s->GetAutoplayToPart() != part) continue;
    s->SetAutoplayOffset(offset);
    s->SetAutoplayVariationMagnitude(variation);
  }
}

BEGIN_HANDLERS(VocalsTutorialPanel)
  HANDLE_ACTION(set_sfx_volume, SetSFXVolume(_msg->Float(2)))
  HANDLE_ACTION(set_mic_id, SetMicId(_msg->Int(2)))
  HANDLE_EXPR(get_client_mic_id, GetClientMicId().mID)
  HANDLE_EXPR(get_mic_id, GetMicId())
  HANDLE_ACTION(autoplay_part, AutoplayPart(_msg->Int(2)))
  HANDLE_ACTION(set_autoplay_offset, SetAutoplayOffset(_msg->Int(2), _msg->Float(3), _msg->Float(4)))
  HANDLE_ACTION(block_mics, BlockMics())
  HANDLE_ACTION(unblock_mics, UnblockMics())
  HANDLE_ACTION(block_all_mics, BlockAllMics(_msg->Int(2) != 0))
  HANDLE_SUPERCLASS(TutorialPanel)
END_HANDLERS

BEGIN_PROPSYNCS(VocalsTutorialPanel)
  SYNC_SUPERCLASS(TutorialPanel)
END_PROPSYNCS
