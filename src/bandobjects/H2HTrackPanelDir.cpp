// H2HTrackPanelDir: the duel's configuration, resets, solos, coda and stored form.
#include "bandobjects/H2HTrackPanelDir.h"

#include "bandobjects/CrowdMeterIcon.h"
#include "bandobjects/GemTrackDir.h"
#include "bandobjects/MeterUtl.h"
#include "bandobjects/VocalTrackDir.h"
#include "render/EventTrigger.h"
#include "render/Rnd.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "track/TrackPanelInterface.h"
#include "ui/UILabel.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
const int kH2HPanelRev = 1;

// Gives 0 for a null object, a missing property or one that is not stored as an integer, so a
// caller cannot tell these from a real 0.
int H2HIntProperty(Cvn::Object* obj, const char* name) {
  const DataNode* n = obj ? obj->Property(Symbol(name), false) : nullptr;
  return n && n->Type() == kDataInt ? n->LiteralInt() : 0;
}

void H2HRunReset(RndDir* dir) {
  static Message sReset("reset");
  if (dir) dir->HandleType(sReset);
}
}  // namespace

H2HTrackPanelDir::H2HTrackPanelDir()
    : mTestScore(0),
      mFirstTrack(this),
      mSecondTrack(this),
      mScoreDuel(false),
      mVocalGame(false),
      mPendingSoloTrack(this),
      mPendingSoloPct(0),
      mFirstBonus(this),
      mSecondBonus(this),
      mGameMode(this) {}

H2HTrackPanelDir::~H2HTrackPanelDir() {}

// The lookup itself is quiet and the notice is given here, with the class and name wanted. The
// result is null when the object or the directory is missing, so callers must test it.
template <class T>
T* H2HTrackPanelDir::Require(ObjectDir* in, const char* name) {
  T* t = in ? in->Find<T>(name, false) : nullptr;
  if (!t) TheDebug.Notify(kNoticeTrack, "%s: no %s named \"%s\"", Cvn::PathName(this), T::StaticClassName().Str(), name);
  return t;
}

void H2HTrackPanelDir::Fire(const char* name) {
  if (EventTrigger* t = Require<EventTrigger>(this, name)) t->Trigger();
}

// ---- Binding ------------------------------------------------------------------------------------

void H2HTrackPanelDir::SyncObjects() {
  PanelDir::SyncObjects();
  // The bonuses are looked up only while unbound, but the two icons on every sync. A missing icon
  // reaches the glow targets as null, which Reset and GameOver allow for.
  if (!mFirstBonus) mFirstBonus = Require<EndingBonus>(this, "ending_bonus_p01");
  if (!mSecondBonus) mSecondBonus = Require<EndingBonus>(this, "ending_bonus_p02");
  CrowdMeterIcon* first = Require<CrowdMeterIcon>(this, "icon_01");
  CrowdMeterIcon* second = Require<CrowdMeterIcon>(this, "icon_02");
  SetGlowTargets(first, second);
}

// ---- Configuring ---------------------------------------------------------------------------------

void H2HTrackPanelDir::ConfigureTracks() {
  // BindGemTrack adds to this list, so without the clear each new configuration would list the
  // tracks again. A vocal duel leaves it empty.
  GemTrackList().clear();
  if (!mGameMode) mGameMode = FindObject("gamemode", true);
  // A mode object that lacks the property reads as 0 and so counts as a score duel. With no mode
  // object the flag keeps its earlier value.
  if (mGameMode) mScoreDuel = H2HIntProperty(mGameMode, "separate_parts") == 0;
  static const Symbol kPerformanceMode("performance_mode");
  const bool performance = ModifierActive(kPerformanceMode);
  SetPerformanceMode(performance);
  if (TrackPanelInterface* panel = GetTrackPanel()) {
    std::vector<TrackInstrument> order;
    panel->GetTrackOrder(&order, false);
    // The first instrument in the order decides for both players, and an empty order means a gem
    // duel. Without a track panel the flag keeps the value it was loaded or set with.
    mVocalGame = !order.empty() && order.front() == kInstVocals;
  }
  // Both are cleared first so that no track of the other kind of duel stays bound.
  mFirstTrack = nullptr;
  mSecondTrack = nullptr;
  if (!mVocalGame) {
    GemTrackDir* gems[2] = {Require<GemTrackDir>(this, "track_0"), Require<GemTrackDir>(this, "track_1")};
    mFirstTrack = gems[0] ? gems[0]->GetBandTrack() : nullptr;
    mSecondTrack = gems[1] ? gems[1]->GetBandTrack() : nullptr;
    SetScoreDiffDisplay(Require<RndDir>(this, "head2head_meter"));
    // The instrument changes only when both players have the same one; otherwise the earlier name
    // stays.
    if (mFirstTrack && mSecondTrack && mFirstTrack->Instrument() == mSecondTrack->Instrument()) {
      mInstrument = mFirstTrack->Instrument();
    }
    // Binding reads mFirstTrack and mSecondTrack, so both must be set by now. The vocal branch has
    // the same order.
    for (int i = 0; i < 2; i++) BindGemTrack(i);
  } else {
    static const Symbol kVocals("vocals");
    mInstrument = kVocals;
    VocalTrackDir* vox[2] = {Require<VocalTrackDir>(this, "track_0_vox"), Require<VocalTrackDir>(this, "track_1_vox")};
    mFirstTrack = vox[0];
    mSecondTrack = vox[1];
    SetScoreDiffDisplay(Require<RndDir>(this, "head2head_meter_vox"));
    for (int i = 0; i < 2; i++) BindVocalTrack(i);
  }
  if (mFirstTrack) mFirstTrack->SetPerformanceMode(performance);
  if (mSecondTrack) mSecondTrack->SetPerformanceMode(performance);
  const bool regular = TheRnd && TheRnd->GetAspect() == Rnd::kRegular;
  // The name is built from mode, screen shape and kind: a score duel on vocals on a wide screen
  // gives "score_duel_wide_vox", and a gem tug of war on a regular one gives plain "tug_of_war".
  // With no renderer the wide form is used.
  mConfigName = MakeString("%s%s%s", mScoreDuel ? "score_duel" : "tug_of_war", regular ? "" : "_wide",
                           mVocalGame ? "_vox" : "");
  // If no object has that name, a notice is given and the present configuration stays.
  if (Cvn::Object* config = Require<Cvn::Object>(this, mConfigName.c_str())) SetConfiguration(config);
  SetThreeTrackLayout(false);
  if (!mVocalGame) UpdateTrackSpeed();
}

