// SceneFiles: objects made by name into a directory, and scene files written onto a test's disc.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Paths.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "support/TempDir.h"

// A new T named name in the directory in.
template <class T>
T* MakeNamed(const char* name, ObjectDir* in) {
  T* t = new T;
  t->SetName(name, in);
  return t;
}

// Saves the directory as the scene file on the disc, its folders made, and deletes it.
inline void WriteSceneFile(const TempDir& disc, const std::string& file, ObjectDir* dir) {
  std::filesystem::create_directories(disc.File(FileGetPath(file.c_str())));
  EXPECT_TRUE(DirLoader::SaveObjects(file.c_str(), dir)) << file;
  delete dir;
}
