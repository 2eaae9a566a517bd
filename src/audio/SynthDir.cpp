// SynthDir: bank registration and the bank's revision around the directory record.
#include "audio/SynthDir.h"

#include "audio/Synth.h"
#include "script/DirLoader.h"
#include "script/ObjClass.h"
#include "util/BinStream.h"
#include "util/MakeString.h"

namespace {
const int kSynthDirRev = 1;
}  // namespace

SynthDir::SynthDir() {
  if (TheSynth) TheSynth->RegisterBank(this);
}

SynthDir::~SynthDir() {
  if (TheSynth) TheSynth->UnregisterBank(this);
}

void SynthDir::SetType(Symbol type) { SetTypeDef(FindTypeDef(StaticClassName(), type)); }

BEGIN_HANDLERS(SynthDir)
  HANDLE_SUPERCLASS(ObjectDir)
END_HANDLERS

BEGIN_PROPSYNCS(SynthDir)
  SYNC_SUPERCLASS(ObjectDir)
END_PROPSYNCS

void SynthDir::Save(BinStream& s) {
  s << int32_t(kSynthDirRev);
  ObjectDir::Save(s);
}

// A revision this program does not know refuses the scene file: the directory record after it
// would be misread.
void SynthDir::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev < 0 || rev > kSynthDirRev) {
    SceneDamage(s, MakeString("sound bank revision %d is not one this program reads (0 to %d)", rev, kSynthDirRev));
    PushRev(rev);
    return;
  }
  ObjectDir::PreLoad(s);
  // On top of what the directory's part keeps for its PostLoad.
  PushRev(rev);
}

void SynthDir::PostLoad(BinStream& s) {
  int rev = PopRev();
  if (rev < 0 || rev > kSynthDirRev) return;
  ObjectDir::PostLoad(s);
}
