// RVSessionData: the gathering and its host.
#include "online/SessionData.h"

#include <cstdint>

#include "util/BinStream.h"

// Copies, saves, loads and compares the two ids that identify a session, using dynamic_cast to
// turn away null or another type of data.
SessionData* SessionData::New() { return new RVSessionData; }

void RVSessionData::CopyInto(SessionData* other) const {
  RVSessionData* to = dynamic_cast<RVSessionData*>(other);
  if (!to) return;
  to->mGatheringID = mGatheringID;
  to->mHostID = mHostID;
}

void RVSessionData::Save(BinStream& s) const { s << uint32_t(mGatheringID) << uint32_t(mHostID); }

void RVSessionData::Load(BinStream& s) {
  // Both are read into locals first, so a short stream can't leave one id new and the other old.
  uint32_t gathering = 0, host = 0;
  s >> gathering >> host;
  if (s.Fail()) return;
  mGatheringID = gathering;
  mHostID = host;
}

bool RVSessionData::Equals(const SessionData* other) const {
  const RVSessionData* o = dynamic_cast<const RVSessionData*>(other);
  return o && o->mGatheringID == mGatheringID && o->mHostID == mHostID;
}
