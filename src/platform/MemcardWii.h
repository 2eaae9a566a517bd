// MemcardWii: the save device over the console's flash: save files are plain storage files.
#pragma once

#include "platform/Memcard.h"
#include "sdk/nand/NAND.h"

class MemcardWii : public Memcard {
  OBJ_ABSTRACT_CLASS(MemcardWii)

 public:
  MCContainer* CreateContainer(const ContainerId& id) override;
};

class MCContainerWii : public MCContainer {
 public:
  explicit MCContainerWii(const ContainerId& id) : MCContainer(id) {}
  int Mount(CreateType type) override;
  int Unmount() override;
  int GetFreeSpace(int* bytes) override { return kMCNotSupported; }
  int Delete(const char* name) override { return kMCNotSupported; }
  int RemoveDir(const char* name) override { return kMCNotSupported; }
  int MakeDir(const char* name) override { return kMCNotSupported; }
  int GetSize(const char* name, int* bytes) override { return kMCNotSupported; }
  int Format() override { return kMCNotSupported; }
  int Unformat() override { return kMCNotSupported; }
  MCFile* CreateMCFile() override;
  void DestroyMCFile(MCFile* file) override;
  String BuildPath(const char* name) override { return String(name); }
  int PrintDir(const char* dir, bool recurse) override { return kMCNotSupported; }
};

// Every operation answers a save result code. A file opened for writing is stored whole when it
// is closed: a save cut short leaves the file as it was.
class MCFileWii : public MCFile {
 public:
  explicit MCFileWii(MCContainer* container) : MCFile(container) {}
  ~MCFileWii() override;
  // The file is opened for reading and writing whatever access asks for.
  int Open(const char* name, AccessType access, CreateType create) override;
  // Fewer bytes than asked (a file shorter than its reader expects) is a wrong length.
  int Read(void* data, int bytes) override;
  int Write(const void* data, int bytes) override;
  int Seek(int offset, MCSeekType type) override;
  int Close() override;
  bool IsOpen() override { return mOpen; }

  static int DeleteFile(const char* name);
  // 0 when the file has exactly the length, 5 when not; 8 when it does not exist.
  static int ValidateFile(const char* name, int expectedLength);
  // From the storage's free space: 6 for fewer bytes than blocks x 16 KB, 15 for fewer free file
  // entries than inodes.
  static int CheckTotalSpace(int blocks, int inodes);
  // Whether blocks and inodes more could be made now.
  static int CheckOpenSpace(int blocks, int inodes);
  // In save blocks (16 KB), or -1.
  static int GetFreeUserBlocks();
  static int GetFreeInodes();
  // The save result code of a storage result.
  static int MapResult(int nandResult);

 private:
  NANDFileInfo mFile;
  bool mOpen = false;
};
