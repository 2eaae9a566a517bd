// OutfitLoader: decides and loads which outfit of each of its categories a character wears. For
// now a shell of the class: made by name, it has no categories, so clearing it unloads nothing
// and starting a load loads nothing. It lives with the character classes because their saving
// pauses and resumes it.
#pragma once

#include "script/Object.h"

class OutfitLoader : public virtual Cvn::Object {
  OBJ_CLASS(OutfitLoader)

  // Unloads every category's pieces, drops a pending load and empties the queue.
  void Clear() {}
  // Starts loading the configured outfit again.
  void StartLoad(bool async) {}
};
