// GameVenue: the world panel's world, then the director's show of the song, then the band.
#include "gameplay/GameVenue.h"

#include <string>

#include "bandobjects/TqDirector.h"
#include "bandobjects/TqCharacter.h"
#include "character/CharBones.h"
#include "character/CharClip.h"
#include "character/CharLipSync.h"
#include "character/CharLipSyncDriver.h"
#include "character/OutfitLoader.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "util/FileStream.h"
#include "util/MakeString.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"
#include "world/WorldDir.h"

void GameVenue::Reset() {
  mStage = kWorld;
  mWaiting = false;
  mShown = false;
}

UIPanel* GameVenue::WorldPanel() {
  UIPanel* panel = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<UIPanel>("world_panel", false) : nullptr;
  UIScreen* screen = !TheUI ? nullptr : TheUI->TransitionScreen() ? TheUI->TransitionScreen() : TheUI->CurrentScreen();
  return panel && screen && screen->HasPanel(panel) ? panel : nullptr;
}

void GameVenue::GiveUp(const char* why) {
  TheDebug.Notify(kNoticeGame, "venue: %s; the song plays with the HUD alone", why);
  mStage = kDone;
}

bool GameVenue::Waited(bool done, const char* what) {
  if (done) {
    mWaiting = false;
    return true;
  }
  if (!mWaiting) {
    mWaiting = true;
    mWait.Restart();
    return false;
  }
  if (mWait.SplitMs() < kLimitMs) return false;
  mWaiting = false;
  TheDebug.Notify(kNoticeGame, "venue: %s not ready after %d ms; the game goes on without waiting", what,
                  int(kLimitMs));
  return true;
}

bool GameVenue::WorldLoaded(UIPanel* panel) {
  // As the screen would: the panel's own hooks run once its world is in.
  if (!panel->CheckIsLoaded()) return false;
  auto* world = dynamic_cast<WorldDir*>(panel->LoadedDir());
  if (!world) {
    DataArray* def = panel->TypeDef();
    DataArray* file = def ? def->FindArray(Symbol("file"), false) : nullptr;
    GiveUp(MakeString("the world of %s, %s, did not load", panel->Name(),
                      file && file->Size() > 1 && file->Type(1) == kDataString ? file->Str(1) : "its file"));
    return true;
  }
  if (world->Type() != Symbol("world") && world->Type() != Symbol("scene")) {
    GiveUp(MakeString("%s is of the type \"%s\", not a world", Cvn::PathName(world), world->Type().Str()));
  }
  return true;
}

bool GameVenue::LoadShow(TqDirector* director, Symbol song) {
  mShown = false;
  OutfitLoader* loader = director->GetOutfitLoader();
  OutfitLoader::Category* songs = loader ? loader->FindCategory(Symbol("songs"), false) : nullptr;
  if (!songs || songs->GetOutfitIndex(DataNode(song), false) < 0) {
    GiveUp(MakeString("the song %s has no show in the venue director's loader", song.Str()));
    return false;
  }
  loader->Select(Symbol("songs"), song, 1);
  static Message& sLoadSong = *new Message(Symbol("load_song"));
  director->Handle(sLoadSong, true);
  if (director->IsHistorical() && director->Venues().empty()) {
    const char* v = director->Venue().Str();
    TheDebug.Notify(kNoticeGame, "venue: the venue %s (world/%s/%s.vesk) did not load; the song plays with the HUD alone",
                    v, v, v);
    return false;
  }
  mShown = director->CurWorld() != nullptr;
  return mShown;
}

namespace {
// The lip sync a member's driver plays: read from the file when one is named, else an empty one
// (a member without a part keeps its mouth shut, and its driver still lays the eyes' blinks on
// its face). The member keeps it in its own directory, so that it goes with the member.
void VenueMemberLipSync(TqCharacter* member, const char* file, bool required) {
  CharLipSyncDriver* driver = member ? member->GetLipSyncDriver() : nullptr;
  if (!driver) return;
  CharLipSync* lipsync = member->Find<CharLipSync>("song.lipsync", false);
  if (!lipsync) {
    lipsync = new CharLipSync;
    lipsync->SetName("song.lipsync", member);
  }
  lipsync->SetData({}, 0, {});
  if (file) {
    FileStream in(file, FileStream::kRead, false);
    if (in.Fail()) {
      // A harmony the chart does not have leaves no file: that singer keeps quiet.
      if (required) {
        TheDebug.Notify(kNoticeGame, "venue: the lip sync %s cannot be read; %s's mouth stays still", file,
                        member->Name());
      }
    } else {
      lipsync->Load(in);
    }
  }
  // A new song's data in the same object: the driver starts its playback over.
  driver->SetLipSync(nullptr);
  driver->SetLipSync(lipsync);
}
}  // namespace

void GameVenue::GiveLipSync(TqDirector* director, Symbol song) {
  // The chart's lip syncs are made beside it: songs/KEY/KEY.mid gives songs/KEY/KEY.lipsync, the
  // lead vocal's, and KEY_harm2.lipsync and KEY_harm3.lipsync for the harmonies a chart has.
  std::string stem(TheSongMgr ? TheSongMgr->MidiFile(song) : "");
  const size_t dot = stem.rfind('.');
  const bool charted = dot != std::string::npos && stem.find('/', dot) == std::string::npos;
  if (!charted) {
    TheDebug.Notify(kNoticeGame, "venue: the song %s has no chart to find its lip sync by; the singer's mouth stays still",
                    song.Str());
  }
  stem.erase(charted ? dot : 0);
  for (int i = 0; i < TqDirector::kNumMembers; i++) {
    TqCharacter* member = director->GetCharacter(i);
    if (!member) continue;
    const Symbol name = member->Name();
    const bool lead = name == Symbol(kLeadSinger);
    std::string file;
    if (charted && lead) file = stem + ".lipsync";
    for (const auto& [singer, part] : kBackingSingers) {
      if (charted && name == Symbol(singer)) file = stem + part + ".lipsync";
    }
    VenueMemberLipSync(member, file.empty() ? nullptr : file.c_str(), lead);
  }
}

bool GameVenue::Ready(Symbol song, bool loadChars) {
  if (mStage == kWorld) {
    UIPanel* panel = WorldPanel();
    if (!panel) {
      mStage = kDone;
    } else if (!WorldLoaded(panel)) {
      return false;
    } else if (mStage == kWorld) {
      mStage = kDirector;
    }
  }
  if (mStage == kDirector) {
    TqDirector* director = TheTqDirector;
    if (!director || !director->GetOutfitLoader()) {
      GiveUp("the world has no venue director to load the song's show");
    } else if (!Waited(!director->GetOutfitLoader()->IsLoading(), "the venue director's loads")) {
      return false;
    } else {
      LoadShow(director, song);
      if (mStage == kDirector) mStage = kChars;
    }
  }
  if (mStage == kChars) {
    TqDirector* director = TheTqDirector;
    if (loadChars && director && !Waited(director->AllCharsLoaded(), "the band's characters")) return false;
    if (director && mShown) GiveLipSync(director, song);
    mStage = kDone;
  }
  return true;
}
