// Patches: the stored integers of a layer and what they read back as, flips and scales, the
// sticker table, the packed form bit by bit with its compaction, older revisions, categories kept
// by their configured place, and damaged packed forms.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ColoursTestUtil.h"
#include "bandobjects/PatchDir.h"
#include "support/NoticeCatcher.h"
#include "util/IntPacker.h"
#include "util/MemStream.h"

namespace {

// Drives PatchLayer and PatchDir through setters, script messages and byte streams, and compares
// the raw integers and exact bytes that result. Loaded sticker categories sit in a table that
// belongs to PatchLayer as a whole, so the fixture loads "letters" before a test body runs and
// empties the table afterwards. That table decides what gets packed: a layer whose category isn't
// loaded has no sticker and is written as a single clear bit. Packed and Unpack are the two halves
// of a round trip, and the tests feed the bytes of one into the other or build older forms by hand
// with IntPacker.
class PatchDirTest : public ColoursTest {
 protected:
  PatchDirTest() { PatchLayer::LoadSticker(Symbol("letters")); }
  ~PatchDirTest() override { PatchLayer::UnloadAllStickers(); }

  static std::string Packed(const PatchDir& p) {
    MemStream s;
    p.SaveRemote(s);
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  }
  // Reads bytes as a packed form of revision rev; the read must end where the bytes do.
  static bool Unpack(PatchDir& p, const std::string& bytes, int rev = PatchDir::kRev) {
    // A marker word is written straight after the packed bytes. If LoadRemote stops early or runs
    // on, the next word read isn't the marker and the check fails. After a refused read the
    // position isn't checked.
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s << uint32_t(0xC0FFEE11);
    s.Seek(0, BinStream::kSeekBegin);
    bool ok = p.LoadRemote(s, rev);
    if (ok) {
      uint32_t end = 0;
      s >> end;
      EXPECT_EQ(end, 0xC0FFEE11u) << "the packed form was not read to its end";
    }
    return ok;
  }
  // The category is set before the index, since choosing a category can put the index back to 0,
  // as the sticker_category property does in a test below.
  static PatchLayer Sticker(const char* category, int index, int color) {
    PatchLayer l;
    l.SetCategory(Symbol(category));
    l.SetStickerIndex(index);
    l.SetColorIndex(color);
    return l;
  }
};

TEST_F(PatchDirTest, LayerValuesAreStoredAsSmallIntegers) {
  // Degrees are wrapped, then scaled by 511/360 and cut to a whole number: -90 becomes 270, 270 *
  // 511 / 360 = 383.25, stored as 383, which reads back as 269.8. 720 stays a full turn (511)
  // while -720 gives 0, so the two ends of the range are distinct.
  const struct {
    float degrees;
    int raw;
    float back;
  } rotations[] = {
      {-90, 383, 269.8f}, {720, 511, 360}, {30, 42, 29.59f}, {0, 0, 0}, {-720, 0, 0}, {400, 56, 39.45f},
  };
  for (const auto& r : rotations) {
    PatchLayer l;
    l.SetRotation(r.degrees);
    EXPECT_EQ(l.RawRotation(), r.raw) << r.degrees;
    EXPECT_NEAR(l.Rotation(), r.back, 0.05f) << r.degrees;
  }
  // Scales from -5 to 5 are spread over 0 to 16383 and cut, with values outside clamped. 1 gives
  // (1 + 5) / 10 * 16383 = 9829.8, stored as 9829; 0 gives 8191.5, stored as 8191.
  const struct {
    float scale;
    int raw;
  } scales[] = {{1, 9829}, {-5, 0}, {5, 16383}, {99, 16383}, {-99, 0}, {0, 8191}};
  for (const auto& s : scales) {
    PatchLayer l;
    l.SetScaleX(s.scale);
    l.SetScaleY(s.scale);
    EXPECT_EQ(l.RawScaleX(), s.raw) << s.scale;
    EXPECT_EQ(l.RawScaleY(), s.raw) << s.scale;
  }
  // Converting a float that doesn't fit, or a NaN, to an integer is undefined in C++, and NaN
  // compares false with both bounds of a clamp. Which value results is left open here; it has to
  // fit the 9, 14 or 10 bits the packed form gives the field.
  for (float odd : {1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    PatchLayer l;
    l.SetRotation(odd);
    l.SetScaleX(odd);
    l.SetDeformFrame(odd);
    EXPECT_GE(l.RawRotation(), 0) << odd;
    EXPECT_LE(l.RawRotation(), 511) << odd;
    EXPECT_GE(l.RawScaleX(), 0) << odd;
    EXPECT_LE(l.RawScaleX(), 16383) << odd;
    EXPECT_GE(l.RawDeformFrame(), 0) << odd;
    EXPECT_LE(l.RawDeformFrame(), 1023) << odd;
  }
  PatchLayer l;
  EXPECT_EQ(l.RawScaleX(), 9829);
  EXPECT_NEAR(l.ScaleX(), 0.9996f, 1e-4);
  // The stored pair is the vector's x and z; its y of 77 is dropped and reads back as 0. Fractions
  // are cut, and -300 stops at -256, the lowest value of a signed 9-bit field.
  l.SetPosition(Vector3(12.9f, 77, -300));
  EXPECT_EQ(l.RawX(), 12);
  EXPECT_EQ(l.RawY(), -256);
  EXPECT_EQ(l.Position(), Vector3(12, 0, -256));
  // Frames 0 to 50 map to 0 to 1023: 25 * 1023 / 50 = 511.5, stored as 511, and 60 is clamped to
  // the top.
  l.SetDeformFrame(25);
  EXPECT_EQ(l.RawDeformFrame(), 511);
  EXPECT_NEAR(l.DeformFrame(), 24.98f, 0.01f);
  l.SetDeformFrame(60);
  EXPECT_EQ(l.RawDeformFrame(), 1023);
}

TEST_F(PatchDirTest, FlipsMirrorTheScaleAndTurnTheRotation) {
  PatchLayer l;
  l.SetRotation(30);
  // The mirror negates the x scale and turns 30 degrees into 360 - 29.59 = 330.4. The second flip
  // must land on the same integer, 9829, or repeated flips would slowly change the size.
  l.FlipX();
  EXPECT_NEAR(l.Rotation(), 330.4f, 0.1f);
  EXPECT_NEAR(l.ScaleX(), -1, 0.001f);
  l.FlipX();
  EXPECT_EQ(l.RawScaleX(), 9829);
  l.SetRotation(30);
  // This flip also negates the x scale and leaves y alone; the rotation goes to 180 minus the old
  // one instead, about 150. A half turn plus a sideways mirror looks the same as an upside-down
  // mirror.
  l.FlipY();
  EXPECT_NEAR(l.Rotation(), 150.1f, 0.1f);
  EXPECT_NEAR(l.ScaleX(), -1, 0.001f);
  l.FlipY();
  EXPECT_EQ(l.RawScaleX(), 9829);
  EXPECT_EQ(l.RawScaleY(), 9829);

  // The message takes divisors: 2 and 4 store scales of 1/2 and 1/4.
  EXPECT_EQ(l.Handle(PropPath("(layer set_scale 2 4)"), false), DataNode(0));
  EXPECT_NEAR(l.ScaleX(), 0.5f, 0.001f);
  EXPECT_NEAR(l.ScaleY(), 0.25f, 0.001f);
  l.Handle(PropPath("(layer set_scale 0 0)"), false);  // no divide by zero: the scales stay
  EXPECT_NEAR(l.ScaleX(), 0.5f, 0.001f);
}

TEST_F(PatchDirTest, StickersComeFromTheConfiguredCategories) {
  PatchLayer l = Sticker("letters", 4, 3);
  EXPECT_TRUE(l.HasSticker());
  EXPECT_EQ(l.NumStickers(), 5);
  EXPECT_EQ(l.Handle(PropPath("(layer has_sticker)"), false), DataNode(1));
  EXPECT_EQ(l.Handle(PropPath("(layer num_stickers)"), false), DataNode(5));
  // The result tells whether a colour was set: 1 here, with the colour going from 3 to 0, and 0
  // further down once the index has no sticker.
  EXPECT_EQ(l.Handle(PropPath("(layer set_default_color)"), false), DataNode(1));
  EXPECT_EQ(l.ColorIndex(), 0);
  l.SetStickerIndex(5);  // past the category
  EXPECT_FALSE(l.HasSticker());
  EXPECT_EQ(l.Handle(PropPath("(layer allow_color)"), false), DataNode(0));
  EXPECT_EQ(l.Handle(PropPath("(layer set_default_color)"), false), DataNode(0));

  // Setting the category resets the sticker index.
  l.SetProperty(Symbol("sticker_category"), DataNode(Symbol("shapes")));
  EXPECT_EQ(*l.Property(Symbol("sticker_idx"), true), DataNode(0));
  EXPECT_FALSE(l.HasSticker());  // not loaded
  PatchLayer::LoadSticker(Symbol("shapes"));
  PatchLayer::LoadSticker(Symbol("shapes"));
  PatchLayer::LoadSticker(Symbol("unknown"));  // not configured: nothing
  EXPECT_EQ(PatchLayer::StickerCategories().size(), 2u);
  EXPECT_TRUE(l.HasSticker());
  EXPECT_EQ(l.NumStickers(), 3);
  // One unload undoes the two loads above, so loads aren't counted per category.
  PatchLayer::UnloadSticker(Symbol("shapes"));
  EXPECT_FALSE(l.HasSticker());
  l.Handle(PropPath("(layer clear_sticker)"), false);
  EXPECT_TRUE(l.Category().Null());

  // A patch from a script array: z gives y, the array's y is ignored.
  PatchDir p;
  // The order is category, sticker, colour, x, y, z, rotation, x scale, y scale, deform frame. The
  // last entry is too short: it costs one notice and adds no layer, and the two before it are
  // kept.
  DataArray* a = DataReadString("((letters 2 5 10 99 -3 30 1 -1 25) (shapes 1 1 0 0 0 0 1 1 0) (short 1))");
  {
    NoticeCatcher notices;
    p.LoadArray(a->Array(0));
    EXPECT_EQ(notices.Count(), 1);
  }
  a->Release();
  ASSERT_EQ(p.Layers().size(), 2u);
  const PatchLayer& first = p.Layers()[0];
  EXPECT_EQ(first.Category(), Symbol("letters"));
  EXPECT_EQ(first.StickerIndex(), 2);
  EXPECT_EQ(first.ColorIndex(), 5);
  EXPECT_EQ(first.RawX(), 10);
  EXPECT_EQ(first.RawY(), -3);
  EXPECT_EQ(first.RawRotation(), 42);
  EXPECT_NEAR(first.ScaleY(), -1, 0.001f);
  EXPECT_TRUE(p.HasLayers());
  EXPECT_EQ(p.Handle(PropPath("(patch has_layers)"), false), DataNode(1));
  p.Handle(PropPath("(patch clear)"), false);
  EXPECT_FALSE(p.HasLayers());
}

TEST_F(PatchDirTest, ThePackedFormIsBitExactAndCompactsOnLoad) {
  PatchDir p(3);
  PatchLayer& third = p.Layers()[2];
  third = Sticker("letters", 2, 5);
  third.SetPosition(Vector3(10, 0, -3));
  third.SetRotation(30);
  p.Layers()[0].SetCategory(Symbol("shapes"));  // not loaded: no sticker, so not stored
  const std::string bytes = Packed(p);
  // The first two bytes are the length, 14, low byte first and counting themselves; then the layer
  // count, 3. Bits fill from the low end: 0x0c holds two clear flags, a set flag, then the low
  // bits of category place 1. A stored layer takes 1 + 85 bits, so 8 + 2 + 86 = 96 bits make the
  // remaining 12 bytes.
  EXPECT_EQ(bytes, std::string("\x0e\x00\x03\x0c\x10\x0a\x05\xfd\x55\x94\x99\x65\x26\x00", 14));

  // Read back: the stored layer first, two cleared layers behind it.
  PatchDir fresh;
  ASSERT_TRUE(Unpack(fresh, bytes));
  ASSERT_EQ(fresh.Layers().size(), 3u);
  const PatchLayer& first = fresh.Layers()[0];
  EXPECT_EQ(first.Category(), Symbol("letters"));
  EXPECT_EQ(first.StickerIndex(), 2);
  EXPECT_EQ(first.ColorIndex(), 5);
  EXPECT_EQ(first.RawX(), 10);
  EXPECT_EQ(first.RawY(), -3);
  EXPECT_EQ(first.RawRotation(), 42);
  EXPECT_EQ(first.RawScaleX(), 9829);
  for (int k : {1, 2}) {
    EXPECT_TRUE(fresh.Layers()[k].Category().Null());
    EXPECT_EQ(fresh.Layers()[k].StickerIndex(), 0);
  }
  // Same length as before, but the set flag now comes first and the two clear ones last, so
  // packing after a load can give other bytes for the same patch.
  EXPECT_EQ(Packed(fresh), std::string("\x0e\x00\x03\x03\x84\x42\x41\x7f\x15\x65\x66\x99\x09\x00", 14));

  // Over five layers: those past the count go; a layer whose bit is clear keeps what it held,
  // and the layers with stickers move to the front.
  PatchDir back(5);
  back.Layers()[0].SetCategory(Symbol("shapes"));
  back.Layers()[0].SetRotation(45);
  back.Layers()[1] = Sticker("letters", 1, 1);
  back.Layers()[1].SetRotation(90);
  back.Layers()[4] = Sticker("letters", 3, 3);
  // Layer 4 falls to the count of 3. Layers 0 and 1 have clear bits and keep their contents, and
  // layer 2 is read. Layer 0 has no loaded sticker, so 1 and 2 move up and the last place is
  // cleared, its rotation of 45 included.
  ASSERT_TRUE(Unpack(back, bytes));
  ASSERT_EQ(back.Layers().size(), 3u);
  EXPECT_EQ(back.Layers()[0].StickerIndex(), 1);
  EXPECT_EQ(back.Layers()[0].RawRotation(), 127);
  EXPECT_EQ(back.Layers()[1].StickerIndex(), 2);
  EXPECT_TRUE(back.Layers()[2].Category().Null());
  EXPECT_EQ(back.Layers()[2].RawRotation(), 0);
  // 24 bits of length and count, two stored layers of 86 bits and one clear flag are 197 bits,
  // rounded up to 25 bytes.
  EXPECT_EQ(Packed(back).size(), size_t(24 + 2 * 86 + 1 + 7) / 8);

  // No layers: the length and the count.
  EXPECT_EQ(Packed(PatchDir()), std::string("\x03\x00\x00", 3));
  // The saved form is the revision, then the packed form.
  EXPECT_EQ(SavedPart(&p), std::string("\0\0\0\5", 4) + bytes);
  PatchDir loaded;
  LoadPart(&loaded, SavedPart(&p));
  ASSERT_EQ(loaded.Layers().size(), 3u);
  EXPECT_EQ(loaded.Layers()[0].StickerIndex(), 2);
}

TEST_F(PatchDirTest, CategoriesAreStoredByTheirConfiguredPlaceNotByTheTable) {
  PatchDir p(1);
  p.Layers()[0] = Sticker("letters", 3, 0);
  const std::string bytes = Packed(p);
  // Another run: other categories loaded first, in another order.
  PatchLayer::UnloadAllStickers();
  // "letters" now sits third in the table instead of first. Had the table position been packed,
  // the old bytes would name another category here.
  for (const char* c : {"badges", "shapes", "letters"}) PatchLayer::LoadSticker(Symbol(c));
  PatchDir back;
  ASSERT_TRUE(Unpack(back, bytes));
  ASSERT_EQ(back.Layers().size(), 1u);
  EXPECT_EQ(back.Layers()[0].Category(), Symbol("letters"));
  EXPECT_EQ(back.Layers()[0].StickerIndex(), 3);
  EXPECT_EQ(Packed(back), bytes);
  // A place that names no configured category reads as the empty category.
  uint8_t raw[16];
  IntPacker w(raw, sizeof(raw));
  w.AddU(0, 8);  // no length bytes: the buffer after them
  w.AddU(1, 8);
  w.AddBool(true);
  w.AddS(9, 8);
  PatchDir odd;
  // The + 1 skips the placeholder byte, so the count follows the two length bytes. 2 + 12 bytes
  // match the stated length of 14.
  ASSERT_TRUE(Unpack(odd, std::string("\x0e\x00", 2) + std::string(reinterpret_cast<char*>(raw) + 1, 12)));
  ASSERT_EQ(odd.Layers().size(), 1u);
  EXPECT_TRUE(odd.Layers()[0].Category().Null());
}

TEST_F(PatchDirTest, OlderRevisionsReadNarrowerFieldsAndOtherScales) {
  const struct {
    int rev;
    int catBits, stickerBits, lengthBytes;
    bool scaled;
  } revs[] = {{1, 6, 5, 1, true}, {2, 6, 5, 1, false}, {3, 6, 5, 2, false}, {4, 6, 6, 2, false}, {5, 8, 6, 2, false}};
  for (const auto& r : revs) {
    uint8_t raw[32] = {};
    IntPacker w(raw, sizeof(raw));
    w.AddU(1, 8);
    w.AddBool(true);
    w.AddS(1, r.catBits);  // letters
    w.AddU(4, r.stickerBits);
    w.AddU(7, 6);
    w.AddS(-20, 9);
    w.AddS(30, 9);
    w.AddU(128, 9);
    // The two scales give clearly different answers: 6554 is 2.0 in revision 1, but about -1 when
    // read as 6554 / 16383 * 10 - 5.
    w.AddU(r.scaled ? 6554 : 9829, 14);  // rev 1: scale × 3276.8 (2.0)
    w.AddU(r.scaled ? 6554 : 9829, 14);
    w.AddU(512, 10);
    const int bodyBits = 8 + 1 + r.catBits + r.stickerBits + 6 + 9 + 9 + 9 + 14 + 14 + 10;
    // The length counts its own bytes: revision 1 has 91 bits, so 1 + 12 = 13; revision 5 has 96
    // bits, so 2 + 12 = 14. Both fit in one byte, which is why the high byte can be a plain 0.
    const int length = r.lengthBytes + (bodyBits + 7) / 8;
    std::string bytes = r.lengthBytes == 1 ? std::string(1, char(length)) : std::string{char(length), 0};
    bytes += std::string(reinterpret_cast<char*>(raw), size_t(length - r.lengthBytes));
    PatchDir p;
    ASSERT_TRUE(Unpack(p, bytes, r.rev)) << r.rev;
    ASSERT_EQ(p.Layers().size(), 1u) << r.rev;
    const PatchLayer& l = p.Layers()[0];
    EXPECT_EQ(l.Category(), Symbol("letters")) << r.rev;
    EXPECT_EQ(l.StickerIndex(), 4) << r.rev;
    EXPECT_EQ(l.ColorIndex(), 7) << r.rev;
    EXPECT_EQ(l.RawX(), -20) << r.rev;
    EXPECT_EQ(l.RawY(), 30) << r.rev;
    if (r.scaled) {
      // One rotation step is 360 / 511, about 0.7 degrees, so the tolerance allows for a value
      // that lands one step off.
      EXPECT_NEAR(l.Rotation(), 90, 0.8f);
      EXPECT_NEAR(l.ScaleX(), 2, 0.001f);
      EXPECT_NEAR(l.DeformFrame(), 25, 0.05f);
    } else {
      EXPECT_EQ(l.RawRotation(), 128) << r.rev;
      EXPECT_EQ(l.RawScaleX(), 9829) << r.rev;
      EXPECT_EQ(l.RawDeformFrame(), 512) << r.rev;
    }
  }
  // Revision 0: the layers unpacked, through the setters.
  MemStream s;
  // Revision, layer count, then the fields in the order of the script array. Here too z supplies
  // the stored y: 6 is kept and 5 is dropped. The frame 10 * 1023 / 50 = 204.6 is stored as 204.
  s << int32_t(0) << int32_t(1) << Symbol("letters") << int32_t(2) << int32_t(3) << 4.0f << 5.0f << 6.0f << -90.0f
    << 1.0f << -1.0f << 10.0f;
  PatchDir p;
  LoadPart(&p, std::string(s.Buffer(), size_t(s.BufferSize())));
  ASSERT_EQ(p.Layers().size(), 1u);
  EXPECT_EQ(p.Layers()[0].RawX(), 4);
  EXPECT_EQ(p.Layers()[0].RawY(), 6);
  EXPECT_EQ(p.Layers()[0].RawRotation(), 383);
  EXPECT_NEAR(p.Layers()[0].ScaleY(), -1, 0.001f);
  EXPECT_EQ(p.Layers()[0].RawDeformFrame(), 204);
}

TEST_F(PatchDirTest, DamagedPackedFormsAreRefused) {
  PatchDir p(1);
  p.Layers()[0] = Sticker("letters", 1, 1);
  const std::string good = Packed(p);
  const struct {
    std::string bytes;
    int rev;
    const char* why;
  } cases[] = {
      {std::string("\x01\x40", 2) + std::string(100, '\0'), 5, "a length above 16384"},
      {std::string("\xff\xff", 2), 5, "a length of 65535"},
      {std::string("\x01\x00", 2), 5, "a length below its own bytes"},
      {std::string("\x00", 1), 2, "a one-byte length of 0"},
      {good.substr(0, 6), 5, "cut short"},
      {std::string(), 5, "nothing"},
  };
  for (const auto& c : cases) {
    NoticeCatcher notices;
    MemStream s;
    s.Write(c.bytes.data(), int(c.bytes.size()));
    s.Seek(0, BinStream::kSeekBegin);
    // The sticker in the second layer shows that a refused read leaves the patch as it was, with
    // no resizing, clearing or moving of layers.
    PatchDir back(2);
    back.Layers()[1] = Sticker("letters", 4, 4);
    EXPECT_FALSE(back.LoadRemote(s, c.rev)) << c.why;
    ASSERT_EQ(back.Layers().size(), 2u) << c.why;
    EXPECT_EQ(back.Layers()[1].StickerIndex(), 4) << c.why;
  }
  // The largest length allowed reads.
  std::string longest = std::string("\x00\x40", 2) + std::string(16382, '\0');
  PatchDir back;
  EXPECT_TRUE(Unpack(back, longest));
  EXPECT_TRUE(back.Layers().empty());
  // A patch revision this program does not know.
  NoticeCatcher notices;
  PatchDir newer(1);
  MemStream s;
  s << int32_t(6) << int16_t(0);
  s.Seek(0, BinStream::kSeekBegin);
  // An unknown revision raises a notice and leaves the one existing layer in place.
  newer.Load(s);
  EXPECT_GT(notices.Count(), 0);
  EXPECT_EQ(newer.Layers().size(), 1u);
}

}  // namespace
