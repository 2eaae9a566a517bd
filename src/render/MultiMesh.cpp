// RndMultiMesh: its mesh drawn at every instance.
#include "render/MultiMesh.h"

#include "render/Mesh.h"
#include "script/PropSync.h"

RndMultiMesh::RndMultiMesh() : mMesh(this) {}

RndMesh* RndMultiMesh::Mesh() const { return mMesh; }

void RndMultiMesh::SetMesh(RndMesh* mesh) { mMesh = mesh; }

void RndMultiMesh::DrawShowing() {
  if (!mMesh) return;
  for (const Instance& i : mInstances) {
    mMesh->SetWorldXfm(i.xfm);
    mMesh->Draw();
  }
}

BEGIN_HANDLERS(RndMultiMesh)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(RndMultiMesh)
  SYNC_SUPERCLASS(RndDrawable)
END_PROPSYNCS
