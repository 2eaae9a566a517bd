#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "render/NullRnd.h"
#include "render/Tex.h"
#include "render_console/MovieDisplay.h"
#include "render_console/TexMovie.h"
#include "render_console/WiiMovie.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "support/TestEnv.h"
#include "util/MemStream.h"

namespace {
// Movie textures with two frame buffers each, as the console's hold them: 4 bits a pixel (a
// compressed movie texture) unless told otherwise, whatever the video's depth.
class FramesDisplay : public MovieDisplay {
 public:
  void SetContent(RndTex*, const uint8_t*, int) override {}
  void DrawTexture(RndTex*, const Cvn::Rect&) override {}
  uint8_t* MovieLoadingFrame(RndTex* tex, int& bytes) override {
    Frames& f = mFrames[tex];
    bytes = tex->Width() * tex->Height() * mBitsPerPixel / 8;
    f.mBuffers[1 - f.mShown].assign(size_t(bytes), 0);
    return f.mBuffers[1 - f.mShown].data();
  }
  void MovieSwapFrames(RndTex* tex) override {
    Frames& f = mFrames[tex];
    f.mShown = 1 - f.mShown;
    f.mSwaps++;
  }
  // The first byte of the buffer shown: each test frame is filled with its number.
  int Shown(RndTex* tex) {
    Frames& f = mFrames[tex];
    return f.mBuffers[f.mShown].empty() ? -1 : f.mBuffers[f.mShown][0];
  }

  struct Frames {
    std::vector<uint8_t> mBuffers[2];
    int mShown = 0;
    int mSwaps = 0;
  };
  std::map<RndTex*, Frames> mFrames;
  int mBitsPerPixel = 4;
};

// A video of the current form, big-endian, frame i filled with the byte i.
std::string SIVideoFile(int w, int h, int frames, int format, int framesWritten = -1) {
  MemStream s;
  s << uint32_t(SIVideo::kMagic) << int32_t(1) << int32_t(w) << int32_t(h) << int32_t(frames) << int32_t(format);
  int size = w * h * (format == SIVideo::kFormat4Bit ? 4 : 8) / 8;
  for (int i = 0; i < (framesWritten < 0 ? frames : framesWritten); i++) {
    std::vector<uint8_t> frame(static_cast<size_t>(size), static_cast<uint8_t>(i));
    s.Write(frame.data(), size);
  }
  return std::string(s.Buffer(), s.Buffer() + s.BufferSize());
}

class WiiMovieTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestEnvInit();
    Movie::Init();
  }
  WiiMovieTest() {
    SetMovieDisplay(&mDisplay);
    mDir = new ObjectDir;
    mDir->SetName("scene", mDir);
    mTex = new RndTex;
    mTex->SetName("tex", mDir);
  }
  ~WiiMovieTest() override {
    delete mDir;
    SetMovieDisplay(nullptr);
  }
  WiiMovie* Open(const char* file, int frames, int format, bool stream) {
    mDisc.Write(file, SIVideoFile(32, 16, frames, format));
    WiiMovie* m = new WiiMovie;
    m->SetName("movie", mDir);
    m->SetTex(mTex);
    m->SetFile(FilePath(FilePath::sRoot.c_str(), file), stream);
    return m;
  }

  TempDisc mDisc;
  FramesDisplay mDisplay;
  ObjectDir* mDir;
  RndTex* mTex;
};

class WiiMovieLoads : public WiiMovieTest, public testing::WithParamInterface<bool> {};

// Whole or streamed, frame n modulo the count shows in the texture, a movie texture of the
// video's size and depth.
TEST_P(WiiMovieLoads, FrameNShowsFrameNModuloTheCount) {
  WiiMovie* m = Open("movies/ten.xbv", 10, SIVideo::kFormat4Bit, GetParam());
  EXPECT_EQ(mTex->GetType(), RndTex::kMovie);
  EXPECT_EQ(mTex->Width(), 32);
  EXPECT_EQ(mTex->Bpp(), 4);
  EXPECT_FLOAT_EQ(m->EndFrame(), 10);
  EXPECT_EQ(mDisplay.Shown(mTex), 0) << "frame 0 from the start";
  const std::pair<float, int> frames[] = {{3, 3}, {4, 4}, {5, 5}, {9, 9}, {0, 0}, {-1, 9}, {10.7f, 0}, {23, 3}, {7, 7}};
  for (auto [frame, shown] : frames) {
    m->SetFrame(frame, 1);
    EXPECT_EQ(m->CurFrame(), shown) << frame;
    EXPECT_EQ(mDisplay.Shown(mTex), shown) << frame;
  }
  // The same frame again uploads nothing.
  int swaps = mDisplay.mFrames[mTex].mSwaps;
  m->SetFrame(7.5f, 1);
  EXPECT_EQ(mDisplay.mFrames[mTex].mSwaps, swaps);
}

