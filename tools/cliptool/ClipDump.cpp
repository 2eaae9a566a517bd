// ClipDump: the listing of a directory's clips.
#include "ClipDump.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "character/CharClip.h"
#include "character/CharClipSamples.h"
#include "script/Dir.h"
#include "util/MakeString.h"

namespace {
// Writes one line per bone, with its values at samples 0 to count - 1 separated by " |". Reading
// is stateful: PointAt selects the sample, and StringVal then gives the bone's value there. A
// count of 0 leaves just the name and weight.
void DumpChannels(std::string& out, CharBonesSamples& samples, int count) {
  for (int b = 0; b < samples.NumBones(); b++) {
    const CharBones::Bone& bone = samples.Bones()[size_t(b)];
    out += MakeString("    %s (%g):", bone.name, bone.weight);
    for (int s = 0; s < count; s++) {
      samples.PointAt(s);
      out += MakeString("%s %s", s ? " |" : "", samples.StringVal(bone.name));
    }
    out += "\n";
  }
  // The loop has moved the samples' position, so the preview sample is applied again.
  samples.SetPreview(samples.PreviewSample());
}

void DumpClip(std::string& out, CharClip* clip) {
  out += MakeString("clip %s: %s", clip->Name(), clip->ClassName());
  if (!clip->Type().Null()) out += MakeString(", type %s", clip->Type());
  out += "\n";
  // One word packs several settings, so it is printed whole in hex and then split by its masks
  // into blend, loop, alignment and lock.
  const int play = clip->PlayFlags();
  out += MakeString("  beats %g to %g, %g a second; flags 0x%x; play flags 0x%x: blend %d, loop 0x%x, %s%s\n",
                    clip->StartBeat(), clip->EndBeat(), clip->BeatsPerSec(), clip->Flags(), play, play & kPlayBlendMask,
                    play & kPlayLoopMask, BeatAlignString(play), play & kPlayLocked ? ", locked" : "");
  out += MakeString("  blend width %g, range %g, relative %s\n", clip->BlendWidth(), clip->Range(),
                    clip->Relative() ? clip->Relative()->Name() : "none");
  // Clips of another class skip the sample sections but still get their transitions and events.
  if (auto* s = dynamic_cast<CharClipSamples*>(clip)) {
    CharBonesSamples& full = s->Full();
    out += MakeString("  full samples: %d at compression %d, ", full.NumSamples(), int(full.Compression()));
    if (full.Frames().empty()) {
      out += "evenly spaced\n";
    } else {
      out += "frames";
      for (float f : full.Frames()) out += MakeString(" %g", f);
      out += "\n";
    }
    DumpChannels(out, full, full.NumSamples());
    if (s->One().NumBones() > 0) {
      out += "  held:\n";
      // At most one held sample is shown, and none if there are none, so PointAt is not asked for
      // a missing one.
      DumpChannels(out, s->One(), std::min(s->One().NumSamples(), 1));
    }
    if (!s->ExtraBones().empty()) {
      out += "  extra bones:";
      for (const CharBones::Bone& b : s->ExtraBones()) out += MakeString(" %s (%g)", b.name, b.weight);
      out += "\n";
    }
  }
  if (clip->NumNodeVectors() > 0) out += "  transitions:\n";
  for (int k = 0; k < clip->NumNodeVectors(); k++) {
    const CharClip::NodeVector* nv = clip->NodeVectorAt(k);
    out += MakeString("    to %s:", nv->clip->Name());
    // Two nodes read like "leave 4 enter 0, leave 8 enter 2", in beats of this clip and of the
    // target.
    for (int i = 0; i < nv->size; i++) {
      out += MakeString("%s leave %g enter %g", i ? "," : "", nv->Nodes()[i].curBeat, nv->Nodes()[i].nextBeat);
    }
    out += "\n";
  }
  if (!clip->FrameEvents().empty()) out += "  events:\n";
  for (const CharClip::FrameEvent& e : clip->FrameEvents()) out += MakeString("    %g %s\n", e.frame, e.event);
}
}  // namespace

std::string DumpClips(ObjectDir* dir) {
  std::vector<CharClip*> clips;
  for (ObjDirItr<CharClip> c(dir, true); c; ++c) clips.push_back(c);
  // Sorting by name, in strcmp's byte order, keeps the listing independent of the order in which
  // the directory yields its clips.
  std::sort(clips.begin(), clips.end(), [](CharClip* a, CharClip* b) { return std::strcmp(a->Name(), b->Name()) < 0; });
  std::string out;
  for (CharClip* c : clips) DumpClip(out, c);
  if (clips.empty()) out += "no clips\n";
  return out;
}
