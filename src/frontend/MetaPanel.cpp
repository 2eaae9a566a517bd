// MetaPanel: the front end's start-up in its fixed order, and the root panel's music, sound banks,
// clocks and post-processing.
#include "frontend/MetaPanel.h"

#include <algorithm>

#include "audio/Faders.h"
#include "audio/MetaMusic.h"
#include "audio/Synth.h"
#include "frontend/AccomplishmentManager.h"
#include "frontend/AccomplishmentPanel.h"
#include "frontend/Achievements.h"
#include "frontend/AutoloadScreen.h"
#include "frontend/BandSelectPanel.h"
#include "frontend/FrontEndNetMsgs.h"
#include "frontend/SaveEntryProviders.h"
#include "frontend/SaveScreen.h"
#include "frontend/SigninScreen.h"
#include "frontend/FrontEndShell.h"
#include "frontend/MetaPerformer.h"
#include "frontend/shell/ShellNet.h"
#include "frontend/MoviePanel.h"
#include "frontend/CalibrationPanel.h"
#include "frontend/CalibrationWelcomePanel.h"
#include "frontend/PracticePanel.h"
#include "frontend/trainer/DrumTrainerPanel.h"
#include "frontend/trainer/FreestylePanel.h"
#include "frontend/MemcardMgr.h"
#include "frontend/ProfileMgr.h"
#include "frontend/UploadErrorMgr.h"
#include "frontend/StorePanel.h"
#include "frontend/Story.h"
#include "frontend/StoryChapterChallengeSelectPanel.h"
#include "frontend/StoryChapterListPanel.h"
#include "frontend/StoryChapterSetCompletePanel.h"
#include "frontend/StoryChapterSongSelectPanel.h"
#include "frontend/StoryMediaPanel.h"
#include "frontend/StoryMemorabiliaPanel.h"
#include "frontend/StoryMusicPanel.h"
#include "frontend/StoryPrizePanel.h"
#include "frontend/matchmaking/MatchmakingScreen.h"
#include "frontend/matchmaking/MicInputPanel.h"
#include "frontend/matchmaking/SessionFindingPanel.h"
#include "frontend/matchmaking/SessionPanels.h"
#include "frontend/tutorial/DrumTutorialPanel.h"
#include "frontend/tutorial/GuitarTutorialPanel.h"
#include "frontend/tutorial/TutorialLevelProvider.h"
#include "frontend/tutorial/TutorialPanel.h"
#include "frontend/tutorial/VocalsTutorialPanel.h"
#include "frontend/shell/BandScreen.h"
#include "frontend/SongSyncPanel.h"
#include "frontend/shell/ContentLoadingPanel.h"
#include "frontend/shell/CreditsPanel.h"
#include "frontend/shell/EventDialogPanel.h"
#include "frontend/shell/FrontEndUtl.h"
#include "frontend/shell/GameFlowPanels.h"
#include "frontend/shell/HelpBarPanel.h"
#include "frontend/shell/Jukebox.h"
#include "frontend/shell/LoadingPanel.h"
#include "frontend/shell/OnlineConnect.h"
#include "frontend/shell/MessagingProvider.h"
#include "frontend/shell/MultiFocusScreen.h"
#include "frontend/shell/MultiSelectListPanel.h"
#include "frontend/shell/PassiveMessagesPanel.h"
#include "frontend/shell/PreloadPanel.h"
#include "frontend/shell/TexLoadPanel.h"
#include "frontend/shell/TqLabel.h"
#include "frontend/shell/TqMiniLeaderboardDisplay.h"
#include "frontend/shell/VoiceoverPanel.h"
#include "frontend/songselect/SongPreview.h"
#include "frontend/songselect/SongSelectPanel.h"
#include "frontend/songselect/SongSortMgr.h"
#include "frontend/store/StoreMainPanel.h"
#include "frontend/store/StoreUIPanel.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/FrontEndServices.h"
#include "gameplay/GameMode.h"
#include "gameplay/NetSession.h"
#include "gameplay/SongMgr.h"
#include "gameplay/SongMgrServices.h"
#include "math/Rand.h"
#include "platform/Debug.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "render/PostProc.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "ui/HeldButtonPanel.h"
#include "ui/PanelDir.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "util/MakeString.h"
#include "util/ServiceLog.h"

