// GameMode: the mode's properties.
#include "gameplay/GameMode.h"

#include "script/DataArray.h"
#include "script/ObjClass.h"

GameMode* TheGameMode = nullptr;

int GameMode::IntProperty(Symbol name) {
  const DataNode* v = Property(name, false);
  if (!v) return 0;
  if (v->Type() == kDataInt) return v->LiteralInt();
  if (v->Type() == kDataFloat) return int(v->LiteralFloat());
  return 0;
}

bool GameMode::InMode(Symbol mode) const {
  static const Symbol kGameMode("GameMode"), kParentMode("parent_mode");
  // A chain longer than the modes could be is a loop in the data.
  constexpr int kMaxDepth = 32;
  Symbol m = Mode();
  for (int depth = 0; !m.Null() && depth < kMaxDepth; depth++) {
    if (m == mode) return true;
    DataArray* def = FindTypeDef(kGameMode, m);
    DataArray* parent = def ? def->FindArray(kParentMode, false) : nullptr;
    m = parent && parent->Size() > 1 && parent->Type(1) == kDataSymbol ? parent->LiteralSym(1) : Symbol();
  }
  return false;
}

BEGIN_HANDLERS(GameMode)
  HANDLE_ACTION(set_mode, SetMode(_msg->ForceSym(2)))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(GameMode)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
