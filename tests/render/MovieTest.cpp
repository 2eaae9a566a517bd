/*
 * Checks that a movie keeps its file, texture and flags through saving, loading, property changes
 * and copying, and that it refuses paths outside the data root. Records are written by Save or put
 * together field by field, then rewound and loaded into a RecordingMovie. That class passes each
 * SetFile on to the real one and logs it, so a test can tell how often a file was opened and with
 * which stream flag. Files are read back as absolute paths, which is why expected ones go through
 * Abs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderTestUtil.h"
#include "render/Movie.h"
#include "render/Tex.h"
#include "support/NoticeCatcher.h"
#include "util/LoadMgr.h"
#include "util/MemStream.h"

namespace {
// A movie that keeps every file it was asked to open.
class RecordingMovie : public RndMovie {
 public:
  // Logs the path it was called with, not the one the movie ended up holding, so a refused file
  // can be seen as it arrived here.
  void SetFile(const FilePath& file, bool stream) override {
    RndMovie::SetFile(file, stream);
    mOpened.emplace_back(file.c_str(), stream);
  }
  std::vector<std::pair<std::string, bool>> mOpened;
};

class MovieTest : public SceneTest {
 protected:
  // The data root's path of a file relative to it.
  static std::string Abs(const char* file) { return FilePath(FilePath::sRoot.c_str(), file).c_str(); }
};

TEST_F(MovieTest, ANewMovieLoopsAndStreamsNothing) {
  RndMovie m;
  EXPECT_TRUE(m.Loop());
  EXPECT_FALSE(m.Stream());
  EXPECT_TRUE(m.File().empty());
  EXPECT_EQ(m.Tex(), nullptr);
  EXPECT_EQ(m.ClassName(), Symbol("Movie"));
}

// Written relative to the data root, read back absolute: a save and a load keep the path.
TEST_F(MovieTest, SavesAndLoadsAtTheCurrentRevision) {
  RndTex* tex = Make<RndTex>("tex");
  RndMovie* m = Make<RndMovie>("movie");
  m->SetFile(FilePath(FilePath::sRoot.c_str(), "movies/a.xbv"), true);
  m->SetTex(tex);
  m->SetFrame(12, 1);
  // A new movie loops, so only a false value shows that the flag was really read from the stream.
  m->SetProperty(Symbol("loop"), DataNode(0));
  MemStream s;
  m->Save(s);
  RecordingMovie* loaded = Make<RecordingMovie>("loaded");
  s.Seek(0, BinStream::kSeekBegin);
  loaded->Load(s);
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(std::string(loaded->File().c_str()), Abs("movies/a.xbv"));
  EXPECT_TRUE(loaded->Stream());
  EXPECT_FALSE(loaded->Loop());
  // The texture is stored by name and found again in the scene, where tex is still alive.
  EXPECT_EQ(loaded->Tex(), tex);
  EXPECT_FLOAT_EQ(loaded->GetFrame(), 12);
  ASSERT_EQ(loaded->mOpened.size(), 1u);
  EXPECT_TRUE(loaded->mOpened[0].second);
}

// One record in an older layout: the first three fields say what is written, the others what the
// loaded movie must hold. A field that the revision does not write yet is ignored by the test.
struct OldForm {
  int mRev;
  bool mStream;
  bool mLoopWritten;
  bool mStreamLoaded, mLoopLoaded;
  bool mHasTex;
};

class MovieRevisions : public MovieTest, public testing::WithParamInterface<OldForm> {};

TEST_P(MovieRevisions, Load) {
  const OldForm& f = GetParam();
  RndTex* tex = Make<RndTex>("tex");
  MemStream s;
  s << int32_t(f.mRev);
  if (f.mRev >= 7) Cvn::Object().Save(s);
  // The qualified call writes only the animation part of a throwaway movie, which is what the
  // record holds at this place.
  RndMovie().RndAnimatable::Save(s);
  s << "movies/b.xbv";
  // The fields have to follow in exactly this order, each from the revision that brought it in:
  // texture at 4, stream at 5, loop at 6.
  if (f.mRev >= 4) s << "tex";
  if (f.mRev >= 5) s << uint8_t(f.mStream);
  if (f.mRev >= 6) s << uint8_t(f.mLoopWritten);
  RecordingMovie* m = Make<RecordingMovie>("movie");
  s.Seek(0, BinStream::kSeekBegin);
  m->Load(s);
  EXPECT_FALSE(s.Fail());
  EXPECT_EQ(s.Tell(), s.BufferSize());
  EXPECT_EQ(m->Stream(), f.mStreamLoaded);
  // Before revision 6 the loop flag is not in the record and comes from the stream flag instead:
  // at 5 a streaming movie does not loop and any other does. At 3 and 4 neither is written, and
  // the movie loops.
  EXPECT_EQ(m->Loop(), f.mLoopLoaded);
  EXPECT_EQ(m->Tex(), f.mHasTex ? tex : nullptr);
  EXPECT_EQ(std::string(m->File().c_str()), Abs("movies/b.xbv"));
  ASSERT_EQ(m->mOpened.size(), 1u) << "opened once, after the whole record";
}

// Revision 5 appears twice to show both values of the derived loop flag. The row for 7 has both
// flags false, which the older rule could not give.
INSTANTIATE_TEST_SUITE_P(
    OlderRevisions, MovieRevisions,
    testing::Values(OldForm{3, false, false, false, true, false}, OldForm{4, false, false, false, true, true},
                    OldForm{5, true, false, true, false, true}, OldForm{5, false, false, false, true, true},
                    OldForm{6, true, true, true, true, true}, OldForm{7, false, false, false, false, true},
                    OldForm{8, true, true, true, true, true}));

// A movie that loads whole from revision 8 queues its file while the scene loads.
TEST_F(MovieTest, AWholeMovieIsQueuedAsItLoads) {
  RndMovie* m = Make<RndMovie>("movie");
  m->RndMovie::SetFile(FilePath(FilePath::sRoot.c_str(), "movies/queued.xbv"), false);
  MemStream s;
  m->Save(s);
  RecordingMovie* loaded = Make<RecordingMovie>("loaded");
  s.Seek(0, BinStream::kSeekBegin);
  // Only the first half of the load is run, so the loader must be there before PostLoad.
  loaded->PreLoad(s);
  Loader* queued = TheLoadMgr.GetLoader(loaded->File(), false);
  EXPECT_NE(queued, nullptr);
  loaded->PostLoad(s);
  // The loader is removed by hand, since FilesOutsideTheDataRootAreRefused expects an empty list
  // of loaders.
  delete queued;
}

TEST_F(MovieTest, PropertiesReopenTheFile) {
  RecordingMovie* m = Make<RecordingMovie>("movie");
  RndTex* tex = Make<RndTex>("tex");
  m->SetProperty(Symbol("movie_file"), DataNode("movies/c.xbv"));
  m->SetProperty(Symbol("stream"), DataNode(1));
  // Each of the two properties opens the file anew; the second opening keeps the path and changes
  // only the flag.
  ASSERT_EQ(m->mOpened.size(), 2u);
  EXPECT_EQ(m->mOpened[1], std::make_pair(Abs("movies/c.xbv"), true));
  // Scripts see the path relative to the data root, although the movie holds it absolute.
  EXPECT_STREQ(m->Property(Symbol("movie_file"), true)->Str(), "movies/c.xbv");
  EXPECT_EQ(m->Property(Symbol("stream"), true)->Int(), 1);
  m->SetProperty(Symbol("tex"), DataNode(static_cast<Cvn::Object*>(tex)));
  EXPECT_EQ(m->Tex(), tex);
  EXPECT_EQ(m->Property(Symbol("tex"), true)->GetObj(), tex);

  // A texture replaced by something that is not one leaves the movie without one.
  Cvn::Object* other = Make<Cvn::Object>("other");
  m->Replace(tex, other);
  EXPECT_EQ(m->Tex(), nullptr);
  // The replacement left no texture, so it is set again to give the deletion something to clear.
  m->SetTex(tex);
  delete tex;
  EXPECT_EQ(m->Tex(), nullptr);

  RecordingMovie* copy = Make<RecordingMovie>("copy");
  copy->Copy(m, Cvn::Object::kCopyShared);
  EXPECT_EQ(copy->mOpened.back(), std::make_pair(Abs("movies/c.xbv"), true));
}

// A path that leads out of the data root, set, read from a property or loaded, is refused with a
// notice: the movie is left without a file and nothing is opened or queued.
TEST_F(MovieTest, FilesOutsideTheDataRootAreRefused) {
  // The second path begins inside the root but climbs two levels after going down one, so looking
  // at its start alone would not reveal it.
  for (const char* path : {"../secret.xbv", "movies/../../secret.xbv", "../../../../../../../../tmp/secret.xbv"}) {
    SCOPED_TRACE(path);
    NoticeCatcher notices;
    RecordingMovie* m = Make<RecordingMovie>("movie");
    // A good file first, so that the empty path below shows the refusal also dropped the file held
    // before.
    m->SetFile(FilePath(FilePath::sRoot.c_str(), "movies/fine.xbv"), false);
    m->SetProperty(Symbol("movie_file"), DataNode(path));
    EXPECT_TRUE(m->File().empty());
    EXPECT_EQ(notices.Count(), 1);
    EXPECT_TRUE(notices.Saw("outside the data root"));

    MemStream s;
    s << int32_t(8);
    Cvn::Object().Save(s);
    RndMovie().RndAnimatable::Save(s);
    s << path << "" << uint8_t(0) << uint8_t(1);
    RecordingMovie* loaded = Make<RecordingMovie>("loaded");
    s.Seek(0, BinStream::kSeekBegin);
    loaded->Load(s);
    // The record is read to its end even though its file is refused, so whatever follows in a
    // scene would still be read from the right place.
    EXPECT_EQ(s.Tell(), s.BufferSize());
    EXPECT_TRUE(loaded->File().empty());
    EXPECT_EQ(notices.Count(), 2);
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
    ASSERT_EQ(loaded->mOpened.size(), 1u);
    // The load still calls SetFile once, but with an empty path: the refused one never gets that
    // far.
    EXPECT_EQ(loaded->mOpened[0].first, "");
    // The next round makes objects of the same names, so these have to go first.
    delete m;
    delete loaded;
  }
}
}  // namespace
