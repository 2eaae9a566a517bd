// MemcardWii: the device's stubs, containers that only mount, and save files over the flash
// stand-in, whose results map to save result codes.
#include "platform/MemcardWii.h"

#include "script/Dir.h"
#include "script/Msg.h"

namespace {
MemcardWii gMemcard;
}

Memcard& TheMC = gMemcard;

void Memcard::Init() { SetName("memcard", ObjectDir::sMainDir); }

// The answer arrives before this returns, whatever the device, force flag or pad. The message is
// built on the first call with a target, then reused and never freed.
void Memcard::ShowDeviceSelector(const ContainerId& id, bool force, Cvn::Object* target, int pad) {
  if (!target) return;
  static Message& sMsg = *new Message("device_chosen", -1);
  target->Handle(sMsg, true);
}

// Counterpart of CreateContainer, which allocates with new; a null container is harmless.
void Memcard::DestroyContainer(MCContainer* container) { delete container; }

BEGIN_HANDLERS(Memcard)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(Memcard)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

MCContainer* MemcardWii::CreateContainer(const ContainerId& id) { return new MCContainerWii(id); }

BEGIN_HANDLERS(MemcardWii)
  HANDLE_SUPERCLASS(Memcard)
END_HANDLERS

BEGIN_PROPSYNCS(MemcardWii)
  SYNC_SUPERCLASS(Memcard)
END_PROPSYNCS

// ---- Containers ----------------------------------------------------------------------------

int MCContainerWii::Mount(CreateType) {
  mMounted = true;
  return kMCNoError;
}

int MCContainerWii::Unmount() {
  mMounted = false;
  return kMCNoError;
}

MCFile* MCContainerWii::CreateMCFile() { return new MCFileWii(this); }

// Closing has to come before the delete, because the destructor abandons a file that is still open
// and its writes would be lost. The result of that Close is dropped, so a caller who needs to know
// whether the save was stored must call Close first.
void MCContainerWii::DestroyMCFile(MCFile* file) {
  if (!file) return;
  if (file->IsOpen()) file->Close();
  delete file;
}

// ---- Files ---------------------------------------------------------------------------------

int MCFileWii::MapResult(int r) {
  switch (r) {
    case NAND_RESULT_OK: return kMCNoError;
    case NAND_RESULT_ALLOC_FAILED:
    case NAND_RESULT_BUSY: return kMCBusy;
    case NAND_RESULT_ECC_CRIT:
    case NAND_RESULT_AUTHENTICATION: return kMCCorrupt;
    case NAND_RESULT_EXISTS: return kMCAlreadyExists;
    case NAND_RESULT_NOEXISTS: return kMCFileNotFound;
    case NAND_RESULT_CORRUPT: return kMCStorageCorrupt;
    case NAND_RESULT_UNKNOWN: return kMCUnknownError;
    case NAND_RESULT_MAXBLOCKS: return kMCMaxBlocks;
    case NAND_RESULT_MAXFILES: return kMCMaxFiles;
    case NAND_RESULT_INVALID: return kMCInvalidArgument;
    default: return kMCGeneralError;
  }
}

// A file dropped while open was never finished: what it wrote is not stored.
MCFileWii::~MCFileWii() {
  if (mOpen) NANDAbandon(&mFile);
}

// A file object holds one open file at a time, so a second Open is refused before it can overwrite
// the handle in mFile. With kCreateFile an existing file gives kMCAlreadyExists and is not opened;
// the other create types go straight to opening, and a missing file gives kMCFileNotFound. If the
// open fails after a successful create, the new file stays in storage.
int MCFileWii::Open(const char* name, AccessType access, CreateType create) {
  if (mOpen) return kMCGeneralError;
  if (create == kCreateFile) {
    // Read and write for the owner.
    int r = NANDCreate(name, 0x30, 0);
    if (r != NAND_RESULT_OK) return MapResult(r);
  }
  int r = NANDOpen(name, &mFile, NAND_ACCESS_RW);
  if (r != NAND_RESULT_OK) return MapResult(r);
  mOpen = true;
  return kMCNoError;
}

int MCFileWii::Read(void* data, int bytes) {
  if (!mOpen) return kMCGeneralError;
  // Checked before the cast, which would turn -1 into a request for 4294967295 bytes.
  if (bytes < 0) return kMCInvalidArgument;
  int n = NANDRead(&mFile, data, uint32_t(bytes));
  if (n < 0) return MapResult(n);
  // A short read counts as damage: asking for 100 bytes when 60 remain gives kMCCorrupt, although
  // those 60 are already in the buffer.
  return n == bytes ? kMCNoError : kMCCorrupt;
}

