// Outfit selection: the restriction table over hide, unhide, exclusion pairs and desire, the
// script messages and properties, the stored form and what bad definitions and records do.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "OutfitTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {

DataNode Send(Cvn::Object* o, const std::string& text) { return OutfitSend(o, text); }

class OutfitRestrictionTest : public OutfitTest {};

// One row of the selection table. The selects are sent to a freshly typed loader, and want is
// compared after the last of them. An index of -1 stands for none, and a category missing from
// want is not checked, as in the b9 row.
struct RestrictionCase {
  const char* what;
  const char* type;
  std::vector<std::pair<const char*, const char*>> selects;  // in order, direction +1
  std::vector<std::tuple<const char*, int, int>> want;        // category, selected, shown
};

// The rows show how the selected and the shown index part. With i2 worn, b0 is excluded, so body
// keeps selected 0 while shown moves on to 1. With b2 selected and i2 worn, b2 is hidden again
// because i0 no longer unhides it, and the search goes on to 3.
TEST_F(OutfitRestrictionTest, SelectionsFollowTheRestrictionsOfWhatIsShown) {
  const RestrictionCase cases[] = {
      {"reset: each first outfit; i0 unhides b2", "band", {}, {{"body", 0, 0}, {"instrument", 0, 0}}},
      {"a later category wins an exclusion; the earlier keeps its selection",
       "clash",
       {},
       {{"top", 0, 1}, {"bottom", 0, 0}}},
      {"an exclusion moves the other category off, and its selection returns after",
       "band",
       {{"instrument", "i2"}},
       {{"body", 0, 1}, {"instrument", 2, 2}}},
      {"... and returns when the excluding outfit goes",
       "band",
       {{"instrument", "i2"}, {"instrument", "i0"}},
       {{"body", 0, 0}, {"instrument", 0, 0}}},
      {"a hidden outfit is unhidden while i0 shows",
       "band",
       {{"body", "b2"}},
       {{"body", 2, 2}, {"instrument", 0, 0}}},
      {"when the unhiding outfit goes, the category moves on",
       "band",
       {{"body", "b2"}, {"instrument", "i2"}},
       {{"body", 2, 3}, {"instrument", 2, 2}}},
      {"selecting a hidden outfit moves the selection to the next showable",
       "band",
       {{"instrument", "i3"}, {"body", "b1"}},
       {{"body", 3, 3}, {"instrument", 3, 3}}},
      {"a desire shows the desired outfit over the selection",
       "band",
       {{"instrument", "i1"}},
       {{"body", 0, 3}, {"instrument", 1, 1}}},
      {"... and the selection returns when the desire ends",
       "band",
       {{"instrument", "i1"}, {"instrument", "i0"}},
       {{"body", 0, 0}, {"instrument", 0, 0}}},
      {"none is always showable", "band", {{"body", "none"}}, {{"body", -1, -1}, {"instrument", 0, 0}}},
      {"an outfit the category lacks selects none", "band", {{"body", "b9"}}, {{"body", -1, -1}}},
      {"no outfit showable: none, the selection kept; an empty category shows none",
       "sparse",
       {},
       {{"empty", -1, -1}, {"lonely", 0, -1}, {"three", 0, 0}}},
      {"an outfit excluding itself is still worn when shown again, not none",
       "mirror",
       {{"hat", "h1"}},
       {{"top", 0, 0}, {"hat", 1, 1}}},
  };
  for (const RestrictionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one loader, so setting the type has to bring back the reset state even when
    // the type is the same as before. The row that selects i1 expects body selected 0 although the
    // row before it left 3.
    mLoader->SetType(Symbol(c.type));
    for (const auto& [cat, outfit] : c.selects) Send(mLoader, std::string("(select ") + cat + " " + outfit + ")");
    // Selected is what was asked for and survives restrictions; shown is what the restrictions let
    // through. Both are compared, since a wrong shown index could otherwise hide behind a right
    // selection.
    for (const auto& [cat, selected, shown] : c.want) {
      OutfitLoader::Category* k = mLoader->FindCategory(Symbol(cat), false);
      ASSERT_NE(k, nullptr) << cat;
      EXPECT_EQ(k->mSelected, selected) << cat;
      EXPECT_EQ(k->mShown, shown) << cat;
    }
    // Selecting queues files to load. Dropping the queue here keeps one row's loads from reaching
    // the next.
    mLoader->Clear();
  }
}

