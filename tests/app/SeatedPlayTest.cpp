// The demo's guitar played by a person, not by autoplay: a scripted player presses keys through
// the keyboard's guitar profile, or the buttons of a virtual game controller seated as a guitar,
// and the notes reach the game through the whole controller path (the host input layer, the
// remote library, the joypads, the guitar controller). It hits, lets a note go by (the stem mutes,
// the streak breaks), deploys star power after two star phrases, then stops playing until the
// crowd gives up on it. The keyboard's run is drawn, and its HUD probed at three of those moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/HostSong.h"
#include "gameplay/Game.h"
#include "gameplay/GamePanel.h"
#include "gameplay/Player.h"
#include "platform/Debug.h"
#include "sdk/ai/AI.h"
#include "sdk/hostinput/HostKeys.h"
#include "sdk/hostinput/HostPads.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "songdata/SongDB.h"
#include "support/SoftwareGL.h"

namespace {
constexpr float kSeatedFrameMs = 1000.0f / 60.0f;
// The demo at 120 beats a minute, 480 ticks a beat.
constexpr float SeatedMsOfTick(int tick) { return tick * 500.0f / 480.0f; }
// The verse's ninth note (after the first star phrase): let go by.
constexpr int kSeatedSkippedGem = 24;
// After the chorus's star phrase.
const float kSeatedDeployMs = SeatedMsOfTick(27360);
// From the solo on, nobody plays.
const float kSeatedStopMs = SeatedMsOfTick(30720);

// How a scripted guitarist's hands reach the controller.
struct SeatedHands {
  void (*fret)(int lane, bool down);
  void (*strum)(bool down);
  void (*tilt)(bool up);
};

// The keyboard profile's keys, by USB usage: 1 to 5 the frets, Down strums, Space tilts.
const SeatedHands kKeyboardHands = {
    [](int lane, bool down) { HostKeysPushKey(0x1E + lane, down, false); },
    [](bool down) { HostKeysPushKey(0x51, down, false); },
    [](bool up) { HostKeysPushKey(0x2C, up, false); },
};

int gSeatedPad = -1;
// The guitar profile's buttons of a game controller.
const SeatedHands kPadHands = {
    [](int lane, bool down) {
      static const char* const kButtons[] = {"a", "b", "y", "x", "leftshoulder"};
      HostVirtualPadButton(gSeatedPad, kButtons[lane], down);
    },
    [](bool down) { HostVirtualPadButton(gSeatedPad, "dpdown", down); },
    [](bool up) { HostVirtualPadAxis(gSeatedPad, "righty", up ? -1.0f : 0.0f); },
};

const SeatedHands* gSeatedHands = nullptr;

// What the player did and what the game made of it.
struct SeatedSeen {
  int streakAtSkip = -1;     // the streak as the skipped note came up
  int streakAfterSkip = -1;  // the first streak after it went by
  bool mutedAfterSkip = false;
  int deploys = 0;
  bool deploying = false;
  bool warning = false;
  int failed = 0;
  int passes = 0;  // of the song's play
  int passAtSkip = -1, passAfterSkip = -1, passAtWarning = -1, passAtGameOver = -1;
  int passAtMiss = -1;  // the streak broken by the skipped note
};
SeatedSeen gSeatedSeen;

struct SeatedScript {
  size_t next = 0;
  bool fretted = false;
  int held = 0;
  bool strumming = false;
  int tiltFrames = 0;
  bool deployed = false;
};
SeatedScript gSeatedScript;

void SeatedSetFrets(int lanes) {
  for (int lane = 0; lane < 5; lane++) {
    bool want = lanes & (1 << lane), have = gSeatedScript.held & (1 << lane);
    if (want != have) gSeatedHands->fret(lane, want);
  }
  gSeatedScript.held = lanes;
}

// The HUD's moments a run through the OpenGL executor shoots (the frame last scanned out, a pass or
// two behind the game): the streak at x3 as the skipped note comes up; half a second after it went
// by, the streak broken (x1, the score on); six frames into the crowd meter's warning (the crowd
// gives up nine frames after it starts); half a second after the band lost the game; three
// frames after the wrong strum at the skipped note broke the streak.
enum SeatedShot { kShotStreak, kShotBroken, kShotWarning, kShotLost, kShotMissed, kSeatedShots };
bool gSeatedShoot = false;

std::string SeatedShotPath(int shot) {
  static const char* const kNames[] = {"seated_streak.png", "seated_broken.png", "seated_warning.png", "seated_lost.png",
                                       "seated_missed.png"};
  return AppRunPath(kNames[shot]);
}

// Only the frames from a second before the skipped note to the broken streak's moment, from the
// stop to the warning's and from the game's end to the lost game's, are drawn by OpenGL (enough
// for every picture to be its own); the null executor takes the rest.
void DrawSeatedNearShots(float now, float skipMs) {
  static bool sDrawn = false;
  const int passes = gSeatedSeen.passes;
  const bool drawn = (now >= skipMs - 1000 && (gSeatedSeen.passAfterSkip < 0 || passes <= gSeatedSeen.passAfterSkip + 30)) ||
                     (now >= kSeatedStopMs && (gSeatedSeen.passAtWarning < 0 || passes <= gSeatedSeen.passAtWarning + 6)) ||
                     (gSeatedSeen.passAtGameOver >= 0 && passes <= gSeatedSeen.passAtGameOver + 30);
  if (drawn != sDrawn) GXHostSetExecutor(drawn ? kGXHostGL : kGXHostNull);
  sDrawn = drawn;
}

void ShootSeated() {
  if (!gSeatedShoot) return;
  const int from[] = {gSeatedSeen.passAtSkip, gSeatedSeen.passAfterSkip, gSeatedSeen.passAtWarning,
                      gSeatedSeen.passAtGameOver, gSeatedSeen.passAtMiss};
  const int delays[] = {0, 30, 6, 30, 3};
  for (int shot = 0; shot < kSeatedShots; shot++) {
    const int delay = delays[shot];
    if (from[shot] >= 0 && gSeatedSeen.passes == from[shot] + delay) VIHostWriteScanout(SeatedShotPath(shot).c_str());
  }
}

// Once a pass: frets two frames before a note, the strum a frame before it (the keys reach the
// game at the next pass), let go the pass after.
void PlayGuitar() {
  Player* p = TheGame->GetActivePlayer(0);
  float now = TheGame->SongMs();
  if (gSeatedScript.strumming) {
    gSeatedHands->strum(false);
    gSeatedScript.strumming = false;
  }
  if (gSeatedScript.tiltFrames > 0 && --gSeatedScript.tiltFrames == 0) gSeatedHands->tilt(false);
  if (!gSeatedScript.deployed && now >= kSeatedDeployMs) {
    gSeatedHands->tilt(true);
    gSeatedScript.tiltFrames = 3;
    gSeatedScript.deployed = true;
  }
  const std::vector<GameGem>& gems = TheSongDB->GetGems(p->GetTrackNum());
  while (gSeatedScript.next < gems.size() && !gems[gSeatedScript.next].PlayableBy(p->GetSlot())) gSeatedScript.next++;
  if (gSeatedScript.next < gems.size() && gems[gSeatedScript.next].GetMs() < kSeatedStopMs) {
    const GameGem& g = gems[gSeatedScript.next];
    bool skip = gSeatedScript.next == size_t(kSeatedSkippedGem);
    if (!gSeatedScript.fretted && now >= g.GetMs() - 2.5f * kSeatedFrameMs) {
      // The skipped note is strummed on the wrong fret: a miss.
      SeatedSetFrets(skip ? (g.GetSlots() & 1 ? 1 << 4 : 1) : g.GetSlots());
      gSeatedScript.fretted = true;
    }
    if (gSeatedScript.fretted && now >= g.GetMs() - 1.2f * kSeatedFrameMs) {
      if (skip) {
        gSeatedSeen.streakAtSkip = p->GetCurrentStreak();
        gSeatedSeen.passAtSkip = gSeatedSeen.passes;
      }
      gSeatedHands->strum(true);
      gSeatedScript.strumming = true;
      gSeatedScript.fretted = false;
      gSeatedScript.next++;
    }
  } else if (now >= kSeatedStopMs) {
    SeatedSetFrets(0);
  }
  // The skipped note has gone by once the next one is due; the stem is silent until a hit.
  if (gSeatedScript.next > size_t(kSeatedSkippedGem) + 1 && gSeatedSeen.streakAfterSkip < 0) {
    gSeatedSeen.streakAfterSkip = p->GetCurrentStreak();
    gSeatedSeen.passAfterSkip = gSeatedSeen.passes;
  }
  if (gSeatedSeen.passAtSkip >= 0 && gSeatedSeen.passAtMiss < 0 && p->GetCurrentStreak() == 0) {
    gSeatedSeen.passAtMiss = gSeatedSeen.passes;
  }
  if (gSeatedScript.next > size_t(kSeatedSkippedGem) && gSeatedScript.next <= size_t(kSeatedSkippedGem) + 2) {
    gSeatedSeen.mutedAfterSkip = gSeatedSeen.mutedAfterSkip || HostSongStemMuted();
  }
  gSeatedSeen.deploys = p->GetDeployCount();
  gSeatedSeen.deploying = gSeatedSeen.deploying || p->IsDeployingBandEnergy();
  if (!gSeatedSeen.warning && p->IsInCrowdWarning()) gSeatedSeen.passAtWarning = gSeatedSeen.passes;
  gSeatedSeen.warning = gSeatedSeen.warning || p->IsInCrowdWarning();
  gSeatedSeen.failed = p->GetTimesFailed();
  if (gSeatedSeen.passAtGameOver < 0 && TheGamePanel->IsGameOver()) gSeatedSeen.passAtGameOver = gSeatedSeen.passes;
  if (gSeatedShoot) DrawSeatedNearShots(now, gems.size() > size_t(kSeatedSkippedGem) ? gems[kSeatedSkippedGem].GetMs() : 0);
  ShootSeated();
  gSeatedSeen.passes++;
}

void SeatedRecord() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : HostSongReport()) out << line << "\n";
  out << "streak at skip " << gSeatedSeen.streakAtSkip << ", after " << gSeatedSeen.streakAfterSkip << ", muted "
      << gSeatedSeen.mutedAfterSkip << "\n";
  out << "deploys " << gSeatedSeen.deploys << ", deploying " << gSeatedSeen.deploying << ", warning " << gSeatedSeen.warning
      << ", failed " << gSeatedSeen.failed << "\n";
}

