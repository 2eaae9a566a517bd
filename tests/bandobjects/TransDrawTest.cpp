// The draw list of characters' translucent parts: its draw switches each showing character to its
// translucent part and back, loading names only characters of its directory, copying, the
// "chars" property, and deleting the list gives the characters both parts again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemberTestUtil.h"
#include "support/ObjectParts.h"
#include "util/MemStream.h"

namespace {

// A character that logs the draw mode it is drawn in.
class ModeLogChar : public Character {
 public:
  void DrawShowing() override { sModes.push_back(std::string(Name()) + ":" + std::to_string(GetDrawMode())); }
  static inline std::vector<std::string> sModes;
};

class TransDrawTest : public MemberTest {
 protected:
  TransDrawTest() {
    ModeLogChar::sModes.clear();
    mList = Make<TqTransDraw>("trans.draw");
    for (const char* n : {"a", "b"}) mChars.push_back(Make<ModeLogChar>(n));
  }
  // A saved list of these names.
  std::string Record(const std::vector<const char*>& names) {
    MemStream s;
    s << int32_t(1);
    Cvn::Object().Save(s);
    RndDrawable d;
    d.RndDrawable::Save(s);
    s << int32_t(names.size());
    for (const char* n : names) s << n;
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  }
  TqTransDraw* mList;
  std::vector<Character*> mChars;
};

TEST_F(TransDrawTest, LoadingKeepsTheDirectorysCharactersAndDrawsThemOpaque) {
  Make<RndTransformable>("not_a_char");
  LoadPart(mList, Record({"b", "missing", "", "not_a_char", "a"}));
  ASSERT_EQ(mList->Chars().size(), 2);
  EXPECT_EQ(mList->Chars().front(), mChars[1]);
  EXPECT_EQ(mList->Chars().back(), mChars[0]);
  for (Character* c : mChars) EXPECT_EQ(c->GetDrawMode(), Character::kCharDrawOpaque);
  // The list saves what it holds.
  EXPECT_EQ(SavedPart(mList), Record({"b", "a"}));
}

TEST_F(TransDrawTest, ItsDrawShowsTheTranslucentPartsOfShowingCharactersOnly) {
  LoadPart(mList, Record({"a", "b"}));
  mChars[1]->SetShowing(false);
  mList->DrawShowing();
  EXPECT_EQ(ModeLogChar::sModes, std::vector<std::string>{"a:2"});
  EXPECT_EQ(mChars[0]->GetDrawMode(), Character::kCharDrawOpaque);
  EXPECT_EQ(mChars[1]->GetDrawMode(), Character::kCharDrawOpaque);
}

TEST_F(TransDrawTest, DeletingTheListDrawsTheCharactersWholeAgain) {
  LoadPart(mList, Record({"a", "b"}));
  delete mList;
  for (Character* c : mChars) EXPECT_EQ(c->GetDrawMode(), Character::kCharDrawAll);
  // A deleted character leaves a list.
  TqTransDraw* other = Make<TqTransDraw>("other.draw");
  LoadPart(other, Record({"a", "b"}));
  delete mChars[0];
  EXPECT_EQ(other->Chars().size(), 1);
}

TEST_F(TransDrawTest, CopyAndTheCharsProperty) {
  LoadPart(mList, Record({"a", "b"}));
  mList->Copy(mList, Cvn::Object::kCopyFull);
  EXPECT_EQ(mList->Chars().size(), 2) << "onto itself changes nothing";
  TqTransDraw* copy = Make<TqTransDraw>("copy.draw");
  copy->Copy(mList, Cvn::Object::kCopyFull);
  EXPECT_EQ(SavedPart(copy), SavedPart(mList));

  EXPECT_EQ(copy->Property(Symbol("chars"), true)->Int(), 2);
  DataArrayPtr first(DataNode(Symbol("chars")), DataNode(0));
  EXPECT_EQ(copy->Property(first.Ptr(), true)->GetObj(), mChars[0]);
  copy->SetProperty(first.Ptr(), DataNode(static_cast<Cvn::Object*>(Make<RndTransformable>("t"))));
  EXPECT_EQ(copy->Chars().front(), nullptr) << "not a character";
}

}  // namespace