TEST_F(OutfitRestrictionTest, CountersFollowWhatIsShown) {
  mLoader->SetType(Symbol("band"));
  OutfitLoader::Category* body = mLoader->FindCategory(Symbol("body"), false);
  OutfitLoader::Category* inst = mLoader->FindCategory(Symbol("instrument"), false);
  EXPECT_EQ(body->mOutfits[2].mHidden, 0);  // unhidden by i0
  EXPECT_EQ(inst->mOutfits[2].mExcluded, 1);  // excluded by b0
  // This puts i3 in place of i0. The unhiding by i0 ends, so the counter of b2 goes from 0 back to
  // 1, and i3 hides b1, whose counter also becomes 1.
  mLoader->Select(inst, 3, 1);
  EXPECT_EQ(body->mOutfits[2].mHidden, 1);
  EXPECT_EQ(body->mOutfits[1].mHidden, 1);
  // Resetting wears i0 again, so the effects of i3 must be taken back exactly: both counters
  // return to 0.
  mLoader->Reset();
  EXPECT_EQ(body->mOutfits[1].mHidden, 0);
  EXPECT_EQ(body->mOutfits[2].mHidden, 0);
  // A backwards search wraps to the last outfit.
  mLoader->Select(inst, 3, 1);
  // With i3 worn b1 is hidden, so a search with direction -1 steps down from 1 and stops at b0.
  mLoader->Select(body, 1, -1);
  EXPECT_EQ(body->mShown, 0);
  mLoader->Select(inst, 0, 1);
  mLoader->Select(body, 0, -1);
  EXPECT_EQ(body->mShown, 0);
}

