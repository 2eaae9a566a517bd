// MemcardMgr: the save file's bytes (on the main thread), their moves to and from the flash (on the
// worker thread), the banner, the storage cache's drive, and the script's messages.
#include "frontend/MemcardMgr.h"

#include <cstring>

#include "frontend/Profile.h"
#include "frontend/ProfileMgr.h"
#include "frontend/SaveScreen.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Memcard.h"
#include "platform/MemcardWii.h"
#include "platform/PlatformMgr.h"
#include "platform/System.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "sdk/nand/NAND.h"
#include "sdk/tpl/TPL.h"
#include "sdk/vf/VF.h"
#include "ui/UIManager.h"
#include "util/BufStream.h"
#include "util/MemStream.h"

// Carries a save or a load across two threads. PrepareSave or OnLoadGame marks the operation on
// the main thread, ThreadStart moves mBuffer to or from the flash on the worker, and ThreadDone,
// back on the main thread, turns loaded bytes into records, ends the operation and sends the
// result. mOperation is the gate: while it is not kNone no second save or load starts, so the
// buffer, the banner pictures and the flags keep one user at a time. The banner and the cache
// drive are made only within a save, when their flags ask for it.
MemcardMgr TheMemcardMgr;

namespace {
// Storage blocks of 16 KB, and user blocks of 8 of them.
constexpr int kSaveBlocks = 64, kBannerBlocks = 3, kImageBlocks = 320;
constexpr int kIconBytes = 4608;  // the banner picture before them takes 24,576
// The icons follow the header and the picture: 160 + 24,576 = 24,736. Five icons of 48 * 48 * 2 =
// 4,608 bytes then end at 47,776, which is kBannerSize, so these numbers have to change together.
constexpr int kBannerImageAt = 160, kIconsAt = 24736;
constexpr int kBannerW = 192, kBannerH = 64, kIconSide = 48;
constexpr int kWorkArea = 16384;

void PutBE16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}

// A texture as the banner keeps its pictures: 16 bits a pixel, rows from the top, big-endian; an
// opaque pixel is 1 and five bits a channel, a translucent one 0, three bits of alpha and four a
// channel. A picture of another size is scaled to fit.
void PutImage(std::vector<uint8_t>& out, size_t at, const TPLTexture* t, int w, int h) {
  if (!t || !t->rgba || !t->width || !t->height) return;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // Takes the nearest pixel without blending: from a texture 96 wide to 48, column 5 is read
      // from column 10.
      const uint8_t* p = t->rgba + (size_t(y * t->height / h) * t->width + size_t(x * t->width / w)) * 4;
      uint16_t v;
      // From 0xe0 up the top three bits of alpha are all set, so the pixel counts as opaque. Pure
      // red becomes 0x8000 | 31 << 10 = 0xfc00; white at alpha 128 takes the other branch and
      // becomes 4 << 12 | 0x0fff = 0x4fff.
      if (p[3] >= 0xe0) {
        v = uint16_t(0x8000 | (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
      } else {
        v = uint16_t((p[3] >> 5) << 12 | (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
      }
      PutBE16(out, at + size_t(y * w + x) * 2, v);
    }
  }
}

struct BannerText {
  const char* language;
  const char* title;
  const char* subtitle;
};
// MakeBanner falls back on index 1, so the English row must stay second. The French literal is
// split because a hex escape would otherwise take the "e" after it as another digit.
const BannerText kBannerTexts[] = {
    {"deu", "The Quillfolk: TW", "Spielstand"},
    {"eng", "The Quillfolk: TW", "Save Data"},
    {"esl", "The Quillfolk: TW", "Datos guardados"},
    {"fre", "The Quillfolk : TW", "Donn\xc3\xa9" "es sauvegard\xc3\xa9" "es"},
    {"ita", "The Quillfolk: TW", "Dati salvati"},
};

// UTF-8 text as UTF-16 (the banner's texts are within the first plane).
std::u16string Utf16(const char* text) {
  std::u16string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    char16_t c = *p++;
    // The tests on p[0] and p[1] keep a cut-off sequence from reading past the closing zero. The
    // bytes c3 a9 take the two-byte branch: 3 << 6 | 0x29 = 0xe9.
    if (c >= 0xe0 && p[0] && p[1]) {
      c = char16_t((c & 0x0f) << 12 | (p[0] & 0x3f) << 6 | (p[1] & 0x3f));
      p += 2;
    } else if (c >= 0xc0 && p[0]) {
      c = char16_t((c & 0x1f) << 6 | (p[0] & 0x3f));
      p += 1;
    }
    out += c;
  }
  return out;
}

}  // namespace

