// TextFile: its script messages and its byte-at-a-time output.
#include "script/TextFile.h"

#include "platform/Debug.h"
#include "platform/File.h"
#include "script/DataArray.h"
#include "util/MakeString.h"

// Print and printf messages evaluate their arguments and write text to the attached file, which
// this object owns; reflect sends debug output here while its arguments are evaluated. SetFile is
// the one place where the file changes hands.
TextFile::~TextFile() { SetFile(nullptr); }

void TextFile::SetFile(File* file) {
  // Without this test, setting the same file again would delete it and keep the dead pointer.
  if (file == mFile) return;
  delete mFile;
  mFile = file;
}

void TextFile::SetName(const char* name, ObjectDir* dir) {
  Cvn::Object::SetName(name, dir);
  SetFile(nullptr);
}

void TextFile::Print(const char* text) {
  if (!mFile || !text) return;
  for (const char* p = text; *p; p++) {
    // "a\nb" goes out as a, CR, LF, b, while "\n\r" passes unchanged. At the end of the text p[1]
    // is the terminator.
    if (*p == '\n' && p[1] != '\r') {
      static const char kCR = '\r';
      mFile->Write(&kCR, 1);
      mFile->Flush();
    }
    mFile->Write(p, 1);
    mFile->Flush();
  }
}

BEGIN_HANDLERS(TextFile)
  HANDLE(print, OnPrint)
  HANDLE(printf, OnPrintf)
  HANDLE(reflect, OnReflect)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

DataNode TextFile::OnPrint(DataArray* msg) {
  if (!mFile) return DataNode(0);
  for (int i = 2; i < msg->Size(); i++) msg->Evaluate(i).Print(*this, true);
  return DataNode(0);
}

DataNode TextFile::OnPrintf(DataArray* msg) {
  if (!mFile || msg->Size() < 3) return DataNode(0);
  FormatString fs(msg->Str(2));
  for (int i = 3; i < msg->Size(); i++) fs << msg->Evaluate(i);
  Print(fs.Str());
  return DataNode(0);
}

DataNode TextFile::OnReflect(DataArray* msg) {
  if (!mFile) return DataNode(0);
  // The earlier target is put back afterwards, so one reflect can run inside another.
  TextStream* old = TheDebug.Reflect();
  TheDebug.SetReflect(this);
  for (int i = 2; i < msg->Size(); i++) msg->Evaluate(i);
  TheDebug.SetReflect(old);
  return DataNode(0);
}
