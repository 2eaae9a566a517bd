// LoadingPanel: the rule table for a tip or a voice-over, the loading scene, the recording date,
// and the hold of the screen change while the voice-over speaks.
#include "frontend/shell/LoadingPanel.h"

#include <algorithm>

#include "audio/BinkClip.h"
#include "bandobjects/TqCrowdAudio.h"
#include "frontend/ContextChecker.h"
#include "frontend/Story.h"
#include "gameplay/GameMode.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "gameplay/SongMgr.h"
#include "math/Rand.h"
#include "platform/ContentMgr.h"
#include "platform/DateTime.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {
// Decides what accompanies a loading, then presents it and paces the change to the next screen.
// Initialize settles on a tip or a voice-over and leaves it in mTip or mAudio;
// ChooseLoadingScreen, Enter and Unload read those two symbols, so it has to run before them.
// Enter shows the text or starts the speech and a timer, and Exiting, asked repeatedly during the
// change, weighs that timer against the skip state. Scripts call Initialize and the scene choice
// through the handlers at the end.
struct LoadingKeys {
  Symbol tips{"tips"}, voContext{"vo_loading_context"}, tipScreens{"tip_loading_screen_context"},
      audioScreens{"audio_loading_screen_context"}, screens{"loading_screens"},
      minChance{"loading_min_audio_chance"}, maxChance{"loading_max_audio_chance"}, minClips{"loading_min_clips"},
      maxClips{"loading_max_clips"}, maxBlock{"max_audio_block_time"}, forceTip{"force_loading_tip"},
      forceAudio{"force_loading_audio"}, tipMode{"cheat.loading_tip_mode"}, tipIndex{"cheat.loading_tip_index"},
      useStaticTip{"use_static_tip"}, staticTip{"the_static_tip"}, loadingSounds{"loading_sounds"},
      dateFormat{"date_format_long_month"}, showSkip{"show_skip"};
};
// Built at the first call, so the symbols do not depend on the order in which files initialise
// their statics.
const LoadingKeys& LK() {
  static const LoadingKeys sKeys;
  return sKeys;
}

// A configuration float: the first value after its key, 0 when missing.
float ConfigFloat(Symbol key) {
  // Element 0 is the key itself, hence the size test before element 1 is read. An integer is
  // accepted too, so a script may write 1 for 1.0.
  const DataArray* a = SystemConfig(key);
  return a && a->Size() > 1 && (a->Type(1) == kDataFloat || a->Type(1) == kDataInt) ? a->Float(1) : 0.0f;
}

// A script variable's symbol; empty when the variable does not exist or holds no symbol.
Symbol VarSym(Symbol name) {
  if (!DataVarExists(name)) return Symbol();
  const DataNode* v = DataVariable(name);
  return v->Type() == kDataSymbol ? v->LiteralSym() : Symbol();
}
int VarInt(Symbol name) {
  if (!DataVarExists(name)) return 0;
  const DataNode* v = DataVariable(name);
  return v->Type() == kDataInt ? v->Int() : 0;
}

Symbol CurrentSong() {
  MetaPerformer* p = MetaPerformer::Current();
  return p ? p->Song() : Symbol();
}
}  // namespace

LoadingPanel::LoadingPanel() {
  if (Clip()) Clip()->SetFadeOutMode(Fader::kExp);
}

void LoadingPanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

// ---- The rules ----------------------------------------------------------------------------------

float LoadingPanel::AudioChance(int n) {
  // The chance climbs in a straight line between the two clip bounds. With made-up bounds of 2 and
  // 10 clips and chances of 0.2 and 0.6, n = 4 gives 0.2 + (4 - 2) / (10 - 2) * 0.4 = 0.3, while n
  // = 20 is held at 10 and gives 0.6.
  const float minChance = ConfigFloat(LK().minChance), maxChance = ConfigFloat(LK().maxChance);
  const float minClips = ConfigFloat(LK().minClips), maxClips = ConfigFloat(LK().maxClips);
  // No voice-over to play means no chance, even when the configured least chance is above 0.
  if (n <= 0) return 0.0f;
  const float c = std::max(std::min(float(n), maxClips), minClips);
  // Equal bounds leave no range to climb: the chance is the least one.
  if (maxClips == minClips) return minChance;
  return minChance + (c - minClips) / (maxClips - minClips) * (maxChance - minChance);
}

bool LoadingPanel::RandomAudioRule() {
  const int n = GetNumRandomContextSensitiveItemChoices(SystemConfig(LK().voContext));
  // Leaves before the draw, so the random generator does not advance when nothing fits.
  if (n == 0) return false;
  return RandomFloat(0.0f, 1.0f) < AudioChance(n);
}

