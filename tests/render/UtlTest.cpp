/*
 * Checks the free functions of the render utilities. The path tests turn a source file's name into
 * that of its converted file, then load one through the resource loader from a temporary disc. The
 * pixel, field of view and colour checks work on plain values. The scene queries build named
 * objects in a directory, link them through groups, animation targets and parents, and ask what
 * holds, lights or drives them. Driver and Holder supply the animation and drawing links for those
 * queries.
 */
#include "render/Utl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Timer.h"
#include "RenderTestUtil.h"
#include "render/Bitmap.h"
#include "render/Dir.h"
#include "render/Env.h"
#include "render/Group.h"
#include "script/DataFunc.h"
#include "support/Messages.h"
#include "support/NoticeCatcher.h"
#include "support/TempDisc.h"
#include "util/FileLoader.h"
#include "util/LoadMgr.h"
#include "util/MemMgr.h"

// A bitmap's converted file sits in a "gen" folder beside the source and adds "_wii" to the whole
// name, keeping the extension's case; a bare name gets "./" in front. A movie stays in its folder
// and only swaps its extension. A null result must come with kCacheResourceNone.
TEST(UtlTest, SourcePathsNameTheirConvertedFiles) {
  struct Case {
    const char* path;
    const char* converted;  // null: none
  } cases[] = {
      {"textures/wall.bmp", "textures/gen/wall.bmp_wii"},
      {"wall.PNG", "./gen/wall.PNG_wii"},
      {"world/gradient64x64_keep.bmp", "world/gen/gradient64x64_keep.bmp_wii"},
      {"movies/intro.ipu", "movies/intro.xbv"},
      {"movies/intro.XBV", "movies/intro.xbv"},
      {"sounds/hit.wav", nullptr},
      {"art/pic.jpg", nullptr},
      {"../outside/wall.png", nullptr},
  };
  for (const Case& c : cases) {
    NoticeCatcher notices;
    CacheResourceResult result;
    const char* got = CacheResource(c.path, result);
    EXPECT_STREQ(got, c.converted) << c.path;
    EXPECT_EQ(result, c.converted ? kCacheResourceConverted : kCacheResourceNone) << c.path;
  }
  // A long path is cut to 255 characters.
  std::string longPath = std::string(240, 'a') + "/picture.png";
  CacheResourceResult result;
  // The source path has 240 + 12 = 252 characters. The "gen/" and "_wii" parts would make it 260,
  // which is over the limit.
  EXPECT_EQ(std::strlen(CacheResource(longPath.c_str(), result)), 255u);
  // An empty path formats nothing; an object's path counts as a loading stall.
  Timer::sSlowFrame = false;
  // The cast selects the overload that takes an object. The flag is static and was cleared just
  // before, so finding it true afterwards shows that this call set it, even though the path was
  // empty.
  EXPECT_EQ(CacheResource("", static_cast<Cvn::Object*>(nullptr)), nullptr);
  EXPECT_TRUE(Timer::sSlowFrame);
}

// Either movie extension, in any of the cases tried here, maps to the platform's own. Without a
// platform the text comes back unchanged, capitals included, and an unknown extension gives null.
TEST(UtlTest, MovieExtensionsByPlatform) {
  EXPECT_STREQ(MovieExtension("XBV", kPlatformPS2), "ipu");
  EXPECT_STREQ(MovieExtension("ipu", kPlatformWii), "xbv");
  EXPECT_STREQ(MovieExtension("ipu", kPlatformXBox), "xbv");
  EXPECT_STREQ(MovieExtension("Ipu", kPlatformNone), "Ipu");
  EXPECT_EQ(MovieExtension("bik", kPlatformWii), nullptr);
}

TEST(UtlTest, TheResourceLoaderReadsTheConvertedFile) {
  TempDisc disc;
  disc.Write("tex/gen/a.png_wii", "converted");
  disc.Write("tex/a.jpg", "source");
  for (const char* path : {"tex/a.png", "tex/a.jpg"}) {
    Loader* l = ResourceFactory(FilePath(path), kLoadFront);
    // Loading runs by polling, so the loader has to finish before its buffer is asked for.
    TheLoadMgr.PollUntilLoaded(l);
    int size = 0;
    // The cast relies on the factory returning a FileLoader for both paths, including the one with
    // no converted file.
    char* buffer = static_cast<FileLoader*>(l)->GetBuffer(&size);
    if (std::string(path) == "tex/a.png") {
      ASSERT_NE(buffer, nullptr);
      EXPECT_EQ(std::string(buffer, size_t(size)), "converted");
    } else {
      EXPECT_EQ(buffer, nullptr);  // no converted file exists for it
    }
    // The buffer is freed here, separately from the loader that handed it out. For the second path
    // it is null.
    MemFree(buffer);
    delete l;
  }
}

