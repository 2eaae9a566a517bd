// TextFile: the scriptable object of class "File" that is also a text stream; scripts send it
// print, printf and reflect, and what it prints goes to its attached file.
#pragma once

#include "script/Object.h"
#include "util/TextStream.h"

class File;

// Without an attached file every message does nothing (and answers 0). Naming the object closes
// the file it had; nothing in the scripts attaches one, only code (SetFile).
class TextFile : public Cvn::Object, public TextStream {
 public:
  static Symbol StaticClassName() {
    static const Symbol sClassName("File");
    return sClassName;
  }
  Symbol ClassName() const override { return StaticClassName(); }
  DataNode Handle(DataArray* msg, bool warn) override;
  static Cvn::Object* NewObject() { return new TextFile; }

  TextFile() : mFile(nullptr) {}
  ~TextFile() override;

  void SetName(const char* name, ObjectDir* dir) override;
  using Cvn::Object::Print;
  // Each character on its own, flushed; a line feed not followed by a carriage return is written
  // as CR LF.
  void Print(const char* text) override;
  // Takes the file over (null detaches); it is deleted with the object or when it is named.
  void SetFile(File* file);

 private:
  DataNode OnPrint(DataArray* msg);
  DataNode OnPrintf(DataArray* msg);
  DataNode OnReflect(DataArray* msg);

  File* mFile;
};