int MCFileWii::Write(const void* data, int bytes) {
  if (!mOpen) return kMCGeneralError;
  if (bytes < 0) return kMCInvalidArgument;
  int n = NANDWrite(&mFile, data, uint32_t(bytes));
  if (n < 0) return MapResult(n);
  return n == bytes ? kMCNoError : kMCGeneralError;
}

int MCFileWii::Seek(int offset, MCSeekType type) {
  if (!mOpen) return kMCGeneralError;
  int mode = type == kMCSeekCur ? NAND_SEEK_CUR : type == kMCSeekEnd ? NAND_SEEK_END : NAND_SEEK_SET;
  int r = NANDSeek(&mFile, offset, mode);
  // A successful seek may return a position above zero, so only negative results are mapped.
  return r < 0 ? MapResult(r) : kMCNoError;
}

int MCFileWii::Close() {
  if (!mOpen) return kMCGeneralError;
  int r = NANDClose(&mFile);
  // Cleared even when the close fails, so the destructor does not abandon the handle afterwards
  // and a second Close gets kMCGeneralError.
  mOpen = false;
  return MapResult(r);
}

int MCFileWii::DeleteFile(const char* name) { return MapResult(NANDDelete(name)); }

// Compares only the stored length, not the contents. It works on its own local handle, leaving
// mFile and mOpen alone.
int MCFileWii::ValidateFile(const char* name, int expectedLength) {
  NANDFileInfo f;
  int r = NANDOpen(name, &f, NAND_ACCESS_READ);
  if (r != NAND_RESULT_OK) {
    if (r == NAND_RESULT_NOEXISTS) return kMCFileNotFound;
    if (r == NAND_RESULT_BUSY || r == NAND_RESULT_ALLOC_FAILED) return kMCBusy;
    return kMCGeneralError;
  }
  uint32_t length = 0;
  r = NANDGetLength(&f, &length);
  // Closed before either result is examined, so a failed length query does not leave the handle
  // open. The query's error takes precedence over the close's.
  int closed = NANDClose(&f);
  if (r != NAND_RESULT_OK) return MapResult(r);
  if (closed != NAND_RESULT_OK) return MapResult(closed);
  // The sign test keeps a negative expectation from matching through the unsigned cast; it gives
  // kMCCorrupt.
  return expectedLength >= 0 && length == uint32_t(expectedLength) ? kMCNoError : kMCCorrupt;
}

int MCFileWii::CheckTotalSpace(int blocks, int inodes) {
  uint32_t bytes = 0, freeInodes = 0;
  int r = NANDFreeBlocks(&bytes, &freeInodes);
  if (r != NAND_RESULT_OK) return MapResult(r);
  // Compared in 64 bits so that a large block count cannot overflow when multiplied into bytes.
  // Blocks are tested first, so a shortage of both reports kMCNotEnoughSpace.
  if (int64_t(bytes) < int64_t(blocks) * kNANDBlockSize) return kMCNotEnoughSpace;
  if (int64_t(freeInodes) < inodes) return kMCNotEnoughInodes;
  return kMCNoError;
}

// Unlike CheckTotalSpace, this leaves the judgement to NANDCheck and only decodes its answer bits;
// negative requests are passed as 0.
int MCFileWii::CheckOpenSpace(int blocks, int inodes) {
  uint32_t answer = 0;
  int r = NANDCheck(uint32_t(blocks < 0 ? 0 : blocks), uint32_t(inodes < 0 ? 0 : inodes), &answer);
  if (r != NAND_RESULT_OK) return MapResult(r);
  // Bits 0 and 2: blocks missing (bit 2 alone, the system's); bits 1 and 3: file entries.
  if ((answer & 1) || ((answer & 4) && !(answer & 2))) return kMCNotEnoughSpace;
  // An answer of 4 has already returned as missing space, but 6 (bits 1 and 2) reaches here and
  // reports inodes; so does 8.
  if (answer & (2 | 8)) return kMCNotEnoughInodes;
  return kMCNoError;
}

// Gives -1 when the query fails, which keeps failure apart from a full device's 0. The division
// drops any partial block.
int MCFileWii::GetFreeUserBlocks() {
  uint32_t bytes = 0, inodes = 0;
  if (NANDFreeBlocks(&bytes, &inodes) != NAND_RESULT_OK) return -1;
  return int(bytes / kNANDBlockSize);
}

int MCFileWii::GetFreeInodes() {
  uint32_t bytes = 0, inodes = 0;
  if (NANDFreeBlocks(&bytes, &inodes) != NAND_RESULT_OK) return -1;
  return int(inodes);
}