void LoadingPanel::ChooseTip(Symbol tip) { mTip = tip; }
void LoadingPanel::ChooseAudio(Symbol audio) { mAudio = audio; }
void LoadingPanel::ChooseRandomTip() { mTip = RandomContextSensitiveItem(SystemConfig(LK().tips), true); }

void LoadingPanel::Initialize() {
  // Both are emptied first: later code tells a tip from a voice-over by which symbol is set, so a
  // leftover from the last loading would show up beside the new choice.
  mTip = mAudio = Symbol();
  const DataArray* tips = SystemConfig(LK().tips);
  const DataArray* vo = SystemConfig(LK().voContext);
  const int index = VarInt(LK().tipIndex);
  const Symbol forcedTip = VarSym(LK().forceTip), forcedAudio = VarSym(LK().forceAudio);
  const int mode = VarInt(LK().tipMode);
  // The first rule that applies wins: a forced tip beats a forced voice-over, both beat the cheat
  // modes, and those beat the game mode, the story and chance. Forced items bypass the random
  // pick, so their use is reported here by hand.
  if (!forcedTip.Null()) {
    ChooseTip(forcedTip);
    HandleContextUsed(forcedTip);
  } else if (!forcedAudio.Null()) {
    ChooseAudio(forcedAudio);
    HandleContextUsed(forcedAudio);
  } else if (mode == 1) {
    ChooseRandomTip();
  } else if (mode == 2) {
    ChooseTip(ContextSensitiveItem(tips, index));
  } else if (mode == 3) {
    // Counted beforehand, so that an empty voice-over table falls back to a tip instead of leaving
    // both symbols empty.
    if (GetNumRandomContextSensitiveItemChoices(vo) > 0) {
      ChooseAudio(RandomContextSensitiveItem(vo, true));
    } else {
      ChooseRandomTip();
    }
  } else if (mode == 4) {
    const Symbol at = ContextSensitiveItem(vo, index);
    if (at.Null()) {
      ChooseRandomTip();
    } else {
      ChooseAudio(at);
    }
  } else if (mode == 5) {
    const Symbol song = CurrentSong();
    const int n = TheSongMgr && !song.Null() ? TheSongMgr->GetNumSoundCategoryEntries(song, LK().loadingSounds) : 0;
    if (n > 0) {
      // The index is clamped to the song's entries: with n = 3, an index of 7 becomes 2 and -1
      // becomes 0. The test for n > 0 keeps the upper limit from going negative.
      ChooseAudio(GenerateSymbolForSongSpecificEntry(song, LK().loadingSounds, std::min(std::max(index, 0), n - 1)));
    } else {
      ChooseRandomTip();
    }
  } else if (TheGameMode && TheGameMode->IntProperty(LK().useStaticTip) != 0) {
    ChooseTip(TheGameMode->SymProperty(LK().staticTip));
  } else if (TheStory && TheStory->ShouldForceLoadingTip()) {
    ChooseRandomTip();
  } else if (TheStory && TheStory->ShouldForceVoiceover()) {
    ChooseAudio(TheStory->GetForcedVoiceover());
    HandleContextUsed(mAudio);
  } else if (RandomAudioRule()) {
    // RandomAudioRule has just counted at least one fitting voice-over, so this pick has something
    // to choose from.
    ChooseAudio(RandomContextSensitiveItem(vo, true));
  } else {
    ChooseRandomTip();
  }
  // Only a notice: the loading goes on with neither text nor speech.
  if (mTip.Null() && mAudio.Null()) {
    TheDebug.Notify(kNoticeUI, "%s: no loading tip or voice-over fits", Cvn::PathName(this));
  }
  if (!mAudio.Null()) SetVoiceoverSymbol(mAudio);
}

Symbol LoadingPanel::ChooseLoadingScreen() {
  // A set tip selects the tip scenes; otherwise the voice-over scenes are used, even if mAudio is
  // empty as well.
  const Symbol item =
      RandomContextSensitiveItem(SystemConfig(!mTip.Null() ? LK().tipScreens : LK().audioScreens), true);
  const DataArray* screens = SystemConfig(LK().screens);
  // Rows start at 1, after the key, and each pairs an item symbol with a path. Rows of another
  // shape are skipped and the first match wins.
  for (int i = 1; screens && !item.Null() && i < screens->Size(); i++) {
    const DataArray* e = screens->Type(i) == kDataArray ? screens->Array(i) : nullptr;
    if (e && e->Size() > 1 && e->Type(0) == kDataSymbol && e->LiteralSym(0) == item &&
        (e->Type(1) == kDataString || e->Type(1) == kDataSymbol)) {
      return Symbol(e->LiteralStr(1));
    }
  }
  return Symbol();
}

