// Text files: TextFileStream writes text with DOS line ends; LogFile writes to the next free
// numbered file.
#pragma once

#include "util/FileStream.h"
#include "util/String.h"
#include "util/TextStream.h"

class TextFileStream : public TextStream {
 public:
  // Opens the file for writing (appending when `alternate` is set).
  TextFileStream(const char* file, bool alternate);
  // Every "\n" not followed by "\r" is written as "\r\n".
  void Print(const char* text) override;
  bool Fail() { return mFile.Fail(); }
  FileStream& Stream() { return mFile; }

 private:
  FileStream mFile;
};

class LogFile : public TextStream {
 public:
  // The pattern holds one integer conversion, numbering the files.
  explicit LogFile(const char* pattern);
  ~LogFile() override;
  // Opens a file first when none is open, writes and flushes.
  void Print(const char* text) override;
  // Keeps the current file while nothing was written to it; otherwise moves to the next free name.
  void Reset();
  const char* CurrentName() const { return mCurrentName.c_str(); }
  // Set by the log's owner and read by its writers; Print does not look at it.
  bool Active() const { return mActive; }
  void SetActive(bool on) { mActive = on; }

 private:
  String mPattern;
  int mNextNumber = 0;
  bool mWritten = false;
  TextFileStream* mFile = nullptr;
  String mCurrentName;
  bool mActive = false;
};
