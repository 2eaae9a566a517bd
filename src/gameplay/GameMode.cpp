// GameMode: the mode's properties.
#include "gameplay/GameMode.h"

#include "script/DataArray.h"

GameMode* TheGameMode = nullptr;

int GameMode::IntProperty(Symbol name) {
  const DataNode* v = Property(name, false);
  if (!v) return 0;
  if (v->Type() == kDataInt) return v->LiteralInt();
  if (v->Type() == kDataFloat) return int(v->LiteralFloat());
  return 0;
}

BEGIN_HANDLERS(GameMode)
  HANDLE_ACTION(set_mode, SetMode(_msg->ForceSym(2)))
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(GameMode)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
