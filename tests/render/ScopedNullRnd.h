// ScopedNullRnd: the null renderer as TheRnd for the life of a test, started on the configuration
// installed before it; at the end the defaults it made are let go (they outlive the renderer), it
// terminates, and the current camera, environment and renderer are put back.
#pragma once

#include "render/Cam.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/NullRnd.h"
#include "render/Tex.h"

class ScopedNullRnd : public NullRnd {
 public:
  ScopedNullRnd() : mOld(TheRnd) {
    TheRnd = this;
    PreInit();
    Init();
  }
  ~ScopedNullRnd() override {
    DeleteDefaults();
    Terminate();
    RndCam::sCurrent = nullptr;
    RndEnviron::sCurrent = nullptr;
    TheRnd = mOld;
  }
  ScopedNullRnd(const ScopedNullRnd&) = delete;
  ScopedNullRnd& operator=(const ScopedNullRnd&) = delete;

  // For a test that starts the renderer again.
  void DeleteDefaults() {
    delete DefaultCam();
    delete DefaultEnv();
    delete DefaultLight();
    for (int i = 0; i < 3; i++) delete DefaultMat(i);
    for (int i = 0; i < kNumDefaultTextures; i++) delete DefaultTex(DefaultTextureType(i));
  }

 private:
  Rnd* mOld;
};
