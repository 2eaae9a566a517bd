// Fuzz target: the HUD's meters (crowd meter, crowd meter icon, star meter, score display,
// ending bonus, lead meter, mesh launcher, band label) read from damaged stored forms of every
// revision, in either byte order, into a scene holding the objects they name, then worked as the
// HUD works them: values set (excitements and scores outside their ranges included), polled on
// a moving song clock, reset, drawn. Each must then save and read back into a fresh one to the
// same bytes, with the revision stack balanced. Nothing may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bandobjects/BandCrowdMeter.h"
#include "bandobjects/BandLabel.h"
#include "bandobjects/BandLeadMeter.h"
#include "bandobjects/BandMeshLauncher.h"
#include "bandobjects/BandObjects.h"
#include "bandobjects/BandScoreDisplay.h"
#include "bandobjects/BandStarMeter.h"
#include "bandobjects/CrowdMeterIcon.h"
#include "bandobjects/EndingBonus.h"
#include "platform/System.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/ParticleSys.h"
#include "render/PropAnim.h"
#include "render/Text.h"
#include "render/TransAnim.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

namespace {

void Setup() {
  static bool sDone = [] {
    FuzzConfig("(rnd (shadow_plane 0 0 1 0))"
               "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Trans (types)) (Mesh (types))"
               " (Mat (types)) (Group (types)) (MultiMesh (types)) (EventTrigger (types)) (MatAnim (types))"
               " (PropAnim (types)) (TransAnim (types)) (ParticleSys (types)) (Text (types)) (UIComponent (types))"
               " (UILabel (types)) (BandLabel (types)) (BandCrowdMeterDir (types)) (CrowdMeterIcon (types))"
               " (BandStarMeterDir (types)) (BandScoreDisplay (types)) (EndingBonusDir (types))"
               " (BandLeadMeter (types)) (BandMeshLauncher (types)) (Poll (types)))");
    RndTransformable::Init();
    RndMesh::Init();
    RndText::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndMat);
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndMultiMesh);
    REGISTER_OBJ_FACTORY(EventTrigger);
    REGISTER_OBJ_FACTORY(RndMatAnim);
    REGISTER_OBJ_FACTORY(RndPropAnim);
    REGISTER_OBJ_FACTORY(RndTransAnim);
    REGISTER_OBJ_FACTORY(RndParticleSys);
    TheTaskMgr.Init();
    BandInit();
    return true;
  }();
  (void)sDone;
}

const char* const kMeterClasses[] = {"BandCrowdMeterDir", "CrowdMeterIcon", "BandStarMeterDir", "BandScoreDisplay",
                                     "EndingBonusDir",    "BandLeadMeter",  "BandMeshLauncher", "BandLabel"};
constexpr int kNumMeterClasses = int(sizeof(kMeterClasses) / sizeof(kMeterClasses[0]));

// The objects the seeds name, by class.
void AddNamed(ObjectDir* dir) {
  struct Named {
    const char* cls;
    const char* name;
  } objects[] = {
      {"Group", "guitar.grp"},   {"Group", "drum.grp"},       {"Group", "bass.grp"},   {"Group", "vocals.grp"},
      {"Group", "main.grp"},     {"Group", "fill.grp"},       {"Group", "ready.grp"},  {"Group", "loop.grp"},
      {"Mesh", "digit0.mesh"},   {"Mesh", "digit1.mesh"},     {"Mat", "0.mat"},        {"Mat", "7.mat"},
      {"Mat", "blank.mat"},      {"Mesh", "lens.mesh"},       {"Mat", "crowd_meter.mat"},
      {"MatAnim", "crowd_meter.mnm"}, {"MultiMesh", "sparks.mm"}, {"ParticleSys", "sparks.part"},
      {"TransAnim", "path.tnm"}, {"EventTrigger", "reset.trig"}, {"Text", "score.txt"},
      {"BandLabel", "guitar.lbl"}, {"PropAnim", "guitar.anim"},
  };
  for (const Named& n : objects) Cvn::Object::NewObject(Symbol(n.cls))->SetName(n.name, dir);
}

