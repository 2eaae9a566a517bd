// SynthDir: a scene directory that is a sound bank; while it exists the synth's play by name,
// "find" and bank lookups see the sounds it holds.
#pragma once

#include "script/Dir.h"

class SynthDir : public ObjectDir {
  OBJ_CLASS(SynthDir)

 public:
  // Registers with TheSynth when there is one.
  SynthDir();
  ~SynthDir() override;

  void SetType(Symbol type) override;
  // Its revision, then the directory's record.
  void Save(BinStream& s) override;
  void PreLoad(BinStream& s) override;
  void PostLoad(BinStream& s) override;
};
