// scenetool: makes a scene file from a description in script text, through the engine's own
// save code: its source form (FILE, little-endian) and its platform form (gen/*.vesk_wii,
// big-endian), both read back through the loader before the tool succeeds.
//
//   scenetool DESCRIPTION ROOT FILE [--config CONFIG_ROOT]
//
// FILE is the scene file's path in the data root ROOT; the tool boots on the configuration that
// root holds compiled (config/gen/tqgame*.dtb), or CONFIG_ROOT's. The description:
//
//   (class ObjectDir)                       ; the directory's class (ObjectDir by default)
//   (type NAME)                             ; the directory's type (a sound bank's kind)
//   (note "...")                            ; the directory's note (the source form keeps notes)
//   (props (name value) ...)                ; typed values of the directory
//   (send (MESSAGE ...) ...)                ; messages to the directory, once all is made
//   (objects
//      (Object name (note "...") (type NAME) (props (name value) ((LIST INDEX) value) ...))
//      (Trans name (pos X Y Z) (rot X Y Z) (scale X Y Z))   ; a transform's place, degrees
//      (Mesh name (mesh (SHAPE ...) [(offset X Y Z)] [(color R G B [A])]))   ; a generated shape (MeshGen.h)
//      (Tex name (draw (PICTURE W H ...) [(format F)] [(mips 0)]))   ; a drawn picture (TexGen.h)
//      (TransAnim name (send (set_trans T) (add_trans_key X Y Z FRAME)))   ; messages, in order
//      (CamShot name (look ...)) (WorldCrowd name (placements ...)) (LightPreset name (capture ...))
//                                              ; a venue's shots, crowds and presets (VenueGen.h)
//      (Mesh name (char (tube ...)))      ; a character's parts and clips (CharGen.h), with
//      ...)                                ; (skeleton) giving the directory the shared bones
//
// The classes are the object system's (Object, ObjectDir), the audio engine's (sound banks,
// faders, sequences, samples, sound effects, effect sends, emitters, MIDI instruments), every
// class of the renderer's start-up, the UI's, the skeletons' (CharBoneDir, CharBone), and those
// of later subsystems their start-up functions register (SceneClasses.cpp, a line each: the
// track's, the HUD's). Every object is made before any property is set, so a value may name any
// object of the directory; a list given to a list property (a group's
// children) is inserted element by element, and an element that is itself a list of (name value)
// is a record (a sound effect's map): a new one is inserted and each named field set, fields
// that are records in turn (its envelope) likewise, and fields that are lists (an outfit
// configuration's materials) element by element. Places come after the properties (a parent
// set by trans_parent), shapes and pictures last: a skinned shape reads its bones' world places,
// a picture is converted into FOLDER/gen/NAME.png_wii (NAME the texture's name less ".tex") and
// read back as the texture's file FOLDER/NAME.png. Samples read their converted files from the
// root as they are made (tools/sampletool makes those). A directory naming other scene files
// (proxies) is read back with them, so those are made first. Any notice while the description is
// read or the scene saved and loaded fails the tool.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../common/DescriptionTool.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "audio/Synth.h"
#include "render/Dir.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "math/Rot.h"
#include "render/Tex.h"
#include "scenetool/CharGen.h"
#include "scenetool/MeshGen.h"
#include "scenetool/SceneClasses.h"
#include "scenetool/TexGen.h"
#include "scenetool/VenueGen.h"
#include "mkbitmap/BitmapTool.h"
#include "script/DataContext.h"
#include "script/DataFile.h"
#include "platform/System.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "sdk/dvd/DVD.h"
#include "util/LoadMgr.h"
#include "util/Symbol.h"

