#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "binkaudio/BinkAudioWriter.h"
#include "binkaudio/BinkTestCard.h"
#include "render/NullRnd.h"
#include "render/Tex.h"
#include "render_console/MovieDisplay.h"
#include "render_console/MovieImpl.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "sdk/os/OS.h"
#include "sdk/sc/SC.h"
#include "sdk/vi/VI.h"
#include "support/NoticeCatcher.h"
#include "support/PumpedAudio.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "support/TestEnv.h"
#include "util/LoadMgr.h"

namespace {
typedef std::vector<uint8_t> MovieBytes;

struct Drawn {
  RndTex* mTex;
  Cvn::Rect mCorners;
  std::vector<uint8_t> mContent;  // what the texture held when it was drawn
};

// Every content and draw it was asked for; movie textures get two frame buffers each.
class RecordingDisplay : public MovieDisplay {
 public:
  void SetContent(RndTex* tex, const uint8_t* pixels, int pitch) override {
    std::vector<uint8_t>& c = mContent[tex];
    c.assign(pixels, pixels + size_t(pitch) * size_t(tex->Height()));
    mContentWidth = tex->Width();
  }
  void DrawTexture(RndTex* tex, const Cvn::Rect& corners) override {
    mDraws.push_back({tex, corners, mContent[tex]});
  }
  uint8_t* MovieLoadingFrame(RndTex* tex, int& bytes) override {
    Frames& f = mFrames[tex];
    bytes = tex->Width() * tex->Height() * tex->Bpp() / 8;
    f.mBuffers[1 - f.mShown].resize(size_t(bytes));
    return f.mBuffers[1 - f.mShown].data();
  }
  void MovieSwapFrames(RndTex* tex) override {
    Frames& f = mFrames[tex];
    f.mShown = 1 - f.mShown;
    f.mSwaps++;
  }

  struct Frames {
    std::vector<uint8_t> mBuffers[2];
    int mShown = 0;
    int mSwaps = 0;
  };
  std::vector<Drawn> mDraws;
  std::map<RndTex*, std::vector<uint8_t>> mContent;
  std::map<RndTex*, Frames> mFrames;
  int mContentWidth = 0;
};

MovieBytes CardMovie(uint32_t w, uint32_t h, uint32_t frames, uint32_t flags = 0, bool sound = true) {
  BinkMovieVideo v;
  v.mWidth = w;
  v.mHeight = h;
  v.mFlags = flags;
  for (uint32_t n = 0; n < frames; n++) v.mFrames.push_back(BinkTestCard(w, h, flags, n, 30));
  BinkAudioOptions o;
  std::vector<std::vector<int16_t>> stems;
  if (sound) stems.push_back(BinkTestCardSound(o.mRate, frames, 30));
  MovieBytes file;
  std::string error;
  EXPECT_TRUE(BinkMovieWrite(v, stems, o, file, error)) << error;
  return file;
}

// The frame number a converted picture's binary squares show (light: 1).
int ShownNumber(const Drawn& d) {
  int n = 0, w = d.mTex->Width(), h = d.mTex->Height();
  for (int bit = 0; bit < 12 && bit < w / 8; bit++) {
    uint8_t red = d.mContent[(size_t(h - 4) * size_t(w) + size_t(bit * 8 + 4)) * 4];
    if (red > 128) n |= 1 << bit;
  }
  return n;
}

// The console's logical screen, 608 × 456, and its TV format as the video interface reports it.
class ScreenRnd : public NullRnd {
 public:
  ScreenRnd() { SetScreenSize(608, 456); }
  bool Ntsc() override { return VIGetTvFormat() != VI_PAL && VIGetTvFormat() != VI_MPAL; }
};

DataArray* Entry(const char* path, float aspect) {
  DataArray* a = new DataArray(2);
  a->Node(0) = DataNode(path);
  a->Node(1) = DataNode(aspect);
  return a;
}

// Movies on a disc of the test's own, on a manual clock, with their sound on the pumped mixer
// and their pictures in memory.
class MovieTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestEnvInit();
    RndTex::Init();
    Movie::Init();
  }
  void SetUp() override {
    mOldRnd = TheRnd;
    TheRnd = &mScreen;
    OSSetManualClock(true);
    SetMovieDisplay(&mDisplay);
    SCSetAspectRatio(SC_ASPECT_RATIO_4x3);
    VISetTvFormat(VI_NTSC);
  }
  void TearDown() override {
    TheRnd = mOldRnd;
    SetMovieDisplay(nullptr);
    OSSetManualClock(false);
    SCSetAspectRatio(SC_ASPECT_RATIO_4x3);
    VISetTvFormat(VI_NTSC);
  }
  void Write(const char* name, const MovieBytes& file) {
    mDisc.Write(name, std::string(file.begin(), file.end()));
  }
  // Begins the movie from an entry of the path and aspect.
  static bool Begin(Movie& m, const char* path, bool noAudio, bool loop, bool preload, bool fillWidth = false,
                    float aspect = 0) {
    DataArray* entry = Entry(path, aspect);
    bool begun = m.Begin(entry, 0, noAudio, loop, preload, fillWidth);
    entry->Release();
    return begun;
  }
  // Polls the load manager and the movie once, a frame's time apart.
  bool Frame(Movie& m) {
    TheLoadMgr.Poll();
    bool playing = m.Poll();
    m.Draw();
    OSAdvanceClock(OS_TIMER_CLOCK / 30);
    return playing;
  }
  // Frames until Poll is false (at most `limit`).
  int PlayOut(Movie& m, int limit = 400) {
    int n = 0;
    while (n < limit && Frame(m)) n++;
    return n;
  }

  PumpedAudio mAudio;
  TempDisc mDisc;
  RecordingDisplay mDisplay;
  ScreenRnd mScreen;
  Rnd* mOldRnd = nullptr;
};

