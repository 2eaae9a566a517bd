// HostSong: seating the players and choosing the song, then going to the in-game screen, whose
// game panel plays it, and, on the pump output, mixing a frame's audio each pass so the song runs
// as fast as the machine allows.
#include "app/HostSong.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/HostOnline.h"
#include "app/HostPractice.h"
#include "app/HostSeats.h"
#include "app/HostWavMic.h"
#include "app/StartupFlow.h"
#include "audio/Synth.h"
#include "audio/Faders.h"
#include "audio/Stream.h"
#include "bandobjects/TqCrowdAudio.h"
#include "frontend/AccomplishmentManager.h"
#include "frontend/MetaPerformer.h"
#include "frontend/Profile.h"
#include "frontend/ProfileMgr.h"
#include "frontend/SongStatusMgr.h"
#include "frontend/Story.h"
#include "frontend/StoryPerformer.h"
#include "gameplay/BandPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GemPlayer.h"
#include "gameplay/GameMode.h"
#include "gameplay/GamePanel.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/NetSession.h"
#include "gameplay/Player.h"
#include "gameplay/Singer.h"
#include "gameplay/SongMgr.h"
#include "gameplay/VocalPlayer.h"
#include "platform/ContentMgr.h"
#include "math/Rand.h"
#include "online/RVSession.h"
#include "online/Net.h"
#include "platform/Debug.h"
#include "platform/HostControllers.h"
#include "platform/JoypadWii.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "sdk/ai/AI.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/usb/UsbCapture.h"
#include "sdk/vi/VIHost.h"
#include "frontend/shell/InputMgr.h"
#include "songdata/MasterAudio.h"
#include "songdata/SongDB.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "util/MakeString.h"
#include "util/Option.h"

// The band's slot of an instrument, as the track order reads them: the first guitar part 0, the
// drums 1, the vocals 2, a second guitar part 3; a player whose slot is taken takes the first free
// one (when asked). A band seats each instrument in its place; head to head the players are the
// first and the second, whatever they play (the head-to-head HUD's parts are numbered by them).
int HostSongBandSlot(Symbol track, bool taken[4], bool orAnyFree) {
  static const Symbol kDrum("drum"), kVocals("vocals"), kArrangement("player_arrangement");
  int want[2] = {0, 3};
  if (track == kDrum) want[0] = want[1] = 1;
  if (track == kVocals) want[0] = want[1] = 2;
  const DataNode* arrangement = TheGameMode ? TheGameMode->Property(kArrangement, false) : nullptr;
  if (arrangement && arrangement->Type() == kDataInt && arrangement->LiteralInt() == 1) want[0] = want[1] = -1;
  int slot = -1;
  for (int w : want) {
    if (slot < 0 && w >= 0 && !taken[w]) slot = w;
  }
  for (int i = 0; i < 4 && slot < 0 && orAnyFree; i++) {
    if (!taken[i]) slot = i;
  }
  if (slot >= 0) taken[slot] = true;
  return slot;
}

