// CharClipGroup: the ring's picks and moves, replacement of held clips, the saved form,
// messages and properties.
#include "character/CharClipGroup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "math/Rand.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

// Serves clips in turn from a ring, with the cursor mWhich on the place served last. The plain
// pick steps the cursor on by one, while the flag pick looks ahead from it and lets MakeMRU move
// the chosen clip beside it, so that the clips passed over keep their turn. Load and Copy store
// the cursor unchecked, which is why picks and moves read it through SafeCursor. Replace erases a
// place and shifts the cursor to fit.
CharClipGroup::CharClipGroup() : mClips(this), mWhich(0), mFlags(0) {}

CharClipGroup::~CharClipGroup() {}

// A cursor out of range counts as the last place, so the next step wraps to the first: with 4
// clips and mWhich at 9 this answers 3, and GetClip then serves place 0. An empty ring gives -1.
int CharClipGroup::SafeCursor() const {
  const int n = NumClips();
  if (n == 0) return -1;
  return mWhich >= 0 && mWhich < n ? mWhich : n - 1;
}

// ---- Picks ------------------------------------------------------------------------------------

CharClip* CharClipGroup::GetClip() {
  const int n = NumClips();
  if (n == 0) return nullptr;
  mWhich = SafeCursor() + 1;
  if (mWhich >= n) mWhich = 0;
  // The place may be empty after a load that found no clip for a name, so null can come back from
  // a ring that isn't empty.
  return mClips[size_t(mWhich)].Ptr();
}

// Every bit of flags must be set in the clip, so 0 accepts any held clip. The cursor's own place
// is tried last, so the clip just served repeats only when no other matches.
CharClip* CharClipGroup::GetClip(int flags) {
  const int n = NumClips();
  if (n == 0) return nullptr;
  const int c = SafeCursor();
  auto matches = [&](int i) {
    CharClip* clip = mClips[size_t(i)].Ptr();
    return clip && (clip->Flags() & flags) == flags;
  };
  for (int i = c + 1; i < n; i++) {
    if (matches(i)) {
      MakeMRU(i);
      // MakeMRU may have moved the clip away from i, so it is read back at the cursor: with the
      // cursor at 1, a match at 3 now lies at 2.
      return mClips[size_t(mWhich)].Ptr();
    }
  }
  for (int i = 0; i <= c; i++) {
    if (matches(i)) {
      MakeMRU(i);
      return mClips[size_t(mWhich)].Ptr();
    }
  }
  return nullptr;
}

// Makes the clip at index the latest served and keeps the others in order. With A B C D E and the
// cursor on B, index 3 gives A B D C E with the cursor at 2; index 0 gives B A C D E with the
// cursor still at 1.
void CharClipGroup::MakeMRU(int index) {
  const int n = NumClips();
  if (index < 0 || index >= n) return;
  const int c = SafeCursor();
  mWhich = c;
  if (index == c) return;
  const int next = c + 1 >= n ? 0 : c + 1;
  // The next place needs only a step. This also takes the wrap from last to first, where a
  // rotation would shift the whole ring.
  if (index == next) {
    mWhich = index;
  } else if (index > c) {
    // The clips between move up one place; the picked one lands after the old cursor.
    std::rotate(mClips.begin() + (c + 1), mClips.begin() + index, mClips.begin() + (index + 1));
    mWhich = c + 1;
  } else {
    // The clips between move down one place; the picked one lands at the cursor.
    std::rotate(mClips.begin() + index, mClips.begin() + (index + 1), mClips.begin() + (c + 1));
  }
}

void CharClipGroup::MakeMRU(CharClip* clip) {
  for (int i = 0; clip && i < NumClips(); i++) {
    if (mClips[size_t(i)].Ptr() == clip) {
      MakeMRU(i);
      return;
    }
  }
}

// ---- The clips --------------------------------------------------------------------------------

void CharClipGroup::AddClip(CharClip* clip) {
  // A clip is held once, so it gets a single turn in each round.
  if (!clip || HasClip(clip)) return;
  mClips.push_back(mClips.MakeElem());
  mClips.back() = clip;
}

bool CharClipGroup::HasClip(CharClip* clip) const {
  if (!clip) return false;
  for (const auto& c : mClips) {
    if (c.Ptr() == clip) return true;
  }
  return false;
}

CharClip* CharClipGroup::FindClip(const char* name) const {
  for (const auto& c : mClips) {
    if (c.Ptr() && name && std::strcmp(c->Name(), name) == 0) return c.Ptr();
  }
  return nullptr;
}

void CharClipGroup::SetClipFlags(int flags) {
  for (auto& c : mClips) {
    if (c.Ptr()) c->SetFlags(c->Flags() | flags);
  }
}