class MovieLoads : public MovieTest, public testing::WithParamInterface<bool> {};

// Whole or streamed, a movie plays every frame in turn, Poll true until its last, which stays
// drawable; it is drawn over the whole 4:3 screen.
TEST_P(MovieLoads, PlaysToItsLastFrame) {
  Write("movies/card.bik", CardMovie(64, 48, 12));
  Movie m;
  ASSERT_TRUE(Begin(m, "movies/card.bik", false, false, GetParam()));
  EXPECT_TRUE(gMoviePlaying);
  EXPECT_TRUE(m.IsLoading());
  std::vector<int> shown;
  int polls = 0;
  while (polls < 60 && Frame(m)) {
    polls++;
    if (m.IsOpen() && !mDisplay.mDraws.empty()) shown.push_back(ShownNumber(mDisplay.mDraws.back()));
  }
  EXPECT_TRUE(m.IsOpen());
  EXPECT_EQ(m.GetFrame(), 12);
  ASSERT_FALSE(mDisplay.mDraws.empty());
  EXPECT_EQ(ShownNumber(mDisplay.mDraws.back()), 11) << "the last frame stays drawn";
  // Each frame once, in order.
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(mDisplay.mDraws.back().mCorners, Cvn::Rect(0, 0, 608, 456));
  m.End();
  EXPECT_FALSE(m.IsOpen());
  EXPECT_FALSE(gMoviePlaying);
  EXPECT_TRUE(Movie::openMovieFiles.empty());
}

