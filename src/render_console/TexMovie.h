// TexMovie: the scene object that plays a movie of the video kit into its output texture through
// a Movie. On this console a movie begun by file name opens nothing and drawing into the texture
// is empty, so a texture movie starts, ends at its first poll and leaves its texture as Enter
// cleared it, black; its saved form, properties and messages are whole all the same.
#pragma once

#include "render/Draw.h"
#include "render/Poll.h"
#include "render/Tex.h"
#include "render_console/Movie.h"
#include "script/ObjPtr.h"
#include "util/FilePath.h"

class TexMovie : public RndDrawable, public RndPollable {
  OBJ_CLASS(TexMovie)
  static constexpr int kRev = 2;

  TexMovie();
  ~TexMovie() override;

  // Revision 2: the object part, the drawable part, the object part again, the output texture's
  // name, loop, preload, the movie file (relative to the root), draw_pre_clear (revision 2 on).
  // After loading, the type's change_file handler may give another file; then the movie begins.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  // The roles' parts; from another texture movie its texture, flags and file.
  void Copy(const Cvn::Object* from, CopyType type) override;
  // The output texture replaced: the movie ends, the texture becomes the new object (or none).
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  void Highlight() override { RndDrawable::Highlight(); }

  // While showing with a texture: a movie that has ended is ended.
  void Poll() override;
  // The texture cleared to opaque black.
  void Enter() override;
  // A movie that is not preloaded ends.
  void Exit() override;
  void DrawShowing() override {}
  void DrawPreClear() override;
  void UpdatePreClearState() override;

  // Ends the movie, then begins it again when there is a file and a texture.
  void BeginMovie();
  void SetFile(const FilePath& file);

  RndTex* OutputTexture() const { return mTex.Ptr(); }
  const FilePath& MovieFile() const { return mFile; }
  Movie& GetMovie() { return mMovie; }

 private:
  // Empty on this console.
  void DrawToTexture() {}
  DataNode OnPlayMovie(DataArray* msg);

  ObjOwnerPtr<RndTex> mTex;
  bool mLoop;
  bool mPreload;
  bool mDrawPreClear;
  FilePath mFile;
  Movie mMovie;
};
