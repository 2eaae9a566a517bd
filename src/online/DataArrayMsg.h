// DataArrayMsg: a script array one console asks another to run (a session message, code 15).
// The array travels in the engine's binary array form, serialised when the message is made, so
// later changes to the array stay behind. Another console is outside input: what arrives is
// read as data only, and it runs only when its head is one of the commands the configuration
// lets other consoles run ("net" "remote_commands") and it holds nothing that would run more
// (no nested command, variable, property or object).
#pragma once

#include <vector>

#include "gameplay/NetMessage.h"

class DataArray;

// The largest array a message carries, in bytes of its binary form.
inline constexpr uint32_t kMaxDataArrayMsgBytes = 16 * 1024;

class DataArrayMsg : public NetMessage {
  NET_MESSAGE(DataArrayMsg)
  DataArrayMsg() {}
  explicit DataArrayMsg(DataArray* array);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  void Dispatch() override;
  void Print(TextStream& s) const override;

  // The array the bytes hold, read as data only; null when they hold none. The caller releases it.
  DataArray* Array() const;
  // Why the array may not run here; null when it may.
  static const char* Refusal(const DataArray* array);
  // The same for its command alone, read from the bytes without reading the array.
  const char* HeadRefusal() const;

  std::vector<char> mBytes;
};

// The session's messages in their places (codes 3 to 15; online/SessionMsgs.cpp); once per program.
void SessionMsgsInit();