namespace {
constexpr int kPlayers = 4;
// A frame at 60 a second.
constexpr int kPumpFrames = AI_HOST_RATE / 60;

enum Stage {
  kChoosing,
  kOnlineSeating,
  kLoadingScreen,
  kLoading,
  kPlaying,
  kFailedShown,
  kSaving,
  kResults,
  kResultsSaving,
  kStorySaving,
  kDone
};

const char* gSong = "";
// A set the story's menus chose: its songs played one after the other, then the menus again.
bool gStorySet = false;
// A song started from the training menus (practice, the drum trainer): the menus' player alone, on
// the song's first instrument.
bool gMenusPlayerAlone = false;
std::string& StorySong() {
  static auto* sSong = new std::string;
  return *sSong;
}
// A level the tutorial menu chose: its song on the level's in-game screen, played by the menus'
// player alone on the level's instrument, until the level's script ends it; then the menu again.
bool gTutorial = false;
struct TutorialChoice {
  std::string song, instrument, screen, back;
};
TutorialChoice& Tutorial() {
  static auto* sChoice = new TutorialChoice;
  return *sChoice;
}
void TutorialOver();
bool gAutoplay = false;
// "host_hyperspeed": the tracks scroll faster.
bool gHyperspeed = false;
Stage gStage = kChoosing;
// The mode's in-game screen, gone to once the loading screen is up.
UIScreen* gGameScreen = nullptr;
// The song was chosen in song selection: the loading screen comes before it. A song the options
// name goes straight to the in-game screen, so runs of the options keep their frames.
bool gFromSongSelect = false;
bool gMountAsked = false;
int gMutedFrames = 0;

// What "host_seat" and "host_mode" asked for; no seats is the song's instruments, one each.
struct SeatState {
  HostSeat seat;
  bool asked = false;        // the controller was seated as the instrument
  std::string description;  // the host controller playing, "name (profile)"
  int pad = -1;
  bool unplugged = false;
  bool implied = false;  // made automatic by "host_autoplay": left out where the song has no part
  BandUser* user = nullptr;
  // The vocals: every vocals seat, a singer each, the people first.
  std::vector<HostSeat> singers;
};
std::vector<SeatState>& Seats() {
  static auto* sSeats = new std::vector<SeatState>;
  return *sSeats;
}
HostMode gMode;
// Head to head each player, a singer too, plays alone against the other.
bool HeadToHead() { return gMode.mode.compare(0, 3, "h2h") == 0; }
// The WAV files sung into microphones of their own.
std::vector<HostWavMic*>& WavMics() {
  static auto* sMics = new std::vector<HostWavMic*>;
  return *sMics;
}
// The OS time the song's choice began waiting for the WAV files' microphones.
OSTime gMicWaitStart = 0;
// A microphone plugged in settles for half a second before the driver offers it.
constexpr int kMicWaitMs = 5000;
constexpr int kMicWaitSleepMs = 16;
void (*gPlayHook)() = nullptr;
void (*gEnterHook)() = nullptr;
void (*gWarmUp)() = nullptr;
bool gOptionsBad = false;
// Main-loop passes that the seated controllers have to turn up on their pads.
constexpr int kSeatWaitPasses = 300;
int gSeatWaits = 0;
// The automatic players' timing errors draw from the game's random numbers: seeded, every run
// plays alike.
constexpr int kSeatErrorSeed = 72;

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

// In a window as headless: until the menus have a results screen, the results are the
// terminal's, and a song that cannot be played leaves nothing to look at.
int gFinishStatus = 0;

// A result sent to the back end as the song ended is waited for, within this bound, before the
// program leaves, so that a run's scores are on the board once it has ended; one whose answer
// does not come stays queued in the profile for the next start.
constexpr auto kUploadWait = std::chrono::seconds(15);
std::chrono::steady_clock::time_point gUploadWaitEnd;
bool UploadsOver() {
  if (gUploadWaitEnd == std::chrono::steady_clock::time_point()) {
    gUploadWaitEnd = std::chrono::steady_clock::now() + kUploadWait;
  }
  if (std::chrono::steady_clock::now() >= gUploadWaitEnd) return true;
  for (Profile* base : TheFrontEndProfileMgr.GetSignedIn()) {
    const FrontEndSongStatusMgr* status = static_cast<FrontEndProfile*>(base)->GetSongStatus();
    if (status && status->IsUploadInFlight()) return false;
  }
  return true;
}
void Finish(int status) {
  // The profile's new results (and any option changed) are saved before the program leaves: by
  // the save screen's autosave, with its message, when a song played has them; otherwise by the
  // save jobs, waited for here, not over further passes, which would mix more audio the slower
  // the save.
  const bool played = gStage == kPlaying || gStage == kFailedShown;
  if (played && StartupAutosaveBegin()) {
    gFinishStatus = status;
    gStage = kSaving;
    return;
  }
  StartupSavesFinish();
  gStage = kDone;
  TheDebug.Exit(status, true);
}

// A band that lost sees its failure on screen for this long before the program leaves.
constexpr float kFailedShownMs = 3000;
OSTime gFailedAt = 0;
int gFailedPasses = 0;

// A song chosen in the menus starts its way from the library to the game afresh.
void StartChosenSong() {
  gMountAsked = false;
  gMutedFrames = 0;
  gFailedPasses = 0;
  gStage = kChoosing;
}

// Time since the band failed: on the pump the frames mixed are the clock, as they are the song's.
float FailedShownMs() {
  if (AIHostOutput() == kAIOutputPump) return gFailedPasses * 1000.0f / 60.0f;
  return float(OSTicksToMilliseconds(OSGetTime() - gFailedAt));
}

std::vector<std::string>& Lines() {
  static auto* sLines = new std::vector<std::string>;
  return *sLines;
}

// The figures the results screen shows, the printed lines' own: (song NAME), one array a player,
// (TRACK DIFFICULTY SCORE STARS HIT OF STREAK), a singer's hits its phrases, then (band SCORE
// STARS).
DataArrayPtr& Results() {
  static auto* sResults = new DataArrayPtr;
  return *sResults;
}

void Line(const char* text) {
  Lines().push_back(text);
  TheDebug.Print(MakeString("%s\n", text));
}

// Whether any channel of the song audio is muted now, or fading out to muted.
bool AnyStemMuted() {
  static const Symbol kMute("mute");
  MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr;
  Stream* stream = audio ? audio->GetStream() : nullptr;
  for (int c = 0; stream && c < audio->NumChannels(); c++) {
    FaderGroup* faders = stream->ChannelFaders(c);
    Fader* mute = faders ? faders->FindLocal(kMute, false) : nullptr;
    // A mute fades in the time of the host's clock, not the song's: it counts from its start, so
    // that a pumped run counts the same frames every time.
    if (mute && mute->GetTargetDb() < 0) return true;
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
  if (gMode.mode == "practice") Line(MakeString("host_song %s: %s", gSong, HostPracticeLine().c_str()));
  Results() = DataArrayPtr();
  Results()->Insert(0, DataNode(DataArrayPtr(Symbol("song"), Symbol(gSong))));
  auto result = [](Player* p, int hit, int of) {
    const DataArrayPtr figures(p->GetUser()->GetTrackSym(), DifficultyToSym(p->GetUser()->GetDifficulty()), p->GetScore(),
                               p->GetNumStars(), hit, of, p->GetLongestStreak());
    Results()->Insert(Results()->Size(), DataNode(figures));
  };
  for (int i = 0; i < TheGame->NumActivePlayers(); i++) {
    Player* p = TheGame->GetActivePlayer(i);
    p->FinalizeStats();
    // The difficulty where it is not the expert's, which every automatic player plays. The
    // player's own instrument: a player whose console has left the session keeps it.
    const char* track = TrackTypeToSym(p->GetTrackType()).Str();
    Difficulty difficulty = p->GetUser()->GetDifficulty();
    const char* played = difficulty == kDifficultyExpert ? "" : MakeString(", %s", DifficultyToSym(difficulty).Str());
    const char* head = MakeString("host_song %s: player %d (%s%s): score %d, %d stars", gSong, i + 1, track, played,
                                  p->GetScore(), p->GetNumStars());
    if (auto* v = dynamic_cast<VocalPlayer*>(p)) {
      // A singer's hits are its phrases sung well enough; in practice, of the section's.
      int phrases = v->PhraseCount();
      if (gMode.mode == "practice") phrases = HostPracticePhrases();
      Line(MakeString("%s, %d of %d phrases hit, longest streak %d, %d singer%s on %d part%s", head,
                      v->GetStats().mHitCount, phrases, v->GetLongestStreak(), v->NumSingers(),
                      v->NumSingers() == 1 ? "" : "s", v->NumParts(), v->NumParts() == 1 ? "" : "s"));
      result(p, v->GetStats().mHitCount, phrases);
      continue;
    }
    // The gems the player has to hit: not the big ending's, which are played as the player likes,
    // nor those an opened fill took the place of, which the player never saw.
    int gems = 0, coda = db->GetCodaStartTick(), index = 0;
    auto* gemPlayer = dynamic_cast<GemPlayer*>(p);
    for (const GameGem& g : db->GetGems(p->GetTrackNum())) {
      const bool spared = gemPlayer && gemPlayer->FillSparedGem(index++);
      gems += g.PlayableBy(p->GetSlot()) && (coda < 0 || g.GetTick() < coda) && !spared;
    }
    Line(MakeString("%s, %d of %d notes hit, longest streak %d", head, p->GetStats().mHitCount, gems,
                    p->GetLongestStreak()));
    result(p, p->GetStats().mHitCount, gems);
  }
  BandPerformer* band = TheGame->GetMainPerformer();
  Line(MakeString("host_song %s: the band: score %d, %d stars", gSong, band->GetScore(), band->GetNumStars()));
  Results()->Insert(Results()->Size(), DataNode(DataArrayPtr(Symbol("band"), band->GetScore(), band->GetNumStars())));
  Line(MakeString("host_song %s: game over, result %d; the stems were muted in %d frames", gSong,
                  TheGamePanel->GetResult(), gMutedFrames));
}

void BackToSongSelection();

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
  if (gFromSongSelect) {
    // Chosen in the menus: the player is told the song's content failed, in the data error's
    // dialog (which names the song while the failed flag is up), and is back in song selection.
    static Message& sFailed = *new Message(Symbol("set_dlc_failed"), DataNode(1));
    static Message& sRead = *new Message(Symbol("content_file_read_failed"), DataNode(""), DataNode(0));
    sFailed.Arg(0) = DataNode(1);
    TheContentMgr->Handle(sFailed, false);
    TheUI->Handle(sRead, false);
    sFailed.Arg(0) = DataNode(0);
    TheContentMgr->Handle(sFailed, false);
    Line(MakeString("host_song %s: its content cannot be read; back to song selection", gSong));
    BackToSongSelection();
    return false;
  }
  Finish(1);
  return false;
}

// A singer's seat: no controller of the host's to seat.
bool Sung(const HostSeat& seat) { return seat.device == SeatDevice::kMic || seat.device == SeatDevice::kWav; }

HostPadAs SeatAs(const HostSeat& seat) { return seat.instrument == "drum" ? HostPadAs::kDrum : HostPadAs::kGuitar; }

// The pad the host controller serves now, or -1.
int PadServedBy(const std::string& description) {
  for (int pad = 0; pad < 4; pad++) {
    const char* name = JoypadHostName(pad);
    if (name && description == name) return pad;
  }
  return -1;
}

bool SongHas(const DataArray* song, const std::string& instrument) {
  static const Symbol kTracks("tracks");
  DataArray* tracks = song->FindArray(kTracks, false);
  if (tracks && tracks->Size() == 2 && tracks->Type(1) == kDataArray) tracks = tracks->Array(1);
  for (int i = 0; tracks && i < tracks->Size(); i++) {
    if (tracks->Type(i) == kDataArray && tracks->Array(i)->Size() > 0 && tracks->Array(i)->Type(0) == kDataSymbol &&
        instrument == tracks->Array(i)->LiteralSym(0).Str()) {
      return true;
    }
  }
  return false;
}

bool gBandSeats = false;

void SeatFail(const char* why) {
  TheDebug.Notify(kNoticeSystem, "host_seat: %s", why);
  // The band the menus formed stays in the menus, told why.
  if (gBandSeats) {
    BackToSongSelection();
    return;
  }
  Finish(1);
}

// Each person's controller seated as the instrument and found on its pad: true once all are.
bool SeatsReady(const DataArray* song) {
  for (SeatState& s : Seats()) {
    if (s.seat.who != SeatWho::kNobody && !SongHas(song, s.seat.instrument)) {
      if (s.implied) {
        s.seat.who = SeatWho::kNobody;
        continue;
      }
      SeatFail(MakeString("\"%s\": the song \"%s\" has no %s part", s.seat.text.c_str(), gSong,
                          s.seat.instrument.c_str()));
      return false;
    }
  }
  bool ready = true;
  for (SeatState& s : Seats()) {
    if (s.seat.who != SeatWho::kPerson || Sung(s.seat) || s.pad >= 0) continue;
    if (!s.asked) {
      if (s.seat.device == SeatDevice::kKeyboard) {
        if (!HostPadsSeatKeyboard(SeatAs(s.seat))) {
          SeatFail(MakeString("\"%s\": config/host_controllers.dta has no keyboard profile for a %s",
                              s.seat.text.c_str(), s.seat.instrument.c_str()));
          return false;
        }
        s.asked = true;
        s.description = "keyboard";
      } else {
        // The next controller no other seat has: "pad" names none.
        std::string which = s.seat.controller;
        for (int i = 0; which.empty() && HostPadsFind(std::to_string(i).c_str()); i++) {
          const char* d = HostPadsFind(std::to_string(i).c_str());
          bool taken = false;
          for (const SeatState& o : Seats()) taken = taken || (o.asked && o.description == d);
          if (!taken) which = std::to_string(i);
        }
        const char* found = which.empty() ? nullptr : HostPadsFind(which.c_str());
        if (found) {
          for (const SeatState& o : Seats()) {
            if (&o != &s && o.asked && o.description == found) {
              SeatFail(MakeString("\"%s\" and \"%s\" are two people on one controller, %s", o.seat.text.c_str(),
                                  s.seat.text.c_str(), found));
              return false;
            }
          }
          HostPadsSeatAs(which.c_str(), SeatAs(s.seat));
          s.asked = true;
          s.description = HostPadsFind(which.c_str());
        }
      }
    }
    // The profile's name joins the controller's once seated.
    if (s.asked && s.seat.device == SeatDevice::kKeyboard) {
      for (int pad = 0; pad < 4 && s.pad < 0; pad++) {
        const char* name = JoypadHostName(pad);
        if (name && std::string(name).compare(0, 9, "keyboard ") == 0) {
          s.pad = pad;
          s.description = name;
        }
      }
    } else if (s.asked) {
      s.pad = PadServedBy(s.description);
    }
    ready = ready && s.pad >= 0;
  }
  // The WAV files' microphones, plugged in at the start, once the driver offers them.
  if (!WavMics().empty() && TheSynth->GetNumConnectedMics() < int(WavMics().size())) {
    if (!gMicWaitStart) gMicWaitStart = OSGetTime();
    if (OSTicksToMilliseconds(OSGetTime() - gMicWaitStart) > kMicWaitMs) {
      SeatFail("the microphones the WAV files sing into never turned up");
      return false;
    }
    // A frame's sleep a pass while the driver lets them settle, rather than spinning.
    OSSleepMilliseconds(kMicWaitSleepMs);
    ready = false;
  }
  if (ready) return true;
  if (++gSeatWaits > kSeatWaitPasses) {
    for (const SeatState& s : Seats()) {
      if (s.seat.who == SeatWho::kPerson && !Sung(s.seat) && s.pad < 0) {
        SeatFail(MakeString("\"%s\": %s", s.seat.text.c_str(),
                            s.asked ? "its controller is on no pad" : "no such host controller is plugged in"));
        return false;
      }
    }
  }
  return false;
}

void Seat(BandUser* u, Symbol track, bool autoplay, int slot, Difficulty difficulty, bool singers = false) {
  u->SetTrackType(track);
  u->SetDifficulty(difficulty);
  u->SetAutoplay(autoplay);
  // The singers of a song in harmony sing every part (three singers, one on each); a person
  // alone, and each singer head to head, sings the lead part.
  if (u->GetTrackType() == kTrackVocals && (autoplay || singers) && !HeadToHead() &&
      TheSongMgr->HasVocalHarmony(Symbol(gSong))) {
    u->SetPreferredScoreType(kScoreHarmony);
  }
  // A seated player joins the session, as the band's set-up would have them.
  if (LocalBandUser* local = u->GetLocalBandUser(); local && TheNet.GetSession()) TheNet.GetSession()->AddLocalUser(local);
  TheBandUserMgr->SetSlot(u->GetUserGuid(), slot);
}

// The people on the users of their pads, the automatic players and singers on the users left;
// the band in the order of the song's instruments, whatever the options' order.
void SeatTheSeats(const std::vector<LocalBandUser*>& users, const std::vector<Symbol>& order) {
  std::vector<bool> used(users.size(), false);
  for (SeatState& s : Seats()) {
    for (size_t i = 0; i < users.size() && s.pad >= 0; i++) {
      if (users[i]->GetPadNum() == s.pad) used[i] = true;
    }
  }
  auto rank = [&order](const SeatState* s) {
    for (size_t i = 0; i < order.size(); i++) {
      if (s->seat.instrument == order[i].Str()) return i;
    }
    return order.size();
  };
  std::vector<SeatState*> seats;
  for (SeatState& s : Seats()) seats.push_back(&s);
  std::stable_sort(seats.begin(), seats.end(), [&](const SeatState* a, const SeatState* b) { return rank(a) < rank(b); });
  bool taken[kPlayers] = {};
  for (SeatState* seat : seats) {
    SeatState& s = *seat;
    if (s.seat.who == SeatWho::kNobody) continue;
    LocalBandUser* user = nullptr;
    for (size_t i = 0; i < users.size() && !user; i++) {
      bool mine = s.pad >= 0 ? users[i]->GetPadNum() == s.pad : !used[i];
      if (mine && (s.pad >= 0 || !used[i])) {
        user = users[i];
        used[i] = true;
      }
    }
    if (!user) continue;
    const Symbol track(s.seat.instrument.c_str());
    const int slot = HostSongBandSlot(track, taken);
    if (slot < 0) continue;
    s.user = user;
    Seat(user, track, s.seat.who == SeatWho::kAuto, slot, HostSeatDifficulty(s.seat), s.singers.size() > 1);
  }
}

// Each automatic player's timing error, once the players are made.
void SetTimingErrors() {
  bool any = false;
  for (const SeatState& s : Seats()) any = any || s.seat.errorMs > 0;
  if (!any) return;
  SeedRand(kSeatErrorSeed);
  for (const SeatState& s : Seats()) {
    for (Player* p : TheGame->GetActivePlayers()) {
      if (s.user && p->GetUser() == s.user && s.seat.errorMs > 0) {
        p->Handle(Message(Symbol("set_auto_play_error"), DataNode(s.seat.errorMs)), false);
      }
    }
  }
}

// People and automatic singers on one vocal player: each singer sings as its seat says, whatever
// the player's start made of them (it makes every singer automatic, or none).
void SeatSingers() {
  for (const SeatState& s : Seats()) {
    auto* vocals = s.user && s.singers.size() > 1 ? dynamic_cast<VocalPlayer*>(s.user->GetPlayer()) : nullptr;
    for (int i = 0; vocals && i < vocals->NumSingers(); i++) {
      bool automatic = i < int(s.singers.size()) && s.singers[size_t(i)].who == SeatWho::kAuto;
      vocals->GetSinger(i)->SetAutoplayToPart(automatic ? i : -1);
    }
  }
}

// A person's controller pulled out during the song, and put back.
void WatchControllers() {
  for (SeatState& s : Seats()) {
    if (s.pad < 0) continue;
    bool there = JoypadHostName(s.pad) != nullptr;
    if (!there && !s.unplugged) {
      TheDebug.Notify(kNoticeJoypad, "host_seat \"%s\": %s on pad %d was unplugged; its player plays nothing until it is back",
                      s.seat.text.c_str(), s.description.c_str(), s.pad);
    } else if (there && s.unplugged) {
      TheDebug.Print(MakeString("host_seat \"%s\": %s is back on pad %d\n", s.seat.text.c_str(), s.description.c_str(), s.pad));
    }
    s.unplugged = !there;
  }
}

// The vocals seats become one seat, the vocal player's, with a singer each (the people first),
// but head to head, where each singer is a player of their own; each WAV file is read and sings
// into a microphone of its own.
void SeatTheSingers() {
  std::vector<HostSeat> singers;
  for (const SeatState& s : Seats()) {
    if (s.seat.instrument == "vocals" && s.seat.who == SeatWho::kPerson) singers.push_back(s.seat);
  }
  for (const SeatState& s : Seats()) {
    if (s.seat.instrument == "vocals" && s.seat.who == SeatWho::kAuto) singers.push_back(s.seat);
  }
  auto first = std::find_if(Seats().begin(), Seats().end(), [](const SeatState& s) { return s.seat.instrument == "vocals"; });
  if (first == Seats().end()) return;
  if (!HeadToHead()) {
    if (!singers.empty()) first->seat = singers.front();
    first->singers = singers;
    Seats().erase(std::remove_if(first + 1, Seats().end(), [](const SeatState& s) { return s.seat.instrument == "vocals"; }),
                  Seats().end());
  }
  bool mic = false;
  for (const HostSeat& singer : singers) {
    mic = mic || singer.device == SeatDevice::kMic;
    if (singer.device != SeatDevice::kWav) continue;
    auto* wav = new HostWavMic;
    std::string why;
    if (!wav->Open(singer.file.c_str(), why)) {
      TheDebug.Notify(kNoticeSystem, "host_seat %s: %s", singer.text.c_str(), why.c_str());
      gOptionsBad = true;
      delete wav;
      continue;
    }
    WavMics().push_back(wav);
  }
  if (WavMics().empty() || gOptionsBad) return;
  // The WAV files are the only microphones but for a person's seat on the host's own.
  if (!mic) {
    USBHostSetCapture("none");
    USBCaptureStop();
  }
  for (HostWavMic* wav : WavMics()) wav->Plug();
}

// "-host_autoplay" with seats makes the song's other instruments automatic.
void SeatTheOthersAutomatic() {
  std::string why;
  for (const char* inst : {"guitar", "bass", "drum", "vocals"}) {
    bool named = false;
    for (const SeatState& s : Seats()) named = named || s.seat.instrument == inst;
    if (named) continue;
    SeatState s;
    HostSeatParse(MakeString("%s=auto", inst), s.seat, why);
    s.implied = true;
    Seats().push_back(s);
  }
}

// The band as it joined on the band join screen, each player's slot, given back after the song
// (which seats its players by their instruments).
std::vector<std::pair<UserGuid, int>>& BandSlots() {
  static auto* sSlots = new std::vector<std::pair<UserGuid, int>>;
  return *sSlots;
}
bool gBandKeyboard = false;

// A song chosen in song selection is played by the band that joined: each player on the part
// and difficulty they chose, on the controller they joined with (the keyboard and a pad seated
// as that instrument, a singer on the microphones); with -host_autoplay the band and the song's
// other parts are automatic. A part the song lacks is sat out.
void SeatTheBand() {
  if (gBandSeats || !gFromSongSelect || !Seats().empty() || !TheBandUserMgr) return;
  std::vector<LocalBandUser*> band;
  for (LocalBandUser* u : TheBandUserMgr->GetLocalBandUsers()) {
    const TrackType track = u->GetTrackType();
    if (u->GetSlot() >= 0 && track >= 0 && track < kTrackNone) band.push_back(u);
  }
  if (band.empty()) return;
  std::stable_sort(band.begin(), band.end(), [](LocalBandUser* a, LocalBandUser* b) { return a->GetSlot() < b->GetSlot(); });
  gBandSeats = true;
  BandSlots().clear();
  for (LocalBandUser* u : band) {
    BandSlots().emplace_back(u->GetUserGuid(), u->GetSlot());
    SeatState s;
    s.seat.instrument = u->GetTrackSym().Str();
    s.seat.text = MakeString("the band's %s (player %d)", s.seat.instrument.c_str(), u->GetSlot() + 1);
    s.seat.difficulty = int(u->GetDifficulty());
    s.implied = true;
    s.seat.who = gAutoplay ? SeatWho::kAuto : SeatWho::kPerson;
    const char* name = JoypadHostName(u->GetPadNum());
    if (gAutoplay) {
    } else if (s.seat.instrument == "vocals") {
      s.seat.device = SeatDevice::kMic;
    } else if (name && std::string(name).compare(0, 9, "keyboard ") == 0) {
      // The menus' keyboard profile gives way to the instrument's, on the same pad.
      s.seat.device = SeatDevice::kKeyboard;
      gBandKeyboard = true;
      if (!HostPadsReseatKeyboard(SeatAs(s.seat))) s.seat.who = SeatWho::kNobody;
      s.asked = true;
      s.description = "keyboard";
    } else {
      s.seat.device = SeatDevice::kController;
      for (int i = 0; name && s.seat.controller.empty() && HostPadsFind(std::to_string(i).c_str()); i++) {
        if (std::string(HostPadsFind(std::to_string(i).c_str())) == name) s.seat.controller = std::to_string(i);
      }
      if (s.seat.controller.empty()) s.seat.who = SeatWho::kNobody;
    }
    Seats().push_back(s);
  }
  if (gAutoplay) SeatTheOthersAutomatic();
}

// After the band's song: the band's slots as it joined, the keyboard and the pads back as the
// menus have them.
void UnseatTheBand() {
  if (!gBandSeats) return;
  for (const SeatState& s : Seats()) {
    if (s.asked && s.seat.device == SeatDevice::kController) HostPadsSeatAs(s.seat.controller.c_str(), HostPadAs::kRemote);
  }
  if (gBandKeyboard) HostPadsReseatKeyboard(HostPadAs::kGuitar);
  Seats().clear();
  gSeatWaits = 0;
  gBandSeats = gBandKeyboard = false;
  if (TheBandUserMgr) {
    TheBandUserMgr->ResetSlots();
    for (const auto& [guid, slot] : BandSlots()) TheBandUserMgr->SetSlot(guid, slot);
  }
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
  if (gTutorial) {
    const Symbol inst(Tutorial().instrument.c_str());
    if (std::find(players.begin(), players.end(), inst) == players.end()) {
      TheDebug.Notify(kNoticeSystem, "play_tutorial_level: \"%s\" has no %s part", gSong, inst.Str());
      TutorialOver();
      return;
    }
    players = {inst};
  }
  if (players.empty()) {
    TheDebug.Notify(kNoticeSystem, "host_song: \"%s\" has no guitar, bass or drum track to play", gSong);
    Finish(1);
    return;
  }
  SeatTheBand();
  if (!Seats().empty() && !SeatsReady(song)) return;
  TheGameMode->SetMode(Symbol(gMode.mode.c_str()));
  // The profile's modifier, as its menu would have set it.
  if (TheFrontEndProfileMgr.GetHyperspeed() != gHyperspeed) TheFrontEndProfileMgr.SetHyperspeed(gHyperspeed);
  TheBandUserMgr->ResetSlots();
  const std::vector<LocalBandUser*>& users = TheBandUserMgr->GetLocalBandUsers();
  // The console hosts a session of its own around its first user, as the band's set-up would;
  // the seated players join it.
  RVSession* session = TheNet.GetSession();
  if (session && session->IsDisabled() && !users.empty()) session->Reset(users[0], false);
  if (Seats().empty()) {
    // The story's band: the player of the menus on the first instrument, on easy, the others
    // automatic.
    BandUser* menus = (gStorySet || gTutorial || gMenusPlayerAlone) && TheInputMgr ? TheInputMgr->GetUser() : nullptr;
    std::vector<LocalBandUser*> order(users);
    auto first = std::find(order.begin(), order.end(), menus ? menus->GetLocalBandUser() : nullptr);
    if (first != order.end()) std::rotate(order.begin(), first, first + 1);
    bool taken[kPlayers] = {};
    for (size_t i = 0; i < players.size() && i < order.size(); i++) {
      const int slot = HostSongBandSlot(players[i], taken);
      // Practice is one player's; the drum trainer's other tracks are its templates.
      if (gMenusPlayerAlone && i > 0) continue;
      const bool person = (gStorySet || gTutorial || gMenusPlayerAlone) && i == 0 && menus && !gAutoplay;
      if (slot >= 0) {
        Seat(order[i], players[i], !person && (gAutoplay || gStorySet), slot, person ? kDifficultyEasy : kDifficultyExpert);
      }
    }
  } else {
    SeatTheSeats(users, players);
  }
  // The story's performer holds its set already, and so does song selection's set list.
  MetaPerformer* set = MetaPerformer::Current();
  if (!gStorySet && !gFromSongSelect) {
    set->ResetSongs();
    set->SelectSong(0, Symbol(gSong));
  }
  std::string why;
  if (gMode.mode == "practice" && !HostPracticeChoose(gMode.section.c_str(), gMode.speedPercent, why)) {
    TheDebug.Notify(kNoticeSystem, "host_mode practice:%s: %s", gMode.section.c_str(), why.c_str());
    Finish(1);
    return;
  }
  // The mode's own in-game screen.
  static const Symbol kGameScreen("game_screen");
  const DataNode* named = TheGameMode->Property(kGameScreen, false);
  const char* name = named && named->Type() == kDataSymbol ? named->LiteralStr() : "game_screen";
  if (gTutorial) name = Tutorial().screen.c_str();
  // Online, the screen whose start every console of the session takes together.
  if (HostOnlineWanted()) name = "online_game_screen";
  UIScreen* screen = ObjectDir::sMainDir->Find<UIScreen>(name, false);
  if (!screen || !screen->HasPanel(TheGamePanel)) {
    TheDebug.Notify(kNoticeSystem, "host_song: there is no in-game screen \"%s\" with the game panel", name);
    Finish(1);
    return;
  }
  gGameScreen = screen;
  if (HostOnlineWanted()) {
    gStage = kOnlineSeating;
    return;
  }
  // A session of local players only starts at its next poll.
  TheNetSession->StartGame();
  // The loading screen first (its tip or voice-over), when the data root has one.
  UIScreen* loading = gFromSongSelect ? ObjectDir::sMainDir->Find<UIScreen>("loading_screen", false) : nullptr;
  if (loading) {
    TheUI->GotoScreen(loading, false, false);
    gStage = kLoadingScreen;
    return;
  }
  TheUI->GotoScreen(screen, false, false);
  gStage = kLoading;
}
// The story's set as its menus chose it: the local performer's song played as the story's
// mode; nothing happens while a song plays or without a set.
DataNode OnPlayStorySet(DataArray*) {
  auto* story = TheStory ? dynamic_cast<StoryPerformerLocal*>(TheStory->GetPerformer()) : nullptr;
  const Symbol song = story ? story->Song() : Symbol();
  if (*gSong && gStage != kDone) return DataNode(0);
  if (song.Null()) {
    TheDebug.Notify(kNoticeSystem, "play_story_set: the story has no set chosen to play");
    return DataNode(0);
  }
  StorySong() = song.Str();
  gSong = StorySong().c_str();
  gMode = HostMode();
  gMode.mode = "story";
  gStorySet = true;
  StartChosenSong();
  return DataNode(1);
}

// The tutorial menu's level: its song played as the tutorial mode, nothing while a song plays.
// (play_tutorial_level SONG INSTRUMENT SCREEN BACK_SCREEN); 0 when the song is not in the library.
DataNode OnPlayTutorialLevel(DataArray* a) {
  if (*gSong && gStage != kDone) return DataNode(0);
  if (a->Size() < 5) {
    TheDebug.Notify(kNoticeSystem, "play_tutorial_level: it takes a song, an instrument, a screen and a screen to go back to");
    return DataNode(0);
  }
  TutorialChoice c{a->ForceSym(1).Str(), a->ForceSym(2).Str(), a->ForceSym(3).Str(), a->ForceSym(4).Str()};
  if (!TheSongMgr->SongAudioData(Symbol(c.song.c_str()))) {
    TheDebug.Notify(kNoticeSystem, "play_tutorial_level: the song library has no song \"%s\"", c.song.c_str());
    return DataNode(0);
  }
  Tutorial() = c;
  gSong = Tutorial().song.c_str();
  gMode = HostMode();
  gMode.mode = "tutorial";
  gTutorial = true;
  gFromSongSelect = false;
  StartChosenSong();
  return DataNode(1);
}

// The level's script is done with it (completed, stopped on bad data, or left by the player): the
// song stops and the menu comes back, told why when it stopped.
DataNode OnTutorialLevelDone(DataArray* a) {
  if (!gTutorial) return DataNode(0);
  const bool completed = a->Size() > 1 && a->Int(1) != 0;
  const bool left = !completed && (a->Size() < 3 || !*a->Str(2));
  if (!completed && !left) {
    TheDebug.Notify(kNoticeSystem, "the tutorial level stopped: %s", a->Size() > 2 ? a->Str(2) : "");
    *DataVariable(Symbol("tut_message")) = DataNode(Symbol("tut_msg_stopped"));
  }
  TutorialOver();
  return DataNode(1);
}

// The story's menu a set's end goes to, once the autosave after it is over.
const char* gStoryScreen = "";

void GotoStoryScreen() {
  gSong = "";
  gStage = kDone;
  UIScreen* next = ObjectDir::sMainDir->Find<UIScreen>(gStoryScreen, false);
  if (next) TheUI->GotoScreen(next, false, false);
  else TheDebug.Notify(kNoticeSystem, "play_story_set: there is no screen \"%s\" to go back to", gStoryScreen);
}

// After a story song's end: the set's next song, or the menus' screen. What the set won is saved
// first, by the save screen's autosave with its message where the save screens run (the save jobs
// save it of themselves): a player who leaves from the set-complete screen keeps it.
void StorySongOver(bool lost) {
  auto* story = TheStory ? dynamic_cast<StoryPerformerLocal*>(TheStory->GetPerformer()) : nullptr;
  gStoryScreen = "story_song_screen";
  if (!lost && story && !story->Song().Null()) {
    gStage = kChoosing;
    return;
  }
  if (!lost && story) gStoryScreen = "story_set_complete_screen";
  else if (story && story->InChapterChallenge()) gStoryScreen = "story_challenge_screen";
  gStorySet = false;
  if (StartupAutosaveBegin()) {
    gStage = kStorySaving;
    return;
  }
  GotoStoryScreen();
}

// The tutorial's song is over, or cannot be played: the menu it was chosen in again.
void TutorialOver() {
  MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr;
  if (audio) audio->SetPaused(true);
  gSong = "";
  gTutorial = false;
  gStage = kDone;
  const char* screen = Tutorial().back.c_str();
  UIScreen* next = ObjectDir::sMainDir->Find<UIScreen>(screen, false);
  if (next) TheUI->GotoScreen(next, false, false);
  else TheDebug.Notify(kNoticeSystem, "play_tutorial_level: there is no screen \"%s\" to go back to", screen);
}

// A song of the training menus ended: back to the menu it came from.
void MenusSongOver() {
  const char* screen = gMode.mode == "practice" ? "practice_screen" : "drum_trainer_screen";
  gSong = "";
  gMenusPlayerAlone = false;
  gStage = kDone;
  if (UIScreen* next = ObjectDir::sMainDir->Find<UIScreen>(screen, false)) TheUI->GotoScreen(next, false, false);
  else TheDebug.Notify(kNoticeSystem, "host_play_practice: there is no screen \"%s\" to go back to", screen);
}

// A song chosen in song selection ends on the results screen, when the data root has one; the
// program goes on in the menus rather than leaving.
bool ShowResults() {
  UIScreen* results = gFromSongSelect ? ObjectDir::sMainDir->Find<UIScreen>("results_screen", false) : nullptr;
  if (!results) return false;
  TheUI->GotoScreen(results, false, false);
  gStage = kResults;
  return true;
}

// Past the results: song selection again, for the next song.
void BackToSongSelection() {
  UnseatTheBand();
  gSong = "";
  gFromSongSelect = false;
  gStage = kDone;
  UIScreen* songs = ObjectDir::sMainDir->Find<UIScreen>("song_select_screen", false);
  if (songs) TheUI->GotoScreen(songs, false, false);
  else TheDebug.Notify(kNoticeSystem, "host_song: there is no song selection (song_select_screen) to go back to");
}

// Past the results (and the autosave): the set list's next song, played by the same band,
// while the set has one; else song selection.
void NextSongOrSongSelection() {
  static std::string sNext;
  MetaPerformer* set = MetaPerformer::Current();
  const Symbol next = set && gFromSongSelect && !set->IsSetComplete() ? set->Song() : Symbol();
  if (next.Null() || !TheSongMgr->SongAudioData(next)) {
    BackToSongSelection();
    return;
  }
  sNext = next.Str();
  gSong = sNext.c_str();
  gStage = kChoosing;
}

// The results screen's confirm: the autosave with its message (where the save screens run and
// there is something to save), then the set list's next song or song selection.
DataNode OnResultsDone(DataArray*) {
  if (!*gSong || gStage != kResults) return DataNode(0);
  if (StartupAutosaveBegin()) {
    gStage = kResultsSaving;
  } else {
    NextSongOrSongSelection();
  }
  return DataNode(1);
}

DataNode OnResults(DataArray*) { return DataNode(Results()); }

// The pause menu's quit, done once the in-game screen is back: the song is left with nothing
// recorded.
bool gQuitAsked = false;
DataNode OnQuit(DataArray*) {
  if (!*gSong || gStage != kPlaying) return DataNode(0);
  gQuitAsked = true;
  return DataNode(1);
}

// The story's song ended: its results go through the story's performer, which moves the set on.
void CompleteStorySong() {
  auto* story = TheStory ? dynamic_cast<StoryPerformerLocal*>(TheStory->GetPerformer()) : nullptr;
  BandPerformer* band = TheGame ? TheGame->GetMainPerformer() : nullptr;
  if (!story || !band || TheGamePanel->GetResult() == 1) return;
  std::vector<BandUser*> users;
  for (Player* p : TheGame->GetActivePlayers()) users.push_back(p->GetUser());
  const int stars = band->GetNumStars();
  story->CompleteSong(users, stars, band->GetScore(), band->GetScore(), 0, stars, false);
  story->AdvanceSong(stars);
}
}  // namespace

