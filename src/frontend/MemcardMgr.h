// MemcardMgr: the game's one save file, "tqgame.dat" in the flash folder: exactly 1,048,576 bytes,
// the save version (47) and a scrambling seed in the clear, then, scrambled, the global options
// (version 13), the profile and the song library's cached song information, then zero bytes; and
// beside it the save banner "banner.bin" (47,776 bytes) and the storage cache's drive. Versions 41
// to 47 are read. TheMemcardMgr, the object "memcardmgr".
//
// The records are turned into bytes and back on the main thread; the worker thread only moves the
// 1 MiB buffer to and from the flash, where a file is replaced whole or not at all, so a cut at
// any moment leaves the old save or the new one. A load takes nothing in unless the whole file
// reads, and a damaged file is never written over unless a save is asked to overwrite it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ThreadCall.h"
#include "script/Msg.h"
#include "util/FixedSizeSaveable.h"

class BinStream;
class FrontEndProfile;
struct TPLPalette;

// "memcard_result": the result code of a save or a load.
class MCResultMsg : public Message {
 public:
  explicit MCResultMsg(int result) : Message(Type(), result) {}
  static Symbol Type() { return Symbol("memcard_result"); }
};

class MemcardMgr : public MsgSource, public ThreadCallback {
  OBJ_CLASS_NAMED("MemcardMgr")

 public:
  static constexpr int kSaveVersion = FixedSizeSaveable::kCurrentVersion;
  static constexpr int kOldestVersion = 41;
  static constexpr int kFirstScrambledVersion = 8;
  static constexpr int kSaveFileSize = 1 << 20;
  static constexpr int kBannerSize = 47776;
  static constexpr int kBannerBlockSize = 61600;
  static constexpr int kBannerIcons = 5;
  static constexpr int kImageSize = 5 << 20;
  static constexpr int kUserBlocksNeeded = 49;
  static constexpr const char* kSaveFile = "tqgame.dat";
  static constexpr const char* kBannerFile = "banner.bin";
  static constexpr const char* kImageFile = "MSTORE.vff";
  // Result codes beyond the storage's.
  enum { kResultOlder = 10, kResultNewer = 11 };

  MemcardMgr();
  ~MemcardMgr() override;

  void Init();
  void Terminate();

  // Starts a save of the profile; overwrite lets it replace a file already there.
  void OnSaveGame(FrontEndProfile* profile, bool overwrite);
  // The main thread's part of a save (the bytes made, the banner checked); OnSaveGame then hands
  // the rest to the worker thread. False while another operation runs.
  bool PrepareSave(FrontEndProfile* profile, bool overwrite);
  void OnLoadGame(FrontEndProfile* profile);
  void SaveLoadProfileComplete(FrontEndProfile* profile, int state);
  void SaveLoadAllComplete();
  bool IsBusy() const { return mOperation != kNone; }
  // The result of the last operation finished.
  int LastResult() const { return mLastResult; }

  // The file's last record, the song library's cached song information.
  void SaveLastRecord(BinStream& s);
  // False (nothing read) for a version the loader does not accept.
  bool LoadLastRecord(BinStream& s, int version);
  // The version records are read with (FixedSizeSaveable::LoadVersion).
  int GetSaveVersion() const { return FixedSizeSaveable::LoadVersion(); }
  void SetSaveVersion(int version) { FixedSizeSaveable::SetLoadVersion(version); }

  bool SaveFileExists() const;
  int GetFreeUserBlocks() const;
  int GetFreeInodes() const;
  int GetSystemUserBlocks() const;
  bool VFCacheNeeded() const { return mImageNeeded; }

  // The bytes of a save file of the profile and the options as they are (the seed -1: random).
  std::vector<char> SaveBytes(FrontEndProfile* profile, int seed);
  // Takes in a save file's bytes (the result: 0, 5 damaged, 10 older, 11 newer); nothing is
  // taken in unless all of it reads.
  int LoadBytes(FrontEndProfile* profile, const char* bytes, int size);
  // Tests: every later save is scrambled with this seed (-1: random again).
  void SetSaveSeed(int seed) { mSeed = seed; }

  // The banner's bytes: its header, the banner image and the icons from the two texture files.
  static std::vector<uint8_t> MakeBanner(const TPLPalette* banner, const TPLPalette* icons, int iconCount,
                                         Symbol language);

  // The worker thread's part.
  int ThreadStart() override;
  void ThreadDone(int result) override;

  // Getters and the script's messages.
  DataNode OnSaveLoadAllComplete(DataArray* msg);

 private:
  enum Operation { kNone, kSave, kLoad };
  int WriteSave();
  int ReadSave();
  int CheckBanner();
  int WriteBanner();
  bool PreLoadBanner();
  void UnLoadBanner();
  void NeedsVFCacheCreated();
  bool CreateVFCache();
  void PreCreateVFCache();

  Operation mOperation = kNone;
  FrontEndProfile* mProfile = nullptr;
  bool mOverwrite = false;
  bool mBannerNeeded = false;
  bool mImageNeeded = false;
  int mSeed = -1;
  int mLastResult = 0;
  std::vector<char> mBuffer;
  std::vector<uint8_t> mBannerFileBytes, mIconFileBytes;
  TPLPalette* mBanner = nullptr;
  TPLPalette* mIcons = nullptr;
  Symbol mLanguage;
};

extern MemcardMgr TheMemcardMgr;
