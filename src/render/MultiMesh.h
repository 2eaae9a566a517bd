// RndMultiMesh: one mesh drawn once per entry of an instance list, each at its own transform.
// Only what the generator fills and draws through: the saved form and the console's batched
// drawing come with the class's own work.
#pragma once

#include <list>

#include "math/Color.h"
#include "math/Mtx.h"
#include "render/Draw.h"
#include "script/ObjPtr.h"

class RndMesh;

class RndMultiMesh : public RndDrawable {
  OBJ_CLASS_NAMED("MultiMesh")

  struct Instance {
    // The identity, white.
    Instance() : color(1, 1, 1, 1) { xfm.Reset(); }
    explicit Instance(const Transform& t) : xfm(t), color(1, 1, 1, 1) {}
    Transform xfm;
    Cvn::Color color;
  };

  RndMultiMesh();

  RndMesh* Mesh() const;
  void SetMesh(RndMesh* mesh);
  std::list<Instance>& Instances() { return mInstances; }
  // The mesh at each instance's transform.
  void DrawShowing() override;
  void Highlight() override { RndDrawable::Highlight(); }

 private:
  ObjPtr<RndMesh> mMesh;
  std::list<Instance> mInstances;
};
