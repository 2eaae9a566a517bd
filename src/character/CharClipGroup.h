// CharClipGroup: interchangeable clips served in turn. Until groups are built this is the least
// of one: an object of the class, so that harnesses can refer to a group.
#pragma once

#include "script/Object.h"

class CharClipGroup : public virtual Cvn::Object {
  OBJ_CLASS(CharClipGroup)
};