const std::vector<std::string>& HostSongReport() { return Lines(); }

bool HostSongStemMuted() { return AnyStemMuted(); }

void HostSongSetPlayHook(void (*hook)()) { gPlayHook = hook; }
void HostSongSetEnterHook(void (*hook)()) { gEnterHook = hook; }
void HostSongSetWarmUp(void (*draw)()) { gWarmUp = draw; }

bool HostSongNamed() { return *gSong != 0; }

namespace {
// Song selection's move on: the set list's first song is played as a named song would be, by the
// program's seats (automatic players with -host_autoplay), until the band's menus seat them.
DataNode OnHostPlaySetlist(DataArray*) {
  static std::string sChosen;
  MetaPerformer* set = MetaPerformer::Current();
  Symbol song = set ? set->Song() : Symbol();
  if (song.Null() || *gSong) return DataNode(0);
  sChosen = song.Str();
  gSong = sChosen.c_str();
  gFromSongSelect = true;
  gStage = kChoosing;
  return DataNode(1);
}

// A training menu moves on: the song in that mode, the menus' player alone on it.
bool PlayFromTrainingMenu(const std::string& song, const HostMode& mode) {
  static std::string sSong;
  if (*gSong && gStage != kDone) return false;
  sSong = song;
  gSong = sSong.c_str();
  gMode = mode;
  gMenusPlayerAlone = true;
  StartChosenSong();
  return true;
}

// The drum trainer's menu: the trainer's song in its mode, the menus' player drumming.
DataNode OnHostPlayTrainer(DataArray*) {
  HostMode mode;
  mode.mode = "drum_trainer";
  return DataNode(int(PlayFromTrainingMenu("drum_trainer", mode)));
}

// The drum trainer's start button: its song ends (the trainer's never does by itself), and the
// game's end goes back to the trainer's menu.
DataNode OnHostEndTraining(DataArray*) {
  if (!gMenusPlayerAlone || gStage != kPlaying || !TheGamePanel || TheGamePanel->IsGameOver()) return DataNode(0);
  TheGamePanel->SetGameOver(true);
  return DataNode(1);
}

// The practice menu: (host_play_practice SONG SECTION SPEED), the section of the song at that speed
// (percent); a section the song lacks ends the run with the notice naming its sections.
DataNode OnHostPlayPractice(DataArray* msg) {
  HostMode mode;
  std::string why;
  const std::string text = MakeString("practice:%s:%d", msg->Str(2), msg->Int(3));
  if (!HostModeParse(text.c_str(), mode, why)) {
    TheDebug.Notify(kNoticeSystem, "host_play_practice: %s", why.c_str());
    return DataNode(0);
  }
  return DataNode(int(PlayFromTrainingMenu(msg->Str(1), mode)));
}
}  // namespace

