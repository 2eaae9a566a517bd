// The music store as a player meets it, with a controller: the main menu's Music Store opens it.
// Its front page takes the catalogue's newest releases as it enters and cross-fades their cover
// art (the picture against tests/data/golden/store_front.png, taken in the middle of the fade from
// the first release to the second; ZORA_UPDATE_GOLDEN=1 writes it afresh). The browser's rows with
// their prices and the offer under the cursor, then that offer's page, each once its cover art has
// come (store_browse.png, store_offer.png). In the browser the
// offer under the cursor is heard in the rendered mix (-host_audio wav:): silent while its preview
// downloads and for the 1.5 s after, heard from when its stream plays, and looped back to its start
// at the end of its eight seconds.
//
// The runs use the manual clock, paced a retrace a pass, so that the UI's seconds and the mix's
// frames move by the same steps however busy the machine is.
#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/AppRun.h"
#include "app/AppShot.h"
#include "app/MenuHands.h"
#include "app/StoreShopper.h"
#include "frontend/StorePanel.h"
#include "frontend/store/StoreMainPanel.h"
#include "frontend/store/StoreOffer.h"
#include "frontend/store/StorePreviewMgr.h"
#include "platform/HostControllers.h"
#include "render/Draw.h"
#include "render/Mat.h"
#include "script/Task.h"
#include "sdk/ai/AI.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VIHost.h"
#include "support/Golden.h"
#include "support/SoftwareGL.h"
#include "support/TempDir.h"
#include "ui/PanelDir.h"
#include "ui/UIPanel.h"
#include "util/NetCacheMgr.h"

namespace {
int gStoreVisitorPad = -1;
// What the visit saw, for the record.
std::vector<std::string> gStoreVisitLines;
// Passes into the fade from the first release to the second when the picture is taken: 0.3 s of
// its 0.5, so that the second cover shows through the first and the text has changed.
constexpr int kStoreFadePasses = 18;
// The mix's frame (of those mixed since the output opened) where the preview may first be heard:
// once it is downloaded and under the cursor.
int64_t gPreviewReadyFrame = -1;
// The frames of the preview's start delay, of its hand-over to the player and of its stream's
// first play.
int64_t gPreviewFrames[3] = {-1, -1, -1};
// How long the visit listens after that: past the preview's eight seconds and its start delay.
constexpr float kStoreListenSeconds = 11.5f;

StoreMainPanel* StoreFrontPage() {
  return dynamic_cast<StoreMainPanel*>(ObjectDir::sMainDir->FindObject("store_front_panel", false));
}

enum StoreVisitKind { kStoreVisitFront, kStoreVisitPreview, kStoreVisitPages };
// Where the pages' pictures go.
std::string gStoreBrowseShot, gStoreOfferShot;
// Passes a page is left at rest, its art shown, before its picture: the highlight's glide and the
// art's fade-in are over by then.
constexpr int kStorePageStillPasses = 40;

// The page's cover art shows (its art has come).
bool StoreArtShown(const char* panel) {
  auto* p = ObjectDir::sMainDir->Find<UIPanel>(panel, false);
  auto* cover = p && p->LoadedDir() ? p->LoadedDir()->Find<RndDrawable>("cover.mesh", false) : nullptr;
  return cover && cover->Showing();
}
StoreVisitKind gStoreVisitKind = kStoreVisitFront;

class StoreVisitor : public Task {
  OBJ_ABSTRACT_CLASS(StoreVisitor)
  void Poll(float) override {
    if (++mPasses > 20000) TheDebug.Exit(2, true);
    if (gStoreVisitKind == kStoreVisitPreview) CatchUpMix();
    bool free = mHands.Free();
    // The main menu's press is let go once its screen has changed, whatever the step.
    const bool menuBusy = mMenu.Busy();
    if (mStep == 1 && gStoreVisitKind == kStoreVisitFront) {
      WatchFront();
      return;
    }
    if (mStep == 3 && gStoreVisitKind == kStoreVisitPreview) {
      Listen();
      return;
    }
    if (!free) return;
    std::string on = StoreScreenName();
    StorePanel* store = StorePanel::Instance();
    switch (mStep) {
      case 0:
        if (menuBusy) break;
        if (((on == "title_screen" && ++mWait > 30) || on == "main_menu_screen") && mMenu.Choose("main_store")) mStep++;
        break;
      case 1:
        if (on == "store_main_screen" && store && store->LoadOk() &&
            mHands.Choose(StoreList("store_menu_panel"), "all_music")) {
          mStep++;
        }
        break;
      case 2:
        if (gStoreVisitKind == kStoreVisitPages) {
          if (on == "store_browse_screen") Browse();
          break;
        }
        // One row down from where the browser's cursor starts: the offer chosen as a player would.
        if (on == "store_browse_screen") {
          mHands.Hold("dpdown");
          mStep++;
        }
        break;
      case 3:
        // The offer's page, pictured once its art has come.
        if (on == "store_info_screen" && Still("store_info_panel")) {
          gStoreVisitLines.push_back(std::string("offer page ") + (VIHostWriteScanout(gStoreOfferShot.c_str()) ? "shot" : "not shot"));
          TheDebug.Exit(0, true);
        }
        break;
    }
  }

