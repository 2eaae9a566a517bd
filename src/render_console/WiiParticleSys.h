// WiiParticleSys: the console's particle system, under the class name "ParticleSys": every live
// particle becomes one camera-facing quad, a rotated square, a quad stretched along its velocity
// on screen, or a perspective streak, sent as immediate vertices of format 4 in one batch.
#pragma once

#include "math/Mtx.h"
#include "math/Vec.h"
#include "render/ParticleSys.h"

class WiiParticleSys : public RndParticleSys {
 public:
  // The quad of each particle needs the screen's directions in particle space and the settings.
  struct QuadBasis {
    Vector3 right;  // the screen's x in particle space
    Vector3 up;     // its y, times the screen aspect
    float stretch;  // the stretch scale when stretching with velocity, else 0
    float stretchScale;
    bool velocityAlign, stretchWithVelocity, constantArea, perspective;
  };
  // The most particles one batch draws: the vertex count is 16 bits.
  static constexpr int kMaxBatch = 16383;

  static Cvn::Object* NewObject();
  // Vertex format 4 (position f32, colour RGBA8, texture coordinate s16 with no fraction bits)
  // and the factory "ParticleSys", in place of the platform-neutral one.
  static void Init();
  // Format 4 again, after the chip's state was reset.
  static void SetVertexFormat();

  // The simulation caught up, then the live particles' quads.
  void DrawShowing() override;

  QuadBasis Basis(const Transform& particleToView) const;
  // The four corners of p's quad, in the order their texture coordinates (0, 0), (1, 0), (1, 1),
  // (0, 1) follow.
  static void MakeQuad(const RndParticle& p, const QuadBasis& b, Vector3 corners[4]);
  // Particle space to the camera's eye space: the particle-space transform, then the view.
  Transform ParticleToView() const;

  static Transform sIdentityMatrix;
};