void HostSongInit() {
  DataRegisterFunc("play_story_set", OnPlayStorySet);
  DataRegisterFunc("play_tutorial_level", OnPlayTutorialLevel);
  DataRegisterFunc("tutorial_level_done", OnTutorialLevelDone);
  DataRegisterFunc(Symbol("host_play_trainer"), OnHostPlayTrainer);
  DataRegisterFunc(Symbol("host_play_practice"), OnHostPlayPractice);
  DataRegisterFunc(Symbol("host_end_training"), OnHostEndTraining);
  DataRegisterFunc(Symbol("host_play_setlist"), OnHostPlaySetlist);
  DataRegisterFunc(Symbol("host_song_results"), OnResults);
  DataRegisterFunc(Symbol("host_song_results_done"), OnResultsDone);
  DataRegisterFunc(Symbol("host_song_quit"), OnQuit);
  gSong = OptionStr("host_song", "");
  HostOnlineInit(gSong);
  gAutoplay = OptionBool("host_autoplay", false);
  gHyperspeed = OptionBool("host_hyperspeed", false);
  std::string why;
  const char* mode = OptionStr("host_mode", nullptr);
  if (mode && !HostModeParse(mode, gMode, why)) {
    TheDebug.Notify(kNoticeSystem, "host_mode %s: %s", mode, why.c_str());
    gOptionsBad = true;
  }
  bool controllers = false;
  while (const char* text = OptionStr("host_seat", nullptr)) {
    SeatState s;
    if (!HostSeatParse(text, s.seat, why)) {
      TheDebug.Notify(kNoticeSystem, "host_seat %s: %s", text, why.c_str());
      gOptionsBad = true;
      continue;
    }
    controllers = controllers || (s.seat.who == SeatWho::kPerson && !Sung(s.seat));
    Seats().push_back(s);
  }
  std::vector<HostSeat> seats;
  for (const SeatState& s : Seats()) seats.push_back(s.seat);
  std::string conflict = HostSeatsConflict(seats, HeadToHead());
  if (!conflict.empty()) {
    TheDebug.Notify(kNoticeSystem, "host_seat: %s", conflict.c_str());
    gOptionsBad = true;
  }
  SeatTheSingers();
  if (!Seats().empty() && gAutoplay) SeatTheOthersAutomatic();
  if (!*gSong && (!Seats().empty() || gOptionsBad || mode)) {
    // Without a song, a person on the keyboard keeps it seated as the instrument for the menus
    // (its frets and strum are the buttons); nobody else has anything to be seated for.
    bool menus = false;
    for (const SeatState& s : Seats()) {
      if (menus || gOptionsBad || mode || s.seat.who != SeatWho::kPerson ||
          s.seat.device != SeatDevice::kKeyboard) {
        continue;
      }
      if (!HostPadsOpened()) HostControllersInit();
      menus = HostPadsSeatKeyboard(SeatAs(s.seat));
    }
    // A WAV singer sings into the menus' microphone set-up.
    menus = menus || (!gOptionsBad && !mode && !WavMics().empty());
    const char* option = Seats().empty() && !gOptionsBad ? "host_mode" : "host_seat";
    Seats().clear();
    if (menus) return;
    TheDebug.Notify(kNoticeSystem, "%s: no song to play: name it with -host_song NAME", option);
    Finish(1);
    return;
  }
  // A person's controller is read even headless.
  if (controllers && !HostPadsOpened()) HostControllersInit();
  if (*gSong && gOptionsBad) Finish(1);
}