TEST_F(OutfitRestrictionTest, MessagesAnswerAsTheScriptsExpect) {
  // The messages below run in order on this one loader, and later answers depend on earlier rows,
  // so rows can't be moved freely. For example, select_all 99 is brought down to the last outfit,
  // which is why shown_index three then answers 2 and shown_name answers c.
  mLoader->SetType(Symbol("sparse"));
  DataNode list = Send(mLoader, "(list_categories)");
  ASSERT_EQ(list.Type(), kDataArray);
  DataArray* a = list.LiteralArray();
  ASSERT_EQ(a->Size(), 4);
  // The list starts with an empty symbol ahead of the categories, so the three categories of this
  // type give a size of 4 and sit at indices 1 to 3.
  EXPECT_EQ(a->Sym(0), Symbol());
  EXPECT_EQ(a->Sym(1), Symbol("empty"));
  EXPECT_EQ(a->Sym(3), Symbol("three"));

  const struct {
    const char* msg;
    DataNode want;
  } cases[] = {
      {"(select_all 99)", DataNode(0)},
      {"(shown_index three)", DataNode(2)},
      {"(shown_name three)", DataNode(Symbol("c"))},
      {"(shown_name nothing)", DataNode(Symbol("none"))},
      {"(shown_index nothing)", DataNode(-1)},
      {"(current_name three)", DataNode(Symbol("none"))},
      {"(find_category_index lonely 0)", DataNode(1)},
      {"(find_category_index nothing 0)", DataNode(-1)},
      {"(find_outfit_index three b)", DataNode(1)},
      {"(find_outfit_index three z)", DataNode(-1)},
      {"(is_loading)", DataNode(0)},
      {"(select_all -1)", DataNode(0)},
      {"(shown_index three)", DataNode(-1)},
      {"(select three \"b\")", DataNode(0)},
      {"(shown_name three)", DataNode(Symbol("b"))},
      {"(set_prefab (prefab (three a) (nothing x) (empty a)))", DataNode(0)},
      {"(shown_index three)", DataNode(0)},
      {"(reset)", DataNode(0)},
      {"(shown_index empty)", DataNode(-1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msg);
    EXPECT_EQ(Send(mLoader, c.msg), c.want);
  }
  // An unknown message must answer the unhandled type and not 0, because 0 is also the answer of
  // handled messages such as reset.
  EXPECT_EQ(Send(mLoader, "(no_such_message)").Type(), kDataUnhandled);
}

TEST_F(OutfitRestrictionTest, PropertiesReadTheCategories) {
  mLoader->SetType(Symbol("sparse"));
  DataArray* path = DataReadString("(categories)");
  // The parser returns an outer array around what it read, so the property path is its element 0.
  // The outer array is released once the path has been used.
  EXPECT_EQ(mLoader->PropertySize(path->Array(0)), 3);
  path->Release();
  const struct {
    const char* path;
    DataNode want;
  } cases[] = {
      {"(categories 2 name)", DataNode(Symbol("three"))},
      {"(categories 2 selected_outfit)", DataNode(Symbol("a"))},
      {"(categories 1 shown_outfit)", DataNode(Symbol("none"))},
      {"(categories 1 desired_outfit)", DataNode(Symbol("none"))},
      {"(disable_all)", DataNode(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    DataArray* p = DataReadString(c.path);
    const DataNode* v = mLoader->Property(p->Array(0), false);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, c.want);
    p->Release();
  }
  DataArray* p = DataReadString("(categories 2 list_outfits)");
  const DataNode* v = mLoader->Property(p->Array(0), false);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->Type(), kDataArray);
  // The array is looked at before the path is released, and its size is the three outfits a, b and
  // c.
  EXPECT_EQ(v->LiteralArray()->Size(), 3);
  p->Release();
  // Setting a selection selects it and starts loading it.
  p = DataReadString("(categories 2 selected_outfit)");
  // Writing this property does more than the select message on its own: shown becomes 2 and the
  // load starts at once, which is why the queue is cleared again below.
  mLoader->SetProperty(p->Array(0), DataNode(Symbol("c")));
  p->Release();
  EXPECT_EQ(Shown(mLoader, "three"), 2);
  EXPECT_TRUE(mLoader->IsLoading());
  mLoader->Clear();
  EXPECT_FALSE(mLoader->IsLoading());
}

// The stored form with its revision and a word after it.
std::string Stored(OutfitLoader* l) {
  MemStream s;
  l->Save(s);
  // The length is passed explicitly because the record holds zero bytes, at which a plain C string
  // would end.
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

TEST_F(OutfitRestrictionTest, TheStoredFormRoundTripsWithNoneAsFF) {
  mLoader->SetType(Symbol("sparse"));
  Send(mLoader, "(select three c)");
  std::string bytes = Stored(mLoader);
  // The tail: per category selected, shown, outfit count, then the counters.
  const std::string tail("\x00\x03"                  // three categories
                         "\xFF\xFF\x00\x00"          // empty: none, none, no outfits
                         "\x00\xFF\x00\x01\x01\x00"  // lonely: 0, none, one hidden outfit
                         "\x02\x02\x00\x03\x00\x00\x00\x00\x00\x00",
                         22);
  // Without this check a record shorter than the tail would make the unsigned subtraction below
  // wrap round, and substr would throw.
  ASSERT_GE(bytes.size(), tail.size());
  // The record opens with its revision, 3, as four bytes with the high byte first.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x00\x00\x03", 4));
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

  OutfitLoader* back = MakeLoader(mChar, "sparse", "char/x", "copy.outfit");
  MemStream s;
  s.Write(bytes.data(), int(bytes.size()));
  // A marker word follows the record. Reading it back intact after the load shows that the loader
  // consumed exactly its own bytes, neither more nor fewer.
  s << uint32_t(0xC0FFEE11);
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  uint32_t end = 0;
  s >> end;
  EXPECT_EQ(end, 0xC0FFEE11u);
  EXPECT_EQ(Shown(back, "empty"), -1);
  EXPECT_EQ(Shown(back, "lonely"), -1);
  EXPECT_EQ(back->FindCategory(Symbol("lonely"), false)->mSelected, 0);
  EXPECT_EQ(Shown(back, "three"), 2);
  // Saving the loaded copy must give the same bytes, which also covers the counters that the
  // checks above don't look at.
  EXPECT_EQ(Stored(back), bytes);
  // Loading queues every category's file.
  EXPECT_TRUE(back->IsLoading());
  delete back;
}

// A record as an older revision wrote it: sizes and counts from the caller.
std::string OldRecord(int rev, int16_t count, bool extraByte, bool name) {
  MemStream s;
  s << int32_t(rev);
  Cvn::Object o;
  o.Save(s);
  s << "char/x";
  s << count;
  // The outfit counts written are 0, 1 and 3, matching the categories empty, lonely and three. The
  // outfit of lonely is stored as hidden, and three has outfit 1 selected and shown, which differs
  // from its reset state of 0. That lets a caller tell a record that was used from one that was
  // dropped.
  for (int i = 0; i < count; i++) {
    s << int8_t(i == 2 ? 1 : -1) << int8_t(i == 2 ? 1 : -1);
    if (name) s << "retired";
    int16_t n = i == 2 ? 3 : int16_t(i);
    s << n;
    for (int j = 0; j < n; j++) {
      // The additional byte comes before the two counters of an outfit. The caller asks for it for
      // revisions 0 and 1; its value is arbitrary.
      if (extraByte) s << int8_t(9);
      s << int8_t(i == 1 ? 1 : 0) << int8_t(0);
    }
  }
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

TEST_F(OutfitRestrictionTest, OlderRevisionsAndOtherCountsLoad) {
  const struct {
    const char* what;
    int rev;
    int16_t count;
    int wantThree;
  } cases[] = {
      {"revision 0", 0, 3, 1},
      {"revision 1", 1, 3, 1},
      {"revision 2 with its retired string", 2, 3, 1},
      {"another category count: the reset state", 3, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OutfitLoader* l = MakeLoader(mChar, "sparse", "char/x", "old.outfit");
    // The layout switches follow the revision: the additional byte below revision 2, the string at
    // revision 2 alone, and neither at revision 3.
    std::string bytes = OldRecord(c.rev, c.count, c.rev < 2, c.rev == 2);
    MemStream s;
    s.Write(bytes.data(), int(bytes.size()));
    s << uint32_t(0xC0FFEE11);
    s.Seek(0, BinStream::kSeekBegin);
    l->Load(s);
    uint32_t end = 0;
    s >> end;
    // This also holds for the row with two categories: a record whose count doesn't fit the type
    // is still read to its end, though its selections are not used.
    EXPECT_EQ(end, 0xC0FFEE11u);
    EXPECT_EQ(Shown(l, "three"), c.wantThree);
    delete l;
  }
}

TEST_F(OutfitRestrictionTest, ARecordWithMoreOutfitsThanTheTypeIsReselected) {
  OutfitLoader* l = MakeLoader(mChar, "sparse", "char/x", "wide.outfit");
  MemStream s;
  s << int32_t(3);
  Cvn::Object o;
  o.Save(s);
  s << "char/x" << int16_t(3);
  s << int8_t(-1) << int8_t(-1) << int16_t(0);
  s << int8_t(0) << int8_t(-1) << int16_t(1) << int8_t(1) << int8_t(0);
  // Five stored outfits where the type has three, and a selection past the end.
  s << int8_t(4) << int8_t(4) << int16_t(5);
  // All five counter pairs are written, so the loader has to read past the two that have no outfit
  // to go to.
  for (int j = 0; j < 5; j++) s << int8_t(0) << int8_t(0);
  s.Seek(0, BinStream::kSeekBegin);
  l->Load(s);
  EXPECT_FALSE(s.Fail());
  // The stored selection 4 is brought down to 2, the last outfit the type has.
  EXPECT_EQ(l->FindCategory(Symbol("three"), false)->mSelected, 2);
  EXPECT_EQ(Shown(l, "three"), 2);
  // The counter must be exactly 1: the type hides this outfit itself, and the stored count must
  // not be added on top.
  EXPECT_EQ(l->FindCategory(Symbol("lonely"), false)->mOutfits[0].mHidden, 1);
  delete l;
}

TEST_F(OutfitRestrictionTest, BadDefinitionsAndRecordsGiveNotices) {
  std::string many = "(wide (category (big (outfits";
  for (int i = 0; i < 130; i++) many += " (o" + std::to_string(i) + ")";
  many += "))))";
  // Replacing zero characters inserts the wide type in front of band. The configuration must
  // outlive the loader, whose categories point into the definition, so the loader is deleted
  // before this scope ends.
  ScopedConfig config(OutfitTestConfig().replace(OutfitTestConfig().find("(band"), 0, many + " ").c_str());
  NoticeCatcher notices;
  OutfitLoader* l = MakeLoader(mChar, "wide", "char/x", "wide.outfit");
  OutfitLoader::Category* big = l->FindCategory(Symbol("big"), false);
  ASSERT_NE(big, nullptr);
  // An index is stored as one signed byte with -1 for none, so 127 is the highest that fits and
  // 128 outfits are the most a category can hold.
  EXPECT_EQ(big->mOutfits.size(), 128u);
  EXPECT_TRUE(notices.Saw("only the first 128"));
  l->Select(big, 127, 1);
  EXPECT_EQ(big->mShown, 127);
  // Index 129 was cut off with the surplus outfits, so asking for it selects none.
  l->Select(big, 129, -1);
  EXPECT_EQ(big->mShown, -1);
  std::string bytes = Stored(l);
  // Counting back from the end, 128 outfits take 2 bytes each, and before them come selected,
  // shown and a two-byte count. That makes 256 + 4 bytes, which lands on the selected byte.
  EXPECT_EQ(bytes[bytes.size() - 2 * 128 - 4], '\xFF');

  // A record of a revision this program does not know, and a negative outfit count.
  for (const std::string& bad : {std::string("\x00\x00\x00\x04", 4), OldRecord(3, 3, false, false).substr(0, 4)}) {
    MemStream s;
    // The first pass writes just an unknown revision number. The second uses its string merely as
    // a sign to build the other record here: one category, as the type has, so that reading gets
    // as far as the outfit count of -3.
    if (bad.size() == 4 && bad[3] == 4) {
      s.Write(bad.data(), 4);
    } else {
      s << int32_t(3);
      Cvn::Object o;
      o.Save(s);
      s << "char/x" << int16_t(1) << int8_t(0) << int8_t(0) << int16_t(-3);
    }
    s.Seek(0, BinStream::kSeekBegin);
    // Making the loader already gave a notice, so the count is taken afresh for each record.
    int before = notices.Count();
    l->Load(s);
    EXPECT_GT(notices.Count(), before);
    EXPECT_EQ(big->mOutfits.size(), 128u);
    EXPECT_EQ(big->mShown, -1);  // a damaged record changes nothing
  }
  delete l;
}

TEST_F(OutfitRestrictionTest, CopyTakesTheCategoriesAndSelections) {
  mLoader->SetType(Symbol("band"));
  Send(mLoader, "(select instrument i2)");
  // The copy starts with no type and no directory, so what is checked below can have come from
  // Copy alone. Body shows 1 because i2 excludes b0, and that result has to carry over too.
  OutfitLoader* c = MakeLoader(mChar, "", "", "copy.outfit");
  c->Copy(mLoader, Cvn::Object::kCopyFull);
  EXPECT_EQ(c->Categories().size(), 2u);
  EXPECT_EQ(Shown(c, "body"), 1);
  EXPECT_EQ(Shown(c, "instrument"), 2);
  EXPECT_EQ(c->Directory(), mLoader->Directory());
  // A type set to none keeps the categories, which still point into the old definition.
  c->SetType(Symbol());
  EXPECT_EQ(c->FindCategory(Symbol("body"), false)->Name(), Symbol("body"));
  delete c;
}

}  // namespace
