// Matchmaking: gatherings, the back end's advertisements of sessions, and the client that
// registers, joins, launches, updates and finds them. A gathering is of a type named by a string:
// the kit's fields first, then the type's own; on the wire it travels in a holder (the type
// string, then a u32 length and the gathering's bytes), and a client reads back only the types
// whose prototypes it was given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/netkit/Services.h"

namespace netkit {

// The most bytes a gathering's own data may hold on the wire.
inline constexpr uint32_t kMaxGatheringBytes = 64 * 1024;

class Gathering {
 public:
  enum State : uint32_t { kStateOpen = 0, kStateStarted = 2, kStateEnded = 6 };

  virtual ~Gathering() {}
  virtual std::string GetGatheringType() const { return "Gathering"; }
  virtual bool IsA(const std::string& type) const { return type == "Gathering"; }
  virtual bool IsAKindOf(const std::string& type) const { return type == "Gathering"; }
  virtual Gathering* Clone() const { return new Gathering; }
  // The kit's fields, then the type's: written, and read back (false when they do not read).
  virtual void StreamIn(KitWriter& w) const;
  virtual bool StreamOut(KitReader& r);

  uint32_t mID = 0;
  uint32_t mHostPID = 0;
  uint16_t mMinParticipants = 0;
  uint16_t mMaxParticipants = 0;
  uint32_t mState = kStateOpen;
  uint32_t mParticipants = 0;  // as the back end counts them; not written by a console
};

// Owns a gathering of any type, or none.
class GatheringHolder {
 public:
  Gathering* Get() const { return mObj.get(); }
  void Set(Gathering* g) { mObj.reset(g); }
  void Reset() { mObj.reset(); }
  bool Empty() const { return !mObj; }

 private:
  std::unique_ptr<Gathering> mObj;
};

void WriteGathering(KitWriter& w, const Gathering& g);
// A holder's bytes: the type and the gathering, made from the prototype of that type. Null when
// the holder does not read (typeRead empty), or when its type has no prototype or its gathering
// does not read (typeRead names the type: the reader has passed the holder).
Gathering* ReadGathering(KitReader& r, const std::vector<const Gathering*>& prototypes,
                         std::string* typeRead = nullptr);

class MatchMakingClient : public ServiceClient {
 public:
  enum Method : uint16_t {
    kRegister = 1,
    kParticipate = 2,
    kCancelParticipation = 3,
    kLaunch = 4,
    kSetState = 5,
    kUpdate = 6,
    kUnregister = 7,
    kFindByID = 8,
    kUpdateSessionHost = 9,
  };
  using ServiceClient::ServiceClient;
  // The types this client reads back (not owned; they outlive it).
  void RegisterGatheringPrototype(const Gathering* prototype);
  const std::vector<const Gathering*>& Prototypes() const { return mPrototypes; }

  // The gathering's id is written into the held gathering once registered.
  bool RegisterGathering(CallContext* ctx, GatheringHolder* holder);
  bool Participate(CallContext* ctx, uint32_t gathering, const std::string& message);
  bool CancelParticipation(CallContext* ctx, uint32_t gathering, const std::string& message);
  bool LaunchSession(CallContext* ctx, uint32_t gathering, const std::string& url);
  bool SetState(CallContext* ctx, uint32_t gathering, uint32_t state);
  bool UpdateGathering(CallContext* ctx, GatheringHolder* holder);
  bool UnregisterGathering(CallContext* ctx, uint32_t gathering);
  bool FindByID(CallContext* ctx, uint32_t gathering, GatheringHolder* holder);
  bool UpdateSessionHost(CallContext* ctx, uint32_t gathering);

 private:
  bool Plain(CallContext* ctx, uint16_t method, const KitWriter& args);
  std::vector<const Gathering*> mPrototypes;
};

}  // namespace netkit