void LoadingPanel::UpdateRecordedDate() {
  // A placeholder that is shown only if DateRecorded reports success.
  DateTime date(0u);
  const Symbol song = CurrentSong();
  const bool dated = TheSongMgr && !song.Null() && TheSongMgr->DateRecorded(song, date);
  UILabel* label = LoadedDir() ? LoadedDir()->Find<UILabel>("date.lbl", false) : nullptr;
  if (label && dated) {
    label->SetDateTime(date, LK().dateFormat);
  } else if (label) {
    // A song without a date shows none, rather than a zero date's day 0.
    label->SetDisplayText("", true);
  } else {
    TheDebug.Notify(kNoticeUI, "%s: the scene has no date.lbl", Cvn::PathName(this));
  }
}

// ---- The panel's life ---------------------------------------------------------------------------

void LoadingPanel::Enter() {
  // Names UIPanel's Enter rather than VoiceoverPanel's; the speech is started further down, and
  // only for a chosen voice-over that has not failed.
  UIPanel::Enter();
  if (!mTip.Null()) {
    UILabel* label = LoadedDir() ? LoadedDir()->Find<UILabel>("tip.lbl", false) : nullptr;
    if (label) {
      label->SetTextToken(mTip);
    } else {
      TheDebug.Notify(kNoticeUI, "%s: the scene has no tip.lbl", Cvn::PathName(this));
    }
  }
  if (!mAudio.Null()) {
    UpdateRecordedDate();
    if (!Failed()) PlayVoiceover();
    // Restarted from zero at each entry, since Exiting measures the hold from here and not from
    // the moment the next screen is ready.
    mBlockTimer.Reset();
    mBlockTimer.Start();
  }
  // Seeded with the present value, which stays in force when the type sets no limit.
  float block = mMaxAudioBlockTime;
  if (TypeDef() && TypeDef()->FindData(LK().maxBlock, block, false)) mMaxAudioBlockTime = block;
  // A skip taken during the last loading must not cut this one short.
  mSkipState = kNoSkip;
}

bool LoadingPanel::IsLoaded() {
  return VoiceoverPanel::IsLoaded() && Settled() && (!TheContentMgr || TheContentMgr->RefreshDone());
}

bool LoadingPanel::Exiting() {
  // True keeps the panel up. The holds below apply only once the panel is down; before that the
  // base class alone answers.
  if (GetState() != kDown) return UIPanel::Exiting();
  UIScreen* next = TheUI ? TheUI->TransitionScreen() : nullptr;
  // The next screen is still loading, so the panel stays whatever the timer or the skip state
  // says.
  if (next && TheUI->GetTransitionState() == UIManager::kLeaving && !next->IsLoaded()) return true;
  if (IsPlaying()) {
    // The state moves on at once, so repeated calls send the skip message a single time.
    if (mSkipState == kNoSkip) {
      static Message& sShowSkip = *new Message(LK().showSkip);
      Handle(sShowSkip, true);
      mSkipState = kSkipOffered;
    }
    const bool local = !TheNetSession || TheNetSession->IsLocal();
    // Each condition can end the hold by itself. With a limit of 5000, a split of 3200 ms still
    // holds and one of 5000 does not; the default limit of 0 never holds.
    if (mBlockTimer.SplitMs() < mMaxAudioBlockTime && mSkipState != kSkipRequested && local) return true;
  }
  mBlockTimer.Stop();
  return UIPanel::Exiting();
}

void LoadingPanel::Unload() {
  // Asked before the base class unloads. The crowd is faded back in only after a loading with a
  // voice-over that did not fail.
  if (TheTqCrowdAudio && !mAudio.Null() && !Failed()) TheTqCrowdAudio->FadeInFromLoading();
  VoiceoverPanel::Unload();
}

BEGIN_HANDLERS(LoadingPanel)
  HANDLE_ACTION(initialize, Initialize())
  HANDLE_EXPR(choose_loading_screen, ChooseLoadingScreen())
  HANDLE_ACTION(update_recorded_date, UpdateRecordedDate())
  {
    static const Symbol kButtonDown("button_down");
    if (_sym == kButtonDown) {
      // A press before the offer changes nothing, yet it is still answered with 1 and so does not
      // reach VoiceoverPanel.
      if (mSkipState == kSkipOffered) mSkipState = kSkipRequested;
      return DataNode(1);
    }
  }
  HANDLE_SUPERCLASS(VoiceoverPanel)
END_HANDLERS

BEGIN_PROPSYNCS(LoadingPanel)
  SYNC_SUPERCLASS(VoiceoverPanel)
END_PROPSYNCS
