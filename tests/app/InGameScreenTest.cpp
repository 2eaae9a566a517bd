// The in-game screen as a player sees it: the demo song played to a chosen frame on the pump
// output (a frame's audio mixed each pass, so every run draws the same frames) and drawn on the
// software rasteriser, for one, two and four players, the venue behind the tracks; the venue's
// camera cutting in every section; and a gem crossing the now bar on the frame its note sounds
// in the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "audio/BinkClip.h"
#include "audio/Faders.h"
#include "audio/Sequence.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "audio/WavClip.h"
#include "bandobjects/TqCharacter.h"
#include "bandobjects/BandCrowdMeter.h"
#include "bandobjects/BandLabel.h"
#include "bandobjects/BandStarMeter.h"
#include "bandobjects/BandTrack.h"
#include "bandobjects/CrowdMeterIcon.h"
#include "bandobjects/TqCrowdAudio.h"
#include "bandobjects/TqDirector.h"
#include "character/CharClipSamples.h"
#include "character/CharLipSync.h"
#include "bandobjects/GemTrackDir.h"
#include "bandobjects/StreakMeter.h"
#include "bandobjects/VocalTrackDir.h"
#include "bandobjects/TrackPanelDirBase.h"
#include "gameplay/Player.h"
#include "gameplay/Game.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Trans.h"
#include "songdata/MasterAudio.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "track/TrackPanel.h"
#include "track/TrackWidget.h"
#include "util/BufStream.h"
#include "util/MakeString.h"
#include "world/CamShot.h"
#include "world/WorldDir.h"
#include "script/Task.h"

namespace {

struct InGameCase {
  const char* name;  // the goldens' prefix
  std::vector<const char*> seats;
  // The pictures: the main loop's pass (at 60 frames a second) and the picture's name; the run
  // ends at the last.
  std::vector<std::pair<int, const char*>> shots;
};

const InGameCase kInGameCases[] = {
    {"ingame_1p", {"-host_seat", "guitar=auto"}, {{420, "07s"}, {900, "15s"}, {1800, "30s"}}},
    {"ingame_2p", {"-host_seat", "guitar=auto", "-host_seat", "drums=auto"}, {{420, "07s"}, {900, "15s"}, {1800, "30s"}}},
    // The band of four also at the drum fill closing the verse (its crash in view) and into the big
    // ending, the camera's shot noted every frame.
    {"ingame_4p", {"-host_autoplay"}, {{420, "07s"}, {900, "15s"}, {1400, "23s"}, {1800, "30s"}, {2760, "46s"}}},
};

// The venue's camera through the song: a line "SECONDS SHOT" at the song's start and whenever the
// shot changes, after a first line saying whether the venue director picks shots at all.
std::vector<std::string>& InGameShotLog() {
  static auto* sLog = new std::vector<std::string>;
  return *sLog;
}

// The singer's jaw (its hinge in degrees, 0 closed, negative open) at every pass: "jaw SECONDS DEG".
std::vector<std::string>& InGameJawLog() {
  static auto* sLog = new std::vector<std::string>;
  return *sLog;
}

void InGameNoteJaw() {
  // The singer's ("jaw"), and the backing guitarist's ("jaw_dorvil").
  for (int member : {2, 0}) {
    TqCharacter* c = TheTqDirector ? TheTqDirector->GetCharacter(member) : nullptr;
    RndTransformable* jaw = c ? c->Find<RndTransformable>("bone_jaw.trans", false) : nullptr;
    if (!jaw) continue;
    const float deg = std::atan2(jaw->LocalXfm().m.x.y, jaw->LocalXfm().m.x.x) * 57.29578f;
    InGameJawLog().push_back(MakeString("%s %.4f %.2f", member == 2 ? "jaw" : "jaw_dorvil",
                                        TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), deg));
  }
}

// The venue crowd's sound at every pass where it changes: "crowd SECONDS STATE LEVEL BED BANK
// DEPLOYS" (the state 1 intro, 2 playing, 3 won, 4 ended; "-" for no bed or bank), or "crowd -"
// while there is none.
std::vector<std::string>& InGameCrowdLog() {
  static auto* sLog = new std::vector<std::string>;
  return *sLog;
}

void InGameNoteCrowd() {
  TqCrowdAudio* c = TheTqCrowdAudio;
  std::string now = !c ? "-"
                       : MakeString("%d %d %s %s %d", int(c->GetState()), c->Excitement(),
                                    c->CurrentBed() ? c->CurrentBed()->Name() : "-",
                                    c->Bank() && *c->Bank()->GetPathName() ? c->Bank()->GetPathName() : "-",
                                    c->DeployCount());
  static std::string sLast;
  if (!InGameCrowdLog().empty() && now == sLast) return;
  sLast = now;
  InGameCrowdLog().push_back(MakeString("crowd %.3f %s", TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), now.c_str()));
}

// The drum track's fill at every pass where it changes: "fill SECONDS LANES CRASHES", the mash
// strips drawn (one a lane of an open fill) and the crashes.
std::vector<std::string>& InGameFillLog() {
  static auto* sLog = new std::vector<std::string>;
  return *sLog;
}

// How far above the drum track's now line the lowest lane of an open fill began, over the run
// (FLT_MAX while none opened).
float& InGameFillLowest() {
  static float sLowest = FLT_MAX;
  return sLowest;
}

// The stems at every pass where they change: "stem SECONDS MUTED FADED", whether any stem's mute
// (a miss, a pass) and any stem's drum fill fade are down or going down.
std::vector<std::string>& InGameStemLog() {
  static auto* sLog = new std::vector<std::string>;
  return *sLog;
}