void (*gSeatedHook)() = PlayGuitar;

void RunSeated(const char* controller, std::vector<const char*> args) {
  AppRunDeadline();
  OSSetManualClock(true);
  TheDebug.AddExitCallback(SeatedRecord);
  if (controller) gSeatedPad = HostVirtualPadAttach(controller);
  HostSongSetPlayHook(gSeatedHook);
  App app(int(args.size()), const_cast<char**>(args.data()));
  app.Run();
}

// The lines the run wrote; it must end with status 0 and its log match `log`. With `shoot`, the
// HUD's moments shot on the way, drawn near them through the OpenGL executor.
std::vector<std::string> PlaySeated(const SeatedHands& hands, const char* controller, std::vector<const char*> seats,
                                    const char* log, bool shoot = false) {
  gAppRunResult = AppRunPath("seated_play_result.txt");
  std::remove(gAppRunResult.c_str());
  gSeatedHands = &hands;
  std::vector<const char*> args = {"zora", "-host_headless", "-host_audio", "pump", "-host_song", "demo"};
  for (const char* seat : seats) args.insert(args.end(), {"-host_seat", seat});
  gSeatedShoot = shoot;
  if (shoot) {
    PinSoftwareRasteriser();
    args.insert(args.end(), {"-host_gfx", "null"});  // OpenGL near the moments shot
    for (int shot = 0; shot < kSeatedShots; shot++) std::remove(SeatedShotPath(shot).c_str());
  }
  AppRunRoots roots(args);
  EXPECT_EXIT(RunSeated(controller, args), testing::ExitedWithCode(0), log);
  std::ifstream in(gAppRunResult);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(gAppRunResult.c_str());
  return lines;
}

