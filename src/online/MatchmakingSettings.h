// The description of a session to the back end's matchmaking: a game mode (its name and the
// number the matchmaker uses), a ranked flag and numbered custom settings.
//   MatchmakingSettings: the description, and its stream form: the mode's name (int32 length and
//     the bytes), the mode number (int32), ranked (a byte, nonzero true), the count of custom
//     settings (a byte: the count modulo 256), then that many pairs of int32 id and value.
//   SessionSettings: the settings of the session this console hosts, a synchronised object
//     ("sessionsettings") that the host alone changes; its changes reach every console, and the
//     host's advertisement follows them.
//   SearchSettings: what a search asks for, with the number of the query it runs.
//   NetSearchResult: one session found, or the session of an accepted invitation: what joining it
//     takes, its settings, its free places and a text; its stream form (the session data's form,
//     the settings' form, the free places as a byte, the text as int32 length and bytes) is what
//     a host advertises in its gathering.
#pragma once

#include <vector>

#include "gameplay/Synchronizable.h"
#include "script/Object.h"
#include "util/String.h"
#include "util/Symbol.h"

class BinStream;
class SessionData;

class MatchmakingSettings {
 public:
  // The longest mode name a stream is read with; the rest is dropped.
  static constexpr int kMaxModeName = 31;

  MatchmakingSettings() {}
  virtual ~MatchmakingSettings() {}
  MatchmakingSettings(const MatchmakingSettings&) = default;
  MatchmakingSettings& operator=(const MatchmakingSettings&) = default;

  virtual void SetMode(Symbol mode, int number) {
    mMode = mode;
    mModeNumber = number;
  }
  virtual void SetRanked(bool ranked) { mRanked = ranked; }
  virtual void AddCustomSetting(int id, int value) {
    mCustomIDs.push_back(id);
    mCustomValues.push_back(value);
  }
  void ClearCustomSettings() {
    mCustomIDs.clear();
    mCustomValues.clear();
  }
  int NumCustomSettings() const { return int(mCustomIDs.size()); }
  // The index is below NumCustomSettings.
  int GetCustomID(int index) const { return mCustomIDs[size_t(index)]; }
  int GetCustomValue(int index) const { return mCustomValues[size_t(index)]; }
  // The value of the first setting with the id; -1 when there is none.
  int GetCustomValueByID(int id) const;

  Symbol GetMode() const { return mMode; }
  int GetModeNumber() const { return mModeNumber; }
  bool GetRanked() const { return mRanked; }

  void Save(BinStream& s) const;
  // The custom settings are emptied before those read are added. A stream that fails part way
  // leaves what it read.
  void Load(BinStream& s);

 protected:
  Symbol mMode;
  int mModeNumber = 0;
  bool mRanked = false;
  std::vector<int> mCustomIDs;
  std::vector<int> mCustomValues;
};

class SessionSettings : public MatchmakingSettings, public Synchronizable {
 public:
  SessionSettings();
  SessionSettings(const SessionSettings&) = delete;
  SessionSettings& operator=(const SessionSettings&) = delete;

  // Mode number -1, no custom settings, not public; the mode's name and ranked stay.
  void Clear();
  // A change marks the settings for every console; the session hears of the flag every time.
  void SetPublic(bool open);
  bool GetPublic() const { return mPublic; }
  // A new mode name marks the settings; a new number alone does not.
  void SetMode(Symbol mode, int number) override;
  void SetRanked(bool ranked) override;
  // Always marks the settings.
  void AddCustomSetting(int id, int value) override;

  // The whole record every time, then public as a byte.
  void SyncSave(BinStream& s, unsigned int bits) const override;
  void SyncLoad(BinStream& s, unsigned int bits) override;
  // No session, a session of local members only, or this console hosts it.
  bool HasSyncPermission() const override;
  // The host's advertisement follows the change, unless there is no session.
  void OnSynchronizing(unsigned int bits) override;
  // "settings_changed" to the session.
  void OnSynchronized(unsigned int bits) override;

 private:
  bool mPublic = false;
};

class SearchSettings : public MatchmakingSettings {
 public:
  SearchSettings(int modeNumber, bool ranked, int queryID) : mQueryID(queryID) {
    mModeNumber = modeNumber;
    mRanked = ranked;
  }
  int GetQueryID() const { return mQueryID; }

 private:
  int mQueryID;
};

class NetSearchResult : public virtual Cvn::Object {
  OBJ_CLASS(NetSearchResult)
  // A result describing this console's session as it stands: a copy of the session's settings
  // and its free places, empty session data and text.
  NetSearchResult();
  ~NetSearchResult() override;
  NetSearchResult(const NetSearchResult&) = delete;
  NetSearchResult& operator=(const NetSearchResult&) = delete;
  static NetSearchResult* New() { return new NetSearchResult; }

  // The stream form; the free places are cut to their low byte.
  void Write(BinStream& s) const;
  void Save(BinStream& s) override { Write(s); }
  // Replaces all four fields.
  void Load(BinStream& s) override;
  // Same session data, free places and text; the settings are not compared.
  bool Equals(const NetSearchResult* other) const;

  SessionData* GetSessionData() const { return mSessionData; }
  MatchmakingSettings& GetSettings() { return mSettings; }
  const MatchmakingSettings& GetSettings() const { return mSettings; }
  int GetOpenSlots() const { return mOpenSlots; }
  void SetOpenSlots(int slots) { mOpenSlots = slots; }
  const String& GetResultName() const { return mName; }
  void SetResultName(const char* name) { mName = name; }

 private:
  SessionData* mSessionData;
  MatchmakingSettings mSettings;
  int mOpenSlots = 0;
  String mName;
};

// The settings of the session this console takes part in, null while it has none.
SessionSettings* CurrentSessionSettings();