MemcardMgr::MemcardMgr() {}

MemcardMgr::~MemcardMgr() { UnLoadBanner(); }

void MemcardMgr::Init() {
  SetName("memcardmgr", ObjectDir::sMainDir);
  ThePlatformMgr.AddSink(this);
  NeedsVFCacheCreated();
}

void MemcardMgr::Terminate() { ThePlatformMgr.RemoveSink(this); }

// ---- The file's bytes ---------------------------------------------------------------------------

void MemcardMgr::SaveLastRecord(BinStream& s) {
  if (TheSongMgr) TheSongMgr->SaveCachedSongInfo(s);
}

bool MemcardMgr::LoadLastRecord(BinStream& s, int version) {
  if (version < kOldestVersion || version > kSaveVersion) {
    TheDebug.Notify(kNoticePlatform, "a save of version %d cannot be read", version);
    return false;
  }
  return TheSongMgr && TheSongMgr->LoadCachedSongInfo(s);
}

std::vector<char> MemcardMgr::SaveBytes(FrontEndProfile* profile, int seed) {
  std::vector<char> bytes(size_t(kSaveFileSize), 0);
  // The stream writes straight into the fixed buffer: shorter records leave the zeros behind them,
  // longer ones set Fail.
  BufStream s(bytes.data(), kSaveFileSize, true);
  // Written before the scrambling starts, because LoadBytes must read the version in the clear to
  // know whether it can read the rest.
  s << int32_t(kSaveVersion);
  s.EnableWriteEncryption(seed);
  TheFrontEndProfileMgr.SaveGlobalOptions(s);
  if (profile) s << *profile;
  SaveLastRecord(s);
  s.DisableEncryption();
  if (s.Fail()) {
    TheDebug.Notify(kNoticeSave, "the save does not fit its %d bytes; nothing is written", kSaveFileSize);
    // The empty buffer is the sign of failure; WriteSave answers it with kMCGeneralError before it
    // touches the flash.
    return {};
  }
  return bytes;
}

int MemcardMgr::LoadBytes(FrontEndProfile* profile, const char* bytes, int size) {
  if (size != kSaveFileSize) return kMCCorrupt;
  int32_t version = 0;
  {
    BufStream head(const_cast<char*>(bytes), size, true);
    head >> version;
  }
  if (version < kOldestVersion) return kResultOlder;
  if (version > kSaveVersion) return kResultNewer;
  // Read once into scratch records to see that all of it reads; only then into the live ones.
  auto open = [&](BufStream& s) {
    s.Seek(4, BinStream::kSeekBegin);
    if (version >= kFirstScrambledVersion) s.EnableReadEncryption();
  };
  // The records are read by this shared version, so it must be back at kSaveVersion on both ways
  // out, after a failed trial as after a full load.
  SetSaveVersion(version);
  FixedSizeSaveable::LoadResult r;
  {
    BufStream s(const_cast<char*>(bytes), size, true);
    open(s);
    FrontEndProfileMgr options;
    // Loading options, even into a scratch manager, can change the user name and the network
    // switch held by ThePlatformMgr, so both are kept here and put back after the trial.
    String name = ThePlatformMgr.GetUsername();
    bool nets = ThePlatformMgr.NetsDisabled();
    options.LoadGlobalOptions(s, false);
    ThePlatformMgr.SetUsername(name);
    ThePlatformMgr.SetNetsDisabled(nets);
    FrontEndProfile scratch;
    r = s.Fail() ? FixedSizeSaveable::kLoadTruncated : scratch.Read(s, version);
  }
  if (r != FixedSizeSaveable::kLoadOK) {
    SetSaveVersion(kSaveVersion);
    TheDebug.Notify(kNoticeSave, "the save file %s; it is not taken in", FixedSizeSaveable::LoadResultText(r));
    return kMCCorrupt;
  }
  BufStream s(const_cast<char*>(bytes), size, true);
  open(s);
  TheFrontEndProfileMgr.LoadGlobalOptions(s, false);
  if (profile) profile->Read(s, version);
  // The song cache is rebuilt by the library when it does not read.
  LoadLastRecord(s, version);
  SetSaveVersion(kSaveVersion);
  TheFrontEndProfileMgr.PushAllOptions();
  return kMCNoError;
}

