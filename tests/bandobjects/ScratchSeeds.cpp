/*
 * Writes saved menu widgets as seed files into the source tree, each one a plan byte followed by
 * the stream's bytes. Current forms come from a live widget's own Save, while older revisions are
 * put together field by field in a MemStream. The single test makes five kinds of widget in turn
 * and asserts nothing, as the files are its result.
 */
#include <gtest/gtest.h>
#include <fstream>
#include "WidgetTestUtil.h"
#include "bandobjects/BandButton.h"
#include "bandobjects/InstrumentDifficultyDisplay.h"
#include "bandobjects/MeterDisplay.h"
#include "bandobjects/StarDisplay.h"
namespace {
// The plan byte holds the class number above bit 0, and bit 0 is set for a little-endian stream.
// Class 0 in little-endian gives 1, and class 4 in big-endian gives 8.
void Write(const char* name, int cls, Cvn::Object* o, bool little) {
  MemStream s(little);
  o->Save(s);
  std::ofstream out(std::string(ZORA_SOURCE_DIR "/fuzz/seeds/menu_widgets/") + name, std::ios::binary);
  char plan = char((cls << 1) | (little ? 1 : 0));
  out.write(&plan, 1);
  out.write(s.Buffer(), s.BufferSize());
}
// Bit 0 stays clear here, so callers must fill a stream of the default byte order. Class 3 gives
// 6.
void WriteRaw(const char* name, int cls, MemStream& s) {
  std::ofstream out(std::string(ZORA_SOURCE_DIR "/fuzz/seeds/menu_widgets/") + name, std::ios::binary);
  char plan = char(cls << 1);
  out.write(&plan, 1);
  out.write(s.Buffer(), s.BufferSize());
}
TEST_F(WidgetTest, ScratchWriteSeeds) {
  BandLabel* l = Make<BandLabel>("l", "mono");
  l->SetTextToken(Symbol("score_fmt"));
  Write("label_rev17", 0, l, false);
  Write("label_rev17_le", 0, l, true);
  {
    // The base parts are saved by qualified calls, so BandLabel's own Save does not add its
    // current revision and fields.
    MemStream s;
    s << int32_t(6);
    l->RndTransformable::Save(s);
    l->RndDrawable::Save(s);
    s << uint8_t(1) << 100.0f << 20.0f << 1.0f << int32_t(33) << Symbol("mono") << uint8_t(1) << Symbol("tok") << int32_t(0);
    WriteRaw("label_rev6", 0, s);
  }
  {
    MemStream s;
    s << int32_t(15);
    l->UILabel::Save(s);
    s << int32_t(2) << Symbol("custom_colors") << int32_t(3) << int32_t(1) << int32_t(2) << int32_t(3);
    WriteRaw("label_rev15_textcomp", 0, s);
  }
  {
    MemStream s;
    s << int32_t(15);
    l->UILabel::Save(s);
    // The list claims 2147483647 entries and the stream ends right after the count.
    s << int32_t(2) << Symbol("custom_colors") << int32_t(0x7fffffff);
    WriteRaw("label_rev15_huge_count", 0, s);
  }
  BandButton* b = Make<BandButton>("b", "focusing");
  Write("button_rev16", 1, b, false);
  {
    MemStream s;
    s << int32_t(14);
    b->UIButton::Save(s);
    s << int32_t(0) << int32_t(0) << int32_t(0) << int32_t(0);
    s << int32_t(0) << int32_t(0) << int32_t(0) << int32_t(0) << Symbol("plain") << "frame.mesh";
    WriteRaw("button_rev14", 1, s);
  }
  {
    MemStream s;
    s << int32_t(3);
    b->RndTransformable::Save(s);
    b->RndDrawable::Save(s);
    s << int32_t(0) << int32_t(0) << int32_t(0) << int32_t(0) << Symbol("plain") << uint8_t(1) << uint8_t(0) << 80.0f << 10.0f << Symbol("tok") << int32_t(0);
    WriteRaw("button_rev3", 1, s);
  }
  StarDisplay* st = Make<StarDisplay>("s", "row");
  st->SetValues(4, 9);
  Write("stars_rev0", 2, st, false);
  InstrumentDifficultyDisplay* d = Make<InstrumentDifficultyDisplay>("d", "row");
  d->SetValues(Symbol("vocals"), 2, 3, true);
  Write("difficulty_rev3", 3, d, false);
  {
    MemStream s;
    // Revision 0 puts the display's own fields before the component part.
    s << int32_t(0) << Symbol("bass") << int32_t(1) << uint8_t(1);
    d->UIComponent::Save(s);
    WriteRaw("difficulty_rev0", 3, s);
  }
  MeterDisplay* m = Make<MeterDisplay>("m", "progress");
  m->SetValues(1234, 5000);
  Write("meter_rev1", 4, m, false);
  {
    MemStream s;
    s << int32_t(0) << uint8_t(1);
    m->UIComponent::Save(s);
    WriteRaw("meter_rev0", 4, s);
  }
}
}  // namespace