  // The browser's cursor to Night Ferry; once the prices and its art have come, the page's
  // picture, then its page opened.
  void Browse() {
    StoreListPanel* list = StoreList("store_browse_panel");
    if (!list || list->SelectedSym() != Symbol("night_ferry")) {
      mHands.Choose(list, "night_ferry");
      return;
    }
    StoreOffer* offer = StorePanel::Instance()->FindOffer(Symbol("night_ferry"));
    if (!offer || offer->Price() == StoreOffer::kUnknownPrice || !Still("store_browse_panel")) return;
    gStoreVisitLines.push_back("price " + std::to_string(offer->Price()));
    gStoreVisitLines.push_back(std::string("browser ") + (VIHostWriteScanout(gStoreBrowseShot.c_str()) ? "shot" : "not shot"));
    mStill = 0;
    if (mHands.Choose(list, "night_ferry")) mStep++;
  }

  // The page's art shown for a while.
  bool Still(const char* panel) {
    if (!StoreArtShown(panel)) {
      mStill = 0;
      return false;
    }
    return ++mStill >= kStorePageStillPasses;
  }

  // Waits for the fade from the first release to the second, and leaves a few passes into it.
  void WatchFront() {
    StoreMainPanel* page = StoreFrontPage();
    if (!page || page->First() || !page->Fading()) return;
    if (mFadePass == 0) {
      gStoreVisitLines.push_back("releases " + std::to_string(page->Releases().size()));
      for (const auto& e : page->Releases()) {
        gStoreVisitLines.push_back("release " + std::string(e.mFirstText.c_str()) + " / " + e.mSecondText.c_str() + " " +
                              std::to_string(e.mReleaseNum) + (page->IsArtLoaded(e.mArtPath) ? " art" : " no art"));
      }
      gStoreVisitLines.push_back("rate " + std::to_string(page->DisplayRate()) + " crossfade " +
                            std::to_string(page->CrossfadeDuration()));
      gStoreVisitLines.push_back("fading to " + std::to_string(page->Current()));
    }
    if (++mFadePass == kStoreFadePasses) TheDebug.Exit(0, true);
  }

