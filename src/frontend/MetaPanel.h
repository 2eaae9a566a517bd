// MetaPanel: the front end's root panel, whose class carries the front end's start-up.
//
// MetaPanel::Init, once, after the band's classes and the song library and before the game's
// own start-up: the front end's classes made creatable by name (Classes), then its managers and
// list providers started in their fixed order, the front end's label and the front end's four
// messages registered, and its script functions (Steps). Message codes are places in the one
// table of codes, so the order is the wire protocol's; a class or a manager not built yet keeps
// its place by name.
//
// The panel object ("meta_panel", of the data's screens) lives for the whole front end: its
// construction makes the story model; while loaded it owns the menu music (one of the
// configuration's "synth" "metamusic" "music" pieces, never one of the last three picked when
// there are four or more) and the front end's two sound banks; each frame it drives the game's
// clocks from the UI clock and selects the post-processing the bottom screen's panels name.
#pragma once

#include <vector>

#include "script/ObjDirPtr.h"
#include "script/Object.h"
#include "ui/UIPanel.h"

class MetaMusic;
class Story;

// A menu music's pick among a loop array of count elements (its key first, so never 0): with
// five or more, never one of the picks recent holds (a ring, next its place to write); with fewer
// no check and no record. Without an entry to pick (count below 2), -1.
int PickMusicLoop(int count, std::vector<int>& recent, int& next);
// Starts loading the bank named by "sound" "banks" KEY for the panel; false (with a notice) when
// it cannot load, and the menus go on without it.
bool LoadMenuSoundBank(UIPanel* panel, ObjDirPtr<ObjectDir>& bank, const char* key);
// Waits for the bank's pending load; one that gave no directory is told of and marked missing.
void SettleMenuSoundBank(UIPanel* panel, ObjDirPtr<ObjectDir>& bank, bool& missing);

// One of the front end's classes by name; a class not built yet has no factory and keeps its
// place.
struct MetaPanelClass {
  const char* mName;
  Cvn::Object::NewObjectFunc* mFactory;
};

// One step of the start-up after the classes; a manager not built yet has no function and keeps
// its place.
struct MetaPanelStep {
  const char* mName;
  void (*mRun)();
};

class MetaPanel : public UIPanel {
  OBJ_CLASS(MetaPanel)

 public:
  // The story model; listens for the platform's "xmp_state_changed".
  MetaPanel();
  ~MetaPanel() override;

  // Registers the front-end classes and runs the steps, each step recorded in the service log.
  static void Init();
  // The classes Init registers, in their fixed order.
  static const std::vector<MetaPanelClass>& Classes();
  // What Init runs after them, in its fixed order.
  static const std::vector<MetaPanelStep>& Steps();

  void SetType(Symbol type) override;
  void Draw() override {}
  // The game's seconds clock jumps to the UI clock, its beat to 0.
  void Enter() override;
  // Fades the music out.
  void Exit() override;
  // While down: until the music's fade-out is over.
  bool Exiting() override;
  // The music, the game's clocks following the UI clock (a beat a second), the post-processing.
  void Poll() override;
  // The music and the two sound banks start loading.
  void Load() override;
  // Frees the music, the banks and the post-processing.
  void Unload() override;
  // The banks (a bank that cannot load does not hold the panel back) and, when enabled, the
  // music.
  bool IsLoaded() override;
  // Takes the banks, and gives the music the banks' "background_music_level.fade".
  void FinishLoad() override;

  // An entry of the music array of count elements (its key first, so never 0). With five or
  // more, never one of the last three picks; with fewer no check and no record. Without an
  // entry to pick (count below 2), -1.
  int PickLoopIndex(int count);
  // The last RndPostProc named by "postprocess" of an active, loaded panel of the bottom screen
  // is selected; none selects none.
  void UpdatePostProc();
  void UpdateMusicMuteState();
  // A TriggerBackSoundMsg to every other console of the session.
  void OnSendBackSoundMsgToAll();

  MetaMusic* Music() const { return mMusic; }
  Story* GetStory() const { return mStory; }
  bool MusicEnabled() const { return mMusicEnabled; }
  bool MusicMuted() const { return mMusicMuted; }
  ObjectDir* MetaBank() const { return mMetaBank.Ptr(); }
  ObjectDir* ShellBank() const { return mShellBank.Ptr(); }
  const std::vector<int>& RecentPicks() const { return mRecentPicks; }

 private:
  DataNode OnXMPStateChanged(DataArray* msg);

  Story* mStory = nullptr;
  std::vector<int> mRecentPicks = {-1, -1, -1};
  int mNextPick = 0;
  MetaMusic* mMusic = nullptr;
  ObjDirPtr<ObjectDir> mMetaBank;
  ObjDirPtr<ObjectDir> mShellBank;
  // A bank that could not start loading, or whose load gave nothing.
  bool mMetaBankMissing = false;
  bool mShellBankMissing = false;
  bool mMusicMuted = false;
  bool mMusicEnabled = true;
};

