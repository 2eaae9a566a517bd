// CharMeshHide: its start-up, messages and properties.
#include "character/CharMeshHide.h"

#include "script/DataFunc.h"

namespace {
DataNode MeshHideFunc(DataArray*) { return DataNode(0); }
}  // namespace

void CharMeshHide::Init() {
  REGISTER_OBJ_FACTORY(CharMeshHide);
  DataRegisterFunc(Symbol("char_mesh_hide"), MeshHideFunc);
}

BEGIN_HANDLERS(CharMeshHide)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharMeshHide)
END_PROPSYNCS
