// What the outfit tests share: a configuration with the outfit loader's types, a temporary disc
// as the data root, a character "char" holding an outfit loader, and outfit scene files written
// through the engine's own scene writer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "character/Char.h"
#include "character/CharMeshHide.h"
#include "character/Character.h"
#include "character/OutfitLoader.h"
#include "platform/Paths.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "script/DirLoader.h"
#include "support/SceneFiles.h"
#include "support/ScopedConfig.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"

// The loader's types: restrictions ("band", "clash", "sparse", "mirror"), loading ("wear", "named",
// "escape", "requeue").
inline const char* kOutfitTypes =
    "(band"
    "  (category"
    "    (body (outfits (b0) (b1) (b2 (hidden)) (b3)))"
    "    (instrument (outfits (i0 (unhide (body b2))) (i1 (desire (body b3))) (i2) (i3 (hide (body b1))))))"
    "  (exclusions (((instrument i2)) ((body b0)))))"
    "(clash"
    "  (category (top (outfits (t0) (t1))) (bottom (outfits (u0) (u1))))"
    "  (exclusions (((bottom u0)) ((top t0)))))"
    "(sparse (category (empty (outfits)) (lonely (outfits (l0 (hidden)))) (three (outfits (a) (b) (c)))))"
    "(mirror"
    "  (category (top (outfits (t0))) (hat (outfits (h0) (h1 (desire (top t0))))))"
    "  (exclusions (((top t0)) ((top t0)))))"
    "(wear"
    "  (category"
    "    (body (outfits (jacket) (coat)))"
    "    (instrument (path \"char/band\") (outfits (bass) (guitar)))"
    "    (prop (proxy 1) (outfits (lamp))))"
    "  (on_outfit_load_started ($path) {push_back $outfit_log $path})"
    "  (on_outfit_loaded ($cat $dir) {push_back $outfit_loaded $cat}))"
    "(named"
    "  (category (body (outfits (plain) (other) (empty))))"
    "  (create_path ($outfit $cat) {if_else {== $outfit plain} \"extra/b.vesk\" {if_else {== $outfit empty} none 7}}))"
    "(escape"
    "  (category (body (outfits (out))))"
    "  (create_path ($outfit $cat) \"../../../../outside/x.vesk\"))"
    "(member"
    "  (category"
    "    (instrument0 (outfits (guitar)))"
    "    (tempo (outfits (slow)))"
    "    (misc (outfits (hat)))"
    "    (historical (outfits (hist_x)))"
    "    (body_guitar (outfits (dream_coat)))"
    "    (body_keys (outfits (plain)))"
    "    (body_drum (outfits (early_shirt)))"
    "    (stick_left (outfits (stick))))"
    "  (on_outfit_load_started ($path) {push_back $outfit_log $path} {outfit_test_started}))"
    "(requeue"
    "  (category (body (outfits (jacket) (coat))))"
    "  (on_outfit_loaded ($cat $dir)"
    "    {if {== $requeue_left 1} {set $requeue_left 0} {$this select body coat} {$this start_load}}))";

// The pieces join into one outer list: "objects" with its types first, then extra as further
// siblings of it. So extra must be empty or hold whole, balanced lists such as "(foo 1)"; a stray
// bracket would close the configuration early.
inline std::string OutfitTestConfig(const std::string& extra = "") {
  // The explicit std::string is what makes the later + a concatenation, since two bare character
  // pointers can't be added.
  return std::string("(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Character (types))"
                     " (Trans (types)) (Group (types)) (Mesh (types)) (Mat (types)) (Tex (types))"
                     " (CharMeshHide (types)) (OutfitCoordinator (types)) (OutfitLoader (types ") +
         kOutfitTypes + "))" + extra + ")";
}

// The message written as script text, "(select body b1)": the target slot goes in front.
inline DataNode OutfitSend(Cvn::Object* o, const std::string& text) {
  // The first character of text is dropped and "(0 " put in its place, so "(select body b1)" is
  // read as "(0 select body b1)" and the name of the message lands at index 1. Text must therefore
  // start with its bracket, with no space before it. The reader returns a list of what it read, so
  // the message itself is element 0 of msg.
  DataArray* msg = DataReadString(("(0 " + text.substr(1)).c_str());
  DataArray* m = msg->Array(0);
  // The message belongs to the list around it. Taking a reference first keeps it alive when that
  // list is released on the next line.
  m->AddRef();
  msg->Release();
  DataNode r = o->Handle(m, false);
  m->Release();
  return r;
}

