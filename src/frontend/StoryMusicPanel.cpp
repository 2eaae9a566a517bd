// StoryMusicPanel: the story stage's loop, the story bank, and the music's mute and fade.
#include "frontend/StoryMusicPanel.h"

#include "audio/Faders.h"
#include "audio/MetaMusic.h"
#include "audio/Synth.h"
#include "frontend/MetaPanel.h"
#include "frontend/StoryPanelUtl.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/ObjClass.h"
#include "script/Task.h"

namespace {
// Loads one background loop and one sound bank for the story screens, and keeps the music's mute
// state and the task clock current. Load picks the loop and starts both loads, IsLoaded answers
// false until they are done, FinishLoad settles the bank and adds the fader, and Unload drops
// both. The mute flag set by the platform's message outlives a reload, so Load applies it to each
// new music object.
const Symbol& XMPStateChanged() {
  static const Symbol s("xmp_state_changed");
  return s;
}
}  // namespace

StoryMusicPanel::StoryMusicPanel() { ThePlatformMgr.AddSink(this, XMPStateChanged()); }

StoryMusicPanel::~StoryMusicPanel() {
  ThePlatformMgr.RemoveSink(this, XMPStateChanged());
  delete mMusic;
  ReleaseBank();
}

void StoryMusicPanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

Symbol StoryMusicPanel::ChapterKey(int highestCompleted) {
  static const Symbol kFinale("finale");
  if (highestCompleted == 8) return kFinale;
  if (highestCompleted < 0 || highestCompleted > 7) highestCompleted = 0;
  return Symbol(MakeString("chapter_%d", highestCompleted + 1));
}

int StoryMusicPanel::PickLoopIndex(int n) { return PickMusicLoop(n, mRecentLoops, mRingPos); }

// Also clears the missing flag, so Load has to call this before it records whether the new bank
// was found.
void StoryMusicPanel::ReleaseBank() {
  mBank.Settle();
  mBank = nullptr;
  mBankMissing = false;
}

void StoryMusicPanel::Load() {
  UIPanel::Load();
  mEnabled = true;
  if (DataArray* enabled = SystemConfig("synth", "storymusic", "enabled")) mEnabled = enabled->Int(1) != 0;
  StoryProgress* progress = StoryCurrentProgress();
  const Symbol key = ChapterKey(progress ? progress->GetHighestCompletedChapter() : 0);
  DataArray* loops = SystemConfig("synth", "storymusic", "music");
  DataArray* stage = loops ? loops->FindArray(key, false) : nullptr;
  // Element 0 of the stage's array is its key, so a pick of 0 or below means no loop; a missing
  // stage passes a size of 0.
  const int pick = PickLoopIndex(stage ? stage->Size() : 0);
  mLoopName = pick > 0 && stage->Type(pick) == kDataSymbol ? stage->Sym(pick) : Symbol();
  delete mMusic;
  // The music object is made even when disabled or without a loop; only the call to its Load is
  // left out.
  mMusic = new MetaMusic;
  if (mEnabled && mLoopName.Null()) {
    TheDebug.Notify(kNoticeStory, "%s: the configuration gives no story music for %s (synth storymusic music); the story screens go on without it",
                    Cvn::PathName(this), key.Str());
  } else if (mEnabled) {
    mMusic->Load(MakeString("sfx/streams/%s", mLoopName.Str()), true);
  }
  ReleaseBank();
  mBankMissing = !LoadMenuSoundBank(this, mBank, "story");
  UpdateMusicMuteState();
}

// Polls the music itself while waiting. A missing bank, disabled music or an empty loop name is
// not waited for, so absent data cannot hold up the screens.
bool StoryMusicPanel::IsLoaded() {
  if (!UIPanel::IsLoaded()) return false;
  if (!mBankMissing && !mBank.IsLoaded()) return false;
  if (mEnabled && mMusic && !mLoopName.Null()) {
    mMusic->Poll();
    if (!mMusic->Loaded()) return false;
  }
  return true;
}

void StoryMusicPanel::FinishLoad() {
  UIPanel::FinishLoad();
  SettleMenuSoundBank(this, mBank, mBankMissing);
  if (mMusic) mMusic->AddFader(TheSynth ? TheSynth->Find<Fader>("background_music_level.fade") : nullptr);
}

void StoryMusicPanel::Unload() {
  UIPanel::Unload();
  delete mMusic;
  mMusic = nullptr;
  ReleaseBank();
}

// The game's clocks follow the UI clock, a beat a second as everywhere in the front end (the
// root panel's rule): with no song's tempo the beat would otherwise stand still at 0.
void StoryMusicPanel::Enter() {
  UIPanel::Enter();
  TheTaskMgr.SetSecondsAndBeat(TheTaskMgr.UISeconds(), TheTaskMgr.UISeconds(), true);
}

void StoryMusicPanel::Poll() {
  UIPanel::Poll();
  if (mMusic) mMusic->Poll();
  const float ui = TheTaskMgr.UISeconds();
  TheTaskMgr.SetSecondsAndBeat(ui, ui, false);
}

bool StoryMusicPanel::Exiting() {
  // Both tests are needed: music that plays on without a fade does not hold the exit.
  if (mMusic && mMusic->IsPlaying() && mMusic->IsFading()) return true;
  return UIPanel::Exiting();
}

void StoryMusicPanel::UpdateMusicMuteState() {
  if (!mMusic) return;
  if (mConsoleMusicPlaying) {
    mMusic->Mute();
  } else {
    mMusic->UnMute();
  }
}

DataNode StoryMusicPanel::OnXMPStateChanged(DataArray* msg) {
  // The state is element 2 of the message; a message too short to carry it counts as the console's
  // player being silent.
  mConsoleMusicPlaying = msg->Size() > 2 && msg->Int(2) != 0;
  UpdateMusicMuteState();
  return DataNode(0);
}

BEGIN_HANDLERS(StoryMusicPanel)
  HANDLE_EXPR(story_music, DataNode(static_cast<Cvn::Object*>(mMusic)))
  HANDLE(xmp_state_changed, OnXMPStateChanged)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(StoryMusicPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
