// CharClipGroup: a named set of interchangeable clips, served least recently used first.
#pragma once

#include "character/CharClip.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"
#include "script/Object.h"

// The clips form a ring with a cursor: the clip at the cursor is the most recently used, and
// going on from the one after it (wrapping to the first) they come least recently used first.
// The picks move the cursor or one clip, never the order of the others. A cursor a file brings
// outside the clips is taken as the last.
class CharClipGroup : public virtual Cvn::Object {
  OBJ_CLASS(CharClipGroup)
 public:
  static constexpr int kRev = 2;

  CharClipGroup();
  ~CharClipGroup() override;

  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  // A held clip replaced or deleted.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;

  // The clip after the cursor, which becomes the cursor; null when empty.
  CharClip* GetClip();
  // The least recently used clip whose flags hold every bit asked for, made the most recent;
  // null when none does.
  CharClip* GetClip(int flags);
  void MakeMRU(int index);
  void MakeMRU(CharClip* clip);
  void AddClip(CharClip* clip);
  bool HasClip(CharClip* clip) const;
  CharClip* FindClip(const char* name) const;
  void SetClipFlags(int flags);
  void Randomize();
  void Sort();
  // Every clip but keep of them deleted, as CharClip::LockAndDelete has it.
  void DeleteRemaining(int keep);

  int NumClips() const { return int(mClips.size()); }
  CharClip* ClipAt(int i) const { return i >= 0 && i < NumClips() ? mClips[size_t(i)].Ptr() : nullptr; }
  int Cursor() const { return mWhich; }
  int GroupFlags() const { return mFlags; }
  void SetGroupFlags(int flags) { mFlags = flags; }

 private:
  // The cursor within the clips (-1 for an empty group).
  int SafeCursor() const;

  ObjVector<ObjOwnerPtr<CharClip>> mClips;
  int mWhich;
  int mFlags;
};
