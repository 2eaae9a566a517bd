// MeterUtl: what the HUD's meters share: the song clock they run on, the check of a stored
// revision, and reference lists read with their empty entries kept in place.
#pragma once

#include "script/DataFunc.h"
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

// n 32-bit values read and dropped, one at a time: a damaged count stops at the stream's end.
inline void MeterSkipWords(BinStream& s, int n) {
  int32_t unused = 0;
  for (int k = 0; k < n && !s.Fail(); k++) s >> unused;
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

// The script loop "foreach_configurable_object var command...": var takes each object of the list
// in turn while the commands run; its value is restored after. Answers 0.
template <class T, class D>
DataNode BandForEachObj(DataArray* msg, const ObjPtrList<T, D>& objects) {
  DataNode* var = DataArgVar(msg, 2);
  if (!var) return DataNode(0);
  DataNode saved = *var;
  for (T* t : objects) {
    *var = DataNode(static_cast<Cvn::Object*>(t));
    for (int i = 3; i < msg->Size(); i++) {
      const DataNode& n = msg->Node(i);
      if (n.Type() == kDataCommand) n.LiteralArray()->Execute();
    }
  }
  *var = std::move(saved);
  return DataNode(0);
}