namespace {
// Until the band's set-up screens add the players to the session, the player who takes the menus
// leads the band, as the session manager makes its first local player the leader: song selection
// moves on only on the leader's console. A console in another's session hears its leader from
// that console, and has none between its join and that word.
void LeadTheBand() {
  if (*gSong || !TheSessionMgr || TheSessionMgr->GetLeaderUser() || !TheInputMgr) return;
  if (TheNetSession && !TheNetSession->IsLocal()) return;
  BandUser* user = TheInputMgr->GetUser();
  if (user && user->IsLocal()) TheSessionMgr->SetLeader(user->GetUserGuid());
}
}  // namespace

void HostSongPoll() {
  LeadTheBand();
  // Only a song named can be played alone online.
  if (*gSong) HostOnlinePoll();
  // The microphones are delivered to from their plugging on; they sing once the song plays.
  const float songMs = gStage == kPlaying ? TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) * 1000 : -1;
  for (HostWavMic* mic : WavMics()) {
    // In the menus, with no song chosen, they sing from their first pass there.
    if (*gSong) {
      mic->Poll(songMs);
    } else {
      mic->PollMenus(TheTaskMgr.UISeconds());
    }
  }
  switch (*gSong ? gStage : kDone) {
    case kChoosing:
      if (HostOnlineWanted() && !HostOnlineBandGathered()) break;
      ChooseSong();
      return;
    case kOnlineSeating:
      if (!HostOnlineSeated()) break;
      TheUI->GotoScreen(gGameScreen, false, false);
      gStage = kLoading;
      break;
    case kLoadingScreen:
      // Once it is up, the song loads behind it; it stays until the in-game screen is ready.
      if (TheUI->InTransition() || !TheUI->CurrentScreen() || TheUI->CurrentScreen()->Name() != std::string("loading_screen")) break;
      TheUI->GotoScreen(gGameScreen, false, false);
      gStage = kLoading;
      break;
    case kLoading:
      if (TheGamePanel->LoadFailed()) {
        // A song chosen in the menus that cannot load (the game told why) leaves the band there.
        if (gFromSongSelect) {
          // Once the change to the in-game screen is over, which the failed load lets happen.
          if (TheUI->InTransition()) break;
          Line(MakeString("host_song %s: it could not be loaded; back to song selection", gSong));
          BackToSongSelection();
          return;
        }
        Finish(1);
        return;
      }
      // The screen enters once the game is ready.
      if (!TheGamePanel->IsUp()) break;
      // Its load stands in for the loading screen, whose end fades the venue's crowd in.
      if (TheTqCrowdAudio) TheTqCrowdAudio->FadeInFromLoading();
      // The players take up the tracks given them, as the track panel tells them when it shows them.
      for (Player* p : TheGame->GetActivePlayers()) p->Handle(Message(Symbol("on_new_track")), false);
      SetTimingErrors();
      gStage = kPlaying;

      // Drawn once, unhurried, while the song waits to start: a first play compiles every
      // program of the screen (seconds on the software rasteriser with a cold shader cache).
      // Headless nobody sees the frames, and the pictures' runs keep their frames as they were.
      if (gWarmUp && VIHostWindowShown() && GXHostRunningExecutor() == kGXHostGL) {
        gWarmUp();
        GXDrawDone();
      }
      if (gEnterHook) gEnterHook();
      break;
    case kPlaying:
      if (gQuitAsked && !TheUI->InTransition()) {
        gQuitAsked = false;
        Line(MakeString("host_song %s: quit from the pause menu", gSong));
        if (MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr) audio->SetPaused(true);
        // Back to the menus the song was chosen in; a song the options named leaves the program.
        if (gStorySet) {
          StorySongOver(true);
        } else if (gFromSongSelect) {
          BackToSongSelection();
        } else {
          Finish(0);
        }
        return;
      }
      WatchControllers();
      SeatSingers();
      if (HostOnlineWanted()) HostOnlinePlaying(songMs);
      if (gMode.mode == "practice") HostPracticePoll();
      if (gPlayHook) gPlayHook();
      if (AnyStemMuted()) gMutedFrames++;
      // A tutorial's song is the lessons' background: the level's script ends the level.
      if (TheGamePanel->IsGameOver() && !gTutorial) {
        Report();
        // The end of the set's song, as the results screen's script would have it: its results
        // recorded into the profiles (scores, records, accomplishments), then the set moved on by
        // the band's stars.
        if (gStorySet) {
          CompleteStorySong();
        } else if (MetaPerformer::Current() == &TheQuickplayPerformer()) {
          TheQuickplayPerformer().TriggerSongCompletion();
          BandPerformer* band = TheGame ? TheGame->GetMainPerformer() : nullptr;
          TheQuickplayPerformer().AdvanceSong(band ? band->GetNumStars() : 0);
        }
        // A song whose audio failed on the way ended there: it was not played through.
        MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr;
        if (audio && audio->FailedAtMs() >= 0) {
          Finish(1);
          return;
        }
        // The song stops at the game's end; a band that lost is shown its failure first.
        if (audio) audio->SetPaused(true);
        if (TheGamePanel->GetResult() != 1) {
          if (gStorySet) {
            StorySongOver(false);
            return;
          }
          if (gMenusPlayerAlone) {
            MenusSongOver();
            return;
          }
          if (!ShowResults()) Finish(0);
          return;
        }
        gStage = kFailedShown;
        gFailedAt = OSGetTime();
      }
      break;
    case kFailedShown:
      if (gPlayHook) gPlayHook();
      gFailedPasses++;
      if (FailedShownMs() >= kFailedShownMs) {
        if (gStorySet) {
          StorySongOver(true);
          return;
        }
        if (gMenusPlayerAlone) {
          MenusSongOver();
          return;
        }
        if (!ShowResults()) Finish(0);
        return;
      }
      break;
    case kResults:
      break;
    case kResultsSaving:
      if (StartupAutosaveDone()) NextSongOrSongSelection();
      break;
    case kStorySaving:
      if (StartupAutosaveDone()) GotoStoryScreen();
      break;
    case kSaving:
      if (StartupAutosaveDone() && UploadsOver()) {
        gStage = kDone;
        TheDebug.Exit(gFinishStatus, true);
        return;
      }
      break;
    case kDone:
      break;
  }
  // The pump moves a frame's audio on each pass.
  if (AIHostOutput() == kAIOutputPump) AIHostPump(kPumpFrames, nullptr);
}
