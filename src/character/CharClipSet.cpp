// CharClipSet: finding clips, the set-wide clip operations, the preview, the stored form of every
// revision and the script interface.
#include "character/CharClipSet.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "character/CharBonesMeshes.h"
#include "character/CharClip.h"
#include "character/CharClipGroup.h"
#include "character/CharForeTwist.h"
#include "character/CharNeckTwist.h"
#include "character/CharUpperTwist.h"
#include "character/CharUtl.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "platform/Debug.h"
#include "platform/Paths.h"
#include "script/DirLoader.h"
#include "script/Msg.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
// The editor's host object, when one runs.
Cvn::Object* ClipSetEditor() {
  return ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<Cvn::Object>("vesk", false) : nullptr;
}

// Each word is 32 bits; the values are read only to move the stream on.
void ClipSetSkip(BinStream& s, int words) {
  for (int i = 0; i < words; i++) {
    int32_t unused = 0;
    s >> unused;
  }
}

void ClipSetSkipString(BinStream& s) {
  char unused[256];
  s.ReadString(unused, sizeof(unused));
}

void ClipSetSkipByte(BinStream& s) {
  bool unused = false;
  s >> unused;
}
}  // namespace

// The defaults match those of ResetPreviewState, so a reset set looks like a new one; a change to
// one belongs in both.
CharClipSet::CharClipSet()
    : mChar(this), mPreviewClip(this), mFilterFlags(0), mBpm(90), mPreviewWalk(false), mStillClip(this) {
  mCharFilePath = FilePath::sRoot;
  SetRate(RndAnimatable::Rate(3));
}

// The set owns its preview character, while the preview and still clips are only referred to.
CharClipSet::~CharClipSet() { delete mChar.Ptr(); }

CharClip* CharClipSet::FindClip(const DataNode& node) {
  // Evaluated first, so a script may pass an expression that yields an object or a name.
  const DataNode& n = node.Evaluate();
  Cvn::Object* obj = nullptr;
  if (n.Type() == kDataObject) {
    obj = n.GetObj();
  } else if (n.Type() == kDataSymbol || n.Type() == kDataString) {
    obj = Find<Cvn::Object>(n.LiteralStr(), false);
  }
  if (CharClip* clip = dynamic_cast<CharClip*>(obj)) return clip;
  // Naming a group moves its cursor on, so asking twice can give two different clips.
  if (CharClipGroup* group = dynamic_cast<CharClipGroup*>(obj)) return group->GetClip();
  return nullptr;
}

void CharClipSet::DeleteFlags(int mask, int value, bool matching, int keep) {
  // Gathered before deletion, because deleting a clip during the walk would change the directory
  // under the iterator.
  std::vector<CharClip*> clips;
  for (ObjDirItr<CharClip> it(this, true); it; ++it) {
    // With mask 6 and value 2, a clip with flags 3 fits, since 3 & 6 is 2. matching selects the
    // clips that fit; without it the others go.
    if (((it->Flags() & mask) == value) == matching) clips.push_back(it);
  }
  if (!clips.empty()) CharClip::LockAndDelete(clips.data(), int(clips.size()), keep);
}

int CharClipSet::TotalSize() {
  int size = 0;
  for (ObjDirItr<CharClip> it(this, true); it; ++it) size += it->AllocSize();
  return size;
}

void CharClipSet::RandomizeGroups() {
  for (ObjDirItr<CharClipGroup> it(this, true); it; ++it) it->Randomize();
}

void CharClipSet::SortGroups() {
  for (ObjDirItr<CharClipGroup> it(this, true); it; ++it) it->Sort();
}

void CharClipSet::ResetPreviewState() {
  RndDir* c = mChar;
  // Cleared before the delete, so that nothing run by the character's destructor finds it through
  // mChar.
  mChar = nullptr;
  delete c;
  mPreviewClip = nullptr;
  mStillClip = nullptr;
  mCharFilePath = FilePath::sRoot;
  mFilterFlags = 0;
  mBpm = 90;
  mPreviewWalk = false;
}

void CharClipSet::ResetEditorState() {
  ResetPreviewState();
  ObjectDir::ResetEditorState();
}

