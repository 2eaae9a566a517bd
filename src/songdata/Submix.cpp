// Submix: submixes built from their definitions.
#include "songdata/Submix.h"

#include "platform/Debug.h"
#include "script/DataArray.h"
#include "songdata/ChannelMapping.h"

// Turns configuration lists into named slot mappings. Each Submix owns the MultiChannelMapping
// built from its slot list and answers slot queries through it, while SubmixCollection owns the
// Submix objects and finds them by name.
Submix::Submix(DataArray* def) {
  DataArray* slots = nullptr;
  if (def && def->Size() >= 2 && def->Type(1) == kDataArray) {
    mName = def->ForceSym(0);
    slots = def->Array(1);
  } else {
    TheDebug.Notify(kNoticeSong, "submix: a definition is not (name (slot ...)); it has no slots");
  }
  mMapping = new MultiChannelMapping(static_cast<SubmixCollection*>(nullptr), slots);
}

Submix::~Submix() { delete mMapping; }

int Submix::GetNumSlots() const { return mMapping->GetNumSlots(); }

void Submix::FillChannelList(std::list<int>& channels, int slot) const {
  mMapping->FillChannelList(channels, slot);
}

SubmixCollection::SubmixCollection(DataArray* defs) {
  // Element 0 is the key, so four elements give three submixes. An entry that is no array still
  // takes a place.
  for (int i = 1; defs && i < defs->Size(); i++) {
    mSubmixes.push_back(new Submix(defs->Type(i) == kDataArray ? defs->Array(i) : nullptr));
  }
}

SubmixCollection::~SubmixCollection() {
  for (Submix* s : mSubmixes) delete s;
}

Submix* SubmixCollection::Find(Symbol name) const {
  for (Submix* s : mSubmixes) {
    if (s->Name() == name) return s;
  }
  return nullptr;
}
