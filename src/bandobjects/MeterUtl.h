// MeterUtl: what the HUD's meters share: the song clock they run on, the check of a stored
// revision, and reference lists read with their empty entries kept in place.
#pragma once

#include "script/DirLoader.h"
#include "script/ObjPtr.h"
#include "script/Task.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

// The raw song clock (without the audio/video offset), in seconds.
inline float MeterSongSeconds() { return TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo); }

// Whether rev is one the class reads; otherwise the scene is reported damaged.
inline bool MeterRevOk(BinStream& s, Cvn::Object* obj, const char* cls, int rev, int lowest, int highest) {
  if (rev >= lowest && rev <= highest) return true;
  SceneDamage(s, MakeString("%s: %s revision %d is not one this program reads (%d to %d)", Cvn::PathName(obj),
                            cls, rev, lowest, highest));
  return false;
}

// A count, then that many names; each entry is the named T or null (an empty or unknown name),
// so positions are kept. Nothing is allocated by the count itself.
template <class T, class D>
void MeterReadRefs(BinStream& s, ObjPtrList<T, D>& list, Cvn::Object* owner) {
  list.clear();
  int32_t count = 0;
  s >> count;
  for (int32_t k = 0; k < count && !s.Fail(); k++) list.push_back(ReadObjRef<T>(s, owner));
  if (s.Fail()) list.clear();
}