void CharClipSet::TellEditor() {
  if (Cvn::Object* editor = ClipSetEditor()) {
    static Message sUpdate(Symbol("update_objects"));
    editor->Handle(sUpdate, false);
  }
}

void CharClipSet::LoadCharacter() {
  // The old character goes before the load, so a failed load leaves the set with none.
  RndDir* old = mChar;
  mChar = nullptr;
  delete old;
  ObjectDir* loaded = DirLoader::LoadObjects(mCharFilePath, nullptr, nullptr);
  RndDir* c = dynamic_cast<RndDir*>(loaded);
  if (!c) {
    // The file may hold a directory of another kind, which nobody else owns. Deleting null does
    // nothing.
    delete loaded;
    return;
  }
  mChar = c;
  c->Enter();
  // The name makes the character an entry of this set; PreSave takes it away again for the time of
  // the save.
  c->SetName("preview_character", this);
  TellEditor();
}

void CharClipSet::SetBpm(int bpm) {
  if (Cvn::Object* editor = ClipSetEditor()) {
    DataNode v(bpm);
    editor->SetProperty(Symbol("bpm"), v);
  }
  // Stored whether or not an editor is running.
  mBpm = bpm;
}

void CharClipSet::DrawShowing() {
  if (mChar) mChar->Draw();
}

// The frame range is the clip's own beats, so the frame that SetFrame gets is a beat.
float CharClipSet::StartFrame() { return mPreviewClip ? mPreviewClip->StartBeat() : 0; }
float CharClipSet::EndFrame() { return mPreviewClip ? mPreviewClip->EndBeat() : 0; }

void CharClipSet::SetFrame(float frame, float blend) {
  if (!mPreviewClip || !mChar) return;
  RndAnimatable::SetFrame(frame, blend);
  CharBonesMeshes anim, preview;
  // Both buffers live only for this call. They get the same pose, one under a name in the
  // character's directory and one under a name in this set.
  anim.SetName("preview_anim", mChar);
  preview.SetName("preview", this);
  CharBonesMeshes* buffers[2] = {&anim, &preview};
  for (CharBonesMeshes* b : buffers) {
    mPreviewClip->StuffBones(*b);
    // ScaleAdd adds to what is there, so the buffer has to start from zero.
    b->Zero();
    // A relative clip needs a pose below it: the still clip's, or its own when none is set. Its
    // own rotation is then applied on top at full weight.
    if (mPreviewClip->Relative()) {
      CharClip* base = mStillClip ? mStillClip.Ptr() : mPreviewClip.Ptr();
      // A delta of 0 beats keeps facing movement out of the pose.
      base->ScaleAdd(*b, 1, frame, 0);
      mPreviewClip->RotateTo(*b, 1, frame);
    } else {
      mPreviewClip->ScaleAdd(*b, 1, frame, 0);
    }
    b->PoseMeshes();
  }
  RndTransformable* pelvis = CharUtlFindBone("bone_pelvis", mChar);
  const float* rotz = static_cast<const float*>(anim.FindPtr(Symbol("bone_facing.rotz")));
  const Vector3* pos = static_cast<const Vector3*>(anim.FindPtr(Symbol("bone_facing.pos")));
  // Walking needs both facing channels and the pelvis; otherwise the character stays as posed.
  // rotz and pos point into anim, so they must be used before this call ends.
  if (mPreviewWalk && pelvis && rotz && pos) {
    Transform& t = pelvis->DirtyLocalXfm();
    CharMoveToFacing(t, rotz, pos);
  }
  for (ObjDirItr<CharPollable> it(mChar, true); it; ++it) {
    // Only these three twist kinds are polled, after the bones have been posed; other pollables in
    // the character do not run in a preview.
    if (dynamic_cast<CharForeTwist*>(it.operator->()) || dynamic_cast<CharUpperTwist*>(it.operator->()) ||
        dynamic_cast<CharNeckTwist*>(it.operator->())) {
      it->Poll();
    }
  }
  // The names are taken back before the buffers go out of scope.
  anim.SetName(nullptr, nullptr);
  preview.SetName(nullptr, nullptr);
}

