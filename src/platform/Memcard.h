// Memcard: the save device (TheMC), the containers it hands out and the save files inside them,
// with one vocabulary of result codes. This console has one internal flash device, always there:
// choosing a device, managing containers and formatting have nothing to do.
#pragma once

#include "script/Object.h"
#include "util/String.h"

// Save result codes.
enum MCResult {
  kMCNoError = 0,
  kMCBusy = 4,              // storage busy, or out of memory in the storage layer
  kMCCorrupt = 5,           // authentication failed, an uncorrectable data error, a wrong length
  kMCNotEnoughSpace = 6,
  kMCAlreadyExists = 7,
  kMCFileNotFound = 8,
  kMCGeneralError = 12,     // any other failure; also a file in the wrong open state
  kMCNotSupported = 13,
  kMCNotEnoughInodes = 15,
  kMCStorageCorrupt = 19,
  kMCUnknownError = 20,
  kMCMaxBlocks = 21,
  kMCMaxFiles = 22,
  kMCInvalidArgument = 23,
};

enum AccessType { kAccessRead = 1, kAccessWrite = 2, kAccessReadWrite = 3 };
// How Open and Mount treat a missing file: kCreateFile creates it first.
enum CreateType { kOpenOnly = 0, kOpenExisting = 1, kCreateFile = 2 };
enum MCSeekType { kMCSeekBegin = 0, kMCSeekCur = 1, kMCSeekEnd = 2 };

struct ContainerId {
  int mDevice = 0;
};

class MCContainer;
class MCFile;

class Memcard : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(Memcard)

 public:
  virtual void Init();
  virtual void Terminate() {}
  virtual void Poll() {}
  virtual void SetContainerName(const char* name) {}
  virtual void SetContainerDisplayName(const wchar_t* name) {}
  virtual const char* GetContainerName() { return ""; }
  virtual const wchar_t* GetDisplayName() { return L""; }
  // The target (when given) hears "device_chosen" with the device number at once.
  virtual void ShowDeviceSelector(const ContainerId& id, bool force, Cvn::Object* target, int pad);
  virtual bool IsDeviceValid(const ContainerId& id) { return true; }
  virtual int DeleteContainer(const ContainerId& id) { return kMCNotSupported; }
  virtual MCContainer* CreateContainer(const ContainerId& id) = 0;
  virtual void DestroyContainer(MCContainer* container);
};

class MCContainer {
 public:
  explicit MCContainer(const ContainerId& id) : mId(id) {}
  virtual ~MCContainer() {}
  virtual int Mount(CreateType type) = 0;
  virtual int Unmount() = 0;
  virtual int GetFreeSpace(int* bytes) = 0;
  virtual int Delete(const char* name) = 0;
  virtual int RemoveDir(const char* name) = 0;
  virtual int MakeDir(const char* name) = 0;
  virtual int GetSize(const char* name, int* bytes) = 0;
  virtual int Format() = 0;
  virtual int Unformat() = 0;
  virtual MCFile* CreateMCFile() = 0;
  virtual void DestroyMCFile(MCFile* file) = 0;
  virtual String BuildPath(const char* name) = 0;
  virtual int PrintDir(const char* dir, bool recurse) = 0;

  const ContainerId& Id() const { return mId; }
  bool IsMounted() const { return mMounted; }

 protected:
  ContainerId mId;
  bool mMounted = false;
};

class MCFile {
 public:
  explicit MCFile(MCContainer* container) : mContainer(container) {}
  virtual ~MCFile() {}
  virtual int Open(const char* name, AccessType access, CreateType create) = 0;
  virtual int Read(void* data, int bytes) = 0;
  virtual int Write(const void* data, int bytes) = 0;
  virtual int Seek(int offset, MCSeekType type) = 0;
  virtual int Close() = 0;
  virtual bool IsOpen() = 0;

  MCContainer* Container() const { return mContainer; }

 protected:
  MCContainer* mContainer;
};

extern Memcard& TheMC;