void CharClipGroup::Randomize() {
  const int n = NumClips();
  // Each place swaps with one drawn from itself onwards. The cursor keeps its number and so rests
  // on whichever clip lands there.
  for (int i = 0; i < n; i++) std::swap(mClips[size_t(i)], mClips[size_t(LookRand().Int(i, n))]);
}

void CharClipGroup::Sort() {
  std::sort(mClips.begin(), mClips.end(), [](const ObjOwnerPtr<CharClip>& a, const ObjOwnerPtr<CharClip>& b) {
    return std::strcmp(a.Ptr() ? a->Name() : "", b.Ptr() ? b->Name() : "") < 0;
  });
}

void CharClipGroup::DeleteRemaining(int keep) {
  std::vector<CharClip*> clips;
  // The pointers are copied out first because a deleted clip reaches Replace, which erases from
  // mClips.
  for (const auto& c : mClips) clips.push_back(c.Ptr());
  CharClip::LockAndDelete(clips.data(), int(clips.size()), keep);
}

void CharClipGroup::Replace(Cvn::Object* from, Cvn::Object* to) {
  for (size_t i = 0; i < mClips.size(); i++) {
    if (mClips[i].TargetObj() != from) continue;
    // A clip put in for another inherits its place and turn. Anything else, null included, removes
    // the place.
    if (CharClip* clip = dynamic_cast<CharClip*>(to)) {
      mClips[i] = clip;
      continue;
    }
    mClips.erase(mClips.begin() + long(i));
    const int n = NumClips();
    // Erasing below the cursor moves its clip down one: with place 1 gone, a cursor at 3 becomes 2
    // and stays on the same clip. A cursor left past the end goes to 0, or to -1 in an empty ring.
    if (mWhich > int(i)) {
      mWhich--;
    } else if (mWhich == n) {
      mWhich = n == 0 ? -1 : 0;
    }
    return;
  }
}

// ---- Saved form -------------------------------------------------------------------------------

void CharClipGroup::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  s << int32_t(mClips.size());
  for (const auto& c : mClips) s << c;
  s << int32_t(mWhich) << int32_t(mFlags);
}

void CharClipGroup::Load(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  // The revision is the low 16 bits of the word.
  const int rev = int(word & 0xFFFF);
  if (rev > kRev) {
    SceneDamage(s, MakeString("%s: clip group revision %d is not one this program reads (0 to %d)", Cvn::PathName(this),
                              rev, kRev));
    return;
  }
  Cvn::Object::Load(s);
  mClips.clear();
  int32_t n = 0;
  s >> n;
  // Read as they arrive; a name that names no clip keeps its place, empty.
  for (int32_t k = 0; k < n && !s.Fail(); k++) {
    char name[128];
    CharClip* clip = dynamic_cast<CharClip*>(ReadObjRefName(s, this, name));
    mClips.push_back(mClips.MakeElem());
    mClips.back() = clip;
  }
  int32_t which = 0, flags = 0;
  s >> which;
  // Revisions 0 and 1 hold no flags, which then become 0.
  if (rev >= 2) s >> flags;
  mWhich = which;
  mFlags = flags;
}

void CharClipGroup::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const CharClipGroup* g = dynamic_cast<const CharClipGroup*>(from);
  if (!g) return;
  // A content-only copy adds just the clips whose names are not here yet; other copies take over
  // the whole list.
  if (type == kCopyContentOnly) {
    for (const auto& c : g->mClips) {
      if (c.Ptr() && !FindClip(c->Name())) AddClip(c.Ptr());
    }
  } else {
    mClips = g->mClips;
  }
  mWhich = g->mWhich;
  mFlags = g->mFlags;
}

// ---- Messages and properties ------------------------------------------------------------------

BEGIN_HANDLERS(CharClipGroup)
  HANDLE_EXPR(get_clip, static_cast<Cvn::Object*>(GetClip()))
  HANDLE_EXPR(find_clip, static_cast<Cvn::Object*>(GetClip(_msg->Int(2))))
  HANDLE_EXPR(get_size, NumClips())
  HANDLE_EXPR(has_clip, HasClip(_msg->Obj<CharClip>(2)) ? 1 : 0)
  HANDLE_ACTION(add_clip, AddClip(_msg->Obj<CharClip>(2)))
  HANDLE_ACTION(set_clip_flags, SetClipFlags(_msg->Int(2)))
  HANDLE_ACTION(delete_remaining, DeleteRemaining(_msg->Int(2)))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharClipGroup)
  SYNC_PROP(clips, mClips)
  SYNC_PROP(flags, mFlags)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