void InGameNoteStems() {
  static const Symbol kDrumFill("drum_fill");
  MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr;
  Stream* stream = audio ? audio->GetStream() : nullptr;
  bool faded = false;
  for (int c = 0; stream && c < audio->NumChannels(); c++) {
    FaderGroup* faders = stream->ChannelFaders(c);
    Fader* fill = faders ? faders->FindLocal(kDrumFill, false) : nullptr;
    faded = faded || (fill && fill->GetTargetDb() < 0);
  }
  std::string now = MakeString("%d %d", int(HostSongStemMuted()), int(faded));
  static std::string sLast;
  if (!InGameStemLog().empty() && now == sLast) return;
  sLast = now;
  InGameStemLog().push_back(MakeString("stem %.3f %s", TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), now.c_str()));
}

void InGameNoteFill() {
  InGameNoteStems();
  TrackPanelDirBase* panel = GetTrackPanelDir();
  GemTrackDir* drums = panel ? panel->Find<GemTrackDir>("drum", false) : nullptr;
  if (!drums) return;
  int lanes = 0, crashes = 0;
  const float nowY = drums->SecondsToY(TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo));
  for (const char* lane : {"drum_mash_red.wid", "drum_mash_yellow.wid", "drum_mash_blue.wid", "drum_mash_green.wid"}) {
    TrackWidget* w = drums->Find<TrackWidget>(lane, false);
    if (!w) continue;
    lanes += int(w->Instances().size());
    for (const RndMultiMesh::Instance& i : w->Instances()) {
      InGameFillLowest() = std::min(InGameFillLowest(), i.xfm.v.y - nowY);
    }
  }
  if (TrackWidget* w = drums->Find<TrackWidget>("crash.wid", false)) crashes = int(w->Instances().size());
  std::string now = MakeString("%d %d", lanes, crashes);
  static std::string sLast;
  if (!InGameFillLog().empty() && now == sLast) return;
  sLast = now;
  InGameFillLog().push_back(MakeString("fill %.3f %s", TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), now.c_str()));
}

// The singer's meters once, at 30 s (the chorus, four phrases sung): "vox STREAK_METER SHOWING
// MULTIPLIER PARTS BARS ENERGY_METER SHOWING", "-" for a meter not bound.
std::string& InGameVoxLine() {
  static auto* sLine = new std::string;
  return *sLine;
}

void InGameNoteVox() {
  if (!InGameVoxLine().empty() || TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) < 30) return;
  TrackPanel* panel = GetTrackPanel();
  for (Track* track : panel ? panel->Tracks() : std::vector<Track*>()) {
    BandTrack* hud = track ? track->GetBandTrack() : nullptr;
    VocalTrackDir* vox = hud ? hud->AsVocalTrackDir() : nullptr;
    if (!vox) continue;
    StreakMeter* streak = vox->GetStreakMeter();
    RndDir* power = vox->StarPowerMeter();
    InGameVoxLine() = MakeString("vox %s %d %d %d %d %s %d", streak ? streak->Name() : "-", streak && streak->Showing(),
                                 streak ? streak->GetMultiplierToShow() : 0, streak ? streak->NumParts() : 0,
                                 streak && streak->HasPartBars(), power ? power->Name() : "-", power && power->Showing());
  }
}

// Whether a sequence has a sound playing now.
bool InGameSounding(Sequence* seq) { return seq && !seq->Insts().empty(); }

// The crowd's cues as they start, "crowd_clap BEAT LEVEL" and "crowd_closeup SECONDS SHOT", and its
// loading fader, "crowd_loading SECONDS DB" on the first pass and once it is up.
void InGameNoteCrowdCues(const char* shot) {
  TqCrowdAudio* c = TheTqCrowdAudio;
  if (!c || !c->Bank()) return;
  static bool sClapping = false, sCloseup = false, sLoadingSeen = false, sLoadingUp = false;
  const bool clapping = InGameSounding(TheSynth->Find<Sequence>("claps"));
  if (clapping && !sClapping) {
    InGameCrowdLog().push_back(MakeString("crowd_clap %.3f %d", TheTaskMgr.Beat(), c->Excitement()));
  }
  sClapping = clapping;
  const bool closeup = InGameSounding(c->Bank()->Find<Sequence>("crowd_closeup.cue", false));
  if (closeup && !sCloseup) {
    InGameCrowdLog().push_back(MakeString("crowd_closeup %.3f %s", TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), shot));
  }
  sCloseup = closeup;
  const float loading = c->LoadingFader()->mVal;
  if (!sLoadingSeen || (!sLoadingUp && loading == 0)) {
    InGameCrowdLog().push_back(MakeString("crowd_loading %.3f %g", TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), loading));
  }
  sLoadingSeen = true;
  sLoadingUp = sLoadingUp || loading == 0;
}

// The framed member's face at every pass of a member's medium or close shot: "face SECONDS SHOT X
// Y R", its centre (between the eyes) and its radius normalised to the screen's width and height
// from the top left.
std::vector<std::string>& InGameFaceLog() {
  static auto* sLog = new std::vector<std::string>;
  return *sLog;
}