namespace {
// Brings the front end up and then runs its root panel. Init registers the class factories, hands
// services down to gameplay and runs the start-up steps in order, so a step finds factories and
// services in place. The panel then goes its round: Load starts the menu music and two sound
// banks, IsLoaded holds until they are in or given up, FinishLoad settles the banks, Poll drives
// music, clocks and post-processing, and Unload lets go of them. The two missing flags carry a
// bank's failure between these calls, and mMusicMuted outlives the music object, so a new one
// takes it over.
Symbol PickSong(const std::vector<Symbol>& candidates) { return LibraryJukebox().Pick(candidates); }
void PlaySong(Symbol song) { LibraryJukebox().Play(song); }
// An object that is null or of another class is passed over in silence.
void StoryChapterSelect(Cvn::Object* panel, int chapter) {
  if (auto* strip = dynamic_cast<StoryChapterListPanel*>(panel)) strip->HandleChapterSelectMsg(chapter);
}

// What the front end hands down to the layers below before its managers start: the shell's
// services, the practice panel's and the drum trainer's, the store's list panel, the song library's jukebox.
void HandDownServices() {
  // FrontEndShellInit fills seven members of TheFrontEndServices and the assignments below fill
  // two others, so neither undoes the other.
  FrontEndShellInit();
  PracticePanelInit();
  DrumTrainerPanelInit();
  StorePanelInit();
  SongSyncPanel::Init();
  TheFrontEndServices.earnAccomplishmentForAllParticipants = EarnRelayedAccomplishment;
  TheFrontEndServices.storyChapterSelect = StoryChapterSelect;
  TheSongMgrServices.pickSong = PickSong;
  TheSongMgrServices.playSong = PlaySong;
}

// The profile manager is the front end's one object; gameplay reaches it through TheProfileMgr.
// The profile goes before the engine's objects it points at (the content manager's callbacks).
void ProfileMgrTerminate() { TheFrontEndProfileMgr.Terminate(); }
// TheProfileMgr is set before Init runs, so code that Init reaches can already go through the
// pointer. The exit callback and the step table call plain functions without arguments, hence the
// small wrappers around the objects' methods.
void ProfileMgrInit() {
  TheProfileMgr = &TheFrontEndProfileMgr;
  TheFrontEndProfileMgr.Init();
  TheDebug.AddExitCallback(ProfileMgrTerminate);
}
void MemcardMgrInit() { TheMemcardMgr.Init(); }
// The hook may be empty; the step then does nothing, though Init still logs its name.
void SessionMgrInit() {
  if (TheShellNetServices.sessionMgrInit) TheShellNetServices.sessionMgrInit();
}

// Shared by the constructor and the destructor, so the sink is removed under the same symbol it
// was added with.
const Symbol& XMPStateChanged() {
  static const Symbol s("xmp_state_changed");
  return s;
}
}  // namespace

