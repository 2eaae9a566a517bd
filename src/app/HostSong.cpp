// HostSong: choosing the players, then polling the game and, on the pump output, mixing a frame's
// audio each pass so the song runs as fast as the machine allows.
#include "app/HostSong.h"

#include <vector>

#include "gameplay/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/SongMgr.h"
#include "songdata/SongDB.h"
#include "platform/ContentMgr.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "sdk/ai/AI.h"
#include "util/MakeString.h"
#include "util/Option.h"

namespace {
constexpr int kPlayers = 4;
// A frame at 60 a second.
constexpr int kPumpFrames = AI_HOST_RATE / 60;

const char* gSong = "";
bool gAutoplay = false;
bool gDone = false;
bool gMountAsked = false;

// The song's gem instruments in its track order, each once, then the first again up to four.
std::vector<Symbol> Players(DataArray* song) {
  static const Symbol kTracks("tracks"), kGuitar("guitar"), kBass("bass"), kDrum("drum");
  std::vector<Symbol> players;
  DataArray* tracks = song->FindArray(kTracks, false);
  if (tracks && tracks->Size() == 2 && tracks->Type(1) == kDataArray) tracks = tracks->Array(1);
  for (int i = 0; tracks && i < tracks->Size() && int(players.size()) < kPlayers; i++) {
    if (tracks->Type(i) != kDataArray || tracks->Array(i)->Size() < 1 || tracks->Array(i)->Type(0) != kDataSymbol) continue;
    Symbol inst = tracks->Array(i)->LiteralSym(0);
    if (inst != kGuitar && inst != kBass && inst != kDrum) continue;
    bool seen = false;
    for (Symbol p : players) seen = seen || p == inst;
    if (!seen) players.push_back(inst);
  }
  if (players.empty()) return players;
  while (int(players.size()) < kPlayers) players.push_back(players.front());
  return players;
}

void Finish(int status) {
  gDone = true;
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

// What the song was and how each player did.
void Report() {
  const SongDB* db = TheSongDB;
  std::string sections;
  for (const SongDB::PracticeSection& s : db->GetPracticeSections()) {
    sections += MakeString(" %s %d-%d", s.mName.Str(), s.mStartTick, s.mEndTick);
  }
  int frames = TheGame->LoadPolls();
  Line(MakeString("host_song %s: %.1f s, loaded in %d frame%s, coda at tick %d, sections%s", gSong,
                  db->GetSongDurationMs() / 1000, frames, frames == 1 ? "" : "s", db->GetCodaStartTick(),
                  sections.c_str()));
  for (int i = 0; i < TheGame->NumPlayers(); i++) {
    const Game::Tally& t = TheGame->GetTally(i);
    // The gems the player has to play: not those of the coda's last fill, which are nobody's.
    int gems = 0;
    for (const GameGem& g : db->GetGems(t.mTrack)) gems += g.PlayableBy(i);
    Line(MakeString("host_song %s: player %d (%s): %d gems, %d hits, %d misses, %d passes", gSong, i + 1,
                    t.mInstrument.Str(), gems, t.mHits, t.mMisses, t.mPasses));
  }
  Line(MakeString("host_song %s: the stems were muted in %d frames", gSong, TheGame->MutedPolls()));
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

void StartGame() {
  const DataArray* song = TheSongMgr->SongAudioData(Symbol(gSong));
  if (!song) {
    if (TheContentMgr->RefreshDone()) {
      TheDebug.Notify(kNoticeSystem, "host_song: the song library has no song \"%s\"", gSong);
      Finish(1);
    }
    return;
  }
  if (!SongFilesMounted(Symbol(gSong))) return;
  // The game holds a reference to the song's block, which the library keeps unchanged.
  DataArray* block = const_cast<DataArray*>(song);
  std::vector<Symbol> players = Players(block);
  if (players.empty()) {
    TheDebug.Notify(kNoticeSystem, "host_song: \"%s\" has no guitar, bass or drum track to play", gSong);
    Finish(1);
    return;
  }
  // The front end would choose the mode; the host's song is quick play.
  if (TheGameMode) TheGameMode->SetMode("quickplay");
  TheGame = new Game;
  TheGame->Load(block, players, gAutoplay);
}
}  // namespace

const std::vector<std::string>& HostSongReport() { return Lines(); }

void HostSongInit() {
  gSong = OptionStr("host_song", "");
  gAutoplay = OptionBool("host_autoplay", false);
}

void HostSongPoll() {
  if (!*gSong || gDone) {
    // Without a song the pump still moves a frame's audio on each pass.
    if (AIHostOutput() == kAIOutputPump) AIHostPump(kPumpFrames, nullptr);
    return;
  }
  if (!TheGame) {
    StartGame();
    return;
  }
  TheGame->Poll();
  switch (TheGame->GetState()) {
    case Game::kFinished:
      Report();
      Finish(0);
      return;
    case Game::kFailed:
      Finish(1);
      return;
    default:
      break;
  }
  if (AIHostOutput() == kAIOutputPump) AIHostPump(kPumpFrames, nullptr);
}
