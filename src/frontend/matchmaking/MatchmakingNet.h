// What the matchmaking screens ask of the matchmaker, the session manager and the lock-step
// manager, which sit above the front end: the calls through the shell's table when the network
// root installed it, else a console on its own (never finding, an add that ends at once, a lock
// that this console alone agrees to).
#pragma once

#include <vector>

#include "script/Object.h"

class LocalBandUser;

namespace mm {

bool IsFinding();
void FindPlayers(bool hostOnly, bool neverHost);
void CancelFind();
void UpdateMatchmakingSettings();
// The result, "add_local_user_result_msg" with the success and the band user, goes to the caller.
void AddLocalUser(LocalBandUser* user, Cvn::Object* caller);
void RemoveLocalUser(LocalBandUser* user);
// Without a manager above: the first participant leads once the leader has left the band.
void UpdateBandLeader();
bool IsPreservingSession();
void ClearSession();
// Joins the session of the last accepted invitation; without the network root, nothing.
void JoinInvite();
// The session manager's possible auto-join pads.
std::vector<int>& PossibleAutoJoinPads();

// A lock of that name whose owner hears its messages; without the network root, an object that
// answers for this console alone.
Cvn::Object* NewLock(const char* name, Cvn::Object* owner);
void StartLock(Cvn::Object* lock);
void RespondToLock(Cvn::Object* lock, bool agree);

}  // namespace mm
