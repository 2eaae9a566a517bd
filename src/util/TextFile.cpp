// Text files: line-end conversion and the rotating log.
#include "util/TextFile.h"

#include <cstring>

#include "platform/File.h"
#include "util/MakeString.h"

TextFileStream::TextFileStream(const char* file, bool alternate)
    : mFile(file, alternate ? FileStream::kAppend : FileStream::kWrite, true) {}

void TextFileStream::Print(const char* text) {
  if (!text) return;
  // Runs without a bare line feed go out whole.
  const char* run = text;
  for (const char* p = text; *p; p++) {
    if (*p == '\n' && p[1] != '\r') {
      mFile.Write(run, int(p - run));
      mFile.Write("\r\n", 2);
      run = p + 1;
    }
  }
  mFile.Write(run, int(std::strlen(run)));
}

LogFile::LogFile(const char* pattern) : mPattern(pattern) {}

LogFile::~LogFile() { delete mFile; }

void LogFile::Print(const char* text) {
  if (!mFile) Reset();
  mFile->Print(text);
  mFile->Stream().Flush();
  mWritten = true;
}

void LogFile::Reset() {
  if (mFile && !mWritten) return;
  delete mFile;
  FileStat st;
  String name, previous;
  for (;;) {
    name = MakeString(mPattern.c_str(), mNextNumber++);
    // A pattern without a number names one file: take it even if it exists.
    if (FileGetStat(name.c_str(), &st) != 0 || name == previous) break;
    previous = name;
  }
  mCurrentName = name;
  mFile = new TextFileStream(name.c_str(), false);
  mWritten = false;
}