void H2HTrackPanelDir::BindGemTrack(int slot) {
  // Find is used here because ConfigureTracks has already reported a missing track through
  // Require.
  GemTrackDir* gem = Find<GemTrackDir>(slot == 0 ? "track_0" : "track_1", false);
  BandTrack* track = slot == 0 ? mFirstTrack.Ptr() : mSecondTrack.Ptr();
  if (!gem) return;
  static const Symbol kIndex("gem_track_index"), kNumTracks("num_tracks"), kPopup("popup_object"),
      kFeedback("player_feedback"), kSelector("effect_selector");
  // Slot and count place the track in its row: with two tracks, LaneCentring gives -0.5 for slot 0
  // and 0.5 for slot 1.
  gem->SetProperty(kIndex, DataNode(slot));
  gem->SetProperty(kNumTracks, DataNode(2));
  GemTrackList().push_back(gem);
  if (!track) return;
  track->CombineStreakMultipliers(true);
  // Slots count from 0 and the object names from 01, so slot 0 takes "popup_help_01".
  RndDir* popup = Require<RndDir>(this, MakeString("popup_help_%02d", slot + 1));
  RndDir* feedback = Require<RndDir>(this, MakeString("player_feedback_%02d", slot + 1));
  // A popup or feedback object that was not found is written as null, so the track does not keep
  // an earlier one.
  gem->SetProperty(kPopup, DataNode(static_cast<Cvn::Object*>(popup)));
  gem->SetProperty(kFeedback, DataNode(static_cast<Cvn::Object*>(feedback)));
  if (feedback) feedback->SetShowing(true);
  // Without a selector, OnUpdateFx returns before it shows anything, so a duel has no effect
  // display.
  gem->SetProperty(kSelector, DataNode(static_cast<Cvn::Object*>(nullptr)));
  SetPlayerLocal(track);
}

void H2HTrackPanelDir::BindVocalTrack(int slot) {
  // The casts give null for an unbound slot, and the track's own setup is then skipped.
  VocalTrackDir* vox = slot == 0 ? dynamic_cast<VocalTrackDir*>(mFirstTrack.Ptr())
                                 : dynamic_cast<VocalTrackDir*>(mSecondTrack.Ptr());
  if (vox) {
    vox->SetTop(slot == 0);
    vox->SetHeadToHead(true);
    vox->UpdateConfiguration();
    // This reads mScoreDuel, so the mode must be settled before the vocal tracks are bound. In a
    // tug of war the vocal feedback is hidden.
    if (RndDir* feedback = vox->PlayerFeedback()) feedback->SetShowing(mScoreDuel);
    vox->CombineStreakMultipliers(true);
    static const Symbol kIntro("player_intro");
    vox->SetProperty(kIntro, DataNode(static_cast<Cvn::Object*>(nullptr)));
  }
  // These two resets run even when the vocal track is missing.
  H2HRunReset(Require<RndDir>(this, MakeString("player_feedback_%02d", slot + 1)));
  H2HRunReset(Require<RndDir>(this, MakeString("popup_help_%02d", slot + 1)));
}