  // The manual clock runs ahead of real time; the mix's thread is let catch up with it each pass,
  // so that what the pass starts is heard at the pass's time in the mix, and none of the mix is
  // skipped as a stalled host's would be.
  static void CatchUpMix() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (AIHostFramesMixed() < AIHostFramesDue() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Notes the frame the preview under the cursor is first in the cache, then listens on.
  void Listen() {
    StorePanel* store = StorePanel::Instance();
    StorePreviewMgr* previews = store ? store->PreviewMgr() : nullptr;
    if (!previews) return;
    const String& file = previews->CurrentPreviewFile();
    if (gPreviewReadyFrame < 0) {
      if (file.empty() || !TheNetCacheMgr->IsLocalFile(file)) return;
      gPreviewReadyFrame = AIHostFramesMixed();
      mReadyAt = TheTaskMgr.UISeconds();
      gStoreVisitLines.push_back(std::string("preview ") + file.c_str());
      return;
    }
    // The frames where the start delay began (the download seen through), where the player was
    // handed the preview, and where its stream first played.
    Note(gPreviewFrames[0], previews->DelayRunning());
    Note(gPreviewFrames[1], previews->Playing());
    Note(gPreviewFrames[2], previews->Player()->IsPlaying());
    if (TheTaskMgr.UISeconds() - mReadyAt < kStoreListenSeconds) return;
    gStoreVisitLines.push_back(std::string("player ") + (previews->Player()->IsPlaying() ? "playing" : "silent"));
    TheDebug.Exit(0, true);
  }

  static void Note(int64_t& frame, bool now) {
    if (frame < 0 && now) frame = AIHostFramesMixed();
  }

  StoreHands mHands{gStoreVisitorPad};
  MenuHands mMenu{gStoreVisitorPad};
  int mPasses = 0, mStep = 0, mWait = 0, mFadePass = 0, mStill = 0;
  float mReadyAt = 0.0f;
};
BEGIN_HANDLERS(StoreVisitor)
  HANDLE_SUPERCLASS(Task)
END_HANDLERS
BEGIN_PROPSYNCS(StoreVisitor)
  SYNC_SUPERCLASS(Task)
END_PROPSYNCS

void StartStoreVisit() {
  gStoreVisitorPad = HostVirtualPadAttach("Zora Test Gamepad");
  HostControllersInit();
  TheTaskMgr.Start(new StoreVisitor, kTaskUISeconds, 0);
}

void RecordStoreVisit() {
  std::ofstream out(gAppRunResult);
  for (const std::string& s : gStoreVisitLines) out << s << "\n";
  out << "ready " << gPreviewReadyFrame << " " << gPreviewFrames[0] << " " << gPreviewFrames[1] << " "
      << gPreviewFrames[2] << "\n";
}

// The left and right samples of a 16-bit stereo WAV file, as the mix wrote it.
std::vector<float> ReadStoreMix(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out;
  for (size_t i = 44; i + 1 < b.size(); i += 2) {
    out.push_back(float(int16_t(uint16_t(uint8_t(b[i])) | uint16_t(uint8_t(b[i + 1])) << 8)) / 32768.0f);
  }
  return out;
}

// The loudness of frames [from, from + count) of the mix.
float StoreRms(const std::vector<float>& mix, int64_t from, int64_t count) {
  double sum = 0.0;
  int64_t n = 0;
  for (int64_t f = from; f < from + count && 2 * f + 1 < int64_t(mix.size()); f++, n++) {
    sum += double(mix[size_t(2 * f)]) * mix[size_t(2 * f)] + double(mix[size_t(2 * f + 1)]) * mix[size_t(2 * f + 1)];
  }
  return n ? float(std::sqrt(sum / double(2 * n))) : 0.0f;
}

// How alike frames at a and at b are, over count frames (1: the same sound).
double StoreLikeness(const std::vector<float>& mix, int64_t a, int64_t b, int64_t count) {
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (int64_t i = 0; i < 2 * count; i++) {
    double x = mix[size_t(2 * a + i)], y = mix[size_t(2 * b + i)];
    ab += x * y;
    aa += x * x;
    bb += y * y;
  }
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}
}  // namespace

TEST(StoreFront, TheFrontPageCrossFadesTheCataloguesNewestReleases) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  std::string shot = dir.File("front.png");
  gStoreVisitKind = kStoreVisitFront;
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", "null", "-host_shot", shot.c_str()},
                      RecordStoreVisit, 0, "", StartStoreVisit);
  // The highest release number only: the fourth entry, of an older release, is left out.
  EXPECT_EQ(lines, (std::vector<std::string>{"releases 3", "release Copper Sky / The Lantern Club 2 art",
                                             "release Lantern Hours / The whole album 2 art",
                                             "release Starter Pack / Three songs, one price 2 art",
                                             "rate 2.000000 crossfade 0.500000", "fading to 1", "ready -1 -1 -1 -1"}));
  GXHostImage img = ReadAppShot(shot);
  ASSERT_EQ(img.width, 608);
  EXPECT_TRUE(MatchesGolden("store_front", img, 4, 0.01));
}

