// Char: the start-up of character animation, which makes its classes creatable by name.
#include "character/Char.h"

#include "character/CharBone.h"
#include "character/CharBoneDir.h"
#include "character/CharBones.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSamples.h"
#include "util/ServiceLog.h"

void CharInit() {
  ServiceLog("CharInit");
  // Bones and clips.
  REGISTER_OBJ_FACTORY(CharBonesObject);
  REGISTER_OBJ_FACTORY(CharBone);
  CharClipSamples::Init();
  REGISTER_OBJ_FACTORY(CharClipGroup);
  CharBoneDir::Init();
}
