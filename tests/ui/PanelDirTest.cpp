// Panel directories: the camera they draw with (their own, else the UI manager's), and their
// record of every revision.
#include <gtest/gtest.h>

#include <string>

#include "render/Cam.h"
#include "render/Dir.h"
#include "ui/PanelDir.h"
#include "util/MemStream.h"

namespace {

// The record as revision rev wrote it, then a marker.
std::string PanelBytes(int32_t rev) {
  MemStream s;
  s << rev;
  RndDir part;
  part.SetName("panel", &part);
  part.Save(s);
  if (rev >= 1) s << "panel.cam";
  if (rev == 2) s << "old_symbol";
  if (rev >= 4) s << false;
  if (rev >= 5) s << int32_t(1) << "ui/back.vesk" << int32_t(2) << "ui/front1.vesk" << "ui/front2.vesk";
  if (rev >= 6) s << true;
  s << "after";
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

TEST(PanelDir, RecordsOfEveryRevisionLoad) {
  for (int32_t rev = 0; rev <= 7; rev++) {
    SCOPED_TRACE(testing::Message() << "revision " << rev);
    PanelDir d;
    d.SetName("panel", &d);
    RndCam* cam = new RndCam;
    cam->SetName("panel.cam", &d);
    std::string bytes = PanelBytes(rev);
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    d.Load(s);
    char tail[16];
    s.ReadString(tail, sizeof(tail));
    EXPECT_STREQ(tail, "after") << "every field of the revision is read, and no more";
    EXPECT_EQ(Cvn::Object::NumRevs(), 0);
    EXPECT_EQ(d.GetCam(), rev >= 1 ? cam : nullptr);
    EXPECT_EQ(d.CanEndWorld(), rev < 4);
    EXPECT_EQ(d.BackPanelFiles().size(), rev >= 5 ? 1u : 0u);
    EXPECT_EQ(d.FrontPanelFiles().size(), rev >= 5 ? 2u : 0u);
    EXPECT_EQ(d.EditMode(), rev >= 6);
  }
}

TEST(PanelDir, ItsOwnCameraElseTheUIsAndACopyTakesItsSettings) {
  PanelDir d;
  d.SetName("panel", &d);
  EXPECT_EQ(d.CamOverride(), nullptr) << "no camera of its own, and the UI has made none";
  RndCam* cam = new RndCam;
  cam->SetName("panel.cam", &d);
  d.SetProperty(Symbol("cam"), DataNode(cam));
  d.SetProperty(Symbol("can_end_world"), DataNode(0));
  EXPECT_EQ(d.CamOverride(), cam);
  // Saved and read back as the current revision.
  MemStream s;
  d.Save(s);
  s.Seek(0, BinStream::kSeekBegin);
  PanelDir back;
  back.SetName("panel", &back);
  RndCam* other = new RndCam;
  other->SetName("panel.cam", &back);
  back.Load(s);
  EXPECT_EQ(back.GetCam(), other);
  EXPECT_FALSE(back.CanEndWorld());
  PanelDir copy;
  copy.Copy(&d, Cvn::Object::kCopyFull);
  EXPECT_EQ(copy.GetCam(), cam);
  EXPECT_FALSE(copy.CanEndWorld());
  copy.SetCam(nullptr);
  delete cam;
  EXPECT_EQ(d.GetCam(), nullptr) << "a deleted camera is let go";
}

}  // namespace
