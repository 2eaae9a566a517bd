// Weightables: the weight a part applies is its owner's; the owner is never none; copies follow
// or take the source's weight; the stored form of both revisions.
#include <gtest/gtest.h>

#include "CharTestUtil.h"
#include "character/CharDriver.h"
#include "character/CharWeightable.h"
#include "script/DataArray.h"
#include "support/NoticeCatcher.h"
#include "util/MemStream.h"

namespace {
// Checks whose weight a part applies, and how that link survives deletion, copying and saving.
// Each part stores a weight of its own and points to an owner, itself by default; EffectiveWeight
// reads the owner's stored weight. Whenever the owner is lost, unusable or not found, the part
// falls back to itself, so the link is never null.
class WeightableTest : public CharTest {};

TEST_F(WeightableTest, APartAppliesItsOwnersWeightOneLevelDeep) {
  CharWeightable* part = Make<CharWeightable>("part");
  EXPECT_EQ(part->Weight(), 1);
  EXPECT_EQ(part->WeightOwner(), part);
  EXPECT_EQ(part->EffectiveWeight(), 1);

  CharWeightable* owner = Make<CharWeightable>("owner");
  CharWeightable* top = Make<CharWeightable>("top");
  owner->SetWeight(0.25f);
  top->SetWeight(0.75f);
  // Gives the owner an owner of its own. Following the chain to the end would yield 0.75 instead
  // of the expected 0.25.
  owner->SetWeightOwner(top);
  part->SetProperty(Symbol("weight_owner"), DataNode(static_cast<Cvn::Object*>(owner)));
  part->SetProperty(Symbol("weight"), DataNode(0.5f));
  EXPECT_EQ(part->Weight(), 0.5f);
  EXPECT_EQ(part->EffectiveWeight(), 0.25f) << "the owner's stored weight, not its owner's";

  delete owner;
  // Deleting the owner resets the link, and the part's own 0.5, stored all along, takes effect.
  EXPECT_EQ(part->WeightOwner(), part);
  EXPECT_EQ(part->EffectiveWeight(), 0.5f);

  // Nothing, or something that is no weightable, makes the part its own owner.
  part->SetWeightOwner(top);
  part->SetProperty(Symbol("weight_owner"), DataNode(static_cast<Cvn::Object*>(nullptr)));
  EXPECT_EQ(part->WeightOwner(), part);
  // The owner is set again so that the fallback below is a real change and not left over from the
  // null case.
  part->SetWeightOwner(top);
  {
    NoticeCatcher notices;
    part->SetProperty(Symbol("weight_owner"), DataNode(static_cast<Cvn::Object*>(mChar)));
  }
  EXPECT_EQ(part->WeightOwner(), part);
}

TEST_F(WeightableTest, ASharedCopyFollowsTheSourcesOwnerAnyOtherCarriesItsWeight) {
  CharWeightable* owner = Make<CharWeightable>("owner");
  owner->SetWeight(0.2f);
  CharWeightable* src = Make<CharWeightable>("src");
  src->SetWeight(0.9f);
  src->SetWeightOwner(owner);

  CharWeightable* shared = Make<CharWeightable>("shared");
  shared->SetWeight(0.6f);
  shared->Copy(src, Cvn::Object::kCopyShared);
  EXPECT_EQ(shared->WeightOwner(), owner);
  // A shared copy takes only the link; the stored 0.6 stays.
  EXPECT_EQ(shared->Weight(), 0.6f);

  CharWeightable* full = Make<CharWeightable>("full");
  full->SetWeightOwner(owner);
  full->Copy(src, Cvn::Object::kCopyFull);
  EXPECT_EQ(full->WeightOwner(), full);
  // The full copy takes the weight the source applies, its owner's 0.2, and not the 0.9 the source
  // stores. It also gives up the owner it had.
  EXPECT_EQ(full->Weight(), 0.2f);

  // A driver is a weightable too, and copies the same way.
  CharDriver* driver = Make<CharDriver>("main.drv");
  driver->Copy(src, Cvn::Object::kCopyShared);
  EXPECT_EQ(driver->WeightOwner(), owner);
}

TEST_F(WeightableTest, TheStoredFormKeepsTheOwnerByName) {
  CharWeightable* owner = Make<CharWeightable>("owner");
  CharWeightable* part = Make<CharWeightable>("part");
  part->SetWeight(0.3f);
  part->SetWeightOwner(owner);
  MemStream s;
  part->Save(s);
  MemStream expect;
  expect << uint32_t(2) << 0.3f << "owner";
  EXPECT_EQ(std::string(s.Buffer(), size_t(s.BufferSize())), std::string(expect.Buffer(), size_t(expect.BufferSize())));

  struct {
    const char* what;
    uint32_t rev;
    const char* ownerName;  // null: none stored
    // Null stands for the part itself, which does not exist yet when the table is built.
    CharWeightable* want;
  } cases[] = {
      {"revision 2 names the owner", 2, "owner", owner},
      {"its own name", 2, "back", nullptr},
      {"a name not found", 2, "nobody", nullptr},
      {"revision 1 keeps the owner", 1, nullptr, nullptr},
      {"the engine's high half is ignored", 0x10002, "owner", owner},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The name matters: the second case stores "back" as the owner, and deleting the part at the
    // end of each pass frees the name for the next.
    CharWeightable* back = Make<CharWeightable>("back");
    MemStream in;
    in << c.rev << 0.8f;
    if (c.ownerName) in << c.ownerName;
    in << uint32_t(0xC0FFEE11);
    in.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    back->Load(in);
    uint32_t end = 0;
    in >> end;
    // Reading the marker intact shows that Load consumed exactly its own bytes, including for
    // revision 1, where no name follows the weight.
    EXPECT_EQ(end, 0xC0FFEE11u);
    EXPECT_EQ(back->Weight(), 0.8f);
    EXPECT_EQ(back->WeightOwner(), c.want ? c.want : back);
    delete back;
  }
}
}  // namespace