// The log variables the "wear" type fills, emptied.
inline void OutfitResetLogs() {
  // The type's handlers push_back onto these variables, so each needs an array before a load
  // starts. A fresh array replaces the old one, which leaves both logs empty.
  for (const char* name : {"outfit_log", "outfit_loaded"}) {
    DataArray* a = new DataArray(0);
    *DataVariable(Symbol(name)) = DataNode(a, kDataArray);
    // Gives up the reference that came with new; the variable's own node keeps the array from here
    // on.
    a->Release();
  }
}

// The texts of a log variable.
inline std::vector<std::string> OutfitLog(const char* name) {
  std::vector<std::string> out;
  const DataNode* v = DataVariable(Symbol(name));
  // A variable that holds no array reads as an empty log, not as an error.
  if (v->Type() != kDataArray) return out;
  DataArray* a = v->LiteralArray();
  // The texts are copied out, so a result taken earlier stays valid after OutfitResetLogs.
  for (int i = 0; i < a->Size(); i++) out.push_back(a->Node(i).Evaluate().LiteralStr());
  return out;
}

// The fixture owns mChar alone. The loader lives in the character's directory and is never deleted
// by itself.
class OutfitTest : public testing::Test {
 protected:
  // mOldCache is read in the initialiser list, before the body turns the cache mode off; read
  // later, it would restore the wrong value. The configuration is also in place by then, ahead of
  // the first object made from it.
  explicit OutfitTest(const std::string& extraConfig = "")
      : mConfig(OutfitTestConfig(extraConfig).c_str()), mOldCache(DirLoader::CacheMode()) {
    // Source-form files, which keep their objects' notes.
    DirLoader::SetCacheMode(false);
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndTex);
    REGISTER_OBJ_FACTORY(RndDir);
    CharInit();
    // A static outlives the test that set it, so it is put back here for the next one.
    OutfitLoader::sDisableAll = false;
    OutfitResetLogs();
    mChar = MakeChar("char");
    mLoader = MakeLoader(mChar, "wear", "char/x");
  }
  ~OutfitTest() override {
    // Deleted before the check below, because loads still in flight would belong to the
    // character's loader. The configuration and the disc are members, so they are still there at
    // this point.
    delete mChar;
    EXPECT_TRUE(TheLoadMgr.Loaders().empty()) << "a load outlived its character";
    DirLoader::SetCacheMode(mOldCache);
  }

  // The character is named into itself, which makes it its own directory. The caller deletes it.
  static Character* MakeChar(const char* name) {
    Character* c = new Character;
    c->SetName(name, c);
    return c;
  }
  static OutfitLoader* MakeLoader(ObjectDir* in, const char* type, const char* dir,
                                  const char* name = "OutfitLoader.outfit") {
    // Named into the directory first, so the loader already has its place when the directory
    // property and the type are set. That directory keeps it; callers only borrow the pointer.
    OutfitLoader* l = new OutfitLoader;
    l->SetName(name, in);
    l->SetProperty(Symbol("directory"), DataNode(dir));
    l->SetType(Symbol(type));
    return l;
  }

  // Writes a scene file whose root directory fill populates.
  void WriteOutfit(const std::string& file, const std::function<void(RndDir*)>& fill) {
    // Named after the last part of the path and placed in itself, as the root of its own scene.
    // The objects fill makes must go into this directory to end up in the file.
    RndDir* dir = new RndDir;
    dir->SetName(FileGetName(file.c_str()), dir);
    fill(dir);
    WriteSceneFile(mDisc, file, dir);
  }
  // A file with one mesh of that name.
  void WriteMeshOutfit(const std::string& file, const char* mesh) {
    // Capturing by reference is fine because WriteOutfit runs the function before it returns.
    WriteOutfit(file, [&](RndDir* d) { MakeNamed<RndMesh>(mesh, d); });
  }

  // Gives -2 for a category the loader's type lacks, so a misspelt name fails the comparison and
  // doesn't crash the test.
  static int Shown(OutfitLoader* l, const char* cat) {
    OutfitLoader::Category* c = l->FindCategory(Symbol(cat), false);
    return c ? c->mShown : -2;
  }

  // Declared first, so the disc is built before the other members and destroyed after them.
  TempDisc mDisc;
  ScopedConfig mConfig;
  bool mOldCache;
  Character* mChar;
  OutfitLoader* mLoader;
};