INSTANTIATE_TEST_SUITE_P(WholeOrStreamed, WiiMovieLoads, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Streamed" : "Whole"; });

// Streaming forward takes the frame read ahead into the other half of the buffer; any other
// step (the wrap included) reads afresh into the first half and reads ahead into the second.
TEST_F(WiiMovieTest, StreamingPrefetchesTheNextFrameAndRestartsOnAJump) {
  WiiMovie* m = Open("movies/ten.xbv", 10, SIVideo::kFormat4Bit, true);
  const int half = m->Video().FrameSize();
  EXPECT_EQ(m->ReadHalf(), half) << "frame 0 read afresh, frame 1 ahead";
  m->SetFrame(3, 1);
  EXPECT_EQ(m->ReadHalf(), half);
  m->SetFrame(4, 1);
  EXPECT_EQ(m->ReadHalf(), 0) << "the prefetched frame, and the next read into the first half";
  m->SetFrame(5, 1);
  EXPECT_EQ(m->ReadHalf(), half);
  m->SetFrame(7, 1);
  EXPECT_EQ(m->ReadHalf(), half);
  for (int f = 8; f <= 10; f++) m->SetFrame(float(f), 1);
  EXPECT_EQ(mDisplay.Shown(mTex), 0) << "past the last frame, back to the first";
  EXPECT_EQ(m->ReadHalf(), half) << "the wrap reads afresh";
}

// An 8-bit video loads into 4-bit movie buffers without writing past them.
TEST_F(WiiMovieTest, EightBitFramesStayInsideFourBitBuffers) {
  for (bool stream : {false, true}) {
    WiiMovie* m = Open("movies/eight.xbv", 4, 0, stream);
    EXPECT_EQ(m->Video().Bpp(), 8);
    m->SetFrame(2, 1);
    EXPECT_EQ(mDisplay.Shown(mTex), 2);
    EXPECT_EQ(mDisplay.mFrames[mTex].mBuffers[0].size(), 32u * 16 / 2);
    delete m;
  }
}

TEST_F(WiiMovieTest, WithoutAVideoTheTextureIsAPlaceholder) {
  WiiMovie m;
  m.SetTex(mTex);
  EXPECT_EQ(mTex->GetType(), RndTex::kRegular);
  EXPECT_EQ(mTex->Width(), 16);
  EXPECT_EQ(mTex->Bpp(), 32);
  m.SetFile(FilePath(FilePath::sRoot.c_str(), "movies/none.xbv"), true);
  m.SetFrame(3, 1);
  EXPECT_EQ(m.Video().NumFrames(), 0);
  EXPECT_EQ(mDisplay.mFrames.count(mTex), 0u);
}

// A streamed video whose header promises more than its file holds, or larger frames than a
// texture takes, is refused with a notice.
TEST_F(WiiMovieTest, DamagedStreamsAreRefusedWithANotice) {
  NoticeCatcher notices;
  mDisc.Write("movies/short.xbv", SIVideoFile(32, 16, 10, SIVideo::kFormat4Bit, 6));
  WiiMovie m;
  m.SetTex(mTex);
  m.SetFile(FilePath(FilePath::sRoot.c_str(), "movies/short.xbv"), true);
  EXPECT_TRUE(notices.Saw("do not fit the file")) << notices.Last();
  EXPECT_EQ(m.Video().NumFrames(), 0);
  m.SetFrame(1, 1);
  EXPECT_EQ(mDisplay.mFrames.count(mTex), 0u);
  mDisc.Write("movies/huge.xbv", SIVideoFile(4096, 16, 0, SIVideo::kFormat4Bit));
  m.SetFile(FilePath(FilePath::sRoot.c_str(), "movies/huge.xbv"), true);
  EXPECT_TRUE(notices.Saw("larger than a texture")) << notices.Last();
}

TEST_F(WiiMovieTest, TheConsoleMovieTakesTheClassName) {
  WiiMovie::Init();
  Cvn::Object* o = Cvn::Object::NewObject(Symbol("Movie"));
  EXPECT_NE(dynamic_cast<WiiMovie*>(o), nullptr);
  delete o;
  RndMovie::Init();
}

// ---- Texture movies ------------------------------------------------------------------------------

class TexMovieTest : public WiiMovieTest {
 protected:
  TexMovie* Make(const char* name) {
    TexMovie* t = new TexMovie;
    t->SetName(name, mDir);
    return t;
  }
  NullRnd mRnd;
};

TEST_F(TexMovieTest, SavesAndLoadsBothRevisions) {
  TexMovie* t = Make("tm");
  t->SetProperty(Symbol("output_texture"), DataNode(static_cast<Cvn::Object*>(mTex)));
  t->SetProperty(Symbol("movie_file"), DataNode("movies/intro.bik"));
  t->SetProperty(Symbol("loop"), DataNode(0));
  t->SetProperty(Symbol("preload"), DataNode(1));
  t->SetProperty(Symbol("draw_pre_clear"), DataNode(0));
  EXPECT_STREQ(t->Property(Symbol("movie_file"), true)->Str(), "movies/intro.bik");
  MemStream s;
  t->Save(s);
  TexMovie* back = Make("back");
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(back->OutputTexture(), mTex);
  EXPECT_EQ(back->Property(Symbol("loop"), true)->Int(), 0);
  EXPECT_EQ(back->Property(Symbol("preload"), true)->Int(), 1);
  EXPECT_EQ(back->Property(Symbol("draw_pre_clear"), true)->Int(), 0);
  EXPECT_EQ(std::string(back->MovieFile().c_str()), std::string(t->MovieFile().c_str()));

  // Revision 1 has no draw_pre_clear: it loads as true.
  std::string bytes(s.Buffer(), s.Buffer() + s.BufferSize() - 1);
  bytes[3] = 1;
  MemStream old;
  old.Write(bytes.data(), int(bytes.size()));
  TexMovie* first = Make("first");
  old.Seek(0, BinStream::kSeekBegin);
  first->Load(old);
  EXPECT_EQ(old.Tell(), old.BufferSize());
  EXPECT_EQ(first->Property(Symbol("draw_pre_clear"), true)->Int(), 1);
}

// The type's change_file handler chooses the file on every load.
TEST_F(TexMovieTest, ChangeFileReplacesTheFile) {
  ScopedConfig config("(objects (TexMovie (types (chooser (change_file \"movies/chosen.bik\")))))");
  TexMovie* t = Make("tm");
  t->SetType(Symbol("chooser"));
  t->SetFile(FilePath(FilePath::sRoot.c_str(), "movies/first.bik"));
  MemStream s;
  t->Save(s);
  TexMovie* back = Make("back");
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  EXPECT_STREQ(back->Property(Symbol("movie_file"), true)->Str(), "movies/chosen.bik");
}

// On this console the movie opens nothing: it begins, ends at its first poll, and Enter leaves
// the texture black.
TEST_F(TexMovieTest, BeginsAndEndsAtItsFirstPoll) {
  Rnd* old = TheRnd;
  TheRnd = &mRnd;
  TexMovie* t = Make("tm");
  t->SetProperty(Symbol("movie_file"), DataNode("movies/intro.bik"));
  EXPECT_FALSE(gMoviePlaying) << "no texture, no movie";
  t->SetProperty(Symbol("output_texture"), DataNode(static_cast<Cvn::Object*>(mTex)));
  EXPECT_TRUE(gMoviePlaying);
  t->Poll();
  EXPECT_FALSE(gMoviePlaying);
  EXPECT_EQ(Send(t, {S("play_movie"), 1}).Int(), 0);
  EXPECT_TRUE(gMoviePlaying);
  Send(t, {S("play_movie"), 0});
  EXPECT_FALSE(gMoviePlaying);

  t->Enter();
  ASSERT_EQ(mRnd.Current().rects.size(), 1u);
  EXPECT_EQ(mRnd.Current().rects[0].color, Cvn::Color(0, 0, 0, 1));
  EXPECT_EQ(mRnd.Current().rects[0].rect, Cvn::Rect(0, 0, float(mRnd.Width()), float(mRnd.Height())));

  // The texture replaced by what is no texture: no movie, no texture.
  t->SetProperty(Symbol("output_texture"), DataNode(static_cast<Cvn::Object*>(mTex)));
  Cvn::Object* other = new Cvn::Object;
  other->SetName("other", mDir);
  t->Replace(mTex, other);
  EXPECT_EQ(t->OutputTexture(), nullptr);
  EXPECT_FALSE(gMoviePlaying);
  delete t;
  TheRnd = old;
}

TEST_F(TexMovieTest, RenderTexturesOfItsDirectory) {
  RndTex* target = new RndTex;
  target->SetName("target", mDir);
  target->SetBitmap(64, 64, 32, RndTex::kRendered, false, nullptr);
  TexMovie* t = Make("tm");
  DataNode list = Send(t, {S("get_render_textures")});
  ASSERT_EQ(list.Type(), kDataArray);
  ASSERT_EQ(list.Array()->Size(), 1);
  EXPECT_EQ(list.Array()->Node(0).GetObj(), target);
}
}  // namespace