// ---- Resets and the game ------------------------------------------------------------------------

void H2HTrackPanelDir::Reset() {
  ResetAll();
  H2HRunReset(Require<RndDir>(this, "head2head_meter"));
  H2HRunReset(Require<RndDir>(this, "head2head_meter_vox"));
  SetScoreDiff(0, nullptr);
  if (mFirstBonus) mFirstBonus->Reset();
  if (mSecondBonus) mSecondBonus->Reset();
  TrackPanelInterface* panel = GetTrackPanel();
  // The point limits and the player names are set only in a running game; elsewhere the meter and
  // labels keep what they have.
  const bool inGame = panel && panel->InGame();
  if (inGame && ScoreDiffDisplay()) {
    static const Symbol kMaxDiff("max_diff"), kTieWindow("tie_window");
    // The display is the one ConfigureTracks chose for gems or vocals, so configuring must come
    // before this reset for the limits to reach the right meter.
    ScoreDiffDisplay()->SetProperty(kMaxDiff, DataNode(panel->MaxDeltaPoints()));
    ScoreDiffDisplay()->SetProperty(kTieWindow, DataNode(panel->GetTieWindow()));
  }
  if (!mVocalGame) UpdateTrackSpeed();
  // A solo still waiting for its partner is dropped, or it would be paired with the first solo of
  // the next run.
  mPendingSoloTrack = nullptr;
  if (inGame) {
    // Only a vocal tug of war has its own name labels; a vocal score duel uses the same ones as a
    // gem duel.
    const bool voxNames = mVocalGame && !mScoreDuel;
    SetupH2HIcons(mFirstTrack, GlowFirst(),
                  Require<UILabel>(this, voxNames ? "player_name_vox_01.lbl" : "player_name_01.lbl"));
    SetupH2HIcons(mSecondTrack, GlowSecond(),
                  Require<UILabel>(this, voxNames ? "player_name_vox_02.lbl" : "player_name_02.lbl"));
  }
  H2HRunReset(Require<RndDir>(this, "count_in"));
}

void H2HTrackPanelDir::SetupH2HIcons(BandTrack* track, RndDir* icon, UILabel* label) {
  // An unbound track leaves both its icon and its label untouched.
  if (!track) return;
  // Kept for the whole run: their arguments must not outlive the script engine at exit.
  static Message sReset("reset"), sArrowHide("arrow_hide");
  static Message* sSetIcon = new Message(Symbol("set_icon"), "");
  static Message* sUserName = new Message(Symbol("set_user_name"), 0);
  if (icon) {
    icon->Handle(sReset, true);
    sSetIcon->Arg(0) = DataNode(track->GetTrackIcon().c_str());
    icon->Handle(*sSetIcon, true);
    icon->Handle(sArrowHide, true);
  }
  if (label) {
    sUserName->Arg(0) = DataNode(static_cast<Cvn::Object*>(track));
    label->Handle(*sUserName, false);
    // The message lives on between calls, so the track is taken out again to keep no reference to
    // it.
    sUserName->Arg(0) = DataNode(0);
  }
}

void H2HTrackPanelDir::ResetAll() {
  Fire("reset_all.trig");
  // Both tracks are retracted at once, without the animated way, before either is reset.
  if (mFirstTrack) mFirstTrack->Retract(true);
  if (mSecondTrack) mSecondTrack->Retract(true);
  if (mFirstTrack) mFirstTrack->Reset();
  if (mSecondTrack) mSecondTrack->Reset();
}

void H2HTrackPanelDir::PlayIntro() {
  Fire("intro.trig");
  if (mFirstTrack) mFirstTrack->PlayIntro();
  if (mSecondTrack) mSecondTrack->PlayIntro();
}

void H2HTrackPanelDir::GameOver() {
  Fire("game_over.trig");
  for (RndDir* icon : {GlowFirst(), GlowSecond()}) {
    // The icon may be null here: Require then gives a notice and no trigger, and the loop goes on.
    if (EventTrigger* t = Require<EventTrigger>(icon, "glow_stop.trig")) t->Trigger();
  }
  if (mFirstTrack) mFirstTrack->GameOver();
  if (mSecondTrack) mSecondTrack->GameOver();
}

void H2HTrackPanelDir::Coda() {
  // The coda trigger and the ending bonuses belong to gem duels, but vocal tracks are still told
  // below to enter the coda.
  if (!mVocalGame) {
    Fire("enter_coda.trig");
    if (mFirstBonus) mFirstBonus->Start();
    if (mSecondBonus) mSecondBonus->Start();
  }
  if (mFirstTrack) mFirstTrack->EnterCoda();
  if (mSecondTrack) mSecondTrack->EnterCoda();
}

void H2HTrackPanelDir::CodaEnd() {
  if (mVocalGame) return;
  if (mFirstBonus) mFirstBonus->CodaEnd();
  if (mSecondBonus) mSecondBonus->CodaEnd();
}