namespace {
int Usage() {
  std::fprintf(stderr, "usage: scenetool DESCRIPTION ROOT FILE [--config ROOT]\n");
  return 2;
}

DataArrayPtr NamePath(Symbol name) {
  DataArrayPtr path;
  path->Resize(1);
  path->Node(0) = name;
  return path;
}

// True when the class answers the path as a list of its own (it has a size).
bool IsListPath(Cvn::Object* obj, DataArray* path) {
  DataNode size;
  return obj->SyncProperty(size, path, 0, kPropSize);
}
bool IsListProperty(Cvn::Object* obj, Symbol name) { return IsListPath(obj, NamePath(name).Ptr()); }

// The path with one more key.
DataArrayPtr PathWith(DataArray* path, const DataNode& key) {
  DataArrayPtr at;
  at->Resize(path->Size() + 1);
  for (int i = 0; i < path->Size(); i++) at->Node(i) = path->Node(i);
  at->Node(path->Size()) = key;
  return at;
}

void InsertList(Cvn::Object* obj, DataArray* path, DataArray* values, ObjectDir* dir);

// ((name value) ...): a record's fields, where a list of records is ((...) ...).
bool IsRecord(DataArray* v) {
  return v->Size() > 0 && v->Type(0) == kDataArray && v->Array(0)->Size() > 0 && v->Array(0)->Type(0) == kDataSymbol;
}

// The fields of a record at path: (field value) each, a record again when the value is a list
// of (name value), a list again when the field is a list (a record's own list of records).
void SetFields(Cvn::Object* obj, DataArray* path, DataArray* fields, ObjectDir* dir) {
  for (int f = 0; f < fields->Size(); f++) {
    DataArray* field = fields->Array(f);
    if (!field || field->Size() != 2 || field->Type(0) != kDataSymbol) {
      TheDebug.Notify(kNoticeObjects, "%s: each field of a record is (name value)", Cvn::PathName(obj));
      continue;
    }
    DataArrayPtr at = PathWith(path, field->Node(0));
    if (field->Type(1) == kDataArray && !IsRecord(field->Array(1)) && IsListPath(obj, at.Ptr())) {
      InsertList(obj, at.Ptr(), field->Array(1), dir);
    } else if (field->Type(1) == kDataArray) {
      SetFields(obj, at.Ptr(), field->Array(1), dir);
    } else {
      obj->SetProperty(at.Ptr(), field->Node(1));
    }
  }
}

// A list value for a list property: each element inserted at the end, names standing for the
// directory's objects, records made and filled in. A quoted text that names no object is text
// (a list of file paths).
void InsertList(Cvn::Object* obj, DataArray* path, DataArray* values, ObjectDir* dir) {
  const char* name = path->Node(path->Size() - 1).LiteralStr(path);
  for (int k = 0; k < values->Size(); k++) {
    const DataNode& v = values->Node(k);
    if (v.Type() == kDataArray) {
      int end = obj->PropertySize(path);
      DataArrayPtr at = PathWith(path, DataNode(end));
      obj->InsertProperty(at.Ptr(), DataNode(0));
      SetFields(obj, at.Ptr(), values->Array(k), dir);
      continue;
    }
    if (v.Type() == kDataSymbol && !dir->FindObject(v.LiteralStr(values), false)) {
      TheDebug.Notify(kNoticeScene, "%s: %s names no object %s", Cvn::PathName(obj), name, v.LiteralStr(values));
      continue;
    }
    int end = obj->PropertySize(path);
    obj->InsertProperty(PathWith(path, DataNode(end)).Ptr(), v);
  }
}

// The values of (props (name value) ...): each stored as written, lists as lists.
void SetProps(Cvn::Object* obj, DataArray* props, ObjectDir* dir) {
  if (!props) return;
  for (int i = 1; i < props->Size(); i++) {
    DataArray* p = props->Array(i);
    if (!p || p->Size() != 2) {
      TheDebug.Notify(kNoticeScene, "%s: each of props is (name value)", Cvn::PathName(obj));
      continue;
    }
    // ((LIST INDEX) value): one element of a list property that has its slots already.
    if (p->Type(0) == kDataArray) {
      obj->SetProperty(p->Array(0), p->Node(1));
      continue;
    }
    Symbol name = p->Sym(0);
    if (p->Type(1) == kDataArray && IsListProperty(obj, name)) {
      InsertList(obj, NamePath(name).Ptr(), p->Array(1), dir);
    } else {
      obj->SetProperty(name, p->Node(1));
    }
  }
}

void SetNote(Cvn::Object* obj, DataArray* desc) {
  if (DataArray* note = desc->FindArray(Symbol("note"), false)) obj->SetNote(note->Str(1));
}

// (pos X Y Z), (rot X Y Z) in degrees and (scale X Y Z): a transform's place in its parent,
// which no property holds.
void PlaceTransform(Cvn::Object* obj, DataArray* desc) {
  DataArray* parts[3] = {desc->FindArray(Symbol("pos"), false), desc->FindArray(Symbol("rot"), false),
                         desc->FindArray(Symbol("scale"), false)};
  if (!parts[0] && !parts[1] && !parts[2]) return;
  auto* trans = dynamic_cast<RndTransformable*>(obj);
  if (!trans) {
    TheDebug.Notify(kNoticeScene, "%s: only a transform takes (pos), (rot) and (scale)", Cvn::PathName(obj));
    return;
  }
  Vector3 v[3] = {Vector3(), Vector3(), Vector3(1, 1, 1)};
  for (int p = 0; p < 3; p++) {
    if (!parts[p]) continue;
    bool ok = parts[p]->Size() == 4;
    for (int i = 1; ok && i < 4; i++) ok = parts[p]->Type(i) == kDataInt || parts[p]->Type(i) == kDataFloat;
    if (!ok) {
      TheDebug.Notify(kNoticeScene, "%s: (%s) takes three numbers", Cvn::PathName(obj), parts[p]->Sym(0).Str());
      return;
    }
    v[p] = Vector3(parts[p]->Float(1), parts[p]->Float(2), parts[p]->Float(3));
  }
  Transform xfm;
  MakeRotMatrix(v[1] * kDegToRad, xfm.m, false);
  Scale(v[2], xfm.m, xfm.m);
  xfm.v = v[0];
  trans->SetLocalXfm(xfm);
}

// (send (MESSAGE ARG ...) ...): messages the object handles once it is placed, for what only a
// message sets (an animation's keys and target). A message nobody answers is a notice.
void SendMessages(Cvn::Object* obj, DataArray* sends) {
  for (int i = 1; i < sends->Size(); i++) {
    DataArray* m = sends->Type(i) == kDataArray ? sends->Array(i) : nullptr;
    if (!m || m->Size() < 1 || m->Type(0) != kDataSymbol) {
      TheDebug.Notify(kNoticeScene, "%s: each of send is (MESSAGE ARG ...)", Cvn::PathName(obj));
      continue;
    }
    DataArrayPtr msg;
    msg->Resize(m->Size() + 1);
    msg->Node(0) = DataNode(obj);
    for (int k = 0; k < m->Size(); k++) msg->Node(k + 1) = m->Node(k);
    obj->Handle(msg.Ptr(), true);
  }
}

// (mesh (SHAPE ...)): the shape written into a mesh (MeshGen.h lists them).
void MakeMesh(Cvn::Object* obj, DataArray* spec, ObjectDir* dir) {
  auto* mesh = dynamic_cast<RndMesh*>(obj);
  if (!mesh) {
    TheDebug.Notify(kNoticeScene, "%s: only a mesh takes (mesh)", Cvn::PathName(obj));
    return;
  }
  GenMesh gen;
  if (GenFromDescription(spec, dir, gen, Cvn::PathName(obj))) GenApply(gen, dir, mesh);
}

// (draw (PICTURE W H ...) [(format F)] [(mips 0|1)]): the picture drawn, converted into the
// root beside the scene (FOLDER/gen/SCENE_NAME.png_wii, NAME the texture's name without ".tex")
// and read into the texture as its file FOLDER/SCENE_NAME.png. The scene's name keeps apart the
// pictures of textures named alike in several scenes, which are made at once.
void DrawTex(Cvn::Object* obj, DataArray* spec, const char* file) {
  auto* tex = dynamic_cast<RndTex*>(obj);
  if (!tex) {
    TheDebug.Notify(kNoticeScene, "%s: only a texture takes (draw)", Cvn::PathName(obj));
    return;
  }
  GenImage img;
  if (!DrawFromDescription(spec, img, Cvn::PathName(obj))) return;
  BitmapFormat format = BitmapFormat::kAuto;
  if (DataArray* f = spec->FindArray(Symbol("format"), false)) {
    if (f->Size() != 2 || f->Type(1) != kDataSymbol || !ParseBitmapFormat(f->Str(1), format)) {
      TheDebug.Notify(kNoticeScene, "%s: (format) is auto, rgba8, i8, ci8, dxt1 or dxt1a", Cvn::PathName(obj));
      return;
    }
  }
  bool mips = true;
  if (DataArray* m = spec->FindArray(Symbol("mips"), false)) mips = m->Size() == 2 && m->Type(1) == kDataInt && m->Int(1) != 0;
  RndBitmap source, converted;
  BitmapFromRGBA(img.width, img.height, img.rgba.data(), source);
  std::string error;
  std::string name = obj->Name();
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tex") == 0) name.resize(name.size() - 4);
  name = std::string(FileGetBase(file)) + "_" + name;
  std::string folder = FileGetPath(file);
  std::string png = (folder.empty() ? "" : folder + "/") + name + ".png";
  std::string out = std::string(DVDRoot()) + "/" + (folder.empty() ? "" : folder + "/") + "gen/" + name + ".png_wii";
  if (!ConvertBitmap(source, format, mips, converted, error) || !WriteConverted(converted, out, error)) {
    TheDebug.Notify(kNoticeScene, "%s: %s", Cvn::PathName(obj), error.c_str());
    return;
  }
  tex->SetBitmap(FilePath(FileRoot(), png.c_str()));
  if (tex->Width() != img.width) TheDebug.Notify(kNoticeScene, "%s: %s does not read back", Cvn::PathName(obj), out.c_str());
}

// The directory the description makes, named after the file.
ObjectDir* Build(DataArray* desc, const char* file) {
  Symbol cls("ObjectDir");
  if (DataArray* c = desc->FindArray(Symbol("class"), false)) cls = c->Sym(1);
  ObjectDir* dir = dynamic_cast<ObjectDir*>(Cvn::Object::NewObject(cls));
  if (!dir) {
    TheDebug.Notify(kNoticeScene, "%s: %s makes no directory", file, cls);
    return nullptr;
  }
  dir->SetName(FileGetBase(file), dir);
  // Names in values resolve in the directory.
  Cvn::Object* oldThis = DataSetThis(dir);
  SetNote(dir, desc);
  if (DataArray* type = desc->FindArray(Symbol("type"), false)) {
    if (type->Size() == 2 && type->Type(1) == kDataSymbol) {
      dir->SetType(type->Sym(1));
    } else {
      TheDebug.Notify(kNoticeScene, "%s: (type NAME) names one type", file);
    }
  }
  DataArray* objects = desc->FindArray(Symbol("objects"), false);
  std::vector<std::pair<Cvn::Object*, DataArray*>> made;
  for (int i = 1; objects && i < objects->Size(); i++) {
    DataArray* o = objects->Array(i);
    if (!o || o->Size() < 2) continue;
    Cvn::Object* obj = Cvn::Object::NewObject(o->Sym(0));
    if (!obj) continue;
    if (dir->FindObject(o->Str(1), false)) {
      TheDebug.Notify(kNoticeScene, "%s: the name %s is used twice", file, o->Str(1));
    }
    obj->SetName(o->Str(1), dir);
    SetNote(obj, o);
    // Its type (the configuration's "objects" CLASS "types" entry) before its properties.
    if (DataArray* type = o->FindArray(Symbol("type"), false)) {
      if (type->Size() == 2 && type->Type(1) == kDataSymbol) {
        obj->SetType(type->Sym(1));
      } else {
        TheDebug.Notify(kNoticeScene, "%s: (type NAME) names one type", Cvn::PathName(obj));
      }
    }
    made.emplace_back(obj, o);
  }
  CharGenMakeSkeleton(desc, dir);
  SetProps(dir, desc->FindArray(Symbol("props"), false), dir);
  for (auto& [obj, o] : made) SetProps(obj, o->FindArray(Symbol("props"), false), dir);
  for (auto& [obj, o] : made) PlaceTransform(obj, o);
  for (auto& [obj, o] : made) {
    if (DataArray* m = o->FindArray(Symbol("send"), false)) SendMessages(obj, m);
  }
  // Shapes and pictures once every property and place is set: a skinned shape reads its bones'.
  for (auto& [obj, o] : made) {
    if (DataArray* d = o->FindArray(Symbol("draw"), false)) DrawTex(obj, d, file);
    if (DataArray* m = o->FindArray(Symbol("mesh"), false)) MakeMesh(obj, m, dir);
    if (DataArray* c = o->FindArray(Symbol("char"), false)) CharGenObject(obj, c, dir);
  }
  // A venue's shots, crowds and light presets, once everything they read is made.
  for (auto& [obj, o] : made) VenueGenObject(obj, o, dir);
  // The directory's own messages last, once everything they may act on is made.
  if (DataArray* m = desc->FindArray(Symbol("send"), false)) SendMessages(dir, m);
  DataSetThis(oldThis);
  return dir;
}

// Loads the file back in the form the cache mode picks; the number of objects it holds, or -1.
int ReadBack(const char* file, bool platform) {
  DirLoader::SetCacheMode(platform);
  ObjectDir* d = DirLoader::LoadObjects(FilePath(FileRoot(), file), nullptr, nullptr);
  if (!d) return -1;
  int n = d->HashTable().NumEntries();
  delete d;
  return n;
}

// The configuration the game boots with, as the data root holds it (compiled): the pre-start
// tree, the full one merged over it.
bool ReadConfig(const char* root) {
  DVDSetRoot(root);
  DataArray* tree = nullptr;
  for (const char* name : {"config/tqgame_preinit.dta", "config/tqgame.dta"}) {
    DataArray* part = DataReadFile(name, false);
    if (!part) {
      std::fprintf(stderr, "scenetool: the configuration %s is not in %s\n", name, root);
      if (tree) tree->Release();
      return false;
    }
    if (tree) {
      DataMergeTags(part, tree);
      tree->Release();
    }
    tree = part;
  }
  SetSystemConfig(tree);
  tree->Release();
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (!(argc == 4 || (argc == 6 && std::string(argv[4]) == "--config"))) return Usage();
  // The configuration comes from the root being made unless another root is named.
  const char* config = argc == 6 ? argv[5] : argv[2];
  const char* input = argv[1];
  const char* root = argv[2];
  const char* file = argv[3];

  ToolStart("scenetool");
  if (!ReadConfig(config)) return 1;
  Synth::RegisterClasses();
  TheLoadMgr.RegisterFactory("wav", WavFactory);
  SceneToolClasses();
  DataArray* desc = ToolReadDescription(input);
  if (!desc) return 1;

  // Written through the engine's file layer into the data root; the tool makes the folders.
  DVDSetRoot(root);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(root) / FileGetPath(file), ec);
  std::filesystem::create_directories(std::filesystem::path(root) / FileGetPath(DirLoader::CachedPath(file, true)), ec);

  ObjectDir* dir = Build(desc, file);
  desc->Release();
  bool ok = dir && gToolNotices == 0;
  int objects = dir ? dir->HashTable().NumEntries() : 0;
  for (bool platform : {false, true}) {
    if (!ok) break;
    DirLoader::SetCacheMode(platform);
    ok = DirLoader::SaveObjects(file, dir);
  }
  delete dir;
  // Both forms must load as they were made, with every object.
  for (bool platform : {false, true}) {
    if (!ok) break;
    int back = ReadBack(file, platform);
    if (back != objects) {
      std::fprintf(stderr, "scenetool: the %s form of %s reads back with %d names, not %d\n",
                   platform ? "platform" : "source", file, back, objects);
      ok = false;
    }
  }
  if (!ok || gToolNotices > 0) {
    std::fprintf(stderr, "scenetool: %s is not made\n", file);
    return 1;
  }
  return 0;
}