// Ties each class name to the function that makes the object; Init passes both to RegisterFactory.
// A class without a row gets no factory from here, and a row with a null function is skipped. The
// table is built at the first call and kept.
const std::vector<MetaPanelClass>& MetaPanel::Classes() {
  static const std::vector<MetaPanelClass> sClasses = {
      {"AccomplishmentPanel", AccomplishmentPanel::NewObject},
      {"AutoloadScreen", AutoloadScreen::NewObject},
      {"BandScreen", BandScreen::NewObject},
      {"BandSelectPanel", BandSelectPanel::NewObject},
      {"CalibrationPanel", CalibrationPanel::NewObject},
      {"CalibrationWelcomePanel", CalibrationWelcomePanel::NewObject},
      {"ContentLoadingPanel", ContentLoadingPanel::NewObject},
      {"CreditsPanel", CreditsPanel::NewObject},
      {"DrumTrainerPanel", DrumTrainerPanel::NewObject},
      {"DrumTrainerLoopPanel", DrumTrainerLoopPanel::NewObject},
      {"DrumTutorialPanel", DrumTutorialPanel::NewObject},
      {"EventDialogPanel", EventDialogPanel::NewObject},
      {"FreestylePanel", FreestylePanel::NewObject},
      {"GameTimePanel", GameTimePanel::NewObject},
      {"GuitarTutorialPanel", GuitarTutorialPanel::NewObject},
      {"H2HEndGamePanel", H2HEndGamePanel::NewObject},
      {"HeldButtonPanel", HeldButtonPanel::NewObject},
      {"HelpBarPanel", HelpBarPanel::NewObject},
      {"LoadingPanel", LoadingPanel::NewObject},
      {"MatchmakingScreen", MatchmakingScreen::NewObject},
      {"MetaPanel", MetaPanel::NewObject},
      {"MicInputPanel", MicInputPanel::NewObject},
      {"MoviePanel", MoviePanel::NewObject},
      {"MultiFocusScreen", MultiFocusScreen::NewObject},
      {"MultiSelectListPanel", MultiSelectListPanel::NewObject},
      {"NetworkBusyPanel", NetworkBusyPanel::NewObject},
      {"NextSongPanel", NextSongPanel::NewObject},
      {"PassiveMessagesPanel", PassiveMessagesPanel::NewObject},
      {"PracticePanel", PracticePanel::NewObject},
      {"PreloadPanel", PreloadPanel::NewObject},
      {"RetryAudioPanel", RetryAudioPanel::NewObject},
      {"SaveScreen", SaveScreen::NewObject},
      {"SessionFindingPanel", SessionFindingPanel::NewObject},
      {"SessionPanel", SessionPanel::NewObject},
      {"SigninScreen", SigninScreen::NewObject},
      {"SongSelectPanel", SongSelectPanel::NewObject},
      {"SongSyncPanel", SongSyncPanel::NewObject},
      {"StoreHeldButtonPanel", StoreHeldButtonPanel::NewObject},
      {"StoreMainPanel", StoreMainPanel::NewObject},
      {"StorePanel", StorePanel::NewObject},
      {"StoreUIPanel", StoreUIPanel::NewObject},
      {"StoryChapterChallengeSelectPanel", StoryChapterChallengeSelectPanel::NewObject},
      {"StoryChapterSongSelectPanel", StoryChapterSongSelectPanel::NewObject},
      {"StoryChapterSetCompletePanel", StoryChapterSetCompletePanel::NewObject},
      {"StoryChapterListPanel", StoryChapterListPanel::NewObject},
      {"StoryMemorabiliaPanel", StoryMemorabiliaPanel::NewObject},
      {"StoryMusicPanel", StoryMusicPanel::NewObject},
      {"StoryPrizePanel", StoryPrizePanel::NewObject},
      {"StoryMediaPanel", StoryMediaPanel::NewObject},
      {"TexLoadPanel", TexLoadPanel::NewObject},
      {"TutorialChallenge", TutorialChallenge::NewObject},
      {"TutorialLesson", TutorialLesson::NewObject},
      {"TutorialPanel", TutorialPanel::NewObject},
      {"VocalsTutorialPanel", VocalsTutorialPanel::NewObject},
      {"VoiceoverPanel", VoiceoverPanel::NewObject},
  };
  return sClasses;
}

// The order is part of what consoles agree on: message codes follow the order of registration, 16
// to 18 from SongSortMgr, 19 from the session step, 20 to 23 from FrontEndNetMsgsInit. Moving one
// of these steps, or putting another that registers messages before them, would shift the codes
// against a console with the old order. The row with a null function holds its place and runs
// nothing.
const std::vector<MetaPanelStep>& MetaPanel::Steps() {
  static const std::vector<MetaPanelStep> sSteps = {
      {"GameModeInit", GameModeInit},
      {"Achievements::Init", Achievements::Init},
      {"BandProvider::Init", BandProvider::Init},
      {"PlayerEntryProvider::Init", PlayerEntryProvider::Init},
      // registers SyncSortMsg, SyncHighlightMsg and SyncSetlistModeMsg (codes 16 to 18)
      {"SongSortMgr::Init", SongSortMgr::Init},
      {"FriendsProvider::Init", nullptr},
      {"MessagingProvider::Init", MessagingProvider::Init},
      {"TutorialLevelProvider::Init", TutorialLevelProvider::Init},
      // the network root made the session manager; its remote players' provider registers
      // KickPlayerMsg (code 19)
      {"SessionMgr::Init", SessionMgrInit},
      {"MemcardMgr::Init", MemcardMgrInit},
      {"ProfileMgr::Init", ProfileMgrInit},
      {"MetaPerformer::Init", MetaPerformerInit},
      {"UploadErrorMgr::Init", UploadErrorMgr::Init},
      // every "BandLabel" made from here on, in scenes and by the widgets, is the front end's
      {"TqLabel::Init", TqLabel::Init},
      {"TqMiniLeaderboardDisplay::Init", TqMiniLeaderboardDisplay::Init},
      // codes 20 to 23
      {"FrontEndNetMsgsInit", FrontEndNetMsgsInit},
      {"UtlInit", UtlInit},
  };
  return sSteps;
}

