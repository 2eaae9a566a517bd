/*
 * Builds small scenes, saves them in the source and the platform form, loads them back and
 * compares what arrives. Scenes of older revisions are written field by field into a memory stream
 * by WriteOldScene and WriteOldDirRecord and loaded through LoadOld, so the write order there has
 * to match what the reader expects of each revision. The disc tests go through the fixture's
 * MakeDir, Save and Load, which depend on the global cache mode. Directories made or loaded belong
 * to the test, which deletes them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/SceneTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/ChunkStream.h"
#include "util/MakeString.h"
#include "util/MemStream.h"

namespace {
using SceneFileTest = SceneTest;

// Addresses one element of a list property: the property's name, then the index.
// SceneFilePath("tags", 1) names the second element of tags.
DataArrayPtr SceneFilePath(const char* name, int i) { return DataArrayPtr(S(name), DataNode(i)); }

// Gives -999 for a missing property or one that is not an integer, so a failed load shows up as a
// mismatch and not as a null dereference.
int SceneFileIntProp(Cvn::Object* o, const char* name) {
  const DataNode* v = o->Property(Symbol(name), false);
  return v && v->Type() == kDataInt ? v->LiteralInt() : -999;
}

// Sends the object a note message. The 0 fills the slot ahead of the message name, and the
// temporary array lives until Handle has returned.
std::string SceneFileNote(Cvn::Object* o) {
  return o->Handle(List({DataNode(0), S("note")}).Ptr(), false).TextOrNull();
}

// The first four bytes of the container's content, as stored, and what the container says of
// the file's form.
struct Form {
  std::string head;
  bool littleEndian;
  bool cached;
};
Form ReadForm(const char* file) {
  ChunkStream s(file, ChunkStream::kRead, 0x20000, true, kPlatformNone, false);
  // Waits for the first chunk: Eof without AtEnd means that data is still on its way, and reading
  // the head now would be too soon.
  while (s.Eof() && !s.AtEnd()) {}
  std::string head(4, 0);
  s.Read(head.data(), 4);
  return {head, s.LittleEndian(), s.Cached()};
}
}  // namespace

// A scene with typed values, lists, notes, an object reference, a proxy and two subdirectories:
// one named by file, one inlined into the platform form.
TEST_F(SceneFileTest, ScenesRoundTripInTheSourceAndThePlatformForm) {
  // The subdirectories and the proxy's scene go to disc first and are deleted, so the stage can
  // take them only from their files.
  ObjectDir* ref = MakeDir("ref", {{"Object", "r1"}});
  Save(ref, "world/ref.vesk");
  ObjectDir* inl = MakeDir("inl", {{"TestThing", "i1"}});
  inl->SetProperty(Symbol("inline_subdir"), DataNode(1));
  // No platform file is written for this one; the stage's platform form has to embed it.
  Save(inl, "world/inl.vesk", false);
  ObjectDir* crowd = MakeDir("crowd", {{"TestThing", "c1"}, {"Object", "c2"}});
  Save(crowd, "world/crowd.vesk");
  delete ref;
  delete inl;
  delete crowd;

  ObjectDir* scene = MakeDir("stage", {{"TestThing", "a"}, {"Object", "b"}, {"TestOther", "c"}});
  TestThing* a = scene->Find<TestThing>("a", false);
  Cvn::Object* b = scene->FindObject("b", false);
  a->SetNote("the lead");
  a->SetType(Symbol("fast"));
  a->SetProperty(Symbol("bonus"), DataNode(7));
  a->SetProperty(SceneFilePath("tags", 1).Ptr(), S("q"));
  a->SetProperty(Symbol("buddy"), DataNode(scene->FindObject("c", false)));
  b->SetNote("backing");
  b->SetProperty(Symbol("weights"), ListNode({DataNode(1), DataNode(2.5f), DataNode("three"), S("four")}));
  auto* proxy = new ObjectDir;
  proxy->SetName("crowd", scene);
  proxy->SetProxyFile(FilePath("world/crowd.vesk"), false);
  // The proxy's file is loaded by the time SetProxyFile returns.
  ASSERT_NE(proxy->FindObject("c1", false), nullptr);
  // The indices fix the order that check relies on: r1 in SubDirs()[0] and i1 in SubDirs()[1].
  scene->InsertProperty(SceneFilePath("subdirs", 0).Ptr(), DataNode("world/ref.vesk"));
  scene->InsertProperty(SceneFilePath("subdirs", 1).Ptr(), DataNode("world/inl.vesk"));
  ASSERT_EQ(scene->SubDirs().size(), 2u);
  ASSERT_NE(scene->FindObject("i1", false), nullptr);
  scene->SetCurViewport(3, nullptr);
  scene->SetCurCam(b);
  Save(scene, "world/stage.vesk");
  delete scene;

  // The source form is little-endian, the platform form big-endian; both begin with revision 25.
  Form source = ReadForm("world/stage.vesk"), platform = ReadForm("world/gen/stage.vesk_wii");
  // The explicit length keeps the zero bytes, at which a plain literal would end. 0x19 is 25 with
  // the lowest byte first, while BE32(25) gives 00 00 00 19.
  EXPECT_EQ(source.head, std::string("\x19\0\0\0", 4));
  EXPECT_TRUE(source.littleEndian);
  EXPECT_FALSE(source.cached);
  EXPECT_EQ(platform.head, BE32(25));
  EXPECT_FALSE(platform.littleEndian);
  EXPECT_TRUE(platform.cached);

  // Runs on both loaded scenes; cached changes only what is expected of the notes. A failing
  // ASSERT returns from the lambda alone, so the test still goes on to delete the scene.
  auto check = [&](ObjectDir* d, bool cached) {
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->Name(), "stage");
    EXPECT_EQ(d->Dir(), d);
    TestThing* la = d->Find<TestThing>("a", false);
    ASSERT_NE(la, nullptr);
    EXPECT_EQ(la->Dir(), d);
    EXPECT_EQ(la->Type(), Symbol("fast"));
    EXPECT_EQ(SceneFileIntProp(la, "bonus"), 7);
    EXPECT_EQ(la->Property(SceneFilePath("tags", 1).Ptr(), true)->LiteralSym(), Symbol("q"));
    // The reference has to lead to the c of the loaded scene, since the one it was saved with is
    // deleted.
    EXPECT_EQ(la->Property(Symbol("buddy"), true)->GetObj(), d->FindObject("c", false));
    Cvn::Object* lb = d->FindObject("b", false);
    ASSERT_NE(lb, nullptr);
    const DataNode* w = lb->Property(Symbol("weights"), true);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Type(), kDataArray);
    ASSERT_EQ(w->LiteralArray()->Size(), 4);
    EXPECT_EQ(w->LiteralArray()->Node(1).LiteralFloat(), 2.5f);
    EXPECT_STREQ(w->LiteralArray()->Node(2).LiteralStr(), "three");
    // The platform form carries no notes.
    EXPECT_EQ(SceneFileNote(la), cached ? "" : "the lead");
    EXPECT_EQ(SceneFileNote(lb), cached ? "" : "backing");
    EXPECT_EQ(d->CurViewportID(), 3);
    EXPECT_EQ(d->CurCam(), lb);
    // Both subdirectories, attached (unnamed) and searched after the scene's own names.
    ASSERT_EQ(d->SubDirs().size(), 2u);
    Cvn::Object* r1 = d->FindObject("r1", false);
    Cvn::Object* i1 = d->FindObject("i1", false);
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(i1, nullptr);
    EXPECT_EQ(r1->Dir(), d->SubDirs()[0].Ptr());
    EXPECT_EQ(i1->Dir(), d->SubDirs()[1].Ptr());
    EXPECT_TRUE(d->SubDirs()[0]->IsSubDir());
    EXPECT_STREQ(d->SubDirs()[0]->Name(), "");
    EXPECT_STREQ(d->SubDirs()[0].GetFile().c_str(), "world/ref.vesk");
    // The proxy holds its own file's objects, named in it, and knows where they came from.
    ObjectDir* p = d->Find<ObjectDir>("crowd", false);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsProxy());
    EXPECT_STREQ(p->ProxyFile().c_str(), "world/crowd.vesk");
    ASSERT_NE(p->FindObject("c1", false), nullptr);
    EXPECT_EQ(p->FindObject("c1", false)->Dir(), p);
    EXPECT_NE(p->FindObject("c2", false), nullptr);
    // A proxy keeps its names to itself: the scene finds r1 and i1 through its subdirectories, but
    // not c1.
    EXPECT_EQ(d->FindObject("c1", false), nullptr);
  };
  ObjectDir* fromSource = Load("world/stage.vesk", false);
  check(fromSource, false);
  delete fromSource;
  // The platform form carries the inline subdirectory and the proxy in itself.
  Remove("world/inl.vesk");
  // With both files gone, a platform load that went back to disc for either would come out without
  // i1 or c1.
  Remove("world/gen/crowd.vesk_wii");
  ObjectDir* fromPlatform = Load("world/stage.vesk", true);
  check(fromPlatform, true);
  delete fromPlatform;
}

namespace {
// The directory record of revision rev, as the revision's writer wrote it: the object part from
// part, seven viewports (viewport 1 at x 42), viewport 3 current, camera "cam".
void WriteOldDirRecord(BinStream& s, int rev, Cvn::Object& part) {
  s << int32_t(rev);
  // The object part moves between revisions: whole near the start for 2 to 16, whole at the end
  // for 17 to 21, and from 22 on split into its type here and the rest at the end. Revisions 0 and
  // 1 have none.
  if (rev >= 22) {
    part.SaveType(s);
  } else if (rev >= 2 && rev <= 16) {
    part.Save(s);
  }
  // Up to revision 2 the record holds this pair itself; WriteOldScene puts the same pair in the
  // header of files from 14 on.
  if (rev <= 2) s << int32_t(8) << int32_t(64);
  if (rev >= 2) {
    s << int32_t(7);
    for (int v = 0; v < 7; v++) {
      // Twelve floats a viewport: the ones at 0, 4 and 8 make an identity matrix, and 9 to 11 are
      // the position. Index 9 of viewport 1 is the x of 42 that the test looks for.
      for (int k = 0; k < 12; k++) s << float(v == 1 && k == 9 ? 42 : k % 4 == 0 ? 1 : 0);
      if (rev <= 17) s << int32_t(-1);
    }
    s << int32_t(3);
  }
  if (rev >= 20) s << true;
  if (rev >= 13) s << "";
  // Revisions 2 to 10 store the camera name here and those from 11 on further down, so no record
  // has it twice.
  if (rev >= 2 && rev <= 10) s << "cam";
  if (rev >= 4 && rev <= 10) s << "";
  // Revision 5 alone has this string. The reader must get past it or the fields after it are read
  // from the wrong place.
  if (rev == 5) s << "ignored";
  if (rev >= 3) s << int32_t(0);
  if (rev >= 21) s << false << int32_t(0);
  // This line and the next two cover narrow, separate ranges. Widening one by a single revision
  // would shift the later fields of that record.
  if (rev == 12 || rev == 13) s << int32_t(0);
  if (rev >= 16 && rev <= 18) s << int32_t(0);
  if (rev == 15) s << false;
  if (rev >= 11) s << "cam" << "";
  if (rev >= 22) {
    part.SaveRest(s);
  } else if (rev >= 17 && rev <= 21) {
    part.Save(s);
  }
}

// A scene file of an older revision with the objects "cam" and "thing" (noted "n").
void WriteOldScene(BinStream& s, int fileRev, int dirRev) {
  // These three stay unnamed and in no directory; the loaded names come from the list written
  // below.
  Cvn::Object part, cam, thing;
  part.SetNote("dir note");
  thing.SetNote("n");
  s << int32_t(fileRev);
  // Files from 14 on name their directory in a header. In older ones the name comes from the file,
  // so old/scene.vesk loads as scene.
  if (fileRev >= 14) s << Symbol("ObjectDir") << "old" << int32_t(8) << int32_t(64);
  // Revision 13 puts the record ahead of the object list, and writes no marker after it.
  if (fileRev == 13) {
    s << Symbol("ObjectDir");
    WriteOldDirRecord(s, dirRev, part);
  }
  s << int32_t(2);
  for (const char* name : {"cam", "thing"}) {
    s << Symbol("Object") << name;
    // Up to revision 7 each list entry ends in one more byte.
    if (fileRev <= 7) s << uint8_t(0);
  }
  if (fileRev <= 16) s << int32_t(0);  // no resource files
  if (fileRev >= 14) {
    // From 14 on the record follows the list, so the name cam in it can be looked up among the
    // objects. A marker closes it.
    WriteOldDirRecord(s, dirRev, part);
    WriteDead(s);
  }
  // The bodies come in the same order as the list, each closed by a marker.
  for (Cvn::Object* o : {&cam, &thing}) {
    o->Save(s);
    WriteDead(s);
  }
}

// Loads what WriteOldScene writes, as the given file; s is left where the load stopped.
ObjectDir* LoadOld(MemStream& s, int fileRev, int dirRev, const char* file) {
  // Writing leaves the stream at its end, hence the seek back. The content comes from s; the file
  // path serves as a name, for the directory of older revisions and in notices.
  WriteOldScene(s, fileRev, dirRev);
  s.Seek(0, BinStream::kSeekBegin);
  return DirLoader::LoadObjects(FilePath(file), nullptr, &s);
}
}  // namespace

// Each row loads one pairing of file and record revision, and the flags below work out what that
// pairing can have stored. {13, 3}, for one, has the directory note and the viewports but no
// camera, while {14, 1} has none of the three. In the last row a revision-25 file holds a record
// of revision 12: the two numbers are independent.
TEST_F(SceneFileTest, EveryRevisionTheReaderTakesLoads) {
  struct Case {
    int fileRev, dirRev;
  };
  const Case cases[] = {{7, 0},   {12, 0},  {13, 3},  {13, 13}, {14, 0},  {14, 1},  {14, 2},  {14, 4},
                        {14, 5},  {14, 10}, {14, 11}, {15, 15}, {16, 16}, {17, 17}, {18, 18}, {19, 19},
                        {20, 20}, {21, 21}, {22, 22}, {23, 22}, {24, 22}, {25, 22}, {25, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "file " << c.fileRev << ", directory record " << c.dirRev);
    NoticeCatcher notices;
    MemStream s;
    ObjectDir* d = LoadOld(s, c.fileRev, c.dirRev, "old/scene.vesk");
    ASSERT_NE(d, nullptr);
    // Ending exactly at the end of the stream shows that the reader left no field over.
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(notices.Count(), 0) << notices.Last();
    // Files before revision 13 hold no directory record, so the record revision in their rows has
    // no effect.
    bool record = c.fileRev >= 13;
    EXPECT_STREQ(d->Name(), c.fileRev >= 14 ? "old" : "scene");
    Cvn::Object* cam = d->FindObject("cam", false);
    Cvn::Object* thing = d->FindObject("thing", false);
    ASSERT_NE(cam, nullptr);
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(SceneFileNote(thing), "n");
    bool objectPart = record && c.dirRev >= 2;
    EXPECT_EQ(SceneFileNote(d), objectPart ? "dir note" : "");
    bool viewports = record && c.dirRev >= 2;
    EXPECT_EQ(d->CurViewportID(), viewports ? 3 : 0);
    // -768 is the x that viewport 1 of a new directory has when the record brings no viewports.
    EXPECT_EQ(d->Viewports()[1].v.x, viewports ? 42.0f : -768.0f);
    // A revision-13 record is read before the objects exist: its camera is not found.
    bool camera = c.fileRev >= 14 && c.dirRev >= 2;
    EXPECT_EQ(d->CurCam(), camera ? cam : nullptr);
    delete d;
  }
}

// File revisions 7 to 25 and record revisions 0 to 22 load; the rows here lie outside those ends.
// A refusal gives null, and its last notice names the file.
TEST_F(SceneFileTest, RevisionsOutsideTheReadersAreRefused) {
  struct Case {
    int fileRev, dirRev;
    const char* says;
  };
  // The first two files are too old to hold a record, so their 22 is not written at all.
  const Case cases[] = {{6, 22, "Can't load old ObjectDir"},
                        {-3, 22, "Can't load old ObjectDir"},
                        {26, 22, "newer"},
                        {25, 23, "revision 23"},
                        {25, -1, "revision -1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "file " << c.fileRev << ", directory record " << c.dirRev);
    NoticeCatcher notices;
    MemStream s;
    EXPECT_EQ(LoadOld(s, c.fileRev, c.dirRev, "old/refused.vesk"), nullptr);
    EXPECT_TRUE(notices.Saw(c.says));
    EXPECT_NE(notices.Last().find("old/refused.vesk"), std::string::npos) << notices.Last();
  }
}

TEST_F(SceneFileTest, OlderFilesNameSomeClassesByEarlierNames) {
  struct Case {
    const char* name;
    int rev;
    const char* becomes;
  };
  // Pairs of rows sit on either side of a cutoff: RenderedTex changes at 24 but not at 25, UIPanel
  // at 17 but not at 18, String at 6 but not at 7.
  const Case cases[] = {{"RenderedTex", 24, "TexRenderer"}, {"RenderedTex", 25, "RenderedTex"},
                        {"UIPanel", 17, "PanelDir"},       {"UIPanel", 18, "UIPanel"},
                        {"String", 6, "Line"},             {"String", 7, "String"},
                        {"View", 14, "Group"},             {"TexMovie", 4, "Movie"},
                        {"Object", 7, "Object"}};
  for (const Case& c : cases) {
    EXPECT_EQ(DirLoader::FixClassName(Symbol(c.name), c.rev), Symbol(c.becomes)) << c.name << " " << c.rev;
  }
}

// In a revision-22 file a directory listed among the objects is left out, its record skipped.
TEST_F(SceneFileTest, ARevision22FileSkipsTheDirectoriesAmongItsObjects) {
  MemStream s;
  Cvn::Object part, after;
  after.SetNote("after");
  ObjectDir inner;
  // The count of 2 includes the inner directory. Its entry is dropped but still stands for the
  // first body, so that after is matched with the second.
  s << int32_t(22) << Symbol("ObjectDir") << "scene" << int32_t(8) << int32_t(64) << int32_t(2);
  s << Symbol("ObjectDir") << "inner" << Symbol("Object") << "after";
  WriteOldDirRecord(s, 22, part);
  WriteDead(s);
  // This body is passed over up to its marker. If the reader stopped anywhere else, after would
  // load from the wrong bytes and lose its note.
  inner.Save(s);
  WriteDead(s);
  after.Save(s);
  WriteDead(s);
  s.Seek(0, BinStream::kSeekBegin);
  ObjectDir* d = DirLoader::LoadObjects(FilePath("scene.vesk"), nullptr, &s);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->FindObject("inner", false), nullptr);
  ASSERT_NE(d->FindObject("after", false), nullptr);
  EXPECT_EQ(SceneFileNote(d->FindObject("after", false)), "after");
  delete d;
}

TEST_F(SceneFileTest, ReferencedSubdirectoriesComeFirstAndEmbeddedOnesLastFirst) {
  const char* files[] = {"multi/r0.vesk", "multi/r1.vesk", "multi/r2.vesk", "multi/i0.vesk", "multi/i1.vesk"};
  for (int i = 0; i < 5; i++) {
    ObjectDir* sub = MakeDir("sub", {});
    (new Cvn::Object)->SetName(MakeString("in%d", i), sub);
    if (i >= 3) sub->SetProperty(Symbol("inline_subdir"), DataNode(1));
    // The three referenced directories get platform files of their own; the two inline ones are
    // left for the top directory to embed.
    Save(sub, files[i], i < 3);
    delete sub;
  }
  ObjectDir* top = MakeDir("top", {});
  // Attached in mixed order; the record lists the referenced ones first.
  for (int i : {3, 0, 4, 1, 2}) {
    // The index is the present count, so each one is appended: i0, r0, i1, r1, r2. After the load
    // the order is r0, r1, r2, i0, i1.
    top->InsertProperty(SceneFilePath("subdirs", int(top->SubDirs().size())).Ptr(), DataNode(files[i]));
  }
  Save(top, "multi/top.vesk");
  delete top;
  for (int i = 3; i < 5; i++) Remove(files[i]);  // the platform form carries them itself
  ObjectDir* d = Load("multi/top.vesk", true);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->SubDirs().size(), 5u);
  for (int i = 0; i < 5; i++) {
    ASSERT_NE(d->SubDirs()[size_t(i)].Ptr(), nullptr) << i;
    EXPECT_NE(d->SubDirs()[size_t(i)]->FindObject(MakeString("in%d", i), false), nullptr) << i;
  }
  delete d;
}

TEST_F(SceneFileTest, ReadDeadStopsJustPastTheMarker) {
  struct Case {
    std::vector<uint8_t> bytes;
    int stopsAt;
  };
  // The marker is AD DE AD DE, and the byte after it has to stay unread. In the second and third
  // rows a broken match ends on an AD that itself begins the real marker, and a search that
  // dropped this byte would run past it. The third row breaks off at index 3, starts again there
  // and stops at 7.
  const Case cases[] = {{{0xAD, 0xDE, 0xAD, 0xDE, 1}, 4},
                        {{0xAD, 0xAD, 0xDE, 0xAD, 0xDE, 1}, 5},
                        {{0xAD, 0xDE, 0xAD, 0xAD, 0xDE, 0xAD, 0xDE, 1}, 7},
                        {{1, 2, 0xDE, 0xAD, 0xDE, 0xAD, 0xDE, 9}, 7}};
  for (const Case& c : cases) {
    MemStream s;
    s.Write(c.bytes.data(), int(c.bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    ReadDead(s);
    EXPECT_EQ(s.Tell(), c.stopsAt);
  }
  MemStream none;
  // Four bytes without a marker: the search has to end when the stream runs out, and leaves it
  // failed.
  none << int32_t(5);
  none.Seek(0, BinStream::kSeekBegin);
  ReadDead(none);
  EXPECT_TRUE(none.Fail());
}

// A chunk whose start deflates to almost nothing and whose tail does not deflate at all: its
// output overtakes the unread tail of its own input when inflated in place.
TEST_F(SceneFileTest, AnObjectThatDeflatesUnevenlyRoundTripsInBothForms) {
  ObjectDir* scene = MakeDir("uneven", {{"Object", "blob"}});
  Cvn::Object* blob = scene->FindObject("blob", false);
  // 1 MB of zeros: int nodes of 0 are eight zero bytes each.
  DataArrayPtr zeros(nullptr);
  for (int i = 0; i < 4; i++) {
    DataArrayPtr part(nullptr);
    // Four arrays of 32767 nodes at eight bytes each come to 1048544 bytes.
    part->Resize(32767);  // the most a stored array holds
    zeros->Insert(zeros->Size(), DataNode(part.Ptr(), kDataArray));
  }
  // Then 256 KB of random bytes, in texts of the most a stored text holds (no zeros, so each
  // keeps its length).
  std::vector<std::string> noise(8, std::string(32767, 0));
  // A fixed seed gives the same noise on each run. The multiplication below wraps modulo 2^32,
  // which is defined for unsigned values.
  uint32_t x = 12345;
  for (std::string& text : noise) {
    for (char& c : text) {
      x = x * 1664525u + 1013904223u;
      // Takes the top byte, as the low bits of such a generator repeat soon. The result runs from
      // 1 to 255: a top byte of 0 gives 1, 254 gives 255, and 255 gives 1 again.
      c = char(1 + (x >> 24) % 255);
    }
    // The texts follow the four arrays, which makes twelve elements in all and puts text i at
    // index 4 + i.
    zeros->Insert(zeros->Size(), DataNode(text.c_str()));
  }
  blob->SetProperty(Symbol("weights"), DataNode(zeros.Ptr(), kDataArray));
  Save(scene, "big/uneven.vesk");
  delete scene;

  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "platform form" : "source form");
    NoticeCatcher notices;
    ObjectDir* d = Load("big/uneven.vesk", cached);
    ASSERT_NE(d, nullptr) << notices.Last();
    Cvn::Object* loaded = d->FindObject("blob", false);
    ASSERT_NE(loaded, nullptr);
    const DataNode* w = loaded->Property(Symbol("weights"), true);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Type(), kDataArray);
    ASSERT_EQ(w->LiteralArray()->Size(), 12);
    EXPECT_EQ(w->LiteralArray()->Node(3).LiteralArray()->Size(), 32767);
    // The comparison sits inside EXPECT_TRUE so that a failure prints the index and not 32 KB of
    // noise.
    for (int i = 0; i < 8; i++) EXPECT_TRUE(w->LiteralArray()->Node(4 + i).LiteralStr() == noise[size_t(i)]) << i;
    EXPECT_EQ(notices.Count(), 0) << notices.Last();
    delete d;
  }
}