INSTANTIATE_TEST_SUITE_P(PreloadOrStream, MovieLoads, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Preload" : "Stream"; });

TEST_F(MovieTest, ALoopingMoviePlaysOn) {
  Write("movies/card.bik", CardMovie(16, 16, 4, 0, false));
  Movie m;
  Begin(m, "movies/card.bik", true, true, true);
  EXPECT_EQ(PlayOut(m, 20), 20);
  m.End();
}

// One pixel's samples converted alone.
std::vector<uint8_t> ConvertOne(uint8_t y, uint8_t cr, uint8_t cb, bool grey) {
  BINKFRAMEPLANESET planes = {};
  planes.mYPlane = {1, &y, 1};
  planes.mCrPlane = {1, &cr, 1};
  planes.mCbPlane = {1, &cb, 1};
  std::vector<uint8_t> out(4);
  MovieConvertFrame(planes, 1, 1, grey, out.data(), 4);
  return out;
}

// A whole frame converts pixel for pixel as each of its samples does alone, whatever its size
// and pitches: odd sizes, a row longer than the converter's runs, rows ending mid-block, and
// nothing written past a row's pixels.
TEST(MovieColour, AFrameConvertsAsItsPixelsDoAlone) {
  constexpr int kW = 517, kH = 7, kYPitch = 544, kCPitch = 272, kOutPitch = kW * 4 + 12;
  std::mt19937 random(11);
  std::vector<uint8_t> y(size_t(kYPitch) * kH), cr(size_t(kCPitch) * (kH + 1) / 2), cb(cr.size());
  for (std::vector<uint8_t>* plane : {&y, &cr, &cb}) {
    for (uint8_t& v : *plane) v = uint8_t(random());
  }
  // Every chroma value in each plane, on the first two chroma rows.
  for (int x = 0; x < 256; x++) {
    cr[size_t(x)] = uint8_t(x);
    cb[size_t(x)] = uint8_t(255 - x);
    cr[size_t(kCPitch + x)] = uint8_t(x * 7);
    cb[size_t(kCPitch + x)] = uint8_t(x);
  }
  // The extremes, where the clamps work.
  for (int x = 0; x < 40; x++) {
    y[size_t(x)] = 255;
    y[size_t(kYPitch + x)] = 0;
    cr[size_t(2 * kCPitch + x)] = x % 2 ? 255 : 0;
    cb[size_t(2 * kCPitch + x)] = x % 4 < 2 ? 255 : 0;
  }
  BINKFRAMEPLANESET planes = {};
  planes.mYPlane = {1, y.data(), kYPitch};
  planes.mCrPlane = {1, cr.data(), kCPitch};
  planes.mCbPlane = {1, cb.data(), kCPitch};
  std::vector<uint8_t> out(size_t(kOutPitch) * kH, 0x5A);
  MovieConvertFrame(planes, kW, kH, false, out.data(), kOutPitch);
  for (int row = 0; row < kH; row++) {
    for (int x = 0; x < kW; x++) {
      size_t c = size_t(row / 2 * kCPitch + x / 2);
      const uint8_t* p = &out[size_t(row) * kOutPitch + size_t(x) * 4];
      ASSERT_EQ(std::vector<uint8_t>(p, p + 4), ConvertOne(y[size_t(row * kYPitch + x)], cr[c], cb[c], false))
          << "row " << row << " x " << x;
    }
    for (int b = kW * 4; b < kOutPitch; b++) ASSERT_EQ(out[size_t(row) * kOutPitch + size_t(b)], 0x5A) << "row " << row;
  }
}

// The colour stages' arithmetic, worked by hand for a few samples.
TEST(MovieColour, StagesByHand) {
  struct Case {
    uint8_t y, cr, cb;
    uint8_t r, g, b;
  };
  const Case cases[] = {
      {16, 128, 128, 0, 0, 0},        // black
      {128, 128, 128, 112, 112, 112},  // grey: luma less 16
      {235, 128, 128, 219, 219, 219},
      {81, 240, 90, 239, 0, 0},       // red: 81 + 2 × (192 − 102), less 16
      {145, 34, 54, 0, 235, 0},       // green: 145 + 154 − 21 − 27, less 16; red and blue under 0
      {41, 110, 240, 0, 0, 239},      // blue: 41 + 2 × 112 held at 255, less 16
      {255, 255, 255, 239, 85, 239},  // red and blue held at 255 before the 16 comes off
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out = ConvertOne(c.y, c.cr, c.cb, false);
    EXPECT_EQ(out[0], c.r) << int(c.y) << " " << int(c.cr) << " " << int(c.cb);
    EXPECT_EQ(out[1], c.g) << int(c.y) << " " << int(c.cr) << " " << int(c.cb);
    EXPECT_EQ(out[2], c.b) << int(c.y) << " " << int(c.cr) << " " << int(c.cb);
    EXPECT_EQ(out[3], 255);
    out = ConvertOne(c.y, c.cr, c.cb, true);
    int grey = std::max(int(c.y) - 16, 0);
    EXPECT_EQ(out[0], grey);
    EXPECT_EQ(out[1], grey);
    EXPECT_EQ(out[2], grey);
  }
}

// A drawn frame of the card shows the card's colours: the bars within a step of what was drawn.
TEST_F(MovieTest, TheFrameShowsTheCardsColours) {
  Write("movies/card.bik", CardMovie(128, 96, 2, 0, false));
  Movie m;
  Begin(m, "movies/card.bik", true, false, true);
  PlayOut(m, 10);
  ASSERT_FALSE(mDisplay.mDraws.empty());
  const Drawn& drawn = mDisplay.mDraws.back();
  EXPECT_EQ(drawn.mTex->GetType(), RndTex::kRendered);
  EXPECT_EQ(drawn.mTex->Width(), 128);
  const BinkRgb bars[7] = {{180, 180, 180}, {180, 180, 16}, {16, 180, 180}, {16, 180, 16},
                           {180, 16, 180},  {180, 16, 16},  {16, 16, 180}};
  for (int i = 0; i < 7; i++) {
    const uint8_t* p = &drawn.mContent[(size_t(8) * 128 + size_t(i * 16 + 8)) * 4];
    EXPECT_NEAR(p[0], bars[i].r, 3) << "bar " << i;
    EXPECT_NEAR(p[1], bars[i].g, 3) << "bar " << i;
    EXPECT_NEAR(p[2], bars[i].b, 3) << "bar " << i;
  }
  m.End();
}

struct Fit {
  const char* mName;
  uint32_t mWidth, mHeight;  // the movie's
  float mAspect;             // the entry's
  bool mWide, mNtsc, mFillWidth;
  Cvn::Rect mCorners;
};

class MovieFits : public MovieTest, public testing::WithParamInterface<Fit> {};

// FinishOpen's rectangle on the 608 × 456 screen.
TEST_P(MovieFits, TheScreen) {
  const Fit& f = GetParam();
  Write("movies/fit.bik", CardMovie(f.mWidth, f.mHeight, 2, 0, false));
  SCSetAspectRatio(f.mWide ? SC_ASPECT_RATIO_16x9 : SC_ASPECT_RATIO_4x3);
  VISetTvFormat(f.mNtsc ? VI_NTSC : VI_PAL);
  Movie m;
  Begin(m, "movies/fit.bik", true, false, true, f.mFillWidth, f.mAspect);
  Frame(m);
  ASSERT_FALSE(mDisplay.mDraws.empty());
  const Cvn::Rect& r = mDisplay.mDraws.back().mCorners;
  EXPECT_NEAR(r.x, f.mCorners.x, 0.01);
  EXPECT_NEAR(r.y, f.mCorners.y, 0.01);
  EXPECT_NEAR(r.w, f.mCorners.w, 0.01);
  EXPECT_NEAR(r.h, f.mCorners.h, 0.01);
  m.End();
}

INSTANTIATE_TEST_SUITE_P(
    AspectAndLetterbox, MovieFits,
    testing::Values(
        // The movie's shape is the screen's: the whole screen.
        Fit{"FourThreeOnFourThree", 64, 48, 0, false, true, false, {0, 0, 608, 456}},
        Fit{"WideOnWide", 64, 36, 0, true, true, false, {0, 0, 608, 456}},
        // A wide movie on a 4:3 screen: letterboxed to the full width, or the full height, cut.
        Fit{"WideFillWidth", 64, 36, 0, false, true, true, {0, 57, 608, 399}},
        Fit{"WideFullHeight", 64, 36, 0, false, true, false, {-101.3333f, 0, 709.3333f, 456}},
        // A 4:3 movie on a wide console: 480 lines (NTSC) by the aspect and the pixel factor, or
        // 574 lines (PAL) by the aspect.
        Fit{"FourThreeOnWideNtsc", 64, 48, 0, true, true, false, {33.7778f, 0, 574.2222f, 456}},
        Fit{"FourThreeOnWidePal", 64, 48, 0, true, false, false, {-78.6667f, 0, 686.6667f, 456}},
        // The entry's aspect rules over the movie's own shape.
        Fit{"EntryAspect", 64, 48, 2.0f, false, true, true, {0, 76, 608, 380}}),
    [](const testing::TestParamInfo<Fit>& info) { return std::string(info.param.mName); });

// A streamed movie runs the videos scripts as it opens and as it ends (even when it never opened);
// a preloaded one runs neither.
TEST_F(MovieTest, StreamScriptsRun) {
  ScopedConfig config(
      "(videos (stream_begin {set $movie_begun {+ $movie_begun 1}}) "
      "(stream_end {set $movie_ended {+ $movie_ended 1}}))");
  *DataVariable("movie_begun") = DataNode(0);
  *DataVariable("movie_ended") = DataNode(0);
  Write("movies/card.bik", CardMovie(16, 16, 3, 0, false));
  DataArray* entry = Entry("movies/card.bik", 0);
  {
    Movie m;
    m.Begin(entry, 0, true, false, false, false);
    EXPECT_EQ(DataVariable("movie_begun")->Int(), 0);
    PlayOut(m);
    EXPECT_EQ(DataVariable("movie_begun")->Int(), 1);
    EXPECT_EQ(DataVariable("movie_ended")->Int(), 0);
    m.End();
    EXPECT_EQ(DataVariable("movie_ended")->Int(), 1);
  }
  {
    Movie m;
    m.Begin(entry, 0, true, false, false, false);
    m.End();
    EXPECT_EQ(DataVariable("movie_begun")->Int(), 1);
    EXPECT_EQ(DataVariable("movie_ended")->Int(), 2);
  }
  {
    Movie m;
    m.Begin(entry, 0, true, false, true, false);
    PlayOut(m);
    m.End();
    EXPECT_EQ(DataVariable("movie_begun")->Int(), 1);
    EXPECT_EQ(DataVariable("movie_ended")->Int(), 2);
  }
  entry->Release();
}

// Paused, the picture holds its frame and the sound its place; both go on when resumed.
TEST_F(MovieTest, PauseFreezesPictureAndSound) {
  Write("movies/card.bik", CardMovie(32, 32, 60));
  Movie m;
  Begin(m, "movies/card.bik", false, false, true);
  for (int i = 0; i < 4; i++) Frame(m);
  ASSERT_TRUE(m.IsOpen());
  int frame = m.GetFrame();
  m.SetPaused(true);
  mAudio.Pump(4800);
  for (int i = 0; i < 10; i++) {
    EXPECT_TRUE(Frame(m));
    EXPECT_EQ(m.GetFrame(), frame);
  }
  EXPECT_LT(Rms(Channel(mAudio.Pump(9600), 0)), 1e-6) << "no sound while paused";
  m.SetPaused(false);
  Frame(m);
  EXPECT_EQ(m.GetFrame(), frame + 1);
  m.End();
}

// The sound starts with the first frame: the card's first beep, at 1 kHz.
TEST_F(MovieTest, TheSoundPlaysThroughTheMixer) {
  Write("movies/card.bik", CardMovie(16, 16, 30));
  Movie m;
  Begin(m, "movies/card.bik", false, false, true);
  while (!m.IsOpen() && Frame(m)) {
  }
  std::vector<float> beep = Channel(mAudio.Pump(3600), 0);
  EXPECT_GT(Rms(beep), 0.05);
  EXPECT_NEAR(ToneFrequency(beep, 48000), 1000, 10);
  m.End();
  // Without audio, nothing sounds.
  Movie quiet;
  Begin(quiet, "movies/card.bik", true, false, true);
  while (!quiet.IsOpen() && Frame(quiet)) {
  }
  EXPECT_LT(Rms(Channel(mAudio.Pump(3600), 0)), 1e-6);
  quiet.End();
}

// Movies that cannot play end at once, with a notice: Poll false, End still safe.
TEST_F(MovieTest, BadMoviesEndAtOnceWithANotice) {
  MovieBytes good = CardMovie(16, 16, 3, 0, false);
  MovieBytes damaged = good;
  damaged[0] = 'X';
  MovieBytes truncated(good.begin(), good.end() - 64);
  Write("movies/damaged.bik", damaged);
  Write("movies/truncated.bik", truncated);
  Write("movies/wide.bik", CardMovie(1040, 8, 2, 0, false));
  struct Case {
    const char* mFile;
    bool mPreload;
    const char* mNotice;
  };
  const Case cases[] = {
      {"movies/missing.bik", false, "cannot be opened"},
      {"movies/missing.bik", true, "cannot be read"},
      {"movies/damaged.bik", false, "not a Bink file"},
      {"movies/damaged.bik", true, "not a Bink file"},
      {"movies/truncated.bik", false, "shorter than"},
      {"movies/truncated.bik", true, "damaged header"},
      {"movies/wide.bik", true, "1040 pixels wide"},
  };
  for (const Case& c : cases) {
    NoticeCatcher notices;
    Movie m;
    Begin(m, c.mFile, true, false, c.mPreload);
    EXPECT_LT(PlayOut(m, 40), 40) << c.mFile;
    if (c.mNotice) { EXPECT_TRUE(notices.Saw(c.mNotice)) << c.mFile << ": " << notices.Last(); }
    m.End();
    EXPECT_FALSE(m.IsOpen());
    EXPECT_TRUE(Movie::openMovieFiles.empty());
  }
}

TEST_F(MovieTest, ADiscErrorEndsTheMovie) {
  Write("movies/card.bik", CardMovie(16, 16, 30, 0, false));
  Movie m;
  Begin(m, "movies/card.bik", true, false, true);
  for (int i = 0; i < 3; i++) Frame(m);
  ASSERT_TRUE(m.IsOpen());
  Movie::mDiscError = true;
  EXPECT_FALSE(m.Poll());
  EXPECT_FALSE(Movie::mDiscError);
  EXPECT_FALSE(m.IsOpen());
  EXPECT_FALSE(gMoviePlaying);
  EXPECT_EQ(m.GetFrame(), 0);
}

// A plain file name opens nothing on this console: what texture movies get.
TEST_F(MovieTest, BeginWithAFileNameOpensNothing) {
  Movie m;
  EXPECT_TRUE(m.Begin("movies/card.bik", 0, false, true, false, false));
  EXPECT_TRUE(gMoviePlaying);
  EXPECT_TRUE(m.Ready());
  EXPECT_FALSE(m.Poll());
  m.End();
}

TEST_F(MovieTest, TerminateClosesTheLaterMovieFirst) {
  Write("movies/card.bik", CardMovie(16, 16, 30, 0, false));
  Movie a, b;
  Begin(a, "movies/card.bik", true, false, true);
  Begin(b, "movies/card.bik", true, false, true);
  for (int i = 0; i < 3; i++) {
    Frame(a);
    Frame(b);
  }
  ASSERT_EQ(Movie::openMovieFiles.size(), 2u);
  Movie::Impl* later = Movie::openMovieFiles.back();
  later->Terminate();
  EXPECT_EQ(Movie::openMovieFiles.size(), 1u);
  EXPECT_FALSE(b.IsOpen());
  EXPECT_TRUE(a.IsOpen());
  Movie::Terminate();
  EXPECT_FALSE(a.IsOpen());
  Movie::Init();
  a.End();
  b.End();
}
}  // namespace

namespace {
// Begun again without an End, a movie lets go of the one it had: no loader or handle stays.
TEST_F(MovieTest, BeginningAgainLetsGoOfTheLastMovie) {
  Write("movies/card.bik", CardMovie(16, 16, 10, 0, false));
  size_t loaders = TheLoadMgr.Loaders().size();
  Movie m;
  Begin(m, "movies/card.bik", true, false, false);
  Begin(m, "movies/card.bik", true, false, true);
  EXPECT_EQ(TheLoadMgr.Loaders().size(), loaders + 1);
  Frame(m);
  ASSERT_TRUE(m.IsOpen());
  Begin(m, "movies/card.bik", true, false, false);
  EXPECT_TRUE(Movie::openMovieFiles.empty());
  m.End();
  EXPECT_EQ(TheLoadMgr.Loaders().size(), loaders);
}
}  // namespace
