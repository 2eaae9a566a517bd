// CharUtl: the character utilities bones are found and merged with.
#pragma once

class ObjectDir;
class RndTransformable;

// The transform for a bone name: the name with what follows its last "." replaced by "trans"
// (".trans" appended when it has none), else the same with "mesh"; null when neither is one.
RndTransformable* CharUtlFindBone(const char* name, ObjectDir* dir);
// False for a skinned mesh, a camera, a directory, and a name beginning "spot_".
bool CharUtlIsAnimatable(RndTransformable* t);