// ---- Operations ---------------------------------------------------------------------------------

bool MemcardMgr::PrepareSave(FrontEndProfile* profile, bool overwrite) {
  // Once this returns true the manager stays busy, with the storage-write flag set, until
  // ThreadDone runs; a caller has to see that it does.
  if (IsBusy()) return false;
  mProfile = profile;
  // Set before CheckBanner, which reads it to decide whether a damaged banner may be deleted.
  mOverwrite = overwrite;
  mBuffer = SaveBytes(profile, mSeed);
  mOperation = kSave;
  // A result of 0 means the banner is good or can be made, and mBannerNeeded tells which. Any
  // other result leaves the banner alone and the save goes on. The pictures are read here, so the
  // worker builds the banner from memory.
  if (CheckBanner() == 0 && mBannerNeeded) PreLoadBanner();
  mLanguage = SystemLanguage();
  // A power or reset request waits for the save.
  ThePlatformMgr.SetStorageWriteInProgress(true);
  return true;
}

void MemcardMgr::OnSaveGame(FrontEndProfile* profile, bool overwrite) {
  // A call while busy does nothing and sends no result. When the worker does not take the job,
  // ThreadDone is called directly, so the operation ends, the storage-write flag drops and
  // listeners hear kMCBusy.
  if (PrepareSave(profile, overwrite) && !ThreadCall(this)) ThreadDone(kMCBusy);
}

void MemcardMgr::OnLoadGame(FrontEndProfile* profile) {
  if (IsBusy()) return;
  mProfile = profile;
  mOperation = kLoad;
  if (!ThreadCall(this)) ThreadDone(kMCBusy);
}

void MemcardMgr::SaveLoadProfileComplete(FrontEndProfile* profile, int state) {
  if (profile) profile->SaveLoadComplete(state);
}

void MemcardMgr::SaveLoadAllComplete() {
  static Message sMsg(Symbol("save_load_all_complete_msg"));
  Export(sMsg, true);
}

int MemcardMgr::ThreadStart() {
  switch (mOperation) {
    case kSave:
      return WriteSave();
    case kLoad:
      return ReadSave();
    default:
      return 0;
  }
}

