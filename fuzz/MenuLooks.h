// MenuLooks: what the menu widgets' fuzz targets share: objects made in a directory, looks saved
// by the engine's own code and let go, the monospace label look their labels take, and the run of
// one input: an object of the class its first byte names, loaded, worked and read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "TextScene.h"
#include "render/Text.h"
#include "script/DirLoader.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "ui/UILabelDir.h"
#include "util/LoadMgr.h"

template <class T>
T* LookIn(const char* name, ObjectDir* dir) {
  T* t = new T;
  t->SetName(name, dir);
  return t;
}

inline void LookSave(const char* file, ObjectDir* dir) {
  DirLoader::SaveObjects(file, dir);
  delete dir;
}

// A label directory whose template text has a monospace font of the printable characters.
inline void WriteMonoLook(const char* file) {
  UILabelDir* look = new UILabelDir;
  look->SetName("look", look);
  std::string chars;
  for (int c = 32; c <= 126; c++) chars += char(c);
  RndText* text = LookIn<RndText>("template.txt", look);
  text->SetFont(MakePackedFont(look, "mono.font", chars, 8, [](uint8_t) { return 1.0f; }, true));
  look->SetTextObj(text);
  LookSave(file, look);
}

// The first byte: bit 0 little-endian, bits 1 to 3 the class (an index into classes; any other
// input is passed over); the rest is the object's stored form. It must load leaving no revision
// behind, be worked, save and read back to the same bytes.
template <size_t N, class Work>
int FuzzMenuObject(const uint8_t* data, size_t size, const char* const (&classes)[N], Work work) {
  if (size == 0 || size > (1 << 16)) return 0;
  size_t cls = (data[0] >> 1) & 7;
  if (cls >= N) return 0;
  Cvn::Object* o = Cvn::Object::NewObject(Symbol(classes[cls]));
  FuzzCheck(o != nullptr);
  {
    FuzzStream s(data, size);
    o->Load(s);
  }
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  TheLoadMgr.Poll();
  work(o);
  FuzzCheckReadsBack(o);
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  delete o;
  TheTaskMgr.ClearTasks();
  return 0;
}
