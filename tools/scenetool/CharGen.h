// CharGen: what scenetool makes for the band's characters on the shared skeleton
// (char/skeleton/main_skel): the skeleton's bones at their rest places, body segments skinned to
// them, and clips from keyframes. Space is the engine's (x right, y forward, z up); a member
// stands on the origin facing +y, 71 units (inches) tall.
//
//   (skeleton)                                  ; the directory gets the skeleton's bones
//   (Mesh name (char (tube (BONE ...) (R ...) [(flat F)] [(sides N)] [(rings N)])))
//        a tube through the bones' rest places, radius R at each, flattened front to back by F
//        (1 round); each ring weighted to its segment's bone, blended over the joints; the end
//        bone's tube runs on along it to (tip D) units past it when given. (from J) lays the
//        rings from joint J on, (joins) shares the end joint with the end bone, so two tubes
//        meet at a joint as one; a segment of (twist S ...) hands its weight to the next bone
//        by distance along it, for a twist bone that turns only about the length
//   (Mesh name (char (head BONE_HEAD BONE_JAW R)))
//        an egg of radius R above the head bone whose chin and lower lip follow the jaw
//   (Mesh name (char (rigid BONE (SHAPE ...) [(offset X Y Z)] [(scale X Y Z)])))
//        a MeshGen shape placed at the bone's rest place (offset in world axes), all on the bone
//   (CharClipSamples name (char (clip (beats B) [(per_beat N)] [(context body|face)] [(additive)]
//        (CHANNEL (BEAT V ...) ...) ...)))
//        samples every 1/N beat over B beats, each channel eased from key to key; a channel's
//        values are offsets from the rest pose: degrees about the bone's own axes for ".quat"
//        (X Y Z), degrees for ".rotz", units for ".pos" (X Y Z). Every channel of the context
//        that no key names holds its rest value. An additive clip (one a driver adds to the pose
//        others made) holds the offsets alone, and only the channels its keys name.
//
// Bone frames: the limbs, hands, feet, head and neck have x down along the bone at rest, y
// forward and z to the character's right (the hinge of the elbows, knees, toes and jaw); the
// clavicles take the upper arms' frame, so that an arm's twist about its length is measured from
// them; the pelvis and spine are upright (z up, y forward).
#pragma once

#include <string>
#include <vector>

#include "math/Mtx.h"

class DataArray;
class ObjectDir;
namespace Cvn {
class Object;
}

struct CharGenBone {
  const char* name;    // the transform's name ("bone_pelvis.trans")
  const char* parent;  // null: the directory itself
  Vector3 pos;         // rest place in the character's space
  bool limb;           // the limb frame (x down) rather than upright
  bool hinge;          // animated by ".rotz" rather than ".quat"
  float restZ;         // a hinge's rest angle, degrees
  int context;         // 1 body, 2 face
  // The arm frame (x down, y back, z left), which the hand IK's elbow bend toward its y needs;
  // clips keep their angles as for the limb frame.
  bool back = false;
};

// The shared skeleton's bones, parents before children.
const std::vector<CharGenBone>& CharGenSkeleton();
// A bone's rest transform in its parent's space.
Transform CharGenRestLocal(const CharGenBone& bone);

// The character classes a member's scenes hold, without the start-up's shared skeletons (the
// tool makes those).
void CharGenClasses();
// (skeleton) of a description: the bones made in dir; false with a notice on a name in use.
bool CharGenMakeSkeleton(DataArray* desc, ObjectDir* dir);
// (char ...) of an object: the mesh or clip written; false with a notice on bad input.
bool CharGenObject(Cvn::Object* obj, DataArray* spec, ObjectDir* dir);