// The worker thread: the buffer to the file, then the banner.
int MemcardMgr::WriteSave() {
  if (mBuffer.empty()) return kMCGeneralError;
  int valid = MCFileWii::ValidateFile(kSaveFile, kSaveFileSize);
  if (valid == kMCNoError && !mOverwrite) return kMCAlreadyExists;
  if (valid == kMCCorrupt && !mOverwrite) return kMCCorrupt;
  // Only a good, a damaged or a missing file goes on from here; any other code ends the save as it
  // is.
  if (valid != kMCNoError && valid != kMCCorrupt && valid != kMCFileNotFound) return valid;
  int blocks = kSaveBlocks, entries = 1;
  // A first save with banner and cache drive needs 64 + 3 + 320 = 387 blocks and 3 entries. A save
  // over an existing file that only lacks the banner needs 64 + 3 - 64 = 3 blocks and 1 entry.
  if (mBannerNeeded) blocks += kBannerBlocks, entries++;
  if (mImageNeeded) blocks += kImageBlocks, entries++;
  // A file already there is replaced in place: its blocks and entry are counted as free.
  if (valid != kMCFileNotFound) blocks -= kSaveBlocks, entries--;
  if (int r = MCFileWii::CheckTotalSpace(blocks, entries)) return r;
  if (int r = MCFileWii::CheckOpenSpace(blocks, entries)) return r;
  // A failure here does not stop the save: the flag stays set and the next save tries again.
  if (mImageNeeded) mImageNeeded = !CreateVFCache();
  // The old file is not deleted first: the new one takes its place whole when it is closed, so
  // a cut during the save leaves the old save.
  MCFileWii file(nullptr);
  if (int r = file.Open(kSaveFile, kAccessWrite, valid == kMCFileNotFound ? kCreateFile : kOpenExisting)) return r;
  if (int r = file.Write(mBuffer.data(), int(mBuffer.size()))) return r;
  if (int r = file.Close()) return r;
  // The save file is in place by now, yet a banner failure becomes the result of the whole
  // operation, and mBannerNeeded then stays set.
  if (mBannerNeeded) return WriteBanner();
  return kMCNoError;
}

int MemcardMgr::ReadSave() {
  int valid = MCFileWii::ValidateFile(kSaveFile, kSaveFileSize);
  if (MCFileWii::ValidateFile(kBannerFile, kBannerSize) != kMCNoError) mImageNeeded = true;
  // The save file alone decides: a missing banner or cache drive is made again at the next save
  // and never makes a good save look damaged.
  if (valid != kMCNoError) return valid;
  mBuffer.assign(size_t(kSaveFileSize), 0);
  MCFileWii file(nullptr);
  if (int r = file.Open(kSaveFile, kAccessRead, kOpenExisting)) return r;
  int r = file.Read(mBuffer.data(), kSaveFileSize);
  int closed = file.Close();
  return r ? r : closed;
}

void MemcardMgr::ThreadDone(int result) {
  Operation op = mOperation;
  mOperation = kNone;
  if (op == kSave) {
    if (result == kMCNoError && mBannerNeeded) {
      mBannerNeeded = false;
      UnLoadBanner();
    }
    ThePlatformMgr.SetStorageWriteInProgress(false);
  } else if (op == kLoad) {
    // The bytes become records here, on the main thread.
    if (result == kMCNoError) result = LoadBytes(mProfile, mBuffer.data(), int(mBuffer.size()));
    if (result == kMCNoError && mProfile) mProfile->DeleteOldProgressPostLoad();
  }
  // Emptied before the result is sent: a listener may start the next save from inside the message,
  // and that fills mBuffer anew. mOperation is already kNone by then, so such a call is not
  // refused.
  mBuffer.clear();
  mBuffer.shrink_to_fit();
  mLastResult = result;
  MCResultMsg msg(result);
  if (TheUI) TheUI->Handle(msg, false);
  Export(msg, false);
}

// ---- Space --------------------------------------------------------------------------------------

bool MemcardMgr::SaveFileExists() const { return MCFileWii::ValidateFile(kSaveFile, kSaveFileSize) == kMCNoError; }

int MemcardMgr::GetFreeUserBlocks() const {
  int blocks = MCFileWii::GetFreeUserBlocks();
  // Whole user blocks only: 15 free storage blocks count as 1. A negative count is an error and is
  // passed on as -1.
  return blocks < 0 ? -1 : blocks / 8;
}

int MemcardMgr::GetFreeInodes() const { return MCFileWii::GetFreeInodes(); }

int MemcardMgr::GetSystemUserBlocks() const {
  uint32_t bytes = 0, inodes = 0;
  if (NANDFreeBlocks(&bytes, &inodes) != NAND_RESULT_OK) return -1;
  return int(bytes / kNANDBlockSize / 8);
}

// ---- The banner ---------------------------------------------------------------------------------

