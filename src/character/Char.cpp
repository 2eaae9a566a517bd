// Char: the start-up of character animation, which makes every character class creatable by
// name from scene files and scripts.
#include "character/Char.h"

#include "character/CharBlendBone.h"
#include "character/CharBone.h"
#include "character/CharBoneDir.h"
#include "character/CharBoneOffset.h"
#include "character/CharBones.h"
#include "character/CharBonesBlender.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharCollide.h"
#include "character/CharCuff.h"
#include "character/CharDriver.h"
#include "character/CharDriverMidi.h"
#include "character/CharEyeDartRuleset.h"
#include "character/CharEyes.h"
#include "character/CharFaceServo.h"
#include "character/CharForeTwist.h"
#include "character/CharGuitarString.h"
#include "character/CharHair.h"
#include "character/CharIKFoot.h"
#include "character/CharIKHand.h"
#include "character/CharIKHead.h"
#include "character/CharIKMidi.h"
#include "character/CharIKRod.h"
#include "character/CharIKScale.h"
#include "character/CharInterest.h"
#include "character/CharLipSync.h"
#include "character/CharLipSyncDriver.h"
#include "character/CharLookAt.h"
#include "character/CharMeshHide.h"
#include "character/CharMirror.h"
#include "character/CharNeckTwist.h"
#include "character/CharPollGroup.h"
#include "character/CharPosConstraint.h"
#include "character/CharServoBone.h"
#include "character/CharSleeve.h"
#include "character/CharTransCopy.h"
#include "character/CharUpperTwist.h"
#include "character/CharUtl.h"
#include "character/CharWalk.h"
#include "character/CharWeightSetter.h"
#include "character/CharWeightable.h"
#include "character/Character.h"
#include "character/OutfitLoader.h"
#include "character/Waypoint.h"
#include "platform/Debug.h"
#include "util/ServiceLog.h"

// Brings the character module up and down as a pair. CharInit starts Character, registers the
// factories through which objects are created by class name, runs the start-up of the classes that
// have their own, and brings in the shared skeletons near the end. Its last step hooks
// CharTerminate to the program's exit. CharTerminate first unhooks itself, so calling it by hand
// before the exit does not make it run a second time, and then shuts down Character and
// CharBoneDir.
void CharTerminate() {
  TheDebug.RemoveExitCallback(CharTerminate);
  Character::Terminate();
  CharBoneDir::Terminate();
}

void CharInit() {
  ServiceLog("CharInit");
  Character::Init();
  // A new character class needs its line in this list, above CharBoneDir::Init; otherwise a
  // skeleton file that names it is read before its factory is known.
  REGISTER_OBJ_FACTORY(CharBonesObject);
  REGISTER_OBJ_FACTORY(CharBoneOffset);
  REGISTER_OBJ_FACTORY(CharBlendBone);
  REGISTER_OBJ_FACTORY(CharBone);
  REGISTER_OBJ_FACTORY(CharBonesBlender);
  // Classes with a start-up of their own are called through Init instead of the macro, here and
  // further down.
  CharClipSamples::Init();
  REGISTER_OBJ_FACTORY(CharClipSet);
  REGISTER_OBJ_FACTORY(CharClipGroup);
  REGISTER_OBJ_FACTORY(CharCollide);
  REGISTER_OBJ_FACTORY(CharCuff);
  REGISTER_OBJ_FACTORY(CharDriver);
  REGISTER_OBJ_FACTORY(CharDriverMidi);
  REGISTER_OBJ_FACTORY(CharEyes);
  REGISTER_OBJ_FACTORY(CharInterest);
  REGISTER_OBJ_FACTORY(CharEyeDartRuleset);
  REGISTER_OBJ_FACTORY(CharFaceServo);
  REGISTER_OBJ_FACTORY(CharForeTwist);
  REGISTER_OBJ_FACTORY(CharHair);
  REGISTER_OBJ_FACTORY(CharIKFoot);
  REGISTER_OBJ_FACTORY(CharIKHand);
  REGISTER_OBJ_FACTORY(CharIKHead);
  REGISTER_OBJ_FACTORY(CharIKMidi);
  REGISTER_OBJ_FACTORY(CharIKRod);
  REGISTER_OBJ_FACTORY(CharIKScale);
  REGISTER_OBJ_FACTORY(CharLipSync);
  REGISTER_OBJ_FACTORY(CharLipSyncDriver);
  REGISTER_OBJ_FACTORY(CharLookAt);
  CharMeshHide::Init();
  REGISTER_OBJ_FACTORY(CharMirror);
  REGISTER_OBJ_FACTORY(CharNeckTwist);
  REGISTER_OBJ_FACTORY(CharPollGroup);
  REGISTER_OBJ_FACTORY(CharPosConstraint);
  REGISTER_OBJ_FACTORY(CharServoBone);
  REGISTER_OBJ_FACTORY(CharSleeve);
  // Its body is empty, so this call has no effect yet and its place in the order is free.
  CharTaskMgr::Init();
  REGISTER_OBJ_FACTORY(CharTransCopy);
  REGISTER_OBJ_FACTORY(CharUpperTwist);
  REGISTER_OBJ_FACTORY(CharWalk);
  REGISTER_OBJ_FACTORY(CharWeightable);
  REGISTER_OBJ_FACTORY(CharWeightSetter);
  REGISTER_OBJ_FACTORY(OutfitLoader);
  Waypoint::Init();
  REGISTER_OBJ_FACTORY(CharGuitarString);
  // The shared skeletons last: their files may hold any of the classes above.
  CharBoneDir::Init();
  CharUtlInit();
  // Hooked only after every start-up call has returned, so an exit in the middle of CharInit does
  // not run CharTerminate on a half-started module. The same function pointer is what
  // CharTerminate later removes.
  TheDebug.AddExitCallback(CharTerminate);
}