// A fresh object of the class, named in a scene of its own (itself, for a directory).
Cvn::Object* MakeMeter(int cls, ObjectDir*& holder) {
  Cvn::Object* o = Cvn::Object::NewObject(Symbol(kMeterClasses[cls]));
  if (ObjectDir* d = dynamic_cast<ObjectDir*>(o)) {
    holder = nullptr;
    o->SetName("meter", d);
    AddNamed(d);
  } else {
    holder = new RndDir;
    holder->SetName("holder", holder);
    AddNamed(holder);
    o->SetName("meter", holder);
  }
  return o;
}

void Work(Cvn::Object* o, const uint8_t* data, size_t size) {
  const int a = size > 2 ? int(int8_t(data[2])) * 1000 : 0;
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  if (RndDir* d = dynamic_cast<RndDir*>(o)) d->SyncObjects();
  if (auto* m = dynamic_cast<BandCrowdMeter*>(o)) {
    for (int i = 0; i < 4; i++) m->SetVal(TrackInstrument(i), size > size_t(3 + i) ? float(data[3 + i]) / 200 : 1);
    m->Reset();
    for (int i = -1; i < 5; i++) m->Deploy(TrackInstrument(i));
    m->DisablePlayer(kInstBass);
    m->EnablePlayer(kInstBass);
  } else if (auto* icon = dynamic_cast<CrowdMeterIcon*>(o)) {
    icon->Reset();
    icon->SetState(CrowdMeterState(a));
    icon->SetIcon("");
  } else if (auto* star = dynamic_cast<BandStarMeter*>(o)) {
    star->SetValue(float(a) / 1000);
  } else if (auto* score = dynamic_cast<BandScoreDisplay*>(o)) {
    score->SetScore(a * 997);
    score->Enter();
  } else if (auto* bonus = dynamic_cast<EndingBonus*>(o)) {
    bonus->Instruments() = {kInstGuitar, TrackInstrument(a), kInstVocals};
    bonus->Reset();
    bonus->Start();
    bonus->SetIconText(TrackInstrument(a), "X");
    bonus->PlayerSuccess(TrackInstrument(a));
    bonus->UnisonStart();
    bonus->SetScore(a);
    bonus->CodaEnd();
  } else if (auto* lead = dynamic_cast<BandLeadMeter*>(o)) {
    lead->SetScoreDiff(a * 100);
    lead->Enter();
  } else if (auto* launcher = dynamic_cast<BandMeshLauncher*>(o)) {
    launcher->LaunchParticles();
    launcher->Launch(nullptr, nullptr);
  } else if (auto* label = dynamic_cast<BandLabel*>(o)) {
    label->SetIcon('Z');
  }
  for (int k = 1; k <= 3; k++) {
    TheTaskMgr.SetSecondsAndBeat(float(k), float(k), false);
    TheTaskMgr.Poll();
    if (auto* p = dynamic_cast<RndPollable*>(o)) p->Poll();
    if (auto* m = dynamic_cast<BandCrowdMeter*>(o)) m->UpdateExcitement();
  }
  if (auto* d = dynamic_cast<RndDrawable*>(o)) d->DrawShowing();
}
}  // namespace

// The first byte picks the class; then the stream as FuzzStream takes it (its plan byte, bit 0
// little-endian, then the stored form).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  if (size < 2 || size > (1 << 16)) return 0;
  const int cls = data[0] % kNumMeterClasses;
  ObjectDir* holder = nullptr;
  Cvn::Object* o = MakeMeter(cls, holder);
  {
    FuzzStream s(data + 1, size - 1);
    o->Load(s);
  }
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  Work(o, data + 1, size - 1);
  // What it saves, a fresh one reads whole and saves again to the same bytes.
  const std::string saved = FuzzSaved(o);
  ObjectDir* backHolder = nullptr;
  Cvn::Object* back = MakeMeter(cls, backHolder);
  MemStream s;
  s.Write(saved.data(), int(saved.size()));
  s.Seek(0, BinStream::kSeekBegin);
  back->Load(s);
  FuzzCheck(!s.Fail() && s.Tell() == s.BufferSize());
  FuzzCheck(FuzzSaved(back) == saved);
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  delete back;
  delete backHolder;
  delete o;
  delete holder;
  TheTaskMgr.ClearTasks();
  return 0;
}