int MemcardMgr::CheckBanner() {
  int r = MCFileWii::ValidateFile(kBannerFile, kBannerSize);
  if (r == kMCNoError) {
    mBannerNeeded = false;
    return 0;
  }
  if (r == kMCCorrupt) {
    // A damaged banner is kept unless overwriting is allowed; once it is deleted, WriteBanner
    // creates the file anew.
    if (!mOverwrite) return r;
    int d = MCFileWii::DeleteFile(kBannerFile);
    if (d == kMCNoError) mBannerNeeded = true;
    return d;
  }
  if (r == kMCFileNotFound) {
    mBannerNeeded = true;
    return 0;
  }
  return r;
}

namespace {
bool ReadDataFile(const char* name, std::vector<uint8_t>& out) {
  File* f = NewFile(name, kFileRead);
  if (!f) return false;
  int size = f->Size();
  out.assign(size_t(size > 0 ? size : 0), 0);
  bool ok = size > 0 && f->Read(out.data(), size) == size;
  delete f;
  return ok;
}
}  // namespace

bool MemcardMgr::PreLoadBanner() {
  UnLoadBanner();
  if (!ReadDataFile("WiiMC/banner.tpl", mBannerFileBytes) || !ReadDataFile("WiiMC/icons.tpl", mIconFileBytes)) {
    TheDebug.Notify(kNoticeSave, "the save banner's pictures are missing from the data");
    return false;
  }
  // The textures are bound to bytes that these members own, so the vectors must stay unchanged
  // until TPLRelease; UnLoadBanner releases first and clears after.
  mBanner = TPLBind(mBannerFileBytes.data(), uint32_t(mBannerFileBytes.size()));
  mIcons = TPLBind(mIconFileBytes.data(), uint32_t(mIconFileBytes.size()));
  return mBanner && mIcons;
}

void MemcardMgr::UnLoadBanner() {
  if (mBanner) TPLRelease(mBanner);
  if (mIcons) TPLRelease(mIcons);
  mBanner = mIcons = nullptr;
  mBannerFileBytes.clear();
  mIconFileBytes.clear();
}

std::vector<uint8_t> MemcardMgr::MakeBanner(const TPLPalette* banner, const TPLPalette* icons, int iconCount,
                                            Symbol language) {
  std::vector<uint8_t> block(size_t(kBannerBlockSize), 0);
  const BannerText* text = &kBannerTexts[1];
  for (const BannerText& t : kBannerTexts) {
    if (language == Symbol(t.language)) text = &t;
  }
  NANDInitBanner(block.data(), 0, Utf16(text->title).c_str(), Utf16(text->subtitle).c_str());
  PutImage(block, kBannerImageAt, TPLGet(banner, 0), kBannerW, kBannerH);
  uint16_t speed = uint16_t(block[8] << 8 | block[9]);
  for (int i = 0; i < iconCount; i++) {
    PutImage(block, size_t(kIconsAt + i * kIconBytes), TPLGet(icons, i), kIconSide, kIconSide);
    // Two bits an icon, lowest pair first. Five icons set 3 * (1 + 4 + 16 + 64 + 256) = 0x03ff,
    // and the line after the loop clears bits 10 and 11, the pair after the last icon. The 16 bits
    // have room for eight icons.
    speed = uint16_t(speed | 3 << (2 * i));
  }
  speed = uint16_t(speed & ~(3 << (2 * iconCount)));
  PutBE16(block, 8, speed);
  block[7] |= 1;  // bit 0 of the flags
  // The block is made for eight icons, 24,736 + 8 * 4,608 = 61,600 bytes. With five it is cut to
  // 47,776, the size CheckBanner expects of a good file.
  block.resize(size_t(kIconsAt + iconCount * kIconBytes));
  return block;
}

