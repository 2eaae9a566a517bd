// Fuzz target: bone samples, sampled clips (every revision, samples embedded or apart), clip
// groups and bone descriptions read from damaged bytes, then used as play uses them: evaluated
// at beats into buffers of their channels, mixed, relativised, frozen, recompressed, copied,
// their transitions looked up and their targets deleted; saved, and what they save must read
// back to the same bytes. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "character/CharBone.h"
#include "character/CharBoneDir.h"
#include "character/CharBonesSamples.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSamples.h"
#include "script/Dir.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

namespace {
template <class T>
T* Named(const char* name, ObjectDir* dir) {
  T* t = new T;
  t->SetName(name, dir);
  return t;
}

const float kFuzzBeats[] = {-1e30f, -2.0f, 0.0f, 0.3f, 1.0f, 2.75f, 7.5f, 1e30f};

// Every channel the samples have, at the first and last samples and between.
void FuzzSamples(CharBonesSamples& s) {
  for (float f : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f}) {
    float frac = f;
    const int i = s.FracToSample(&frac);
    if (s.NumSamples() > 0 && (i < 0 || i >= s.NumSamples())) std::abort();
    for (int b = 0; b < s.NumBones(); b++) {
      float out[4];
      s.EvaluateChannel(out, s.OffsetOf(b), i, frac);
    }
  }
  CharBonesAlloc dest;
  dest.AddBones(s.Bones());
  dest.Zero();
  s.ScaleAddSample(dest, 0.5f, 0, 0.25f);
  s.RotateTo(dest, 0.5f, s.NumSamples() - 1, 0.5f);
  s.RotateBy(dest, 0);
  s.SetPreview(s.NumSamples() / 2);
  dest.ScaleAddIdentity();
  s.CharBones::CopyInto(dest);
  dest.Blend(dest);
  for (int level : {3, 1, 2, 0}) s.ChangeCompression(CharBones::CompressionType(level));
  MemStream once;
  s.Save(once);
  once.Seek(0, BinStream::kSeekBegin);
  CharBonesSamples back;
  if (!back.Load(once) || once.Tell() != once.BufferSize()) std::abort();
  MemStream twice;
  back.Save(twice);
  if (twice.BufferSize() != once.BufferSize() ||
      std::string(twice.Buffer(), size_t(twice.BufferSize())) != std::string(once.Buffer(), size_t(once.BufferSize()))) {
    std::abort();
  }
}

void FuzzClip(FuzzStream& s, ObjectDir* dir, CharClipSamples* other) {
  auto* clip = Named<CharClipSamples>("clip", dir);
  clip->Load(s);
  FuzzCheckReadsBack(clip);
  CharBonesAlloc dest;
  clip->StuffBones(dest);
  dest.Zero();
  float prev = 0;
  for (float beat : kFuzzBeats) {
    clip->ScaleAdd(dest, 0.7f, beat, beat - prev);
    clip->RotateBy(dest, beat);
    clip->RotateTo(dest, 0.3f, beat);
    prev = beat;
    for (const CharBones::Bone& b : dest.Bones()) {
      float out[4];
      clip->EvaluateChannel(out, clip->GetChannel(b.name), beat);
    }
  }
  clip->ScaleDown(dest, 0);
  for (int mode = 0; mode < 16; mode++) {
    CharGraphNode node;
    clip->FindNode(other, 1.5f, mode, node);
    other->FindNode(clip, 1.5f, mode | kPlayBeatAlign4, node);
  }
  clip->AddNode(other, {1, 2});
  clip->SetRelative(other);
  clip->SetRelative(clip);
  if (clip->Full().NumBones() > 0) clip->FreezeBones({clip->Full().Bones()[0].name});
  clip->ScaleAdd(dest, 1, 1, 1);
  clip->ChangeCompression(CharBones::kCompressionQuatBytes);
  clip->ScaleAdd(dest, 1, 2, 1);
  clip->SetRelative(nullptr);
  auto* copy = Named<CharClipSamples>("copy", dir);
  copy->Copy(clip, Cvn::Object::kCopyFull);
  copy->AddNode(clip, {0, 0});
  FuzzCheckReadsBack(copy);
  delete clip;
  copy->ScaleAdd(dest, 1, 0.5f, 0.5f);
  delete copy;
}

void FuzzGroup(FuzzStream& s, ObjectDir* dir) {
  auto* group = Named<CharClipGroup>("group", dir);
  group->Load(s);
  FuzzCheckReadsBack(group);
  for (int flags : {0, 1, 4, -1}) group->GetClip(flags);
  for (int k = 0; k < 5; k++) group->GetClip();
  group->MakeMRU(group->NumClips() - 1);
  group->Randomize();
  group->Sort();
  delete dir->FindObject("b", false);
  group->GetClip();
  group->GetClip(2);
  group->SetClipFlags(8);
  FuzzCheckReadsBack(group);
  delete group;
}

void FuzzBone(FuzzStream& s, ObjectDir* dir) {
  auto* bone = Named<CharBone>("bone.trans", dir);
  bone->Load(s);
  FuzzCheckReadsBack(bone);
  std::list<CharBones::Bone> bones;
  for (int context : {0, 1, 2, -1}) bone->StuffBones(bones, context);
  bone->UsedRecurse();
  bone->GetWeight(3);
  bone->ClearContext(1);
  delete bone;
}
}  // namespace

// The first byte: bit 0 little-endian; bits 1 and 2 what is read (bone samples, a sampled clip,
// a clip group, a bone). The scene holds the clips "a" and "b" and the bone "t.trans", which
// the records may name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0 || size > (1 << 16)) return 0;
  CharClipSamples::Init();
  auto* dir = new ObjectDir;
  dir->SetName("scene", dir);
  auto* a = Named<CharClipSamples>("a", dir);
  a->SetEnd(4);
  Named<CharClipSamples>("b", dir);
  Named<CharBone>("t.trans", dir);
  FuzzStream s(data, size);
  switch ((s.Plan() >> 1) & 3) {
    case 0: {
      CharBonesSamples samples;
      if (samples.Load(s)) FuzzSamples(samples);
      break;
    }
    case 1: FuzzClip(s, dir, a); break;
    case 2: FuzzGroup(s, dir); break;
    default: FuzzBone(s, dir); break;
  }
  delete dir;
  if (Cvn::Object::NumRevs() != 0) std::abort();
  return 0;
}
