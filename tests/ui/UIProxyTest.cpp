// Proxies: a second scene file shown in place of the proxy, following its transform, shared or
// not, synchronised on every poll or only after a move; and screenshots, which only keep a path.
#include <gtest/gtest.h>

#include "LabelFixture.h"
#include "render/Env.h"
#include "support/NoticeCatcher.h"
#include "ui/Screenshot.h"
#include "ui/UIProxy.h"

namespace {

// Exercises a proxy from its first load to its saved forms. The fixture writes one small scene to
// disc. Each test then makes proxies whose configured type decides what is loaded and how it is
// synchronised, or hands a plain proxy its scene directly. Loads and followers advance by polling,
// so the tests poll before they look, and loops that wait for a load are bounded so that a stuck
// load fails an assertion instead of hanging. Synchronisations are counted in the script variable
// "syncs". The last test needs no scene and checks a screenshot's stored path.
class UIProxyTest : public LabelTest {
 protected:
  UIProxyTest() {
    RndDir* scene = new RndDir;
    // The scene is named inside itself and the transform inside the scene, so both go into the
    // file. SaveScene deletes the scene, so neither may be used after it.
    scene->SetName("proxied", scene);
    (new RndTransformable)->SetName("inner.trans", scene);
    SaveScene("ui/proxied.vesk", scene);
  }
  static int Syncs() { return Var("syncs"); }
};

TEST_F(UIProxyTest, TheSceneOrItsMainTransformFollowsTheProxy) {
  UIProxy* main = Make<UIProxy>("main", "follow");
  UIProxy* whole = Make<UIProxy>("whole", "unshared");
  for (UIProxy* p : {main, whole}) {
    SCOPED_TRACE(p->Name());
    ASSERT_NE(p->ProxyDir(), nullptr);
    p->SetLocalPos(Vector3(10, 0, 20));
    EXPECT_FALSE(p->Polled());
    p->Poll();
    EXPECT_TRUE(p->Polled());
  }
  // With a main transform, the position lands on that transform inside the scene; without one, as
  // for "unshared", it becomes the local transform of the whole directory.
  ASSERT_NE(main->MainTrans(), nullptr);
  EXPECT_STREQ(main->MainTrans()->Name(), "inner.trans");
  EXPECT_EQ(main->MainTrans()->WorldXfm().v, Vector3(10, 0, 20));
  EXPECT_EQ(whole->MainTrans(), nullptr);
  EXPECT_EQ(whole->ProxyDir()->LocalXfm().v, Vector3(10, 0, 20));
}

TEST_F(UIProxyTest, SyncOnMoveSynchronisesOnceAfterEachMove) {
  const struct {
    const char* type;
    // The counts are cumulative. "moved" synchronises on the first of three polls though nothing
    // has moved yet (1), once after the move (2), not while still (2), and once more on request
    // (3).
    int afterThree, afterMove, afterStill, afterUpdate;
  } cases[] = {{"moved", 1, 2, 2, 3}, {"every", 3, 4, 5, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    *DataVariable("syncs") = DataNode(0);
    UIProxy* p = Make<UIProxy>("p", c.type);
    for (int i = 0; i < 3; i++) p->Poll();
    EXPECT_EQ(Syncs(), c.afterThree);
    p->SetLocalPos(Vector3(1, 2, 3));
    p->Poll();
    EXPECT_EQ(Syncs(), c.afterMove);
    p->Poll();
    EXPECT_EQ(Syncs(), c.afterStill);
    // "every" goes from 5 to 6 over this call and the poll, so the request adds no synchronisation
    // beyond the poll's own.
    p->UpdateDir();
    p->Poll();
    EXPECT_EQ(Syncs(), c.afterUpdate);
  }
}

TEST_F(UIProxyTest, AHiddenProxyNeitherSynchronisesNorPollsAndDrawsOnlyAfterAPoll) {
  UIProxy* p = Make<UIProxy>("p", "every");
  p->SetShowing(false);
  p->Poll();
  EXPECT_EQ(Syncs(), 0);
  EXPECT_FALSE(p->Polled());
  p->SetShowing(true);
  p->Poll();
  EXPECT_EQ(Syncs(), 1);
  EXPECT_TRUE(p->Polled());
}

TEST_F(UIProxyTest, ADisabledFileLoadsNothingAndSharingTakesOnlyFinishedLoads) {
  UIProxy* off = Make<UIProxy>("off", "off");
  EXPECT_EQ(off->ProxyDir(), nullptr);
  EXPECT_FALSE(off->Pending());
  // This has to come before the proxies below, which load the same file.
  EXPECT_EQ(DirLoader::Find(FilePath("ui/proxied.vesk")), nullptr);
  EXPECT_EQ(off->Handle(Message(Symbol("proxy_dir")), true).GetObj(), nullptr);

  UIProxy* a = Make<UIProxy>("a", "every");
  UIProxy* b = Make<UIProxy>("b", "every");
  UIProxy* c = Make<UIProxy>("c", "unshared");
  ASSERT_NE(a->ProxyDir(), nullptr);
  EXPECT_EQ(b->ProxyDir(), a->ProxyDir());
  EXPECT_NE(c->ProxyDir(), a->ProxyDir());
  EXPECT_EQ(a->Handle(Message(Symbol("proxy_dir")), true).GetObj(), static_cast<Cvn::Object*>(a->ProxyDir()));

  // Loads still under way are not shared: each proxy starts its own.
  UIProxy* d = Make<UIProxy>("d");
  UIProxy* e = Make<UIProxy>("e");
  // Clearing the types makes the first three proxies let go of their scenes, so d and e find no
  // finished load to take and must stay pending.
  a->SetType(Symbol());
  b->SetType(Symbol());
  c->SetType(Symbol());
  d->SetProxyDir(FilePath("ui/proxied.vesk"), true);
  e->SetProxyDir(FilePath("ui/proxied.vesk"), true);
  ASSERT_TRUE(d->Pending());
  ASSERT_TRUE(e->Pending());
  EXPECT_EQ(d->ProxyDir(), nullptr);
  for (int i = 0; i < 50 && (!d->ProxyDir() || !e->ProxyDir()); i++) {
    TheLoadMgr.Poll();
    d->Poll();
    e->Poll();
  }
  ASSERT_NE(d->ProxyDir(), nullptr);
  ASSERT_NE(e->ProxyDir(), nullptr);
  EXPECT_NE(d->ProxyDir(), e->ProxyDir());
}

TEST_F(UIProxyTest, SetProxyDirTakesAPathUnderTheDataRootOrADirectory) {
  UIProxy* p = Make<UIProxy>("p");
  EXPECT_EQ(p->Handle(Message(Symbol("set_proxy_dir"), "ui/proxied.vesk", 0), true).Int(), 1);
  EXPECT_TRUE(p->Pending());
  for (int i = 0; i < 50 && !p->ProxyDir(); i++) {
    TheLoadMgr.Poll();
    p->Poll();
  }
  ASSERT_NE(p->ProxyDir(), nullptr);
  EXPECT_EQ(p->ProxyDir()->GetLoader()->LoaderFile(), FilePath("ui/proxied.vesk"));

  RndDir* own = new RndDir;
  own->SetName("own", ObjectDir::sMainDir);
  // The same message takes an object in place of a path; a directory is installed at once, with no
  // load to wait for.
  EXPECT_EQ(p->Handle(Message(Symbol("set_proxy_dir"), static_cast<Cvn::Object*>(own)), true).Int(), 1);
  EXPECT_EQ(p->ProxyDir(), own);
  // Nobody else holds it: letting it go deletes it.
  ObjPtr<RndDir> watch(nullptr, own);
  p->SetProxyDir(static_cast<RndDir*>(nullptr));
  // The watching pointer turns null when its target dies, whereas reading the raw pointer would
  // touch freed memory.
  EXPECT_EQ(watch.Ptr(), nullptr);
  {
    NoticeCatcher notices;
    p->Handle(Message(Symbol("set_proxy_dir"), "../../outside.vesk", 1), true);
    EXPECT_TRUE(notices.Saw("outside the data root"));
  }
  EXPECT_FALSE(p->Pending());
  EXPECT_EQ(p->ProxyDir(), nullptr);
}

// A proxy written as revision mRev wrote it.
class LegacyProxy : public UIProxy {
 public:
  explicit LegacyProxy(int rev) : mRev(rev) {}
  void Save(BinStream& s) override {
    s << int32_t(mRev);
    // Calls the component's Save directly, because UIProxy's would write its own revision in
    // front. Revision 1 alone has one more byte after this part, which loading must get past.
    UIComponent::Save(s);
    if (mRev == 1) s << uint8_t(1);
    if (mRev >= 3) s << "proxy.env";
  }
  int mRev;
};

TEST_F(UIProxyTest, ProxiesOfEveryRevisionLoadAndKeepTheirEnvironment) {
  ObjectDir dir;
  dir.SetName("scene", &dir);
  RndEnviron* env = new RndEnviron;
  env->SetName("proxy.env", &dir);
  for (int rev = 0; rev <= 3; rev++) {
    SCOPED_TRACE(rev);
    // Revisions 0 to 2 are written by hand; 3 uses the class's own Save, so the present form is
    // covered too.
    UIProxy* written = rev == 3 ? new UIProxy : new LegacyProxy(rev);
    written->SetName("written", &dir);
    written->SetType(Symbol("follow"));
    written->SetEnviron(env);
    UIProxy* read = new UIProxy;
    read->SetName("read", &dir);
    SaveThenLoad(written, read);
    // Older forms carry no environment, so only revision 3 can give it back, found by name in the
    // directory both proxies share.
    EXPECT_EQ(read->Environ(), rev >= 3 ? env : nullptr);
    ASSERT_NE(read->ProxyDir(), nullptr);
    EXPECT_NE(read->MainTrans(), nullptr);
    UIProxy* copy = new UIProxy;
    copy->Copy(written, Cvn::Object::kCopyShared);
    // Copying works from the object in memory, so the environment arrives even for revisions whose
    // file leaves it out.
    EXPECT_EQ(copy->Environ(), env);
    // All three go before the next round, which uses the names "written" and "read" again.
    delete copy;
    delete read;
    delete written;
  }
}

TEST_F(LabelTest, AScreenshotKeepsItsPathThroughSavesAndCopies) {
  Screenshot shot;
  shot.SetProperty(Symbol("tex_path"), DataNode("ui/shots/last.png"));
  EXPECT_EQ(shot.TexPath(), FilePath("ui/shots/last.png"));
  Screenshot read;
  SaveThenLoad(&shot, &read);
  EXPECT_EQ(read.TexPath(), FilePath("ui/shots/last.png"));
  Screenshot copy;
  copy.Copy(&read, Cvn::Object::kCopyShared);
  EXPECT_EQ(copy.TexPath(), read.TexPath());
  Screenshot content;
  content.Copy(&read, Cvn::Object::kCopyContentOnly);
  EXPECT_TRUE(content.TexPath().empty());
  // Nothing is expected of the drawing except that it returns.
  read.DrawShowing();
}

}  // namespace