void MetaPanel::Init() {
  ServiceLog("MetaPanel::Init");
  // Factories come first, so that objects made by name during the later steps find their class.
  for (const MetaPanelClass& c : Classes()) {
    if (c.mFactory) Cvn::Object::RegisterFactory(Symbol(c.mName), c.mFactory);
  }
  HandDownServices();
  for (const MetaPanelStep& step : Steps()) {
    if (!step.mRun) continue;
    // Logged before the step runs, so the last name in the log is the step that was under way.
    ServiceLog("MetaPanel::Init", step.mName);
    step.mRun();
  }
  // The online screens' scripts bring the console's connection up through it.
  OnlineConnect::Init();
}

// ---- The panel ----------------------------------------------------------------------------------

MetaPanel::MetaPanel() {
  // The story model, read once from the configuration, for as long as the panel lives.
  if (TheSongMgr && TheBandUserMgr) mStory = new Story(SystemConfig("story"), *TheSongMgr, *TheBandUserMgr, true);
  ThePlatformMgr.AddSink(this, XMPStateChanged());
}

MetaPanel::~MetaPanel() {
  // Taken off the sink list first, so no state change can reach the panel while its music is being
  // deleted.
  ThePlatformMgr.RemoveSink(this, XMPStateChanged());
  delete mMusic;
  mMusic = nullptr;
  delete mStory;
}

// A null type clears the definition instead of looking one up.
void MetaPanel::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }

// Starts a bank's load from the configuration entry, whose index 0 is the key and index 1 the
// path; hence the size of at least 2. True means only that the load has begun or is done: a scene
// that turns out to hold no directory is found later by SettleMenuSoundBank. The caller keeps a
// false as its missing flag.
bool LoadMenuSoundBank(UIPanel* panel, ObjDirPtr<ObjectDir>& bank, const char* key) {
  DataArray* entry = SystemConfig("sound", "banks", key);
  if (!entry || entry->Size() < 2 || entry->Type(1) != kDataString) {
    TheDebug.Notify(kNoticeUI, "%s: the configuration names no sound bank \"%s\" (sound banks %s); the menus go on without it",
                    Cvn::PathName(panel), key, key);
    return false;
  }
  bank.LoadFile(entry->Str(1), true, false, kLoadBack);
  // Neither a directory nor a loader means the load failed outright, and waiting would bring
  // nothing.
  if (!bank.Ptr() && !bank.GetLoader()) {
    TheDebug.Notify(kNoticeUI, "%s: the sound bank %s cannot be loaded; the menus go on without it", Cvn::PathName(panel),
                    entry->Str(1));
    return false;
  }
  return true;
}

void SettleMenuSoundBank(UIPanel* panel, ObjDirPtr<ObjectDir>& bank, bool& missing) {
  if (missing) return;
  // Read before Settle, which ends the pending load; afterwards a bank that had just failed could
  // not be told from one that was never loading. Only the first kind is reported and marked
  // missing.
  const bool pending = bank.GetLoader() != nullptr;
  bank.Settle();
  if (pending && !bank.Ptr()) {
    TheDebug.Notify(kNoticeUI, "%s: a sound bank's scene gave no directory; the menus go on without it",
                    Cvn::PathName(panel));
    missing = true;
  }
}

