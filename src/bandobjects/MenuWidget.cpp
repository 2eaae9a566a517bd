// MenuWidget: the displays' owned labels and their binding to the type's resource scene.
#include "bandobjects/MenuWidget.h"

#include "bandobjects/BandLabel.h"
#include "platform/Debug.h"

// Looks up what a display's type names in its resource scene, where an entry has the form (key
// NAME) and element 1 is the name. Missing reports a failed lookup and clears the flag behind
// Ok(), which no later success sets again.
BandLabel* NewMenuLabel() { return NewMenuPart<BandLabel>(BandLabel::StaticClassName()); }

Cvn::Object* MenuBinding::FindObj(Symbol key) {
  // The constructor has already set mOk to false in this case, so no notice is needed.
  if (!mDir) return nullptr;
  DataArray* def = mOwner->TypeDef();
  DataArray* entry = def ? def->FindArray(key, false) : nullptr;
  if (!entry || entry->Size() < 2) {
    Missing(key, nullptr, nullptr);
    return nullptr;
  }
  Cvn::Object* obj = mDir->FindObject(entry->Str(1), false);
  if (!obj) Missing(key, entry->Str(1), "is not in the resource");
  return obj;
}

float MenuBinding::Float(Symbol key, float fallback) const {
  DataArray* def = mOwner->TypeDef();
  DataArray* entry = def ? def->FindArray(key, false) : nullptr;
  // An entry holding only its key has size 1 and gives the fallback too.
  return entry && entry->Size() > 1 ? entry->Float(1) : fallback;
}

void MenuBinding::Missing(Symbol key, const char* name, const char* why) {
  mOk = false;
  const char* path = mOwner->Resource()->ResourcePath().c_str();
  if (!name) {
    TheDebug.Notify(kNoticeUI, "%s: type %s names no %s (%s); the display draws nothing", Cvn::PathName(mOwner),
                    mOwner->Type(), key, path);
    return;
  }
  TheDebug.Notify(kNoticeUI, "%s: type %s: %s %s %s (%s); the display draws nothing", Cvn::PathName(mOwner),
                  mOwner->Type(), key, name, why, path);
}