// "... player 1 (guitar): score S, N stars, H of G notes hit, longest streak L"
int SeatedHitsOf(const std::string& line) {
  int score, stars, hits = -1, gems;
  size_t at = line.find("): ");
  if (at == std::string::npos) return -1;
  std::sscanf(line.c_str() + at + 3, "score %d, %d stars, %d of %d", &score, &stars, &hits, &gems);
  return hits;
}

void ExpectPlayedByAPerson(const std::vector<std::string>& lines) {
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[1].find("player 1 (guitar)"), std::string::npos) << lines[1];
  // Everything played before the solo but the skipped note and the first: the intro's chords,
  // the verse, the chorus up to the solo (100 notes).
  EXPECT_EQ(SeatedHitsOf(lines[1]), 98) << lines[1];
  // Played through the skip: the streak broke there and the stem fell silent.
  // The song's first chord sounds at its start, before anyone can play: it is missed.
  EXPECT_EQ(lines[4], "streak at skip 23, after 0, muted 1");
  // Star power out of the two phrases; then the silence lost the crowd.
  EXPECT_EQ(lines[5], "deploys 1, deploying 1, warning 1, failed 1");
  EXPECT_NE(lines[3].find("game over, result 1"), std::string::npos) << lines[3];
}

// A box of the 608 x 456 frame, the one player's layout.
struct SeatedBox {
  int x0, y0, x1, y1;
};
// The multiplier's digits over the streak lamp; the score's digits; the crowd meter's column (its
// gauge, and its icon beside it).
constexpr SeatedBox kSeatedMultiplier = {78, 331, 148, 378};
constexpr SeatedBox kSeatedScore = {178, 68, 350, 105};
constexpr SeatedBox kSeatedCrowd = {0, 100, 60, 340};
// Each smasher at the now bar, lane 0 first; the band's failure plate; the board below it.
constexpr SeatedBox kSeatedSmashers[5] = {
    {158, 370, 216, 445}, {216, 370, 274, 445}, {274, 370, 332, 445}, {332, 370, 391, 445}, {391, 370, 449, 445}};
