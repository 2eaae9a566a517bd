// A text object and a line drawn through the console renderer on the software rasteriser: the
// scanned-out frame against a golden picture (tests/data/golden/text_and_line.png), the
// text in the data root's font. ZORA_UPDATE_GOLDEN=1 writes the golden picture afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RndTestUtil.h"
#include "render/Cam.h"
#include "render/Font.h"
#include "render/Line.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "render/Text.h"
#include "script/Dir.h"
#include "sdk/png/Png.h"
#include "support/Golden.h"
#include "support/TempDisc.h"
#include "render_console/ShippedFont.h"

namespace {
class TextDraw : public GLRndTest {
 protected:
  TempDisc mDisc;
};
}  // namespace

// White text in the shipped font with a "ß" among it, and a red zigzag line with caps under it,
// both seen from a camera in front of them.
TEST_F(TextDraw, ATextAndALineMatchTheGoldenPicture) {
  ASSERT_TRUE(CopyShippedFontSheet(mDisc)) << "the data root's glyph sheet is missing";

  ObjectDir dir;
  dir.SetName("scene", &dir);
  // The console's classes, as scene files get them.
  auto make = [](const char* cls) { return Cvn::Object::NewObject(Symbol(cls)); };
  RndFont* font = MakeShippedFont(&dir, true, true);
  ASSERT_EQ(dir.Find<RndTex>("font_sans.tex", false)->Width(), 512);

  // The camera at the origin looking along +y; the scene 100 units in front of it.
  RndCam* cam = dynamic_cast<RndCam*>(make("Cam"));
  cam->SetName("cam", &dir);
  cam->SetFrustum(1, 1000, 0.75f);

  RndText* text = new RndText;
  text->SetName("label", &dir);
  text->SetData(RndText::kMiddleCenter, "Stra\xC3\x9F" "e Rockers\nencore!", font, 1, 120, 9, 0,
                Cvn::Color(1, 1, 1, 1), false, RndText::kCapsModeNone, 0);
  Transform at;
  at.Reset();
  at.v.Set(0, 100, 8);
  text->SetLocalXfm(at);

  RndMat* lineMat = dynamic_cast<RndMat*>(make("Mat"));
  lineMat->SetProperty(Symbol("use_environ"), DataNode(0));
  lineMat->SetProperty(Symbol("prelit"), DataNode(1));
  lineMat->SetName("line.mat", &dir);
  RndLine* line = new RndLine;
  line->SetName("zigzag", &dir);
  line->SetMat(lineMat);
  line->SetHasCaps(true);
  line->SetWidth(2.5f);
  line->SetNumPoints(6);
  for (int i = 0; i < 6; i++) line->SetPointPos(i, Vector3(-30 + 12 * float(i), 100, i % 2 ? -14 : -24));
  line->SetPointsColor(0, 5, Cvn::Color(1, 0.1f, 0.1f, 1));

  // On black, whatever an earlier test left; drawn until the queued frames have been shown.
  TheWiiRnd.SetClearColor(Cvn::Color(0, 0, 0, 1));
  for (int i = 0; i < 4; i++) {
    TheWiiRnd.BeginDrawing();
    cam->Select();
    text->Draw();
    line->Draw();
    TheWiiRnd.EndDrawing();
  }
  ScannedFrame shot;
  ASSERT_TRUE(ReadScannedFrame(shot));
  ASSERT_EQ(shot.width, 608);
  ASSERT_EQ(shot.height, 456);

  // The rasteriser may round an edge apart: a few pixels may differ a little, none by much.
  GXHostImage img;
  img.width = shot.width, img.height = shot.height, img.rgba = shot.rgba;
  EXPECT_TRUE(MatchesGolden("text_and_line", img, 48, 200.0 / (608.0 * 456.0)));
  int white = 0, red = 0;
  for (size_t i = 0; i < shot.rgba.size(); i += 4) {
    const uint8_t* p = &shot.rgba[i];
    white += p[0] > 200 && p[1] > 200 && p[2] > 200;
    red += p[0] > 200 && p[1] < 80 && p[2] < 80;
  }
  // White strokes and a red ribbon on black: the middle of the line's first segment is red, the
  // corner of the screen black.
  EXPECT_GT(white, 1000);
  EXPECT_GT(red, 5000);
  Vector2 s;
  cam->WorldToScreen(Vector3(-24, 100, -19), s);
  const uint8_t* mid = shot.At(int(s.x * 608), int(s.y * 456));
  EXPECT_GT(mid[0], 200);
  EXPECT_LT(mid[1], 80);
  EXPECT_EQ(shot.At(4, 4)[0], 0);
}
