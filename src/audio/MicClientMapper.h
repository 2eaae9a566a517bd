// MicClientMapper: which microphone each client (the three vocal parts) and each singing player
// has. Players keep their preferred microphones across plugging and pulling; a microphone taken
// by a player is locked so that no other player takes it. Its sinks hear
// "mic_client_mapping_done" after every refresh.
#pragma once

#include <vector>

#include "script/Msg.h"

// A client of the microphones; -1 is none.
struct MicClientID {
  explicit MicClientID(int id = -1) : mID(id) {}
  bool operator==(const MicClientID& o) const { return mID == o.mID; }
  int mID;
};
extern const MicClientID sNullMicClientID;

// A mic id is an index into the synth's microphones (Synth::GetMic); -1 is none. What the mapper
// asks of the microphones it asks of TheSynth. Main thread only.
class MicClientMapper : public MsgSource {
  OBJ_CLASS(MicClientMapper)

 public:
  static constexpr int kNumClients = 3;

  struct MicMappingData {
    int mClientID;
    int mMicID;
    bool mLocked;
  };
  struct PlayerMappingData {
    int mMicID;
    int mPreferredMicID;
  };

  // Clients 0, 1 and 2 without microphones; two players.
  MicClientMapper();

  int GetMicIDForClientID(const MicClientID& client) const;
  MicClientID GetClientIDForMicID(int mic) const;
  bool HasMicID(int mic) const;
  // -1 for a player outside the table.
  int GetMicIDForPlayerID(int player) const;
  // A new number rebuilds the players without microphones, clears every lock and assigns again.
  void SetNumberOfPlayers(int players);
  int GetNumberOfPlayers() const { return mNumPlayers; }
  // Each player's current microphone becomes its preferred one.
  void RememberPreferredMicsForPlayers();
  void LockMicID(int mic);
  void UnlockMicID(int mic);
  void UnlockAllMicIDs();
  bool IsMicIDLocked(int mic) const;
  // The first client's microphone, in client order, that is not locked.
  bool GetFirstUnlockedMicID(int& mic) const;

  // From the synth's poll after a microphone changed.
  void HandleMicsChanged() { RefreshMics(); }
  // Drops microphones that went, gives clients without one the next free one, assigns the
  // players again and tells the sinks.
  void RefreshMics();
  // Preferred microphones first, then the first unlocked one for each player without one.
  void RefreshPlayerMapping();

  const std::vector<MicMappingData>& Clients() const { return mClients; }
  const std::vector<PlayerMappingData>& Players() const { return mPlayers; }

 private:
  std::vector<MicMappingData> mClients;
  std::vector<PlayerMappingData> mPlayers;
  int mNumPlayers;
};