constexpr SeatedBox kSeatedFailedPlate = {215, 152, 392, 196};
constexpr SeatedBox kSeatedBoard = {200, 200, 410, 360};

// The pixels of a box that `is` takes; the rows they span.
struct SeatedPixels {
  int count = 0;
  int rows = 0;
};
template <class Is>
SeatedPixels SeatedCount(const GXHostImage& img, SeatedBox box, Is is) {
  SeatedPixels p;
  int top = box.y1, bottom = -1;
  for (int y = box.y0; y < box.y1; y++) {
    for (int x = box.x0; x < box.x1; x++) {
      const uint8_t* c = &img.rgba[(size_t(y) * img.width + x) * 4];
      if (!is(c[0], c[1], c[2])) continue;
      p.count++;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  p.rows = bottom < 0 ? 0 : bottom - top + 1;
  return p;
}

// The multiplier's gold (0xffc840), the failing icon's red (0xe61f14), a flash's or a text's white.
bool SeatedGold(int r, int g, int b) { return r > 200 && g > 150 && g < 230 && b < 120; }
bool SeatedRed(int r, int g, int b) { return r > 190 && g < 70 && b < 70; }
bool SeatedWhite(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
// A miss's dark red flare (and the red lane's own colour).
bool SeatedFlare(int r, int g, int b) { return r > 110 && g < 64 && b < 48; }
// A gem's or a lit lane's colour, far from grey.
bool SeatedVivid(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) > 120; }

int SeatedDiffering(const GXHostImage& a, const GXHostImage& b, SeatedBox box) {
  return SeatedCount(a, box, [&, x = box.x0, y = box.y0](int r, int g, int bl) mutable {
    const uint8_t* c = &b.rgba[(size_t(y) * b.width + x) * 4];
    const bool differs = std::abs(c[0] - r) + std::abs(c[1] - g) + std::abs(c[2] - bl) > 60;
    if (++x == box.x1) x = box.x0, y++;
    return differs;
  }).count;
}

// What the HUD showed at the three moments.
void ExpectTheHudShowedIt() {
  GXHostImage shots[kSeatedShots];
  for (int shot = 0; shot < kSeatedShots; shot++) {
    shots[shot] = ReadAppShot(SeatedShotPath(shot));
    ASSERT_EQ(shots[shot].width, 608) << SeatedShotPath(shot) << " was not shot";
    ASSERT_EQ(shots[shot].height, 456);
  }
  const GXHostImage &streak = shots[kShotStreak], &broken = shots[kShotBroken], &warning = shots[kShotWarning],
                    &lost = shots[kShotLost], &missed = shots[kShotMissed];
  // x3 at a streak of 23, in digits at least 16 pixels high; gone once the streak broke (x1), and
  // still at x1 in the warning.
  const SeatedPixels multiplier = SeatedCount(streak, kSeatedMultiplier, SeatedGold);
  EXPECT_GT(multiplier.count, 50);
  EXPECT_GE(multiplier.rows, 16);
  EXPECT_EQ(SeatedCount(broken, kSeatedMultiplier, SeatedGold).count, 0);
  EXPECT_EQ(SeatedCount(warning, kSeatedMultiplier, SeatedGold).count, 0);
  // The score's digits move on from one moment to the next.
  EXPECT_GT(SeatedDiffering(streak, broken, kSeatedScore), 50);
  EXPECT_GT(SeatedDiffering(broken, warning, kSeatedScore), 50);
  // The crowd meter turns red in the warning (its gauge and the player's icon), and only then.
  EXPECT_EQ(SeatedCount(streak, kSeatedCrowd, SeatedRed).count, 0);
  EXPECT_EQ(SeatedCount(broken, kSeatedCrowd, SeatedRed).count, 0);
  EXPECT_GT(SeatedCount(warning, kSeatedCrowd, SeatedRed).count, 200);
  // As the skipped note comes up, the note before it, hit, still flashes its smasher white, and
  // only its own; three frames after the wrong strum broke the streak that flash is over, and the
  // wrong fret's smasher flares red.
  int lit = 0, flared = 0;
  for (int lane = 0; lane < 5; lane++) {
    const SeatedBox box = kSeatedSmashers[lane];
    const int flash = SeatedCount(streak, box, SeatedWhite).count;
    EXPECT_TRUE(flash > 300 || flash < 100) << "lane " << lane << ": " << flash;
    if (flash > 300) {
      lit++;
      EXPECT_LT(SeatedCount(missed, box, SeatedWhite).count, 100) << "lane " << lane;
    }
    flared += SeatedCount(missed, box, SeatedFlare).count > 300 && SeatedCount(streak, box, SeatedFlare).count < 50;
  }
  EXPECT_EQ(lit, 1);
  EXPECT_EQ(flared, 1);
  // The band's failure on its plate, in white letters inside it.
  const int letters = SeatedCount(lost, kSeatedFailedPlate, SeatedWhite).count;
  EXPECT_GT(letters, 300);
  EXPECT_GT(letters, 2 * SeatedCount(warning, kSeatedFailedPlate, SeatedWhite).count);
  // The wrong strum dims the board a moment (the passed note's gem is gone from it by then).
  const SeatedBox board = {200, 150, 410, 360};
  float before = 0, after = 0;
  SeatedCount(streak, board, [&](int r, int g, int b) { return before += float(r + g + b), false; });
  SeatedCount(missed, board, [&](int r, int g, int b) { return after += float(r + g + b), false; });
  EXPECT_LT(after, 0.8f * before) << after << " against " << before;
  // The failed player's board greyed over: its gems lose their colours.
  const int vivid = SeatedCount(streak, kSeatedBoard, SeatedVivid).count;
  EXPECT_GT(vivid, 300);
  EXPECT_LT(SeatedCount(lost, kSeatedBoard, SeatedVivid).count, vivid / 10);
}
}  // namespace

TEST(SeatedPlay, TheKeyboardsGuitarProfilePlaysTheDemosGuitar) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::string> lines = PlaySeated(kKeyboardHands, nullptr, {"guitar=keyboard:expert"},
                                              "joypad: pad [0-3] is keyboard \\(keyboard_guitar\\)", true);
  ExpectPlayedByAPerson(lines);
  ExpectTheHudShowedIt();
}

