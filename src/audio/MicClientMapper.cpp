// MicClientMapper: the client and player tables and their refresh.
#include "audio/MicClientMapper.h"

#include "audio/Synth.h"
#include "platform/Debug.h"

const MicClientID sNullMicClientID(-1);

MicClientMapper::MicClientMapper() : mNumPlayers(2) {
  for (int c = 0; c < kNumClients; c++) mClients.push_back({c, -1, false});
  mPlayers.assign(size_t(mNumPlayers), {-1, -1});
}

int MicClientMapper::GetMicIDForClientID(const MicClientID& client) const {
  for (const MicMappingData& d : mClients) {
    if (d.mClientID == client.mID) return d.mMicID;
  }
  return -1;
}

// Asking for -1 finds the first client that has no microphone, not the null client.
MicClientID MicClientMapper::GetClientIDForMicID(int mic) const {
  for (const MicMappingData& d : mClients) {
    if (d.mMicID == mic) return MicClientID(d.mClientID);
  }
  return sNullMicClientID;
}

// -1 matches a client without a microphone, so RefreshPlayerMapping tests for -1 separately.
bool MicClientMapper::HasMicID(int mic) const {
  for (const MicMappingData& d : mClients) {
    if (d.mMicID == mic) return true;
  }
  return false;
}

int MicClientMapper::GetMicIDForPlayerID(int player) const {
  return player >= 0 && player < mNumPlayers ? mPlayers[size_t(player)].mMicID : -1;
}

void MicClientMapper::SetNumberOfPlayers(int players) {
  if (players < 0) {
    TheDebug.Notify(kNoticeSynth, "mic client mapper: %d players make none", players);
    players = 0;
  }
  if (players == mNumPlayers) return;
  mNumPlayers = players;
  // The preferred microphones are wiped too and have to be remembered again.
  mPlayers.assign(size_t(players), {-1, -1});
  // The locks stood for the old players' microphones; left set, they would keep those from the new
  // players.
  UnlockAllMicIDs();
  RefreshPlayerMapping();
}

void MicClientMapper::RememberPreferredMicsForPlayers() {
  for (PlayerMappingData& p : mPlayers) p.mPreferredMicID = p.mMicID;
}

void MicClientMapper::LockMicID(int mic) {
  for (MicMappingData& d : mClients) {
    if (d.mMicID == mic) d.mLocked = true;
  }
}

void MicClientMapper::UnlockMicID(int mic) {
  for (MicMappingData& d : mClients) {
    if (d.mMicID == mic) d.mLocked = false;
  }
}

void MicClientMapper::UnlockAllMicIDs() {
  for (MicMappingData& d : mClients) d.mLocked = false;
}

bool MicClientMapper::IsMicIDLocked(int mic) const {
  for (const MicMappingData& d : mClients) {
    if (d.mMicID == mic) return d.mLocked;
  }
  return false;
}

// When it returns false, mic is left as it was; RefreshPlayerMapping relies on that.
bool MicClientMapper::GetFirstUnlockedMicID(int& mic) const {
  for (const MicMappingData& d : mClients) {
    if (d.mMicID != -1 && !d.mLocked) {
      mic = d.mMicID;
      return true;
    }
  }
  return false;
}

// Lost microphones are dropped before free ones are handed out, so a client that loses one can get
// another in the same call. Players come last because they choose among the clients' microphones.
void MicClientMapper::RefreshMics() {
  for (MicMappingData& d : mClients) {
    if (d.mClientID == -1 || d.mMicID == -1 || (TheSynth && TheSynth->IsMicConnected(d.mMicID))) continue;
    if (TheSynth) TheSynth->ReleaseMic(d.mMicID);
    for (PlayerMappingData& p : mPlayers) {
      if (p.mMicID == d.mMicID) p.mMicID = -1;
    }
    d.mMicID = -1;
    d.mLocked = false;
  }
  for (MicMappingData& d : mClients) {
    if (d.mClientID == -1 || d.mMicID != -1 || !TheSynth) continue;
    int mic = TheSynth->GetNextAvailableMicID();
    if (mic == -1) continue;
    d.mMicID = mic;
    // Captured at once, before the next client asks for a free one.
    TheSynth->CaptureMic(mic);
  }
  RefreshPlayerMapping();
  static Message* sDone = new Message(Symbol("mic_client_mapping_done"));
  MsgSource::Handle(*sDone, false);
}

// Say player 0 has microphone 1 and prefers 0, which a client holds unlocked. The first pass
// unlocks 1 and locks 0 for that player; the second can then give 1 to a player without one. A
// preferred microphone that is locked stays with its holder.
void MicClientMapper::RefreshPlayerMapping() {
  for (PlayerMappingData& p : mPlayers) {
    int preferred = p.mPreferredMicID;
    if (preferred == -1 || !HasMicID(preferred) || preferred == p.mMicID || IsMicIDLocked(preferred)) continue;
    if (p.mMicID != -1) UnlockMicID(p.mMicID);
    p.mMicID = preferred;
    LockMicID(preferred);
  }
  for (PlayerMappingData& p : mPlayers) {
    if (p.mMicID != -1 && HasMicID(p.mMicID)) continue;
    int mic = -1;
    // With none unlocked, mic is still -1 and the player goes without.
    if (GetFirstUnlockedMicID(mic)) LockMicID(mic);
    p.mMicID = mic;
  }
}

BEGIN_HANDLERS(MicClientMapper)
  HANDLE_SUPERCLASS(Cvn::Object)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(MicClientMapper)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
