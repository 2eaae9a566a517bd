// RndMovie: the scene object that plays a movie file into a texture as an animation: its frame
// picks the movie's frame the texture shows. This class keeps the file, whether it streams from
// the disc or loads whole, whether it loops and its texture, and saves, loads and copies them;
// opening the file and putting frames into the texture are the console back-end's, whose movie
// class takes this one's name ("Movie") and overrides SetFile, SetTex and the animatable's
// SetFrame and EndFrame.
#pragma once

#include "render/Anim.h"
#include "render/Tex.h"
#include "script/ObjPtr.h"
#include "util/FilePath.h"

class RndMovie : public RndAnimatable {
  OBJ_CLASS_NAMED("Movie")
  static Cvn::Object* NewObject() { return new RndMovie; }
  static constexpr int kRev = 8;

  RndMovie();
  // The factory "Movie".
  static void Init();

  // Revision 8: the object part, the animatable part, the file (relative to the data root), the
  // texture, stream and loop. Older revisions load; from revision 8 a file that loads whole is
  // queued with the load manager in PreLoad and opened in PostLoad.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
  // From another movie only: the object and animatable parts, loop, texture, then its file.
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The texture replaced: SetTex of the new object, or of none when it is no texture.
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  bool Loop() override { return mLoop; }

  // The back-end opens the file (streamed or whole) and sizes the texture; the base stores them.
  // A file outside the data root is refused with a notice: the movie is left without one, and an
  // override opens File(), not what it was given.
  virtual void SetFile(const FilePath& file, bool stream);
  virtual void SetTex(RndTex* tex);

  const FilePath& File() const { return mFile; }
  bool Stream() const { return mStream; }
  RndTex* Tex() const { return mTex.Ptr(); }

 private:
  // Drops a file that lies outside the data root, with a notice.
  void KeepInRoot();

  FilePath mFile;
  bool mStream;
  bool mLoop;
  ObjOwnerPtr<RndTex> mTex;
};
