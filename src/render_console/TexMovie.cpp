// TexMovie: the saved form, the movie's beginning and end, the texture's clearing, messages and
// properties.
#include "render_console/TexMovie.h"

#include "math/Color.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

// The defaults match those Load falls back on: looping, not preloaded, drawn before the clear.
TexMovie::TexMovie() : mTex(this), mLoop(true), mPreload(false), mDrawPreClear(true) {}

// Movie's destructor does not end its movie, so it has to be ended here.
TexMovie::~TexMovie() { mMovie.End(); }

// Load reads these fields back in exactly this order, the object part twice included; a field
// added here needs a higher kRev and a check on it in Load.
void TexMovie::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  RndDrawable::Save(s);
  Cvn::Object::Save(s);
  s << (mTex ? mTex->Name() : "");
  s << uint8_t(mLoop) << uint8_t(mPreload);
  WriteFilePath(s, mFile);
  s << uint8_t(mDrawPreClear);
}

void TexMovie::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  Cvn::Object::Load(s);
  RndDrawable::Load(s);
  Cvn::Object::Load(s);
  char name[128];
  s.ReadString(name, sizeof(name));
  // A name that finds nothing, or finds something other than a texture, leaves mTex null, and
  // BeginMovie then begins nothing.
  mTex = Dir() ? dynamic_cast<RndTex*>(Dir()->FindObject(name, false)) : nullptr;
  uint8_t loop = 1, preload = 0, preClear = 1;
  s >> loop >> preload;
  mLoop = loop != 0;
  mPreload = preload != 0;
  ReadFilePath(s, mFile);
  // A revision 1 stream has no such byte: reading it would consume what follows, so preClear stays
  // 1.
  if (rev >= 2) s >> preClear;
  mDrawPreClear = preClear != 0;
  // The type may choose another file.
  static Message& sChangeFile = *new Message(Symbol("change_file"), DataNode());
  // The message is static and shared by every load, so its argument is set anew each time.
  sChangeFile.Arg(0) = DataNode(FileRelativePath(FilePath::sRoot.c_str(), mFile.c_str()));
  DataNode file = HandleType(sChangeFile);
  // Any answer but a string keeps the file just read.
  if (file.Type() == kDataString) mFile.Set(FilePath::sRoot.c_str(), file.Str());
  UpdatePreClearState();
  FilePathTracker root(FileRoot());
  BeginMovie();
}

void TexMovie::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  RndDrawable::Copy(from, type);
  Cvn::Object::Copy(from, type);
  const TexMovie* m = dynamic_cast<const TexMovie*>(from);
  // A source of another class has only its base parts copied.
  if (!m || m == this) return;
  mTex = m->mTex.Ptr();
  mLoop = m->mLoop;
  mPreload = m->mPreload;
  mFile = m->mFile;
  mDrawPreClear = m->mDrawPreClear;
}

// The movie ends while its old texture is still set, and is not begun again here. A replacement
// that is no texture leaves mTex null.
void TexMovie::Replace(Cvn::Object* from, Cvn::Object* to) {
  if (mTex.Ptr() && from == mTex.TargetObj()) {
    mMovie.End();
    mTex = dynamic_cast<RndTex*>(to);
  }
}

void TexMovie::BeginMovie() {
  mMovie.End();
  // Tested after End, so clearing the file or the texture also stops a running movie.
  if (mFile.empty() || !mTex) return;
  mMovie.Begin(FileRelativePath(FileRoot(), mFile.c_str()), 0.0f, false, mLoop, mPreload, false);
}

void TexMovie::SetFile(const FilePath& file) {
  mMovie.End();
  mFile = file;
  BeginMovie();
}

void TexMovie::Poll() {
  // The tests short-circuit: a hidden object does not poll its movie, which then neither advances
  // nor ends here.
  if (Showing() && mTex && !mMovie.Poll()) mMovie.End();
}

void TexMovie::Enter() {
  RndPollable::Enter();
  if (!mTex) return;
  mTex->MakeDrawTarget();
  if (TheRnd) TheRnd->DrawRectScreen(Cvn::Rect(0, 0, 1, 1), Cvn::Color(0, 0, 0, 1), nullptr, nullptr, nullptr);
  mTex->FinishDrawTarget();
  if (TheRnd) TheRnd->MakeDrawTarget();
}

void TexMovie::Exit() {
  RndPollable::Exit();
  // A preloaded movie stays as it is, so play_movie finds it still open or loading.
  if (!mPreload) mMovie.End();
}

void TexMovie::DrawPreClear() {
  if (Showing()) DrawToTexture();
}

void TexMovie::UpdatePreClearState() {
  if (!TheRnd) return;
  // Run again whenever mDrawPreClear changes, since the renderer keeps its own list.
  if (mDrawPreClear) TheRnd->AddPreClearDraw(this);
  else TheRnd->RemovePreClearDraw(this);
}

DataNode TexMovie::OnPlayMovie(DataArray* msg) {
  if (msg->Int(2)) {
    // Playing twice does not restart a movie already loading or open.
    if (!mMovie.IsLoading() && !mMovie.IsOpen()) BeginMovie();
  } else {
    mMovie.End();
  }
  return DataNode(0);
}

// Setting output_texture or movie_file restarts the movie at once; loop and preload are only
// stored, and count from the next BeginMovie.
BEGIN_HANDLERS(TexMovie)
  HANDLE_EXPR(get_render_textures, GetRenderTextures(Dir()))
  HANDLE(play_movie, OnPlayMovie)
  HANDLE_SUPERCLASS(RndDrawable)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(TexMovie)
  SYNC_PROP_SET(output_texture, static_cast<Cvn::Object*>(mTex.Ptr()), {
    mTex = PropSyncObj<RndTex>(_val);
    BeginMovie();
  })
  SYNC_PROP_SET(movie_file, FileRelativePath(FilePath::sRoot.c_str(), mFile.c_str()),
                SetFile(FilePath(FilePath::sRoot.c_str(), _val.Str())))
  SYNC_PROP_SET(loop, int(mLoop), mLoop = _val.Int() != 0)
  SYNC_PROP_SET(preload, int(mPreload), mPreload = _val.Int() != 0)
  SYNC_PROP_SET(draw_pre_clear, int(mDrawPreClear), {
    mDrawPreClear = _val.Int() != 0;
    UpdatePreClearState();
  })
  SYNC_SUPERCLASS(RndDrawable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