void MetaPanel::Load() {
  UIPanel::Load();
  // Music is on unless the configuration has the entry and its value is 0.
  mMusicEnabled = true;
  if (DataArray* enabled = SystemConfig("synth", "metamusic", "enabled")) mMusicEnabled = enabled->Int(1) != 0;
  // Covers a second Load without an Unload between; deleting null does nothing.
  delete mMusic;
  // Made even when music is switched off, so the mute calls and the meta_music message have an
  // object to work with.
  mMusic = new MetaMusic;
  if (mMusicEnabled) {
    DataArray* music = SystemConfig("synth", "metamusic", "music");
    // The size counts the key at index 0: an entry with three pieces has size 4, and the pick is
    // from 1 to 3. A missing entry gives size 0 and the pick -1, which ends in the notice below.
    const int pick = PickLoopIndex(music ? music->Size() : 0);
    DataArray* piece = pick > 0 ? music->Array(pick) : nullptr;
    // A piece is itself an array whose first element is the stream's name; an empty one, or one
    // that starts with another array, is treated as no piece at all.
    if (piece && piece->Size() > 0 && piece->Type(0) != kDataArray) {
      mMusic->Load(MakeString("sfx/streams/%s", piece->Str(0)), true);
    } else {
      TheDebug.Notify(kNoticeUI, "%s: the configuration gives no menu music to pick (synth metamusic music)",
                      Cvn::PathName(this));
    }
  }
  TheSongPreview.Init();
  mMetaBankMissing = !LoadMenuSoundBank(this, mMetaBank, "meta");
  mShellBankMissing = !LoadMenuSoundBank(this, mShellBank, "shell");
  // The mute state may date from before this music object was made, so it is applied to the new
  // one here.
  UpdateMusicMuteState();
}

bool MetaPanel::IsLoaded() {
  if (!UIPanel::IsLoaded()) return false;
  // A bank that cannot load is told of once and left out, so the front end never waits on it.
  if (!mMetaBankMissing && !mMetaBank.IsLoaded()) return false;
  if (!mShellBankMissing && !mShellBank.IsLoaded()) return false;
  if (mMusicEnabled && mMusic) {
    // Polled here as well as in Poll, so that the music's load can move on while the panel is
    // still waiting to be loaded.
    mMusic->Poll();
    if (!mMusic->Loaded()) return false;
  }
  return true;
}

void MetaPanel::FinishLoad() {
  UIPanel::FinishLoad();
  // A bank can count as loaded and still have given no directory; this is where that is found and
  // its flag set.
  SettleMenuSoundBank(this, mMetaBank, mMetaBankMissing);
  SettleMenuSoundBank(this, mShellBank, mShellBankMissing);
  if (mMusic) mMusic->AddFader(TheSynth ? TheSynth->Find<Fader>("background_music_level.fade") : nullptr);
}

void MetaPanel::Unload() {
  UIPanel::Unload();
  TheSongPreview.Terminate();
  delete mMusic;
  mMusic = nullptr;
  // A pending load is waited for and its directory let go of at once.
  mMetaBank.Settle();
  mShellBank.Settle();
  mMetaBank = nullptr;
  mShellBank = nullptr;
  // Cleared so that a failure in this round does not keep the next Load's banks from being waited
  // for.
  mMetaBankMissing = mShellBankMissing = false;
  // Poll no longer runs to choose an effect, so the one last selected is dropped here.
  RndPostProc::Reset();
}

void MetaPanel::Enter() {
  UIPanel::Enter();
  // The seconds carry on from the UI clock while the beat is put at 0; the first Poll then sets
  // the beat to the UI seconds.
  TheTaskMgr.SetSecondsAndBeat(TheTaskMgr.UISeconds(), 0.0f, true);
}

void MetaPanel::Poll() {
  UIPanel::Poll();
  if (mMusic) mMusic->Poll();
  TheSongPreview.Poll();
  // In the front end a beat lasts a second.
  const float ui = TheTaskMgr.UISeconds();
  // At 12.5 UI seconds the beat is 12.5 too, a steady 60 beats a minute whatever music plays.
  TheTaskMgr.SetSecondsAndBeat(ui, ui, false);
  UpdatePostProc();
}

void MetaPanel::Exit() {
  UIPanel::Exit();
  // Exiting keeps the panel in its exit for as long as the music is still fading.
  if (mMusic) mMusic->Stop();
  ThePlatformMgr.DisableXMP();
}

bool MetaPanel::Exiting() {
  // Music holds the exit only in the kDown state, and only while it both plays and fades; music
  // that plays on without a fade does not hold it.
  if (GetState() == kDown) return (mMusic && mMusic->IsPlaying() && mMusic->IsFading()) || UIPanel::Exiting();
  return UIPanel::Exiting();
}

