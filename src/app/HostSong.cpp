// HostSong: seating the players and choosing the song, then going to the in-game screen, whose
// game panel plays it, and, on the pump output, mixing a frame's audio each pass so the song runs
// as fast as the machine allows.
#include "app/HostSong.h"

#include <vector>

#include "audio/Faders.h"
#include "audio/Stream.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "gameplay/Player.h"
#include "gameplay/SongMgr.h"
#include "gameplay/VocalPlayer.h"
#include "platform/ContentMgr.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "sdk/ai/AI.h"
#include "songdata/MasterAudio.h"
#include "songdata/SongDB.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "util/MakeString.h"
#include "util/Option.h"

namespace {
constexpr int kPlayers = 4;
// A frame at 60 a second.
constexpr int kPumpFrames = AI_HOST_RATE / 60;

enum Stage { kChoosing, kLoading, kPlaying, kDone };

const char* gSong = "";
bool gAutoplay = false;
Stage gStage = kChoosing;
bool gMountAsked = false;
int gMutedFrames = 0;

// The song's gem instruments in its track order, each once, its vocals, then the first gem
// instrument again up to four.
std::vector<Symbol> Players(const DataArray* song) {
  static const Symbol kTracks("tracks"), kGuitar("guitar"), kBass("bass"), kDrum("drum"), kVocals("vocals");
  std::vector<Symbol> players;
  bool vocals = false;
  DataArray* tracks = song->FindArray(kTracks, false);
  if (tracks && tracks->Size() == 2 && tracks->Type(1) == kDataArray) tracks = tracks->Array(1);
  for (int i = 0; tracks && i < tracks->Size() && int(players.size()) < kPlayers; i++) {
    if (tracks->Type(i) != kDataArray || tracks->Array(i)->Size() < 1 || tracks->Array(i)->Type(0) != kDataSymbol) continue;
    Symbol inst = tracks->Array(i)->LiteralSym(0);
    vocals = vocals || inst == kVocals;
    if (inst != kGuitar && inst != kBass && inst != kDrum) continue;
    bool seen = false;
    for (Symbol p : players) seen = seen || p == inst;
    if (!seen) players.push_back(inst);
  }
  if (players.empty()) return players;
  if (vocals && int(players.size()) < kPlayers) players.push_back(kVocals);
  while (int(players.size()) < kPlayers) players.push_back(players.front());
  return players;
}

void Finish(int status) {
  gStage = kDone;
  if (SystemHeadless()) TheDebug.Exit(status, true);
}

std::vector<std::string>& Lines() {
  static auto* sLines = new std::vector<std::string>;
  return *sLines;
}

void Line(const char* text) {
  Lines().push_back(text);
  TheDebug.Print(MakeString("%s\n", text));
}

// Whether any channel of the song audio is muted now.
bool AnyStemMuted() {
  static const Symbol kMute("mute");
  MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr;
  Stream* stream = audio ? audio->GetStream() : nullptr;
  for (int c = 0; stream && c < audio->NumChannels(); c++) {
    FaderGroup* faders = stream->ChannelFaders(c);
    Fader* mute = faders ? faders->FindLocal(kMute, false) : nullptr;
    if (mute && mute->mVal < 0) return true;
  }
  return false;
}

// What the song was, how each player did and what the band made of it.
void Report() {
  const SongDB* db = TheSongDB;
  std::string sections;
  for (const SongDB::PracticeSection& s : db->GetPracticeSections()) {
    sections += MakeString(" %s %d-%d", s.mName.Str(), s.mStartTick, s.mEndTick);
  }
  // Nothing of the real time (how long the load took) goes in: a pumped run prints the same lines
  // every time.
  Line(MakeString("host_song %s: %.1f s, coda at tick %d, sections%s", gSong, db->GetSongDurationMs() / 1000,
                  db->GetCodaStartTick(), sections.c_str()));
  for (int i = 0; i < TheGame->NumActivePlayers(); i++) {
    Player* p = TheGame->GetActivePlayer(i);
    p->FinalizeStats();
    const char* track = p->GetUser()->GetTrackSym().Str();
    const char* head = MakeString("host_song %s: player %d (%s): score %d, %d stars", gSong, i + 1, track,
                                  p->GetScore(), p->GetNumStars());
    if (auto* v = dynamic_cast<VocalPlayer*>(p)) {
      // A singer's hits are its phrases sung well enough.
      Line(MakeString("%s, %d of %d phrases hit, longest streak %d, %d singer%s on %d part%s", head,
                      v->GetStats().mHitCount, v->PhraseCount(), v->GetLongestStreak(), v->NumSingers(),
                      v->NumSingers() == 1 ? "" : "s", v->NumParts(), v->NumParts() == 1 ? "" : "s"));
      continue;
    }
    // The gems the player has to hit: not the big ending's, which are played as the player likes.
    int gems = 0, coda = db->GetCodaStartTick();
    for (const GameGem& g : db->GetGems(p->GetTrackNum())) {
      gems += g.PlayableBy(p->GetSlot()) && (coda < 0 || g.GetTick() < coda);
    }
    Line(MakeString("%s, %d of %d notes hit, longest streak %d", head, p->GetStats().mHitCount, gems,
                    p->GetLongestStreak()));
  }
  BandPerformer* band = TheGame->GetMainPerformer();
  Line(MakeString("host_song %s: the band: score %d, %d stars", gSong, band->GetScore(), band->GetNumStars()));
  Line(MakeString("host_song %s: game over, result %d; the stems were muted in %d frames", gSong,
                  TheGamePanel->GetResult(), gMutedFrames));
}

// A downloaded song's chart and stream are in the second half of its content pair, mounted
// once the refresh that found the song is over: true when the files can be opened.
bool SongFilesMounted(Symbol song) {
  const char* content = TheSongMgr->ContentName(song);
  if (!content) return true;
  if (!TheContentMgr->RefreshDone()) return false;
  Symbol data(MakeString("%s_song", content));
  if (TheContentMgr->IsMounted(data)) return true;
  if (!gMountAsked) {
    gMountAsked = true;
    TheDebug.Print(MakeString("host_song: mounting %s for %s\n", data.Str(), song.Str()));
    return TheContentMgr->MountContent(data);
  }
  // The mount is over (the manager is done again) without the content.
  TheDebug.Notify(kNoticeSystem, "host_song: the content %s of \"%s\" cannot be mounted", data.Str(), gSong);
  Finish(1);
  return false;
}

// The front end's choices made here: the mode, the seats, the set list; then the panel loads.
void ChooseSong() {
  const DataArray* song = TheSongMgr->SongAudioData(Symbol(gSong));
  if (!song) {
    if (TheContentMgr->RefreshDone()) {
      TheDebug.Notify(kNoticeSystem, "host_song: the song library has no song \"%s\"", gSong);
      Finish(1);
    }
    return;
  }
  if (!SongFilesMounted(Symbol(gSong))) return;
  std::vector<Symbol> players = Players(song);
  if (players.empty()) {
    TheDebug.Notify(kNoticeSystem, "host_song: \"%s\" has no guitar, bass or drum track to play", gSong);
    Finish(1);
    return;
  }
  TheGameMode->SetMode("quickplay");
  TheBandUserMgr->ResetSlots();
  const std::vector<LocalBandUser*>& users = TheBandUserMgr->GetLocalBandUsers();
  for (size_t i = 0; i < players.size() && i < users.size(); i++) {
    BandUser* u = users[i];
    u->SetTrackType(players[i]);
    u->SetDifficulty(kDifficultyExpert);
    u->SetAutoplay(gAutoplay);
    // A singer of a song in harmony sings every part (three singers, one on each).
    if (u->GetTrackType() == kTrackVocals && TheSongMgr->HasVocalHarmony(Symbol(gSong))) {
      u->SetPreferredScoreType(kScoreHarmony);
    }
    TheBandUserMgr->SetSlot(u->GetUserGuid(), int(i));
  }
  MetaPerformer* set = MetaPerformer::Current();
  set->ResetSongs();
  set->SelectSong(0, Symbol(gSong));
  UIScreen* screen = ObjectDir::sMainDir->Find<UIScreen>("game_screen", false);
  if (!screen || !screen->HasPanel(TheGamePanel)) {
    TheDebug.Notify(kNoticeSystem, "host_song: there is no in-game screen \"game_screen\" with the game panel");
    Finish(1);
    return;
  }
  // The local session goes in game at its next poll, as the synchronised start would have it.
  TheNetSession->StartGame();
  TheUI->GotoScreen(screen, false, false);
  gStage = kLoading;
}
}  // namespace

