// StorySavable: the base of a band's story record that carries its unsaved-changes flag. A record
// counts as unsaved from construction until the profile holding it is saved or loaded.
#pragma once

#include "script/Object.h"

// The profile's save state: 0 not yet loaded or saved, 1 loaded or saved with autosave on, 2 in
// use without saving.
typedef int ProfileSaveState;

class StorySavable : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(StorySavable)

  StorySavable() {}
  ~StorySavable() override {}

  bool IsDirtySave() const { return mDirty; }
  // Bit 0 of the mask says the flag is to be stored; without it nothing changes.
  virtual void SetDirty(bool dirty, int mask);
  // The profile was loaded from or saved to the save file (state 1): the record is saved.
  void SaveLoadComplete(ProfileSaveState state);

 private:
  DataNode OnSetDirty(DataArray* msg);

  bool mDirty = true;
};
