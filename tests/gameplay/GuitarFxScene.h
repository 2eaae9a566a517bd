// GuitarFxScene: a guitar effect chain written to the disc for tests: a wah that follows the
// tempo (the chain's first stage) and a flanger that does not, and every trigger as an object
// whose "trigger" handler adds its name to $fired.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "audio/FxSend.h"
#include "audio/FxSendTypes.h"
#include "audio/Synth.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "support/TempDisc.h"
#include "util/MakeString.h"

inline const char* kGuitarFxTriggers[] = {"fx_reset", "fx_0",      "fx_1",      "fx_2",      "fx_3",
                                          "gains_on", "gains_off", "reverb_on", "reverb_off"};

// The classes' entries of "objects" the chain needs.
inline std::string GuitarFxObjectsConfig() {
  std::string types;
  for (const char* t : kGuitarFxTriggers) types += MakeString("(%s (trigger {append_str $fired \"%s \"}))", t, t);
  return "(objects (Object (types " + types + ")) (ObjectDir (types)) (FxSendWah (types)) (FxSendFlanger (types)))";
}

// Into "sfx/guitar_fx.vesk" of the disc.
inline void WriteGuitarFxScene(TempDisc& disc) {
  Synth::RegisterClasses();
  disc.Write("sfx/gen/.made", "");  // the folder the platform form is written into
  std::unique_ptr<ObjectDir> d(new ObjectDir);
  d->SetName("guitar_fx", d.get());
  auto make = [&](const char* cls, const char* name) {
    Cvn::Object* o = Cvn::Object::NewObject(Symbol(cls));
    o->SetName(name, d.get());
    return o;
  };
  make("FxSendWah", "wah.send")->SetProperty(Symbol("tempo_sync"), DataNode(1));
  dynamic_cast<FxSend*>(make("FxSendFlanger", "flange.send"))->SetStage(1);
  for (const char* t : kGuitarFxTriggers) make("Object", MakeString("%s.trig", t))->SetType(Symbol(t));
  EXPECT_TRUE(DirLoader::SaveObjects("sfx/guitar_fx.vesk", d.get()));
  *DataVariable("fired") = DataNode("");
}

// The triggers fired since the last call, in order.
inline std::string FiredTriggers() {
  std::string s = DataVariable("fired")->Type() == kDataString ? DataVariable("fired")->Str() : "";
  *DataVariable("fired") = DataNode("");
  return s;
}
