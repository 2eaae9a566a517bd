// Matchmaking: gatherings on the wire and the client's calls.
#include "sdk/netkit/Matchmaking.h"

#include <algorithm>

namespace netkit {

void Gathering::StreamIn(KitWriter& w) const {
  w.U32(mID);
  w.U32(mHostPID);
  w.U16(mMinParticipants);
  w.U16(mMaxParticipants);
  w.U32(mState);
  w.U32(mParticipants);
}

// The fields come back in the order StreamIn wrote them, and the chain stops at the first that
// fails. Those before it are already changed by then, which is why ReadGathering reads into a
// fresh clone and discards it on failure.
bool Gathering::StreamOut(KitReader& r) {
  return r.U32(mID) && r.U32(mHostPID) && r.U16(mMinParticipants) && r.U16(mMaxParticipants) && r.U32(mState) &&
         r.U32(mParticipants);
}

void WriteGathering(KitWriter& w, const Gathering& g) {
  // The gathering goes to a writer of its own first, because its length must stand on the wire
  // ahead of its bytes.
  KitWriter body;
  g.StreamIn(body);
  w.String(g.GetGatheringType());
  w.Bytes(body.Data().data(), body.Data().size());
}

Gathering* ReadGathering(KitReader& r, const std::vector<const Gathering*>& prototypes, std::string* typeRead) {
  if (typeRead) typeRead->clear();
  std::string type;
  const uint8_t* bytes;
  size_t length;
  // The whole holder is read before its type is looked up, so a list with an unknown type in it
  // can still be read on from the next holder.
  if (!r.String(type, 64) || type.empty() || !r.Bytes(bytes, length, kMaxGatheringBytes)) return nullptr;
  if (typeRead) *typeRead = type;
  for (const Gathering* p : prototypes) {
    // The first prototype whose IsA accepts the type is taken, so the order of registration
    // decides where several would.
    if (!p->IsA(type)) continue;
    std::unique_ptr<Gathering> g(p->Clone());
    // The body has a reader bounded to the gathering's own bytes: a type's StreamOut cannot run on
    // into what follows the holder, and bytes it leaves unread are passed over.
    KitReader body(bytes, length);
    if (!g || !g->StreamOut(body)) return nullptr;
    return g.release();
  }
  return nullptr;
}

void MatchMakingClient::RegisterGatheringPrototype(const Gathering* prototype) {
  // Pointers are compared, not types: registering one object twice keeps it once.
  if (prototype && std::find(mPrototypes.begin(), mPrototypes.end(), prototype) == mPrototypes.end()) {
    mPrototypes.push_back(prototype);
  }
}

bool MatchMakingClient::Plain(CallContext* ctx, uint16_t method, const KitWriter& args) {
  // The check stands here for the calls that go through Plain; those with a reply to read call the
  // back end themselves and check on their own.
  if (!Ready()) return false;
  return mBackEnd->Call(ctx, kProtocolMatchMaking, method, args.Data(), nullptr);
}

bool MatchMakingClient::RegisterGathering(CallContext* ctx, GatheringHolder* holder) {
  if (!Ready() || !holder || holder->Empty()) return false;
  KitWriter w;
  WriteGathering(w, *holder->Get());
  // The holder is captured as a bare pointer, so it must live until the call has ended.
  return mBackEnd->Call(ctx, kProtocolMatchMaking, kRegister, w.Data(), [holder](uint16_t, KitReader& r) {
    uint32_t id;
    if (!r.U32(id) || id == 0) return kResultInvalidArgument;
    // The holder may have been emptied while the call was under way; the registration still counts
    // as a success then.
    if (Gathering* g = holder->Get()) g->mID = id;
    return kResultSuccess;
  });
}

bool MatchMakingClient::Participate(CallContext* ctx, uint32_t gathering, const std::string& message) {
  KitWriter w;
  w.U32(gathering);
  w.String(message);
  return Plain(ctx, kParticipate, w);
}

bool MatchMakingClient::CancelParticipation(CallContext* ctx, uint32_t gathering, const std::string& message) {
  KitWriter w;
  w.U32(gathering);
  w.String(message);
  return Plain(ctx, kCancelParticipation, w);
}

bool MatchMakingClient::LaunchSession(CallContext* ctx, uint32_t gathering, const std::string& url) {
  KitWriter w;
  w.U32(gathering);
  w.String(url);
  return Plain(ctx, kLaunch, w);
}

bool MatchMakingClient::SetState(CallContext* ctx, uint32_t gathering, uint32_t state) {
  KitWriter w;
  w.U32(gathering);
  w.U32(state);
  return Plain(ctx, kSetState, w);
}

bool MatchMakingClient::UpdateGathering(CallContext* ctx, GatheringHolder* holder) {
  if (!holder || holder->Empty()) return false;
  KitWriter w;
  WriteGathering(w, *holder->Get());
  return Plain(ctx, kUpdate, w);
}

bool MatchMakingClient::UnregisterGathering(CallContext* ctx, uint32_t gathering) {
  KitWriter w;
  w.U32(gathering);
  return Plain(ctx, kUnregister, w);
}

bool MatchMakingClient::FindByID(CallContext* ctx, uint32_t gathering, GatheringHolder* holder) {
  if (!Ready() || !holder) return false;
  KitWriter w;
  w.U32(gathering);
  // The reply's handler gets its own copy of the list, so it does not depend on this client or on
  // later registrations.
  std::vector<const Gathering*> prototypes = mPrototypes;
  return mBackEnd->Call(ctx, kProtocolMatchMaking, kFindByID, w.Data(), [holder, prototypes](uint16_t, KitReader& r) {
    Gathering* g = ReadGathering(r, prototypes);
    if (!g) return kResultInvalidArgument;
    // Reached only with a complete gathering; a failed read leaves what the holder had.
    holder->Set(g);
    return kResultSuccess;
  });
}

bool MatchMakingClient::UpdateSessionHost(CallContext* ctx, uint32_t gathering) {
  KitWriter w;
  w.U32(gathering);
  return Plain(ctx, kUpdateSessionHost, w);
}

}  // namespace netkit