void InGameNoteFace(CamShot* at, const std::string& shot) {
  if (shot.find("_medium_") == std::string::npos && shot.find("_close_") == std::string::npos) return;
  RndCam* cam = at ? at->GetCam() : nullptr;
  for (int i = 0; cam && TheTqDirector && i < 4; i++) {
    TqCharacter* c = TheTqDirector->GetCharacter(i);
    if (!c || shot.find(std::string("_") + c->Name()) == std::string::npos) continue;
    auto* l = c->Find<RndTransformable>("L_eye.trans", false);
    auto* r = c->Find<RndTransformable>("R_eye.trans", false);
    if (!l || !r) return;
    // The head's radius is 4.4 inches (the band is made in inches, the venue in metres); its
    // outline is taken a little wider.
    const Vector3 at = (l->WorldXfm().v + r->WorldXfm().v) * 0.5f;
    Vector2 centre, top;
    if (cam->WorldToScreen(at, centre) <= 0) return;
    cam->WorldToScreen(at + cam->WorldXfm().m.z * 0.13f, top);
    const float radius = std::max(std::fabs(top.y - centre.y), 0.0f);
    InGameFaceLog().push_back(MakeString("face %.3f %s %.4f %.4f %.4f", TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo),
                                         shot.c_str(), centre.x, centre.y, radius));
    return;
  }
}

void InGameNoteShot() {
  InGameNoteJaw();
  InGameNoteCrowd();
  InGameNoteFill();
  InGameNoteVox();
  CamShot* shot = TheWorld ? TheWorld->GetCameraManager().CurrentShot() : nullptr;
  std::string name = shot ? shot->Name() : "-";
  InGameNoteCrowdCues(name.c_str());
  InGameNoteFace(shot, name);
  std::vector<std::string>& log = InGameShotLog();
  if (log.empty() || log.back().substr(log.back().find(' ') + 1) != name) {
    log.push_back(MakeString("%.3f %s", TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo), name.c_str()));
  }
}

void InGameWatchShots() { HostSongSetPlayHook(InGameNoteShot); }

void InGameRecordShots() {
  std::ofstream out(gAppRunResult);
  bool picks = false;
  if (TheTqDirector) {
    DataArrayPtr probe(DataNode(static_cast<Cvn::Object*>(TheTqDirector)), DataNode(Symbol("select_camera")));
    picks = TheTqDirector->Handle(probe.Ptr(), false).Type() != kDataUnhandled;
  }
  out << "picks " << int(picks) << "\n";
  for (const std::string& l : InGameShotLog()) out << l << "\n";
  for (const std::string& l : InGameJawLog()) out << l << "\n";
  for (const std::string& l : InGameFaceLog()) out << l << "\n";
  // Each player's HUD at the exit: "hud INSTRUMENT ICON ENERGY METER", the letter of the player's
  // crowd meter icon ('-' for none), the player's band energy and the level its meter shows.
  TrackPanel* panel = GetTrackPanel();
  TrackPanelDirBase* dir = GetTrackPanelDir();
  BandCrowdMeter* crowd = dir ? dir->GetCrowdMeter() : nullptr;
  for (Track* track : panel ? panel->Tracks() : std::vector<Track*>()) {
    BandTrack* hud = track ? track->GetBandTrack() : nullptr;
    Player* player = track ? track->GetPlayer() : nullptr;
    if (!hud || !player) continue;
    CrowdMeterIcon* icon = crowd ? crowd->Icon(hud->InstrumentNum()) : nullptr;
    BandLabel* label = icon ? icon->IconLabel() : nullptr;
    auto* meter = dynamic_cast<BandStarMeter*>(hud->StarPowerMeter());
    out << "hud " << hud->Instrument().Str() << " " << (label && !label->Icon().empty() ? label->Icon().c_str() : "-")
        << " " << player->GetEnergy() << " " << (meter ? meter->DisplayValue() : -1) << "\n";
  }
  for (const std::string& l : InGameCrowdLog()) out << l << "\n";
  for (const std::string& l : InGameFillLog()) out << l << "\n";
  for (const std::string& l : InGameStemLog()) out << l << "\n";
  out << "fill_lowest " << InGameFillLowest() << "\n";
  if (!InGameVoxLine().empty()) out << InGameVoxLine() << "\n";
  // The venue's stingers, "crowd_stinger NAME FILE" for each the bank holds.
  ObjectDir* bank = TheTqCrowdAudio ? TheTqCrowdAudio->Bank() : nullptr;
  for (const char* name : {"venue_intro", "venue_outro"}) {
    if (BinkClip* clip = bank ? bank->Find<BinkClip>(name, false) : nullptr) {
      out << "crowd_stinger " << name << " " << clip->GetFile().c_str() << "\n";
    }
  }
}

struct InGameRun {
  std::map<std::string, GXHostImage> pictures;
  std::vector<std::string> shots;
  std::vector<std::pair<float, float>> jaw;  // song seconds, the singer's jaw in degrees
  std::vector<std::pair<float, float>> backingJaw;  // the same of the guitarist, who sings a harmony
  // The "hud" lines of the exit, without their word.
  std::vector<std::string> huds;
  std::vector<std::string> crowd;             // InGameNoteCrowd's lines
  std::vector<std::pair<float, std::pair<int, int>>> fill;  // song seconds, the fill's lanes and crashes
  std::vector<std::pair<float, std::pair<bool, bool>>> stems;  // song seconds, a mute and the fill's fade down
  std::string vox;                            // InGameNoteVox's line
  std::vector<std::string> crowdCues;         // the "crowd_" lines, without their "crowd_"
  std::vector<std::string> faces;             // InGameNoteFace's lines, without their "face "
  float fillLowest = FLT_MAX;                 // InGameFillLowest at the exit
};

