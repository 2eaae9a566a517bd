// CharUtl: the character utilities. Bone lookup by name so far.
#pragma once

class ObjectDir;
class RndTransformable;

// The transform of a bone by name: the name with its extension (after its last ".") replaced by
// ".trans", or with ".trans" appended when it has none; failing that the same with ".mesh".
// Null when neither is a transform of dir. Names are taken up to 259 characters.
RndTransformable* CharUtlFindBone(const char* name, ObjectDir* dir);