// A person on the keyboard plays easy unless the seat names another difficulty: the easy chart's
// notes, and a crowd that never gives up on a newcomer, so the silence from the solo on fails
// nobody and the song is played to its end.
TEST(SeatedPlay, APersonOnTheKeyboardPlaysEasyUnlessTheSeatSaysOtherwise) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::string> lines =
      PlaySeated(kKeyboardHands, nullptr, {"guitar=keyboard"}, "joypad: pad [0-3] is keyboard \\(keyboard_guitar\\)");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[1].find("player 1 (guitar, easy)"), std::string::npos) << lines[1];
  // The easy chart's notes before the solo but the skipped one and the first (28).
  EXPECT_EQ(SeatedHitsOf(lines[1]), 26) << lines[1];
  EXPECT_NE(lines[5].find("failed 0"), std::string::npos) << lines[5];
  EXPECT_NE(lines[3].find("game over, result 2"), std::string::npos) << lines[3];
}

TEST(SeatedPlay, AGamepadSeatedAsAGuitarPlaysIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  std::vector<std::string> lines =
      PlaySeated(kPadHands, "Zora Test Gamepad", {"guitar=pad:gamepad"}, "joypad: pad [0-3] is Zora Test Gamepad \\(guitar\\)");
  ExpectPlayedByAPerson(lines);
}

