// AppChild: the development tool link. A tool on the host computer sends script commands over TCP
// that the game runs during its system poll, a batch a frame, each batch ending with
// sync_app_child. Development builds only; it connects to this machine's loopback address only.
// The tool that starts the program hands it a token in the environment (kTokenVariable); the
// link runs nothing until its peer has sent that token as its first array,
// (app_child_token "TOKEN"), so that another program on the port is never obeyed.
#pragma once

#include "util/String.h"

class BinStream;
class DataArray;
class NetStream;

class AppChild {
 public:
  // The pipe name is not used.
  explicit AppChild(const char* pipeName);
  ~AppChild();

  // With the option "app_child" (development builds only), creates TheAppChild; sets the script
  // variable app_child to whether the link was asked for.
  static void Init();
  static void Terminate();

  // Tells the tool the frame's batch is done: the 16-bit value 1.
  void Sync();
  // Runs the commands the tool sends until one of them syncs, while enabled.
  void Poll();
  // One command as the tool sends it (an array in the binary form, read as data only); null when
  // the stream fails or its bytes make no array.
  static DataArray* ReadCommand(BinStream& s);

  void SetEnabled(bool enabled) { mEnabled = enabled; }
  bool Enabled() const { return mEnabled; }
  // Null once the link was dropped.
  NetStream* Stream() const { return mStream; }

  // The tool's port; tests listen on another.
  static unsigned short sPort;
  static constexpr unsigned short kPort = 4543;
  // The environment variable that holds the token, taken out of the environment once read.
  static constexpr const char* kTokenVariable = "ZORA_APP_CHILD_TOKEN";
  // Shorter tokens are refused: they could be guessed.
  static constexpr int kMinTokenLength = 16;

 private:
  void Drop(const char* why);

  // Whether the array is the token.
  bool IsToken(const DataArray* cmd) const;

  bool mEnabled;
  NetStream* mStream;
  bool mSynced;
  String mToken;
  bool mAccepted = false;  // the peer gave the token
};

// Null unless the tool link was asked for.
extern AppChild* TheAppChild;