// Each case's run, made once for the tests that look at it.
const InGameRun& InGameRunOf(const InGameCase& c) {
  static auto* sRuns = new std::map<std::string, InGameRun>;
  auto found = sRuns->find(c.name);
  if (found != sRuns->end()) return found->second;
  InGameRun& run = (*sRuns)[c.name];
  PinSoftwareRasteriser();
  TempDir dir;
  std::vector<std::string> files;
  for (const auto& [pass, name] : c.shots) files.push_back(dir.File((std::string(name) + ".png").c_str()));
  std::string frames = std::to_string(c.shots.back().first);
  // Only the frames shortly before a picture are drawn (the rest by the null executor): enough for
  // what is rendered into textures and the post-processing to be the picture's own.
  std::vector<const char*> args = {"-host_song", "demo", "-host_headless", "-host_gfx", "gl", "-host_audio", "pump",
                                   "-host_frames", frames.c_str(), "-host_shot_lead", "30"};
  std::vector<std::string> passes;
  for (const auto& [pass, name] : c.shots) passes.push_back(std::to_string(pass));
  for (size_t i = 0; i + 1 < c.shots.size(); i++) args.insert(args.end(), {"-host_shot_at", passes[i].c_str(), files[i].c_str()});
  args.insert(args.end(), {"-host_shot", files.back().c_str()});
  args.insert(args.end(), c.seats.begin(), c.seats.end());
  for (std::string& line : RunAppRecording(args, InGameRecordShots, 0, "", InGameWatchShots)) {
    if (line.rfind("crowd ", 0) == 0) {
      run.crowd.push_back(line);
      continue;
    }
    if (line.rfind("face ", 0) == 0) {
      run.faces.push_back(line.substr(5));
      continue;
    }
    if (line.rfind("crowd_", 0) == 0) {
      run.crowdCues.push_back(line.substr(6));
      continue;
    }
    float t = 0, deg = 0;
    int lanes = 0, crashes = 0;
    if (line.rfind("vox ", 0) == 0) {
      run.vox = line;
    } else if (std::sscanf(line.c_str(), "fill_lowest %f", &t) == 1) {
      run.fillLowest = t;
    } else if (std::sscanf(line.c_str(), "fill %f %d %d", &t, &lanes, &crashes) == 3) {
      run.fill.push_back({t, {lanes, crashes}});
    } else if (std::sscanf(line.c_str(), "stem %f %d %d", &t, &lanes, &crashes) == 3) {
      run.stems.push_back({t, {lanes != 0, crashes != 0}});
    } else if (line.rfind("hud ", 0) == 0) {
      run.huds.push_back(line.substr(4));
    } else if (std::sscanf(line.c_str(), "jaw %f %f", &t, &deg) == 2) {
      run.jaw.emplace_back(t, deg);
    } else if (std::sscanf(line.c_str(), "jaw_dorvil %f %f", &t, &deg) == 2) {
      run.backingJaw.emplace_back(t, deg);
    } else {
      run.shots.push_back(line);
    }
  }
  for (size_t i = 0; i < c.shots.size(); i++) {
    run.pictures[c.shots[i].second] = ReadAppShot(files[i]);
  }
  return run;
}

TEST(InGameScreen, TheDemoAtItsTimesForOneTwoAndFourPlayers) {
  // One run a player count, to 30 s (the chorus) at 60 frames a second, with pictures on the way
  // at 7 s (the intro, the verse's first gems to come) and 15 s (the verse's runs); the band of
  // four on into the big ending (46 s). The venue shows behind the tracks.
  for (const InGameCase& c : kInGameCases) {
    SCOPED_TRACE(c.name);
    const InGameRun& run = InGameRunOf(c);
    for (const auto& [pass, time] : c.shots) {
      SCOPED_TRACE(time);
      auto it = run.pictures.find(time);
      ASSERT_NE(it, run.pictures.end());
      ASSERT_EQ(it->second.width, 608);
      EXPECT_TRUE(MatchesGolden((std::string(c.name) + "_" + time).c_str(), it->second, 4, 0.01));
    }
  }
}

// Each player's HUD at the end of each run: the player's crowd meter icon shows the instrument's
// letter (the singers' the count of harmony parts), and the band-energy meter (the singer's too)
// shows the energy the player won from the star phrases, which every band wins some of by 30 s.
TEST(InGameScreen, EachPlayersCrowdIconHasItsLetterAndItsMeterItsEnergy) {
  const std::map<std::string, std::string> kLetters = {{"guitar", "G"}, {"drum", "D"}, {"bass", "B"}, {"vocals", "3"}};
  for (const InGameCase& c : kInGameCases) {
    SCOPED_TRACE(c.name);
    const InGameRun& run = InGameRunOf(c);
    EXPECT_EQ(run.huds.size(), c.seats.size() == 1 ? 4u : c.seats.size() / 2);
    float most = 0;
    for (const std::string& line : run.huds) {
      SCOPED_TRACE(line);
      char instrument[32] = {}, icon[8] = {};
      float energy = -1, meter = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "%31s %7s %f %f", instrument, icon, &energy, &meter), 4);
      ASSERT_TRUE(kLetters.count(instrument));
      EXPECT_EQ(icon, kLetters.at(instrument));
      // The meter chases the energy at half a meter a second; a deployment's drain is slower.
      EXPECT_NEAR(meter, energy, 0.02f);
      // The singers' star phrase closes the verse.
      if (std::string(instrument) == "vocals") { EXPECT_GT(energy, 0.2f); }
      most = std::max(most, energy);
    }
    EXPECT_GT(most, 0.2f) << "no player's energy shows";
  }
}

