// What the hair, collision-shape, sleeve and cuff tests share: the character fixture with those
// classes configured, and bone chains built in code.
#pragma once

#include <string>
#include <vector>

#include "LimbTestUtil.h"
#include "character/CharCollide.h"
#include "character/CharHair.h"

inline std::string SecondaryMotionTestConfig() {
  std::string cfg = LimbTestConfig();
  const std::string hair = "(CharHair (types))";
  cfg.replace(cfg.find(hair), hair.size(),
              "(CharHair (types)) (CharCollide (types)) (CharCuff (types)) (CharSleeve (types)) (Wind (types))"
              " (PostProc (types)) (OutfitLoader (types (cuffed (category (torso (outfits (shirt))) (legs (outfits (jeans)))))))"
              " (WorldDir (types))");
  return cfg;
}

class SecondaryMotionTest : public LimbTest {
 protected:
  SecondaryMotionTest() : mMotionConfig(SecondaryMotionTestConfig().c_str()) {}

  // A chain of count bones below parent, the first at start, each next one step further in its
  // parent's frame; the first is returned.
  RndTransformable* MakeChain(const char* prefix, int count, const Vector3& start, const Vector3& step,
                              RndTransformable* parent) {
    RndTransformable* first = nullptr;
    RndTransformable* last = parent;
    for (int i = 0; i < count; i++) {
      const std::string name = std::string(prefix) + std::to_string(i);
      last = MakeBone(name.c_str(), i == 0 ? start : step, last);
      if (!first) first = last;
    }
    return first;
  }
  CharCollide* MakeShape(const char* name, int shape, const Vector3& at, float radius, int flags = 1) {
    CharCollide* c = Make<CharCollide>(name);
    c->SetShape(shape);
    c->SetLocalPos(at);
    c->SetRadius(radius);
    c->SetFlags(flags);
    return c;
  }

  ScopedConfig mMotionConfig;
};
