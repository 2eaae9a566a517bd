// RndMovie: the saved form with its older revisions, copies, replacement and properties.
#include "render/Movie.h"

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "render/Utl.h"
#include "script/DirLoader.h"
#include "script/PropSync.h"
#include "util/BinStream.h"
#include "util/LoadMgr.h"

// Keeps a movie's file, texture and flags, and hands file and texture on through the virtual
// SetFile and SetTex, so that an override can act on them. Loading has two halves: PreLoad reads
// up to the stream flag and pushes the revision, and PostLoad pops it, reads the loop flag and
// calls SetFile. The halves must therefore run in pairs, in that order.
void RndMovie::Init() { REGISTER_OBJ_FACTORY(RndMovie); }

RndMovie::RndMovie() : mStream(false), mLoop(true), mTex(this) {}

void RndMovie::SetFile(const FilePath& file, bool stream) {
  mFile = file;
  mStream = stream;
  KeepInRoot();
}

void RndMovie::KeepInRoot() {
  if (mFile.empty() || !LeavesDataRoot(mFile.c_str())) return;
  TheDebug.Notify(kNoticeRnd, "%s: %s lies outside the data root; the movie is not opened", Cvn::PathName(this),
                  mFile.c_str());
  mFile = FilePath();
}

void RndMovie::SetTex(RndTex* tex) { mTex = tex; }

void RndMovie::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  RndAnimatable::Save(s);
  WriteFilePath(s, mFile);
  s << mTex << uint8_t(mStream) << uint8_t(mLoop);
}

void RndMovie::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void RndMovie::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev >= 7) Cvn::Object::Load(s);
  RndAnimatable::Load(s);
  ReadFilePath(s, mFile);
  // Must come before the loader is queued below: a refused path is empty by then and is not
  // requested.
  KeepInRoot();
  if (rev >= 4) s >> mTex;
  uint8_t stream = 0;
  if (rev >= 5) s >> stream;
  mStream = stream != 0;
  if (rev >= 8 && !mStream && !mFile.empty()) TheLoadMgr.AddLoader(mFile, kLoadFront);
  PushRev(rev);
}

void RndMovie::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev >= 6) {
    uint8_t loop = 0;
    s >> loop;
    mLoop = loop != 0;
  } else {
    // Revision 5 has a stream flag but no loop flag, so a streamed movie does not loop and a whole
    // one does. Older revisions have neither and loop.
    mLoop = rev == 5 ? !mStream : true;
  }
  // Last, so that an override of SetFile finds the texture and loop flag already loaded.
  SetFile(mFile, mStream);
}

void RndMovie::Copy(const Cvn::Object* from, CopyType type) {
  const RndMovie* m = dynamic_cast<const RndMovie*>(from);
  // Tested before anything is copied, so a source that is no movie leaves this one unchanged.
  if (!m || m == this) return;
  Cvn::Object::Copy(from, type);
  RndAnimatable::Copy(from, type);
  mLoop = m->mLoop;
  mTex = m->mTex.Ptr();
  SetFile(m->mFile, m->mStream);
}

void RndMovie::Replace(Cvn::Object* from, Cvn::Object* to) {
  if (mTex.Ptr() && from == mTex.TargetObj()) SetTex(dynamic_cast<RndTex*>(to));
}

BEGIN_HANDLERS(RndMovie)
  HANDLE_SUPERCLASS(RndAnimatable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

// Every operation on the file, stream or texture but a set reads; every one on loop but a get
// writes.
BEGIN_PROPSYNCS(RndMovie)
  OBJ_NAME_MATCHES(movie_file) {
    if (_i + 1 != _prop->Size()) return false;
    if (_op == kPropSet) {
      SetFile(FilePath(FilePath::sRoot.c_str(), _val.Str()), mStream);
    } else {
      // Given relative to the data root, the same form that a set joins to the root.
      _val = DataNode(FileRelativePath(FilePath::sRoot.c_str(), mFile.c_str()));
    }
    return true;
  }
  OBJ_NAME_MATCHES(stream) {
    if (_i + 1 != _prop->Size()) return false;
    if (_op == kPropSet) SetFile(mFile, _val.Int() != 0);
    else _val = DataNode(int(mStream));
    return true;
  }
  OBJ_NAME_MATCHES(loop) {
    if (_i + 1 != _prop->Size()) return false;
    if (_op == kPropGet) _val = DataNode(int(mLoop));
    else mLoop = _val.Int() != 0;
    return true;
  }
  OBJ_NAME_MATCHES(tex) {
    if (_i + 1 != _prop->Size()) return false;
    if (_op == kPropSet) SetTex(PropSyncObj<RndTex>(_val));
    else _val = DataNode(static_cast<Cvn::Object*>(mTex.Ptr()));
    return true;
  }
  SYNC_SUPERCLASS(RndAnimatable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