namespace {
// A guitarist whose keys fall between the frames, at the times a good player plays them: each
// note's frets 30 ms before it, the strum on it, the bar back 25 ms after (a hammer-on's frets on
// the note, unstrummed); and frames that come at a rate of the test's, with two stalls of half a
// second on the way (in the verse and in the chorus's runs, whose notes come 62.5 ms apart). Each pass the clock runs to the frame's end
// (the pump mixes the frame's audio, the manual clock moves by as much), the keys pressed on the
// way at their times.
struct BetweenFrames {
  struct Key {
    float ms;
    int usage;
    bool down;
  };
  std::vector<Key> keys;
  size_t next = 0;
  bool built = false;
  float frameMs = 1000.0f / 60;
};
BetweenFrames gBetween;

constexpr float kStallMs = 500;
const float kStallsAtMs[] = {SeatedMsOfTick(12000), SeatedMsOfTick(24000)};

void BuildBetweenFramesKeys(Player* p) {
  const std::vector<GameGem>& gems = TheSongDB->GetGems(p->GetTrackNum());
  const int coda = TheSongDB->GetCodaStartTick();
  int held = 0;
  for (const GameGem& g : gems) {
    if (!g.PlayableBy(p->GetSlot()) || (coda >= 0 && g.GetTick() >= coda)) continue;
    // A hammer-on is played by its frets alone, on the note; the frets let go before the ones
    // pressed, so that a pull-off lands on its own fret.
    const int lanes = g.GetSlots();
    const float fretted = g.NoStrum() ? g.GetMs() : g.GetMs() - 30;
    for (bool down : {false, true}) {
      for (int lane = 0; lane < 5; lane++) {
        bool want = lanes & (1 << lane), have = held & (1 << lane);
        if (want != have && want == down) gBetween.keys.push_back({fretted, 0x1E + lane, want});
      }
    }
    held = lanes;
    if (g.NoStrum()) continue;
    gBetween.keys.push_back({g.GetMs(), 0x51, true});
    gBetween.keys.push_back({g.GetMs() + 25, 0x51, false});
  }
  std::stable_sort(gBetween.keys.begin(), gBetween.keys.end(),
                   [](const BetweenFrames::Key& a, const BetweenFrames::Key& b) { return a.ms < b.ms; });
  gBetween.built = true;
}

void PlayBetweenFrames() {
  Player* p = TheGame->GetActivePlayer(0);
  if (!gBetween.built) BuildBetweenFramesKeys(p);
  const float now = TheGame->SongMs();
  float frame = gBetween.frameMs;
  for (float stall : kStallsAtMs) {
    if (now < stall && now + frame >= stall) frame = kStallMs;
  }
  const OSTime start = OSGetTime();
  auto at = [&](float ms) { return start + OSTime(double(ms - now) * OS_TIMER_CLOCK / 1000.0); };
  while (gBetween.next < gBetween.keys.size() && gBetween.keys[gBetween.next].ms <= now + frame) {
    const BetweenFrames::Key& k = gBetween.keys[gBetween.next++];
    const OSTime when = std::max(at(k.ms), OSGetTime());
    OSAdvanceClock(when - OSGetTime());
    HostKeysPushKey(k.usage, k.down, false);
  }
  OSAdvanceClock(std::max<OSTime>(at(now + frame) - OSGetTime(), 0));
  // The main loop mixes a 60th of a second after this; the rest of the frame here.
  const int frames = int(std::lround(frame * AI_HOST_RATE / 1000.0f)) - AI_HOST_RATE / 60;
  if (frames > 0) AIHostPump(frames, nullptr);
}
}  // namespace

// Keys pressed between the frames are judged when they were pressed, not when a frame reads them:
// at 60 frames a second and at 15, through two stalls of half a second, the guitarist hits every
// note, though a stall holds eight of the verse's keys and a frame at 15 two notes of the
// chorus's runs.
TEST(SeatedPlay, KeysPressedBetweenFramesAreJudgedWhenTheyWerePressed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  gSeatedHook = PlayBetweenFrames;
  std::vector<std::string> runs[2];
  const float rates[2] = {60, 15};
  for (int i = 0; i < 2; i++) {
    gBetween = BetweenFrames();
    gBetween.frameMs = 1000.0f / rates[i];
    // A death test's child started afresh runs the test up to its own run: nothing may stop it.
    runs[i] = PlaySeated(kKeyboardHands, nullptr, {"guitar=keyboard:expert"},
                         "joypad: pad [0-3] is keyboard \\(keyboard_guitar\\)");
  }
  ASSERT_EQ(runs[0].size(), 6u);
  ASSERT_EQ(runs[1].size(), 6u);
  // Every note of the song before its big ending but its first chord, which sounds at its start
  // before anyone can play; one streak, and the same score at either rate.
  EXPECT_EQ(SeatedHitsOf(runs[0][1]), 137) << runs[0][1];
  EXPECT_NE(runs[0][1].find("longest streak 137"), std::string::npos) << runs[0][1];
  EXPECT_EQ(runs[1][1], runs[0][1]);
}