// Picks a piece's index from 1 to count - 1, or -1 when there is none, and avoids the recent
// picks. The ring and its next slot belong to the caller and are changed by a pick among enough
// pieces. The ring must have at least one slot, since its size is the divisor below.
int PickMusicLoop(int count, std::vector<int>& recent, int& next) {
  // The key at index 0 is never a piece: with nothing after it there is nothing to pick.
  if (count < 2) return -1;
  // Too few pieces to shut out the whole ring: with 3 slots and count 4 there are 3 pieces, and
  // all could be recent. The pick is then plain chance and the ring is left as it is. From count 5
  // on, the 4 pieces leave at least one free.
  if (count < int(recent.size()) + 2) return RandomInt(1, count);
  // Among the pieces not picked the last times (one more piece than the ring leaves at least one).
  std::vector<int> candidates;
  // With count 6 and a ring of 2, 4, 1 the candidates are 3 and 5. Slots holding a number outside
  // 1 to count - 1 shut nothing out.
  for (int i = 1; i < count; i++) {
    if (std::find(recent.begin(), recent.end(), i) == recent.end()) candidates.push_back(i);
  }
  // RandomInt's upper bound is not included, so the index stays within the list.
  const int pick = candidates[size_t(RandomInt(0, int(candidates.size())))];
  // Overwrites the oldest pick; next then moves on and wraps, so with 3 slots it runs 0, 1, 2, 0.
  recent[size_t(next)] = pick;
  next = (next + 1) % int(recent.size());
  return pick;
}

// The ring is the panel's own member and Unload does not clear it, so a piece is not soon repeated
// when the front end is loaded again.
int MetaPanel::PickLoopIndex(int count) { return PickMusicLoop(count, mRecentPicks, mNextPick); }

// Runs at each Poll and chooses afresh from the bottom screen's panels, so an effect goes away by
// itself once no active panel names one.
void MetaPanel::UpdatePostProc() {
  static const Symbol kPostProcess("postprocess");
  RndPostProc* chosen = nullptr;
  UIScreen* bottom = TheUI ? TheUI->BottomScreen() : nullptr;
  if (bottom) {
    for (const UIScreen::PanelRef& ref : bottom->Panels()) {
      UIPanel* panel = ref.mPanel;
      // Inactive panels, empty slots and panels without a loaded directory have no say.
      PanelDir* dir = ref.mActive && panel ? panel->LoadedDir() : nullptr;
      const DataNode* value = dir ? dir->Property(kPostProcess, false) : nullptr;
      if (!value) continue;
      // A later panel in the list wins over an earlier one. A value that is no object, or an
      // object of another class, leaves the earlier choice standing.
      if (auto* pp = dynamic_cast<RndPostProc*>(value->Type() == kDataObject ? value->GetObj() : nullptr)) chosen = pp;
    }
  }
  if (chosen) {
    chosen->Select();
  } else {
    RndPostProc::Reset();
  }
}

void MetaPanel::UpdateMusicMuteState() {
  // Nothing is lost without a music object: the flag stays, and Load calls this again once it has
  // made one.
  if (!mMusic) return;
  if (mMusicMuted) {
    mMusic->Mute();
  } else {
    mMusic->UnMute();
  }
}

DataNode MetaPanel::OnXMPStateChanged(DataArray* msg) {
  // The state is the element at index 2, and any number but 0 mutes. A message too short to hold
  // it counts as 0 and unmutes.
  mMusicMuted = msg->Size() > 2 && msg->Int(2) != 0;
  UpdateMusicMuteState();
  return DataNode(0);
}

void MetaPanel::OnSendBackSoundMsgToAll() {
  // The message has no content of its own; its arrival is the signal. It is sent as a reliable
  // packet because nothing later would make up for a lost one.
  TriggerBackSoundMsg msg;
  SendNetMsgToAll(msg, kReliablePacket);
}

// meta_music hands out the object the panel owns, null while nothing is loaded. Unload deletes it
// and Load replaces it, so a script should ask anew and not keep it.
BEGIN_HANDLERS(MetaPanel)
  HANDLE_EXPR(meta_music, DataNode(static_cast<Cvn::Object*>(mMusic)))
  HANDLE_ACTION(send_back_sound_msg_to_all, OnSendBackSoundMsgToAll())
  HANDLE(xmp_state_changed, OnXMPStateChanged)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(MetaPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

