// SessionData: what a console needs to join a session found by a search or named by an
// invitation. RVSessionData is the console's: the back end's gathering that advertises the session
// and the online player id of the console hosting it (0 while unknown), both as 4-byte integers in
// the stream's byte order.
#pragma once

class BinStream;

class SessionData {
 public:
  // An RVSessionData.
  static SessionData* New();
  virtual ~SessionData() {}
  virtual void CopyInto(SessionData* other) const = 0;
  virtual void Save(BinStream& s) const = 0;
  virtual void Load(BinStream& s) = 0;
  virtual bool Equals(const SessionData* other) const = 0;
};

class RVSessionData : public SessionData {
 public:
  // Another type of data is left as it was.
  void CopyInto(SessionData* other) const override;
  void Save(BinStream& s) const override;
  // A stream that fails leaves the fields as they were.
  void Load(BinStream& s) override;
  bool Equals(const SessionData* other) const override;

  unsigned int mGatheringID = 0;
  unsigned int mHostID = 0;
};