// Pulled out in the verse: a notice says so, the guitarist plays nothing from there, and the song
// goes on to its end beside the automatic drummer.
TEST(SeatedPlay, AControllerUnpluggedMidSongIsNoticedAndTheSongPlaysOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  gSeatedHook = [] {
    static bool unplugged = false;
    if (!unplugged && TheGame->SongMs() > SeatedMsOfTick(11520)) {
      HostVirtualPadDetach(gSeatedPad);
      unplugged = true;
    }
    if (!unplugged) PlayGuitar();
  };
  std::vector<std::string> lines =
      PlaySeated(kPadHands, "Zora Test Gamepad", {"guitar=pad", "drums=auto"},
                 "host_seat \"guitar=pad\": Zora Test Gamepad \\(guitar\\) on pad [0-3] was unplugged; its player "
                 "plays nothing until it is back");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_NE(lines[1].find("player 1 (guitar)"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("player 2 (drum)"), std::string::npos) << lines[2];
  EXPECT_NE(lines[4].find("game over"), std::string::npos) << lines[4];
}

namespace {
void SeatedRecordReport() {
  std::ofstream out(gAppRunResult);
  for (const std::string& line : HostSongReport()) out << line << "\n";
}
}  // namespace

// An automatic player with a timing error misses now and then, the same notes on every run; head
// to head seats two guitarists against each other.
TEST(SeatedPlay, AnAutomaticPlayersTimingErrorIsRepeatable) {
  std::vector<const char*> args = {"-host_headless", "-host_audio", "pump", "-host_song", "demo", "-host_mode", "h2h",
                                   "-host_seat", "guitar=auto", "-host_seat", "guitar=auto:100ms"};
  std::vector<std::string> runs[2];
  for (auto& run : runs) run = RunAppRecording(args, SeatedRecordReport);
  ASSERT_EQ(runs[0].size(), 5u);
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(SeatedHitsOf(runs[0][1]), 138) << runs[0][1];
  int hits = SeatedHitsOf(runs[0][2]);
  EXPECT_GT(hits, 69) << runs[0][2];
  EXPECT_LT(hits, 138) << runs[0][2];
}

// Where nobody sees the frames, what only they show is left out (the band's members are not
// animated, the boards carry no gems, the venue's camera and lights stay): the scores, and the mix
// of the whole band on autoplay, come out the same as in a run that draws every frame; so do an
// automatic player's seeded timing errors, and a guitarist nobody plays, who fails the band.
TEST(SeatedPlay, WhatNobodySeesChangesNeitherTheResultsNorTheMix) {
  const struct {
    std::vector<const char*> seats;
    bool mix;
  } cases[] = {
      {{"-host_autoplay"}, true},
      {{"-host_mode", "h2h", "-host_seat", "guitar=auto", "-host_seat", "guitar=auto:100ms"}, false},
      {{"-host_seat", "guitar=keyboard:expert", "-host_seat", "drums=auto:60ms", "-host_seat", "vocals=auto"}, true},
  };
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seats.back());
    const std::string mixes[2] = {AppRunPath("unseen_mix.wav"), AppRunPath("drawn_mix.wav")};
    std::vector<std::string> runs[2];
    for (int drawn = 0; drawn < 2; drawn++) {
      const std::string pump = "pump:" + mixes[drawn];
      std::vector<const char*> args = {"-host_headless", "-host_audio", pump.c_str(), "-host_song", "demo"};
      args.insert(args.end(), c.seats.begin(), c.seats.end());
      if (drawn) args.insert(args.end(), {"-host_gfx", "null"});
      runs[drawn] = RunAppRecording(args, SeatedRecordReport);
    }
    EXPECT_GE(runs[0].size(), 5u);
    EXPECT_EQ(runs[0], runs[1]);
    const std::string unseen = bytes(mixes[0]);
    EXPECT_GT(unseen.size(), 1000000u);
    if (c.mix) { EXPECT_TRUE(unseen == bytes(mixes[1])) << "the mixes differ"; }
    for (const std::string& m : mixes) std::remove(m.c_str());
  }
}