const std::vector<std::string>& HostSongReport() { return Lines(); }

void HostSongInit() {
  gSong = OptionStr("host_song", "");
  gAutoplay = OptionBool("host_autoplay", false);
}

void HostSongPoll() {
  switch (*gSong ? gStage : kDone) {
    case kChoosing:
      ChooseSong();
      return;
    case kLoading:
      if (TheGamePanel->LoadFailed()) {
        Finish(1);
        return;
      }
      // The screen enters once the game is ready.
      if (!TheGamePanel->IsUp()) break;
      // The players take up the tracks given them, as the track panel tells them when it shows them.
      for (Player* p : TheGame->GetActivePlayers()) p->Handle(Message(Symbol("on_new_track")), false);
      gStage = kPlaying;
      break;
    case kPlaying:
      if (AnyStemMuted()) gMutedFrames++;
      if (TheGamePanel->IsGameOver()) {
        Report();
        // A song whose audio failed on the way ended there: it was not played through.
        MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr;
        Finish(audio && audio->FailedAtMs() >= 0 ? 1 : 0);
        return;
      }
      break;
    case kDone:
      break;
  }
  // The pump moves a frame's audio on each pass.
  if (AIHostOutput() == kAIOutputPump) AIHostPump(kPumpFrames, nullptr);
}
