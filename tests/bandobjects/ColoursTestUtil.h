// What the tests of palettes, outfit configurations, layer directories and patches share: the
// null renderer, the band's classes registered over a small configuration with two sticker
// categories of blank stickers, and helpers that build objects in code.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bandobjects/BandObjects.h"
#include "bandobjects/ColorPalette.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Env.h"
#include "render/Mat.h"
#include "render/NullRnd.h"
#include "render/ScopedNullRnd.h"
#include "render/Tex.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/ObjectParts.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

inline const char* kColoursTestConfig =
    "(rnd (shadow_plane 0 0 1 0))"
    " (objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Cam (types)) (Trans (types))"
    " (Mesh (types)) (Mat (types)) (Tex (types)) (Environ (types)) (Group (types)) (TexRenderer (types))"
    " (Poll (types)) (ColorPalette (types)) (OutfitConfig (types)) (LayerDir (types))"
    " (PatchRenderer (types)) (BandSwatch (types))"
    " (CompositeCharacter (types) (patch (stickers (shapes 3) (letters 5) (badges 2)))))";

class ColoursTest : public testing::Test {
 protected:
  ColoursTest() : mConfig(kColoursTestConfig) {
    TheTaskMgr.Init();
    BandInit();
    mRoot = MakeRoot<RndDir>("root");
  }
  ~ColoursTest() override {
    for (auto it = mOwned.rbegin(); it != mOwned.rend(); ++it) delete *it;
    TheTaskMgr.ClearTasks();
  }

  // A directory of class T named in itself, owned by the test.
  template <class T>
  T* MakeRoot(const char* name) {
    T* t = new T;
    t->SetName(name, t);
    mOwned.push_back(t);
    return t;
  }
  // Deleted with the root directory.
  template <class T>
  T* Make(const char* name, ObjectDir* in = nullptr) {
    T* t = new T;
    t->SetName(name, in ? in : mRoot);
    return t;
  }
  ColorPalette* MakePalette(const char* name, const std::vector<Cvn::Color>& colors) {
    ColorPalette* p = Make<ColorPalette>(name);
    p->Colors() = colors;
    return p;
  }

  ScopedConfig mConfig;
  ScopedNullRnd mRnd;
  RndDir* mRoot;
  std::vector<Cvn::Object*> mOwned;
};

// A property path read from script text, e.g. "(colors 0 mats 1 mat)".
class PropPath {
 public:
  explicit PropPath(const char* text) : mWhole(DataReadString(text)) {}
  ~PropPath() { mWhole->Release(); }
  PropPath(const PropPath&) = delete;
  PropPath& operator=(const PropPath&) = delete;
  operator DataArray*() const { return mWhole->Array(0); }

 private:
  DataArray* mWhole;
};