// The automatic drummer of the band of four has the energy to deploy once its second star phrase
// ends (20 s): the fill closing the verse (22 s to 24 s) opens as it comes into view, its four
// pads' lanes drawn and its crash at its end, and no fill shows in the chorus.
TEST(InGameScreen, TheDrummersFillOpensOnceItsEnergyCanBeDeployedWithItsCrashAtItsEnd) {
  const InGameRun& run = InGameRunOf(kInGameCases[2]);
  ASSERT_FALSE(run.fill.empty()) << "no drum track";
  float opened = -1, crashed = -1;
  for (const auto& [t, drawn] : run.fill) {
    SCOPED_TRACE(t);
    if (t < 19.5f) { EXPECT_EQ(drawn.first, 0) << "a fill before the energy could be deployed"; }
    if (opened < 0 && drawn.first > 0) {
      opened = t;
      EXPECT_EQ(drawn.first, 4);
    }
    if (crashed < 0 && drawn.second > 0) crashed = t;
    if (t > 27 && t < 40) { EXPECT_EQ(drawn.first, 0) << "a fill in the chorus"; }
  }
  EXPECT_GE(opened, 19.5f);
  EXPECT_LT(opened, 22);
  // Played, the fill is eaten at the now bar as a held sustain is: its lanes reach the bar, never
  // past it.
  EXPECT_GE(run.fillLowest, 0) << "a fill's lane reaches below the now bar";
  EXPECT_LT(run.fillLowest, 1) << "the fill's lanes never reached the now bar";
  EXPECT_GT(crashed, opened - 0.01f);
  EXPECT_LT(crashed, 24);
}

// The automatic drummer plays the fill as a player would: the drum stem fades under it from its
// first beat (22 s) and returns at its end (24 s), and no lane mutes there, nor after it for
// longer than to the chorus's next hit a quarter of a second on.
TEST(InGameScreen, UnderTheAutomaticDrummersFillTheStemFadesAndNoLaneStaysMuted) {
  const InGameRun& run = InGameRunOf(kInGameCases[2]);
  ASSERT_FALSE(run.stems.empty()) << "no song audio";
  float faded = -1, restored = -1, mutedAt = -1;
  bool fading = false;
  for (const auto& [t, state] : run.stems) {
    SCOPED_TRACE(t);
    const auto [muted, fade] = state;
    if (fade && !fading && t > 21) faded = t;
    if (!fade && fading && faded > 0) restored = t;
    fading = fade;
    if (t < 21 || t > 30) continue;
    if (muted && mutedAt < 0) {
      mutedAt = t;
      EXPECT_GE(t, 24) << "a lane muted under the fill";
      EXPECT_LT(t, 24.1f) << "a lane muted past the fill";
    } else if (!muted && mutedAt >= 0) {
      EXPECT_LT(t - mutedAt, 0.3f) << "a lane muted at " << mutedAt << " stayed muted";
      mutedAt = -1;
    }
  }
  EXPECT_LT(mutedAt, 0) << "a lane muted at " << mutedAt << " stayed muted";
  EXPECT_NEAR(faded, 22, 0.05f);
  EXPECT_NEAR(restored, 24, 0.05f);
}

// The singer's HUD in the chorus: the configuration bound the vocal track's streak and energy
// meters and shows them; the streak meter has a bar for each of the three parts and shows the
// multiplier four well-sung phrases have reached.
TEST(InGameScreen, TheSingersStreakAndEnergyMetersAreBoundShownAndFed) {
  const InGameRun& run = InGameRunOf(kInGameCases[2]);
  ASSERT_FALSE(run.vox.empty()) << "no vocal track at 30 s";
  char streak[64] = {}, power[64] = {};
  int streakShown = 0, multiplier = 0, parts = 0, bars = 0, powerShown = 0;
  ASSERT_EQ(std::sscanf(run.vox.c_str(), "vox %63s %d %d %d %d %63s %d", streak, &streakShown, &multiplier, &parts, &bars,
                        power, &powerShown),
            7)
      << run.vox;
  EXPECT_STREQ(streak, "streak_meter_vox_bot");
  EXPECT_STREQ(power, "band_power_vox__meter_bottom");
  EXPECT_EQ(streakShown, 1);
  EXPECT_EQ(powerShown, 1);
  EXPECT_EQ(parts, 3);
  EXPECT_EQ(bars, 1);
  EXPECT_GE(multiplier, 2);
}

// Across the demo (intro, verse, chorus, the guitar's solo, the big ending from 40 s), the
// venue's camera cuts in every section: the shot on screen changes at least once in each.
TEST(InGameScreen, TheVenuesCameraCutsInEverySectionOfTheDemo) {
  const InGameRun& run = InGameRunOf(kInGameCases[2]);
  ASSERT_FALSE(run.shots.empty());
  if (run.shots[0] != "picks 1") GTEST_SKIP() << "the venue director picks no camera shots";
  std::vector<std::pair<float, std::string>> cuts;
  for (size_t i = 1; i < run.shots.size(); i++) {
    float t = 0;
    char name[128] = {};
    ASSERT_EQ(std::sscanf(run.shots[i].c_str(), "%f %127s", &t, name), 2) << run.shots[i];
    cuts.emplace_back(t, name);
  }
  const struct {
    const char* section;
    float start, end;
  } kSections[] = {{"intro", 0, 8}, {"verse", 8, 24}, {"chorus", 24, 32}, {"solo", 32, 40}, {"ending", 40, 46}};
  for (const auto& s : kSections) {
    int inside = 0;
    for (size_t i = 1; i < cuts.size(); i++) inside += cuts[i].first >= s.start && cuts[i].first < s.end;
    EXPECT_GE(inside, 1) << s.section << ": no cut from " << s.start << " s to " << s.end << " s";
  }
}