void H2HTrackPanelDir::SoloEnd(BandTrack* track, int score, Symbol rating) {
  // Solo results are shown in pairs. If the first player ends with 95, that is only stored; when
  // the second ends with 80, the first track gets 95 and then the second gets 80. Until that
  // second call nothing appears.
  if (!mPendingSoloTrack) {
    mPendingSoloTrack = track;
    mPendingSoloPct = score;
    mPendingSoloToken = rating;
    return;
  }
  BandTrack* first = mPendingSoloTrack;
  // The slot is emptied before the results are passed on, so the next solo to end starts a new
  // pair.
  mPendingSoloTrack = nullptr;
  first->SoloEnd(mPendingSoloPct, mPendingSoloToken);
  if (track) track->SoloEnd(score, rating);
  if (mVocalGame) {
    // The tambourine is switched off for both singers only once both solos have ended.
    if (mFirstTrack) mFirstTrack->SetTambourine(false);
    if (mSecondTrack) mSecondTrack->SetTambourine(false);
  }
}

void H2HTrackPanelDir::H2HCodaSuccess(BandTrack* track) {
  if (mVocalGame || !track) return;
  // A track that is neither of the two duellists fires nothing.
  if (track == mFirstTrack) {
    Fire("bre_success_p01.trig");
  } else if (track == mSecondTrack) {
    Fire("bre_success_p02.trig");
  }
}

EndingBonus* H2HTrackPanelDir::GetIndivEndingBonus(BandTrack* track) {
  // Callers must accept null: it is returned for vocals, for no track, for a track outside the
  // duel and for a bonus that was not found.
  if (mVocalGame || !track) return nullptr;
  if (track == mFirstTrack) return mFirstBonus;
  if (track == mSecondTrack) return mSecondBonus;
  return nullptr;
}

// ---- Stored form --------------------------------------------------------------------------------

void H2HTrackPanelDir::Save(BinStream& s) {
  // The revision goes ahead of the base data because PreLoad reads it first. The vocal flag is not
  // stored in this revision.
  s << int32_t(kH2HPanelRev);
  TrackPanelDirBase::Save(s);
}

void H2HTrackPanelDir::PreLoad(BinStream& s) {
  int32_t word = 0;
  s >> word;
  // Only the low 16 bits are the revision: a word of 0x00020001 gives 1.
  const int rev = int(word & 0xFFFF);
  if (!MeterRevOk(s, this, "H2HTrackPanelDir", rev, 0, kH2HPanelRev)) {
    // PostLoad pops a revision in every case, so a refused one still pushes -1. Without it
    // PostLoad would take an entry that belongs to another load.
    PushRev(-1);
    return;
  }
  TrackPanelDirBase::PreLoad(s);
  // Pushed after the base's PreLoad so that it lies on top of the stack, since PostLoad pops it
  // before calling the base's PostLoad.
  PushRev(rev);
}

void H2HTrackPanelDir::PostLoad(BinStream& s) {
  const int rev = PopRev();
  if (rev < 0) return;
  TrackPanelDirBase::PostLoad(s);
  // Revision 0 has one more byte after the base data, and only when the panel is the root of its
  // own file. It must be read exactly then, or what follows in the stream is read from the wrong
  // place.
  if (rev == 0 && Dir() == this) {
    uint8_t vocal = 0;
    s >> vocal;
    mVocalGame = vocal != 0;
  }
}

// The duel's own fields are not copied; ConfigureTracks finds the tracks and the mode for each
// panel.
void H2HTrackPanelDir::Copy(const Cvn::Object* from, CopyType type) { TrackPanelDirBase::Copy(from, type); }

// ---- Script -------------------------------------------------------------------------------------

BEGIN_HANDLERS(H2HTrackPanelDir)
  HANDLE_SUPERCLASS(TrackPanelDirBase)
END_HANDLERS

BEGIN_PROPSYNCS(H2HTrackPanelDir)
  SYNC_PROP_SET(track_0_net, int(mFirstTrack && mFirstTrack->SimulatedNet()),
                if (mFirstTrack) mFirstTrack->SetProperty(Symbol("simulated_net"), _val))
  SYNC_PROP_SET(track_1_net, int(mSecondTrack && mSecondTrack->SimulatedNet()),
                if (mSecondTrack) mSecondTrack->SetProperty(Symbol("simulated_net"), _val))
  SYNC_PROP_SET(instrument, mInstrument, mInstrument = Symbol(_val.Str()))
  SYNC_PROP(test_score, mTestScore)
  SYNC_PROP(vocal_game, mVocalGame)
  SYNC_PROP(score_duel, mScoreDuel)
  SYNC_SUPERCLASS(TrackPanelDirBase)
END_PROPSYNCS