void CharClipSet::PreSave(BinStream& s) {
  // Without a name in this set the character is no entry of it while the set is written. PostSave
  // puts the name back.
  if (mChar) mChar->SetName(nullptr, nullptr);
  CharUtlClearOutfitLoaders(this);
  // A cached save drops the preview for good: the character is deleted here, so PostSave finds
  // none to restore.
  if (s.Cached()) {
    ResetPreviewState();
    ResetEditorState();
  }
  ObjectDir::PreSave(s);
}

void CharClipSet::PostSave(BinStream& s) {
  ObjectDir::PostSave(s);
  CharUtlRestoreOutfitLoaders(this, s.Cached());
  if (mChar) {
    mChar->SetName("preview_character", this);
    mChar->Enter();
    TellEditor();
  }
}

void CharClipSet::Save(BinStream& s) {
  s << uint32_t(kRev);
  ObjectDir::Save(s);
  // A proxy writes none of its own fields. PostLoad makes the same test at the same point, and the
  // two must agree.
  if (IsProxy()) return;
  s << FileRelativePath(FilePath::sRoot.c_str(), mCharFilePath.c_str());
  s << mPreviewClip << int32_t(mFilterFlags) << int32_t(mBpm) << mPreviewWalk << mStillClip;
}

void CharClipSet::PreLoad(BinStream& s) {
  uint32_t word = 0;
  s >> word;
  ObjectDir::PreLoad(s);
  // Pushed after the base class has run, and popped in PostLoad before the base class runs, so
  // that any revision the base pushes lies below this one.
  PushRev(int(word & 0xFFFF));
}

void CharClipSet::PostLoad(BinStream& s) {
  const int rev = PopRev();
  ObjectDir::PostLoad(s);
  if (IsProxy()) return;
  if (rev > kRev) {
    TheDebug.Notify(kNoticeChar, "%s: clip set revision %d is newer than %d; its own fields are not read",
                    Cvn::PathName(this), rev, kRev);
    return;
  }
  // From here on, fields this class no longer keeps are read past in stored order, each test
  // naming the revisions that had the field. Revision 16, for example, skips two words here and
  // one more on the next line. A wrong count or order would misplace everything that follows.
  if (rev < 17) ClipSetSkip(s, 2);
  if (rev == 15 || rev == 16) ClipSetSkip(s, 1);
  if (rev < 9) ClipSetSkipString(s);
  if (rev < 6) ClipSetSkipString(s);
  if (rev < 7) ClipSetSkip(s, 1);
  if (rev < 24) {
    // The file holds one entry per clip but no count, so the clips now in the set are counted.
    // That works only after ObjectDir::PostLoad.
    int clips = 0;
    for (ObjDirItr<CharClip> it(this, true); it; ++it) clips++;
    for (int i = 0; i < clips && !s.Fail(); i++) {
      ClipSetSkipString(s);
      ClipSetSkip(s, 2);
    }
  }
  // Revisions 14 to 18 hold one byte here, 19 to 23 two.
  if (rev >= 14 && rev <= 23) {
    ClipSetSkipByte(s);
    if (rev >= 19) ClipSetSkipByte(s);
  }
  if (rev <= 13) {
    int32_t count = 0;
    // The count comes from the file, so the loop also stops as soon as the stream fails.
    s >> count;
    for (int i = 0; i < count && !s.Fail(); i++) {
      Symbol unused;
      s >> unused;
    }
  }
  if (rev >= 5 && rev <= 23) {
    // Two counted lists of strings, followed by a single byte.
    for (int list = 0; list < 2; list++) {
      int32_t count = 0;
      s >> count;
      for (int i = 0; i < count && !s.Fail(); i++) ClipSetSkipString(s);
    }
    ClipSetSkipByte(s);
  }
  if (rev >= 10 && rev <= 23) {
    Symbol unused;
    s >> unused;
    ClipSetSkip(s, 1);
  }
  if (rev == 11) ClipSetSkipByte(s);
  if (rev < 13) {
    static Message sFilter(Symbol("filter_clips"));
    HandleType(sFilter);
  }
  // The preview fields came one revision after another: path and preview clip by 18, filter flags
  // by 20, bpm by 21, walk by 22 and still clip by 23. A field the file lacks keeps its present
  // value. The order is that of Save.
  if (rev > 17) {
    char path[256] = "";
    s.ReadString(path, sizeof(path));
    mCharFilePath.Set(FilePath::sRoot.c_str(), path);
    mPreviewClip = ReadObjRef<CharClip>(s, this);
  }
  if (rev > 19) {
    int32_t flags = 0;
    s >> flags;
    mFilterFlags = flags;
  }
  if (rev > 20) {
    int32_t bpm = 0;
    s >> bpm;
    mBpm = bpm;
  }
  if (rev > 21) s >> mPreviewWalk;
  if (rev > 22) mStillClip = ReadObjRef<CharClip>(s, this);
}