// Options that cannot seat anyone end the program with their reason before the song starts.
TEST(SeatedPlay, SeatsAndModesThatCannotBePlayedEndTheProgramWithTheirReason) {
  const struct {
    std::vector<const char*> options;
    const char* notice;
  } kCases[] = {
      {{"-host_seat", "banjo=keyboard"}, "host_seat banjo=keyboard: no instrument \"banjo\""},
      {{"-host_seat", "guitar=wheel"}, "host_seat guitar=wheel: no player \"wheel\""},
      {{"-host_seat", "guitar=keyboard", "-host_seat", "drums=keys"},
       "\"guitar=keyboard\" and \"drums=keys\" are two people on one controller"},
      {{"-host_seat", "guitar=pad:wheel"}, "\"guitar=pad:wheel\": no such host controller is plugged in"},
      {{"-host_mode", "career"}, "host_mode career: no game mode \"career\""},
      {{"-host_seat", "vocals=wav:/nonexistent/sung.wav"}, "host_seat vocals=wav:/nonexistent/sung.wav: /nonexistent/sung.wav cannot be opened"},
      {{"-host_seat", "vocals=auto", "-host_seat", "vocals=auto", "-host_seat", "vocals=auto", "-host_seat", "vocals=mic"},
       "host_seat: more than three singers"},
      {{"-host_mode", "practice:bridge"},
       "host_mode practice:bridge: the song has no section \"bridge\" \\(intro, verse, chorus, outro\\)"},
      {{"-host_mode", "practice:verse:85"},
       "host_mode practice:verse:85: a practice speed is 100, 90, 80 or 70 \\(percent\\)"},
  };
  for (const auto& c : kCases) {
    std::vector<const char*> args = {"-host_headless", "-host_audio", "pump", "-host_song", "demo"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::vector<std::string> lines = RunAppRecording(args, SeatedRecordReport, 1, c.notice);
    EXPECT_TRUE(lines.empty()) << c.notice;
  }
}

namespace {
// The keyboard's drum keys by lane: Space the kick, 1 to 4 the red, yellow, blue and green pads.
void SeatedDrumKey(int lane, bool down) {
  static const int kUsages[] = {0x2C, 0x1E, 0x1F, 0x20, 0x21};
  HostKeysPushKey(kUsages[lane], down, false);
}

// Each note's pads hit a frame before it, let go the pass after.
void PlayDrums() {
  static size_t next = 0;
  static int down = 0;
  Player* p = TheGame->GetActivePlayer(0);
  for (int lane = 0; lane < 5; lane++) {
    if (down & (1 << lane)) SeatedDrumKey(lane, false);
  }
  down = 0;
  const std::vector<GameGem>& gems = TheSongDB->GetGems(p->GetTrackNum());
  float now = TheGame->SongMs();
  while (next < gems.size() && gems[next].GetMs() < SeatedMsOfTick(44160) && now >= gems[next].GetMs() - 1.2f * kSeatedFrameMs) {
    if (gems[next].PlayableBy(p->GetSlot())) down |= gems[next].GetSlots();
    next++;
  }
  for (int lane = 0; lane < 5; lane++) {
    if (down & (1 << lane)) SeatedDrumKey(lane, true);
  }
  gSeatedSeen.deploys = p->GetDeployCount();
  gSeatedSeen.deploying = gSeatedSeen.deploying || p->IsDeployingBandEnergy();
}
}  // namespace

// The keyboard's drum profile plays the demo's drums up to the big ending: the count-in's hi-hats
// (but the first, at the song's start), the verse's kicks, snares and hi-hats, the chorus's
// cymbals, the outro's kicks and crashes. The verse's star phrases give the drummer the energy to deploy before its last
// measure: the fill there opens, the pads played under it are the fill's, and its closing crash
// deploys the energy.
TEST(SeatedPlay, TheKeyboardsDrumProfilePlaysTheDemosDrums) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  gSeatedHook = PlayDrums;
  std::vector<std::string> lines =
      PlaySeated(kKeyboardHands, nullptr, {"drums=keyboard:expert"}, "joypad: pad [0-3] is keyboard \\(keyboard_drum\\)");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[1].find("player 1 (drum)"), std::string::npos) << lines[1];
  // The 208 gems after the song's first but the 15 under the fill (its closing crash among them).
  EXPECT_EQ(SeatedHitsOf(lines[1]), 208 - 15) << lines[1];
  EXPECT_EQ(lines[5].substr(0, 23), "deploys 1, deploying 1,") << lines[5];
  EXPECT_NE(lines[3].find("game over, result 2"), std::string::npos) << lines[3];
}