// The HUD of each layout as its pictures show it, normalised from the top left and a little
// widened: each board a quad (top left, top right, bottom right, bottom left), the score with its
// stars, the meters at the left, and the singer's track across the top.
struct InGameHudShape {
  float x[4], y[4];
};
InGameHudShape InGameHudBox(float x0, float y0, float x1, float y1) { return {{x0, x1, x1, x0}, {y0, y0, y1, y1}}; }

const std::map<std::string, std::vector<InGameHudShape>>& InGameHuds() {
  static const auto* sHuds = new std::map<std::string, std::vector<InGameHudShape>>{
      {"ingame_1p",
       {{{0.39f, 0.61f, 0.78f, 0.22f}, {0.235f, 0.235f, 1, 1}}, InGameHudBox(0.283f, 0.139f, 0.775f, 0.24f),
        InGameHudBox(0, 0.27f, 0.26f, 0.89f)}},
      {"ingame_2p",
       {{{0.187f, 0.397f, 0.49f, 0.09f}, {0.308f, 0.308f, 1, 1}},
        {{0.603f, 0.82f, 0.91f, 0.513f}, {0.308f, 0.308f, 1, 1}}, InGameHudBox(0.283f, 0.139f, 0.775f, 0.24f),
        InGameHudBox(0, 0.27f, 0.11f, 0.89f)}},
      {"ingame_4p",
       {InGameHudBox(0, 0, 1, 0.275f), {{0.12f, 0.28f, 0.32f, 0.06f}, {0.41f, 0.41f, 1, 1}},
        {{0.42f, 0.58f, 0.63f, 0.37f}, {0.41f, 0.41f, 1, 1}}, {{0.73f, 0.89f, 0.94f, 0.68f}, {0.41f, 0.41f, 1, 1}},
        InGameHudBox(0.283f, 0.27f, 0.775f, 0.37f), InGameHudBox(0, 0.27f, 0.11f, 0.5f)}},
  };
  return *sHuds;
}

// Inside the convex quad (its corners clockwise on the screen).
bool InGameInside(const InGameHudShape& q, float x, float y) {
  for (int i = 0; i < 4; i++) {
    const int j = (i + 1) % 4;
    if ((q.x[j] - q.x[i]) * (y - q.y[i]) - (q.y[j] - q.y[i]) * (x - q.x[i]) < 0) return false;
  }
  return true;
}

// Whenever the camera frames a member in a medium or close shot, the member's face (its outline's
// centre and eight points around it) lies outside every box of the HUD, in each layout. The pass
// of a cut is left out: the camera takes the new shot's place a pass later.
TEST(InGameScreen, TheFramedMembersFaceStaysClearOfTheHud) {
  for (const InGameCase& c : kInGameCases) {
    SCOPED_TRACE(c.name);
    const InGameRun& run = InGameRunOf(c);
    ASSERT_FALSE(run.faces.empty()) << "no member framed";
    const std::vector<InGameHudShape>& hud = InGameHuds().at(c.name);
    // Per shot: the passes the face was covered at, and the first of them.
    std::map<std::string, std::pair<int, std::string>> covered;
    std::string last;
    int seen = 0;
    for (const std::string& line : run.faces) {
      float t = 0, x = 0, y = 0, r = 0;
      char shot[128] = {};
      ASSERT_EQ(std::sscanf(line.c_str(), "%f %127s %f %f %f", &t, shot, &x, &y, &r), 5) << line;
      const bool cut = last != shot;
      last = shot;
      if (cut) continue;
      seen++;
      bool clear = true;
      for (int k = 0; k <= 8 && clear; k++) {
        const float a = float(k) * 0.785398f;
        const float px = k == 8 ? x : x + r * 0.75f * std::cos(a), py = k == 8 ? y : y + r * std::sin(a);
        for (const InGameHudShape& q : hud) clear = clear && !InGameInside(q, px, py);
      }
      if (!clear && covered[shot].first++ == 0) covered[shot].second = line;
    }
    EXPECT_GT(seen, 0);
    for (const auto& [shot, passes] : covered) {
      ADD_FAILURE() << shot << ": the face under the HUD at " << passes.first << " passes, from " << passes.second;
    }
  }
}

// The camera's time on each member over the demo: every member has a fair share of the time spent
// on members, and the singer is the one shown most while she sings her lines (from 8 s).
TEST(InGameScreen, TheShowSharesTheCameraAmongTheMembers) {
  const InGameRun& run = InGameRunOf(kInGameCases[2]);
  ASSERT_FALSE(run.shots.empty());
  if (run.shots[0] != "picks 1") GTEST_SKIP() << "the venue director picks no camera shots";
  const char* const kMembers[] = {"dorvil", "dunmo", "fenwy", "oskel"};
  std::map<std::string, float> seconds, sungSeconds;
  float total = 0;
  for (size_t i = 1; i < run.shots.size(); i++) {
    float t = 0, next = 46;
    char name[128] = {};
    ASSERT_EQ(std::sscanf(run.shots[i].c_str(), "%f %127s", &t, name), 2) << run.shots[i];
    if (i + 1 < run.shots.size()) std::sscanf(run.shots[i + 1].c_str(), "%f", &next);
    for (const char* m : kMembers) {
      if (!std::strstr(name, (std::string("_") + m).c_str())) continue;
      seconds[m] += next - t;
      // The verse and the chorus, where she has lines.
      sungSeconds[m] += std::max(0.f, std::min(next, 32.f) - std::max(t, 8.f));
      total += next - t;
    }
  }
  ASSERT_GT(total, 10) << "the camera spends little time on the members";
  for (const char* m : kMembers) {
    SCOPED_TRACE(m);
    EXPECT_GE(seconds[m] / total, 0.12f) << "a member the camera hardly shows";
    EXPECT_LE(seconds[m] / total, 0.45f) << "a member the camera keeps to";
  }
  for (const char* m : {"dorvil", "dunmo", "oskel"}) EXPECT_GT(sungSeconds["fenwy"], sungSeconds[m]) << m;
}