TEST(UtlTest, EndianSwapReversesEachPixelWord) {
  RndBitmap b;
  // Four pixels of 32 bits make 16 bytes. Filling them with 0 to 15 shows where each byte goes: 0
  // 1 2 3 turns into 3 2 1 0, and no byte leaves its pixel.
  b.Create(2, 2, 0, 32, 0, nullptr, nullptr, nullptr);
  for (int i = 0; i < 16; i++) b.Pixels()[i] = uint8_t(i);
  EndianSwapBitmap(b);
  const uint8_t expect[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
  EXPECT_EQ(std::memcmp(b.Pixels(), expect, 16), 0);
}

TEST(UtlTest, ValueHelpers) {
  // A ratio of 1 leaves the angle alone. Otherwise the tangent of the half angle is scaled: for 90
  // degrees and 0.75, twice the arctangent of 0.75 is about 73.74 degrees.
  EXPECT_FLOAT_EQ(ConvertFov(1.1f, 1), 1.1f);
  // A right angle across a 4:3 screen is about 73.74 degrees up it.
  EXPECT_NEAR(ConvertFov(1.5707964f, 0.75f) * 57.29578f, 73.7398f, 1e-3f);
  Cvn::Color c(1, 0.5f, 0, 0.5f);
  // Red, green and blue are multiplied by alpha, so 0.5 becomes 0.25. Alpha itself stays at 0.5.
  PreMultiplyAlpha(c);
  EXPECT_EQ(c, Cvn::Color(0.5f, 0.25f, 0, 0.5f));
}

namespace {
// Animates another object, and lists it as its child.
class Driver : public RndAnimatable {
  OBJ_CLASS_NAMED("Driver")
  Driver() : mTarget(this) {}
  Cvn::Object* AnimTarget() override { return mTarget; }
  void ListAnimChildren(std::list<RndAnimatable*>& children) const override {
    // A target that is not animatable, or no target at all, makes the cast null and adds no child.
    if (RndAnimatable* a = dynamic_cast<RndAnimatable*>(mTarget.Ptr())) children.push_back(a);
  }
  ObjPtr<Cvn::Object> mTarget;
};
BEGIN_HANDLERS(Driver)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS
BEGIN_PROPSYNCS(Driver)
END_PROPSYNCS

// Draws another drawable as part of itself.
class Holder : public TestDrawable {
  OBJ_CLASS_NAMED("Holder")
  void ListDrawChildren(std::list<RndDrawable*>& children) override {
    if (mPart) children.push_back(mPart);
  }
  // A plain pointer that the test sets. Holder does not own the part.
  RndDrawable* mPart = nullptr;
};
BEGIN_HANDLERS(Holder)
  HANDLE_SUPERCLASS(TestDrawable)
END_HANDLERS
BEGIN_PROPSYNCS(Holder)
  SYNC_SUPERCLASS(TestDrawable)
END_PROPSYNCS

class SceneQueryTest : public DirSceneTest<RndDir> {
 protected:
  SceneQueryTest() : mConfig("(objects (Object (types)))") {}
  ScopedConfig mConfig;
};
}  // namespace

TEST_F(SceneQueryTest, TheGroupAndEnvironmentAnObjectIsDrawnIn) {
  RndEnviron* dirEnv = Make<RndEnviron>("dir.env");
  RndEnviron* outerEnv = Make<RndEnviron>("outer.env");
  mDir->SetEnv(dirEnv);
  RndGroup* outer = Make<RndGroup>("outer");
  RndGroup* inner = Make<RndGroup>("inner");
  RndGroup* later = Make<RndGroup>("later");
  TestDrawable* m = Make<TestDrawable>("m");
  TestDrawable* top = Make<TestDrawable>("top");
  Holder* holder = Make<Holder>("holder");
  TestDrawable* part = Make<TestDrawable>("part");
  holder->mPart = part;
  outer->SetEnv(outerEnv);
  outer->AddObject(inner);
  inner->AddObject(m);
  // Runs once the groups are filled, before the first query. The later group takes m after this
  // call, and GroupOwner sees that without another sync.
  mDir->SyncObjects();

  // The answer is the group that holds m directly, not the outermost one.
  EXPECT_EQ(GroupOwner(m), inner);
  EXPECT_EQ(FindEnviron(m), outerEnv) << "the inner group has none: its container decides";
  EXPECT_EQ(FindEnviron(top), dirEnv);
  EXPECT_EQ(FindEnviron(part), nullptr) << "drawn only as part of another";
  EXPECT_EQ(FindEnviron(nullptr), nullptr);
  EXPECT_EQ(GroupOwner(nullptr), nullptr);
  later->AddObject(m);
  EXPECT_EQ(GroupOwner(m), later) << "held by two: the one that took it last";
  later->SetEnv(dirEnv);
  EXPECT_EQ(FindEnviron(m), dirEnv);
  // The container comes first. The search goes through nested groups, outer to inner to m, and
  // still succeeds although m's newest holder is another group.
  EXPECT_TRUE(GroupedUnder(outer, m));
  EXPECT_FALSE(GroupedUnder(inner, outer));

  // The script functions: one object each, null for anything else.
  RndUtlPreInit();
  DataFunc* findEnviron = DataFindFunc(Symbol("find_environ"));
  DataFunc* groupOwner = DataFindFunc(Symbol("group_owner"));
  ASSERT_NE(findEnviron, nullptr);
  ASSERT_NE(groupOwner, nullptr);
  // The first node of the array is the function's own name, as in a script call, so the object is
  // the second.
  EXPECT_EQ(findEnviron(DataArrayPtr(S("find_environ"), DataNode(static_cast<Cvn::Object*>(top))).Ptr()),
            DataNode(static_cast<Cvn::Object*>(dirEnv)));
  // An environment is an object but not a drawable, so the answer is null.
  EXPECT_EQ(findEnviron(DataArrayPtr(S("find_environ"), DataNode(static_cast<Cvn::Object*>(dirEnv))).Ptr()),
            DataNode(static_cast<Cvn::Object*>(nullptr)));
  EXPECT_EQ(groupOwner(DataArrayPtr(S("group_owner"), DataNode(static_cast<Cvn::Object*>(inner))).Ptr()),
            DataNode(static_cast<Cvn::Object*>(outer)));
  NoticeCatcher notices;
  DataArrayPtr bare;
  // Cut to the name alone, which leaves the function without its argument.
  bare->Resize(1);
  bare->Node(0) = S("group_owner");
  EXPECT_EQ(groupOwner(bare.Ptr()), DataNode(static_cast<Cvn::Object*>(nullptr)));
  EXPECT_EQ(notices.Count(), 1) << "a missing argument is reported";
}

TEST_F(SceneQueryTest, WhatAnimatesAnObjectAndHowFarUpItsParentIs) {
  TestDrawable* target = Make<TestDrawable>("target");
  Driver* first = Make<Driver>("first");
  Driver* second = Make<Driver>("second");
  Driver* other = Make<Driver>("other");
  first->mTarget = target;
  other->mTarget = first;
  // The second driver has no target yet, so the first is the only one driving this object.
  EXPECT_EQ(AnimController(target), first);
  second->mTarget = target;
  EXPECT_EQ(AnimController(target), second) << "the newest";
  EXPECT_EQ(AnimController(Make<TestDrawable>("still")), nullptr);
  // Two links are followed: other lists first as its child, and first has target as its animation
  // target.
  EXPECT_TRUE(AnimContains(other, target)) << "through its child";
  EXPECT_TRUE(AnimContains(target, target));
  EXPECT_FALSE(AnimContains(target, other));

  RndTransformable* grand = Make<RndTransformable>("grand");
  RndTransformable* parent = Make<RndTransformable>("parent");
  parent->SetTransParent(grand, false);
  target->SetTransParent(parent, false);
  // Counts the steps up from target: one to parent, two to grand. Zero means either the same
  // object or no relation, as the next checks show, so a caller cannot tell these apart by the
  // count.
  EXPECT_EQ(GenerationCount(grand, target), 2);
  EXPECT_EQ(GenerationCount(target, target), 0);
  EXPECT_EQ(GenerationCount(Make<RndTransformable>("unrelated"), target), 0);
  EXPECT_EQ(GenerationCount(nullptr, target), 0);
}