void CharClipSet::Copy(const Cvn::Object* from, CopyType type) {
  ObjectDir::Copy(from, type);
  const CharClipSet* c = dynamic_cast<const CharClipSet*>(from);
  if (!c) return;
  // The character itself is not copied: each set deletes its own, and a shared one would be
  // deleted twice.
  mCharFilePath = c->mCharFilePath;
  mPreviewClip = c->mPreviewClip.Ptr();
  mFilterFlags = c->mFilterFlags;
  mBpm = c->mBpm;
  mPreviewWalk = c->mPreviewWalk;
  mStillClip = c->mStillClip.Ptr();
}

DataNode CharClipSet::OnListClips(DataArray*) {
  std::vector<CharClip*> clips;
  for (ObjDirItr<CharClip> it(this, true); it; ++it) {
    // A clip is listed when it has every bit of the filter, so a filter of 0 lists them all.
    if ((mFilterFlags & it->Flags()) == mFilterFlags) clips.push_back(it);
  }
  // Clips of equal name keep the order in which the directory gave them.
  std::stable_sort(clips.begin(), clips.end(),
                   [](CharClip* a, CharClip* b) { return std::strcmp(a->Name(), b->Name()) < 0; });
  DataArrayPtr out;
  out->Resize(int(clips.size()) + 1);
  // The list starts with a null entry, so three clips give four nodes, the clips at 1 to 3.
  out->Node(0) = DataNode(static_cast<Cvn::Object*>(nullptr));
  for (size_t i = 0; i < clips.size(); i++) out->Node(int(i) + 1) = DataNode(static_cast<Cvn::Object*>(clips[i]));
  return DataNode(out);
}

// Arguments start at node 2 of the message: delete_flags takes mask, value, matching and keep from
// nodes 2 to 5.
BEGIN_HANDLERS(CharClipSet)
  HANDLE_EXPR(find_clip, static_cast<Cvn::Object*>(FindClip(_msg->Node(2))))
  HANDLE_ACTION(delete_flags, DeleteFlags(_msg->Int(2), _msg->Int(3), _msg->Int(4) != 0, _msg->Int(5)))
  HANDLE_ACTION(regenerate_transitions, (void)0)
  HANDLE_ACTION(randomize_groups, RandomizeGroups())
  HANDLE_ACTION(sort_groups, SortGroups())
  HANDLE_ACTION(recenter_all, (void)0)
  HANDLE_ACTION(load_character, LoadCharacter())
  HANDLE(list_clips, OnListClips)
  HANDLE_EXPR(total_size, TotalSize())
  HANDLE_SUPERCLASS(ObjectDir)
END_HANDLERS

BEGIN_PROPSYNCS(CharClipSet)
  SYNC_PROP_SET(char_file_path, FileRelativePath(FilePath::sRoot.c_str(), mCharFilePath.c_str()),
                mCharFilePath.Set(FilePath::sRoot.c_str(), _val.Str()))
  SYNC_PROP_SET(preview_clip, static_cast<Cvn::Object*>(mPreviewClip.Ptr()),
                mPreviewClip = PropSyncObj<CharClip>(_val))
  SYNC_PROP_SET(still_clip, static_cast<Cvn::Object*>(mStillClip.Ptr()), mStillClip = PropSyncObj<CharClip>(_val))
  SYNC_PROP_SET(filter_flags, mFilterFlags, mFilterFlags = _val.Int())
  SYNC_PROP_SET(bpm, mBpm, SetBpm(_val.Int()))
  SYNC_PROP_SET(preview_walk, int(mPreviewWalk), mPreviewWalk = _val.Int() != 0)
  SYNC_SUPERCLASS(ObjectDir)
END_PROPSYNCS