int MemcardMgr::WriteBanner() {
  std::vector<uint8_t> bytes = MakeBanner(mBanner, mIcons, kBannerIcons, mLanguage);
  MCFileWii file(nullptr);
  int valid = MCFileWii::ValidateFile(kBannerFile, -1);
  if (int r = file.Open(kBannerFile, kAccessWrite, valid == kMCFileNotFound ? kCreateFile : kOpenExisting)) return r;
  int r = file.Write(bytes.data(), int(bytes.size()));
  int closed = file.Close();
  return r ? r : closed;
}

// ---- The storage cache's drive ------------------------------------------------------------------

// The storage cache keeps its drive as a folder in the flash; it is there once the cache made it.
void MemcardMgr::NeedsVFCacheCreated() {
  // VF is given this memory to work in until VFFinalize, so the vector has to outlive that call.
  std::vector<char> work(kWorkArea);
  VFInitEx(work.data(), kWorkArea, 0);
  std::vector<VFDirEntry> entries;
  if (VFMountDriveNANDFlash("A", kImageFile) != VF_OK) {
    mImageNeeded = true;
  } else {
    mImageNeeded = VFListDir("A:/DLC", entries) != VF_OK;
    VFUnmountDrive("A");
  }
  VFFinalize();
}

bool MemcardMgr::CreateVFCache() {
  std::vector<char> work(kWorkArea);
  VFInitEx(work.data(), kWorkArea, 0);
  VFSetDriveQuota("A", uint64_t(kImageSize));
  int r = VFMountDriveNANDFlash("A", kImageFile);
  // A damaged drive file is deleted and mounted once more, which loses what it held; other errors
  // are not retried.
  if (r == VF_ERR_CORRUPT && VFDeleteSystemFileNANDFlash(kImageFile) == VF_OK) r = VFMountDriveNANDFlash("A", kImageFile);
  bool ok = r == VF_OK;
  if (ok) {
    // The folder may be there already, so the result of making it is passed over and the change
    // into it decides.
    VFCreateDir("A:/DLC");
    ok = VFChangeDir("A:/DLC") == VF_OK;
    VFUnmountDrive("A");
  }
  VFFinalize();
  return ok;
}

void MemcardMgr::PreCreateVFCache() {
  SaveScreen* screen = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<SaveScreen>("save_screen", false) : nullptr;
  if (!screen || !TheUI) return;
  const DataNode* active = screen->Property(Symbol("is_active"), false);
  // A save screen that is already active is left alone. The drive is not made here: CreateVFCache
  // runs in WriteSave, while mImageNeeded is set.
  if (active && active->Int() != 0) return;
  static Message& sInit = *new Message(Symbol("saveload_init"), DataNode(0), DataNode(0));
  screen->Handle(sInit, false);
  screen->SetProperty(Symbol("mode"), DataNode(1));
  TheUI->GotoScreen(screen, false, false);
}

DataNode MemcardMgr::OnSaveLoadAllComplete(DataArray*) {
  SaveLoadAllComplete();
  return DataNode(kDataUnhandled, 0);
}

// user_blocks_needed is the 387 blocks of a first save / 8 = 48.4, rounded up to 49.
// vf_cache_exists answers from the flag, not from a fresh look at the flash.
BEGIN_HANDLERS(MemcardMgr)
  HANDLE_ACTION(saveload_all_complete, SaveLoadAllComplete())
  HANDLE_EXPR(file_exists, SaveFileExists() ? 1 : 0)
  HANDLE_EXPR(user_blocks_needed, kUserBlocksNeeded)
  HANDLE_EXPR(user_blocks_free, GetFreeUserBlocks())
  HANDLE_EXPR(system_user_blocks_free, GetSystemUserBlocks())
  HANDLE_EXPR(get_inodes, GetFreeInodes())
  HANDLE_EXPR(vf_cache_exists, mImageNeeded ? 0 : 1)
  HANDLE_ACTION(create_vf_cache, PreCreateVFCache())
  HANDLE_EXPR(ui_changed, 1)
  HANDLE_EXPR(storage_changed, 1)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(MemcardMgr)
  SYNC_SUPERCLASS(MsgSource)
END_PROPSYNCS