TEST(StoreFront, TheBrowsersRowsAndAnOffersPageShowTheCataloguesOffersWithTheirPricesAndArt) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  PinSoftwareRasteriser();
  TempDir dir;
  gStoreBrowseShot = dir.File("browse.png");
  gStoreOfferShot = dir.File("offer.png");
  gStoreVisitKind = kStoreVisitPages;
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_gfx", "gl", "-host_audio", "null"}, RecordStoreVisit, 0, "", StartStoreVisit);
  EXPECT_EQ(lines, (std::vector<std::string>{"price 80", "browser shot", "offer page shot", "ready -1 -1 -1 -1"}));
  GXHostImage browse = ReadAppShot(gStoreBrowseShot), offer = ReadAppShot(gStoreOfferShot);
  ASSERT_EQ(browse.width, 608);
  ASSERT_EQ(offer.width, 608);
  EXPECT_TRUE(MatchesGolden("store_browse", browse, 4, 0.01));
  EXPECT_TRUE(MatchesGolden("store_offer", offer, 4, 0.01));
}

TEST(StoreFront, TheOfferUnderTheCursorIsHeardOneAndAHalfSecondsAfterItsPreviewCameLooped) {
  TempDir dir;
  std::string wav = dir.File("store.wav"), out = "wav:" + wav;
  gStoreVisitKind = kStoreVisitPreview;
  std::vector<std::string> lines =
      RunAppRecording({"-host_headless", "-host_audio", out.c_str()}, RecordStoreVisit, 0, "", StartStoreVisit);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("preview previews/", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "player playing");
  int64_t ready = -1, delay = -1, handed = -1, played = -1;
  ASSERT_EQ(std::sscanf(lines[2].c_str(), "ready %" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNd64, &ready, &delay,
                        &handed, &played),
            4)
      << lines[2];
  constexpr int64_t kRate = AI_HOST_RATE, kPass = AI_HOST_RATE / 60, kWindow = AI_HOST_RATE / 10;
  ASSERT_GT(ready, 0);
  // The delay starts as the download is through (the cache holds the file a pass or so before its
  // loader says so), and the player gets the preview 1.5 s later.
  EXPECT_GE(delay, ready);
  EXPECT_LE(delay - ready, kRate / 10) << "the delay starts with the download";
  // Both moments are read on the main thread's passes against the mix's own clock, which runs
  // on in its thread: a loaded machine moves them a few passes apart.
  EXPECT_NEAR(double(handed - delay) / kRate, 1.5, 4.0 * kPass / kRate);
  ASSERT_GE(played, handed);
  EXPECT_LT(played - handed, kRate) << "the stream starts playing once it has its first data";
  std::vector<float> mix = ReadStoreMix(wav);
  ASSERT_GE(int64_t(mix.size()) / 2, ready + int64_t(kStoreListenSeconds * kRate) - kRate) << "the mix ran to the end";
  // Silent from the download until the player has it.
  for (int64_t f = ready; f + kWindow <= handed; f += kWindow) {
    EXPECT_LT(StoreRms(mix, f, kWindow), 1e-4f) << "heard at " << double(f - ready) / kRate << " s";
  }
  // The first sound is heard as its stream plays, give or take a pass of the mix's hand-over.
  int64_t onset = ready;
  while (onset < ready + 4 * kRate && StoreRms(mix, onset, 256) < 1e-4f) onset += 256;
  EXPECT_NEAR(double(onset - played) / kRate, 0.0, 2.0 * kPass / kRate);
  // Heard on, before its eight seconds are over and after them (the song's own rests aside).
  const int64_t kLength = 8 * kRate;
  for (int64_t from : {onset, onset + kLength}) {
    int heard = 0, windows = 0;
    for (int64_t f = from; f + kWindow <= std::min(from + kLength, ready + int64_t(kStoreListenSeconds * kRate));
         f += kWindow, windows++) {
      heard += StoreRms(mix, f, kWindow) > 1e-3f;
    }
    EXPECT_GE(heard, windows * 9 / 10) << "heard in " << heard << " of " << windows << " tenths from "
                                       << double(from - onset) / kRate << " s into the preview";
  }
  // Eight seconds on, it starts again from its beginning: the same sound as at the onset.
  const int64_t kSpan = kRate / 5, kSlack = kRate / 10;
  double best = 0.0;
  for (int64_t d = -kSlack; d <= kSlack; d++) best = std::max(best, StoreLikeness(mix, onset + 512, onset + 512 + kLength + d, kSpan));
  EXPECT_GT(best, 0.9) << "the preview loops back to its start";
}