// The singer's mouth follows the song's lip sync in the game: her jaw is open on the demo's first
// wide syllable ("Ah" past 0.6 in songs/demo/demo.lipsync) and shut in the rest before her first
// line.
TEST(InGameScreen, TheSingersJawOpensOnASungSyllableAndShutsInARest) {
  const InGameRun& run = InGameRunOf(kInGameCases[2]);
  ASSERT_FALSE(run.jaw.empty()) << "no singer's jaw in the game";
  std::ifstream file(ZORA_BUILD_DIR "/data/songs/demo/demo.lipsync", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  BufStream in(bytes.data(), int(bytes.size()));
  CharLipSync lipsync;
  lipsync.Load(in);
  ObjectDir visemes;
  visemes.SetName("visemes", &visemes);
  for (const String& v : lipsync.Visemes()) (new CharClipSamples)->SetName(v.c_str(), &visemes);
  CharLipSync::PlayBack probe;
  probe.Set(&lipsync, &visemes);
  int first = -1, sung = -1;
  for (int f = 0; f < lipsync.Frames() && sung < 0; f++) {
    probe.Poll(float(f) / CharLipSync::kFramesPerSec);
    for (const CharLipSync::PlayBack::Weight& w : probe.Weights()) {
      if (first < 0 && w.weight > 0.01f) first = f;
      if (w.clip && std::string(w.clip->Name()) == "Ah" && w.weight > 0.6f) sung = f;
    }
  }
  ASSERT_GT(first, CharLipSync::kFramesPerSec) << "the demo's singer rests a second before her first line";
  ASSERT_GE(sung, first);
  // The jaw a pass or two after a time: its face servo poses what the lip sync set by then.
  auto jawAt = [&](float seconds) {
    for (const auto& [t, deg] : run.jaw) {
      if (t >= seconds + 1.5f / 60) return deg;
    }
    return 0.f;
  };
  const float rest = float(first) / CharLipSync::kFramesPerSec - 0.5f;
  EXPECT_NEAR(jawAt(rest), 0, 1) << "shut at " << rest << " s";
  EXPECT_LT(jawAt(float(sung) / CharLipSync::kFramesPerSec), -10) << "open at " << float(sung) / 30 << " s";
}

// The backing singers sing their harmonies: the guitarist's mouth stays shut through the verse,
// where the demo gives him no line, and opens on the chorus's harmony (24 s to 30 s).
TEST(InGameScreen, TheBackingSingersMouthSingsItsHarmony) {
  const InGameRun& run = InGameRunOf(kInGameCases[2]);
  ASSERT_FALSE(run.backingJaw.empty()) << "no guitarist's jaw in the game";
  float verse = 0, chorus = 0;
  for (const auto& [t, deg] : run.backingJaw) {
    if (t > 9 && t < 22) verse = std::min(verse, deg);
    if (t > 24 && t < 30.5f) chorus = std::min(chorus, deg);
  }
  EXPECT_GT(verse, -1) << "shut through the verse";
  EXPECT_LT(chorus, -10) << "open on the chorus's harmony";
}

// The venue crowd's sound in the demo's game: the world holds it, the director gives it the
// foundry's bank, the music starts its levels, and the band's excitement moves it (the
// autoplaying band takes it from good to the peak).
TEST(InGameScreen, TheCrowdHearsTheSongsEventsWithTheVenuesBank) {
  const InGameRun& run = InGameRunOf(kInGameCases[2]);
  ASSERT_FALSE(run.crowd.empty());
  std::string all;
  for (const std::string& l : run.crowd) all += l + "\n";
  SCOPED_TRACE(all);
  struct Step {
    float t;
    int state, level, deploys;
    std::string bed, bank;
  };
  std::vector<Step> steps;
  for (const std::string& l : run.crowd) {
    Step s{};
    char bed[128] = {}, bank[256] = {};
    const int got = std::sscanf(l.c_str(), "crowd %f %d %d %127s %255s %d", &s.t, &s.state, &s.level, bed, bank,
                                &s.deploys);
    ASSERT_EQ(got, 6) << "no crowd audio in the game: " << l;
    s.bed = bed;
    s.bank = bank;
    steps.push_back(s);
  }
  auto first = [&](auto pred) {
    for (const Step& s : steps) {
      if (pred(s)) return &s;
    }
    return static_cast<const Step*>(nullptr);
  };
  // The game's intro ends on its first frame: the music starts the crowd's levels at once.
  const Step* playing = first([](const Step& s) { return s.state == 2; });
  ASSERT_NE(playing, nullptr) << "no music_start";
  EXPECT_LT(playing->t, 0.1f);
  EXPECT_NE(steps.back().bank.find("foundry"), std::string::npos) << steps.back().bank;
  std::vector<int> levels;
  for (const Step& s : steps) {
    if (s.state == 2 && (levels.empty() || levels.back() != s.level)) levels.push_back(s.level);
  }
  ASSERT_GE(levels.size(), 2u) << "the excitement never moved the crowd";
  EXPECT_EQ(levels.back(), 4);
  EXPECT_NE(first([](const Step& s) { return s.state == 2 && s.bed == "crowd_roar"; }), nullptr) << "no peak bed";
}

// What the game sends the crowd beyond the song's events: the demo's "[crowd_clap]" through the
// chorus (beats 48 to 80) makes it clap on the beat while at its peak, the director's close shots
// start its close-up cue, the end of the load fades it in, and the foundry's bank holds the
// venue's stingers.
TEST(InGameScreen, TheCrowdClapsThroughTheChorusCheersCloseShotsAndFadesInAfterTheLoad) {
  const InGameRun& run = InGameRunOf(kInGameCases[2]);
  std::string all;
  for (const std::string& l : run.crowdCues) all += l + "\n";
  SCOPED_TRACE(all);
  std::vector<float> claps;
  std::vector<std::string> closeups, stingers;
  std::vector<std::pair<float, float>> loading;
  for (const std::string& l : run.crowdCues) {
    float a = 0, b = 0;
    int level = 0;
    char text[256] = {};
    if (std::sscanf(l.c_str(), "clap %f %d", &a, &level) == 2) {
      claps.push_back(a);
      EXPECT_EQ(level, 4) << "a clap below the peak: " << l;
    } else if (std::sscanf(l.c_str(), "closeup %f %255s", &a, text) == 2) {
      closeups.push_back(text);
    } else if (std::sscanf(l.c_str(), "loading %f %f", &a, &b) == 2) {
      loading.emplace_back(a, b);
    } else if (l.rfind("stinger ", 0) == 0) {
      stingers.push_back(l.substr(8));
    }
  }
  // Claps: only in the chorus, at most one a beat, each started ahead of its beat, by no more
  // than the type's 40 ms (0.08 beats) and a frame.
  ASSERT_GE(claps.size(), 16u);
  for (size_t i = 0; i < claps.size(); i++) {
    const float ahead = std::ceil(claps[i]) - claps[i];
    EXPECT_GE(claps[i], 47.9f);
    EXPECT_LT(claps[i], 80.0f);
    EXPECT_GT(ahead, 0.0f) << claps[i];
    EXPECT_LE(ahead, 0.08f + 0.04f) << claps[i];
    if (i > 0) { EXPECT_GE(std::ceil(claps[i]) - std::ceil(claps[i - 1]), 1.0f) << claps[i]; }
  }
  // The close-up cue: on every close shot the director cuts to, on no other.
  int closeShots = 0;
  for (const std::string& shot : run.shots) closeShots += shot.find("_close_") != std::string::npos;
  ASSERT_GT(closeShots, 0) << "the director never cut to a close shot";
  EXPECT_EQ(int(closeups.size()), closeShots);
  for (const std::string& shot : closeups) EXPECT_NE(shot.find("_close_"), std::string::npos) << shot;
  // The load's end: the crowd rises from silence over its type's 2 s.
  ASSERT_EQ(loading.size(), 2u);
  EXPECT_LE(loading[0].second, -90.0f);
  EXPECT_EQ(loading[1].second, 0.0f);
  EXPECT_NEAR(loading[1].first - loading[0].first, 2.0f, 0.1f);
  EXPECT_EQ(stingers, (std::vector<std::string>{"venue_intro sfx/venue_intro.bik", "venue_outro sfx/venue_outro.bik"}));
}

// The guitar's first verse gem (tick 7680 at 120 beats a minute: 8 s). At the run's last frame,
// a few frames before the gem reaches the now bar, the exit writes where the now bar (the smasher
// plate) and the gem are drawn, the track's speed, the mix's time and the profile's delay.
constexpr float kInGameGemSeconds = 8.0f;

void RecordGemAndNowBar() {
  TrackPanelDirBase* panel = GetTrackPanelDir();
  GemTrackDir* guitar = panel ? panel->Find<GemTrackDir>("guitar", false) : nullptr;
  RndDir* plate = guitar ? guitar->Find<RndDir>("smasher_plate_guitar", false) : nullptr;
  MasterAudio* audio = TheGame ? TheGame->GetAudio() : nullptr;
  if (!plate || !audio) return;
  std::ofstream(gAppRunResult) << plate->WorldXfm().v.y << " " << guitar->SecondsToY(kInGameGemSeconds) << " "
                               << guitar->SecondsToY(1) << " " << audio->GetTime() << " " << TheGame->GetSongToTaskMgrMs()
                               << "\n";
}

TEST(InGameScreen, AGemCrossesTheNowBarWithinAFrameOfItsNoteInTheMix) {
  // Frame 470 of the pump's 60 a second: about 0.17 s before the gem's time. The board is drawn
  // (the null executor), so that it moves as a watched one does.
  std::vector<std::string> lines =
      RunAppRecording({"-host_song", "demo", "-host_headless", "-host_audio", "pump", "-host_gfx", "null", "-host_seat",
                       "guitar=auto", "-host_frames", "470"},
                      RecordGemAndNowBar);
  ASSERT_EQ(lines.size(), 1u) << "no guitar track or song at the exit";
  float plateY = 0, gemY = 0, perSecond = 0, mixMs = 0, delayMs = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "%f %f %f %f %f", &plateY, &gemY, &perSecond, &mixMs, &delayMs), 5);
  ASSERT_GT(perSecond, 0);
  // The gem is still coming, less than a second away.
  ASSERT_GT(gemY, plateY);
  ASSERT_LT(gemY - plateY, perSecond);
  // The frame on which the plate reaches the gem, read off the picture's places: its mix time,
  // the profile's delay later, is the note's time within one frame.
  const float crossMixMs = mixMs + 1000 * (gemY - plateY) / perSecond;
  EXPECT_NEAR(crossMixMs + delayMs, 1000 * kInGameGemSeconds, 1000.0f / 60)
      << "mix " << mixMs << " ms, delay " << delayMs << " ms, plate " << plateY << ", gem " << gemY;
}
}  // namespace
