// Fuzz target: the band track block and the streak meter read from damaged bytes of every
// revision, then worked as a song works them: streaks, breaks, surge, a player failing and being
// saved on the song clock, the part bars and the phrase feedback. The block must save and read
// back to the same bytes, the meter's record likewise, and no load may leave a revision behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bandobjects/BandTrack.h"
#include "bandobjects/StreakMeter.h"
#include "platform/System.h"
#include "render/Dir.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/PropAnim.h"
#include "script/DataRead.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/MakeString.h"
#include "util/MemStream.h"

namespace {

void Setup() {
  static bool sDone = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (StreakMeterDir (types))"
               " (EventTrigger (types)) (PropAnim (types)) (Group (types)))"
               " (rnd (shadow_plane 0 0 1 0))");
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

// A track directory with the band track half, the root of its own file.
class FuzzBandTrackDir : public RndDir, public BandTrack {
 public:
  FuzzBandTrackDir() : BandTrack(this) {}
  Symbol ClassName() const override { return RndDir::ClassName(); }
  void SetType(Symbol type) override { RndDir::SetType(type); }
  DataNode Handle(DataArray* msg, bool warn) override {
    DataNode r = BandTrack::Handle(msg, false);
    return r.Type() != kDataUnhandled ? r : RndDir::Handle(msg, warn);
  }
  bool SyncProperty(DataNode& val, DataArray* path, int i, PropOp op) override {
    return BandTrack::SyncProperty(val, path, i, op) || RndDir::SyncProperty(val, path, i, op);
  }
  void Save(BinStream& s) override { RndDir::Save(s); }
  void Copy(const Cvn::Object* from, CopyType type) override { RndDir::Copy(from, type); }
  void Load(BinStream& s) override { RndDir::Load(s); }
  RndDir* ThisDir() override { return this; }
  const RndDir* ThisDir() const override { return this; }
};

// The objects a stored record may name, in dir.
void FuzzBandTrackScene(ObjectDir* dir) {
  for (const char* n : {"new_streak.trig", "end_streak.trig", "show_blue.trig", "break_surge.trig", "star_deploy.trig",
                        "end_surge.trig", "reset.trig", "retract.trig", "bfb_failed.trig", "residue_fade.trig",
                        "flash.trig"}) {
    (new EventTrigger)->SetName(n, dir);
  }
  for (const char* n : {"meter_wipe.anim", "num_parts.anim"}) (new RndPropAnim)->SetName(n, dir);
  for (int d = 1; d <= 3; d++) {
    for (const char* f : {"part_color%d.anim", "part_fade%d.anim", "part_wipe%d.anim", "part_wipe%d_residual.anim"}) {
      (new RndPropAnim)->SetName(MakeString(f, d), dir);
    }
  }
  for (const char* n : {"spm", "intro", "popup", "feedback", "failed"}) (new RndDir)->SetName(n, dir);
}

std::string FuzzBlock(BandTrack* t, bool proxy, bool vocal) {
  MemStream s;
  t->SaveTrack(s, proxy, vocal);
  return std::string(s.Buffer(), size_t(s.BufferSize()));
}

void Work(FuzzBandTrackDir* track, StreakMeter* meter, int bits) {
  track->BandTrack::Init(nullptr);
  track->SetMaxMultiplier(bits & 4 ? 6 : 4);
  track->CombineStreakMultipliers(bits & 8);
  for (int m = -1; m <= 7; m++) track->SetStreak(m * 10, m, 10, bits & 16);
  track->Deploy();
  meter->SetBandMultiplier(bits & 3);
  track->BreakStreak(bits & 32);
  track->StopDeploy();
  track->RefreshStreakMeter(12, 3, 4);
  meter->SetNumParts(bits % 5);
  for (int p = -1; p <= 3; p++) {
    meter->SetPartActive(p, (bits >> (p + 1)) & 1);
    meter->SetPartColor(p, VocalHUDColor((bits % 8) - 1));
    meter->SetPartPct(p, float(bits % 100), p & 1);
  }
  meter->SetIsolatedPart((bits % 5) - 2);
  meter->ShowPhraseFeedback(bits % 8, bits & 64);
  meter->SetPitch(float(bits % 90));
  FuzzCheck(meter->NumActiveParts() >= 0 && meter->NumActiveParts() <= 3);
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  track->DisablePlayer(bits);
  TheTaskMgr.SetSecondsAndBeat(0.5f, 1, false);
  TheTaskMgr.Poll();
  if (bits & 1) track->SavePlayer();
  track->EnablePlayer();
  track->DisablePlayer(1);
  TheTaskMgr.SetSecondsAndBeat(2, 4, false);
  TheTaskMgr.Poll();
  track->GameOver();
}
}  // namespace

// The first byte: bit 0 little-endian, bit 1 an instance, bit 2 one read from its own file, bit 3
// the vocal directory, bit 4 the streak meter's record instead of the block; the rest is the
// record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  Setup();
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzStream s(data, size);
  const uint8_t plan = s.Plan();
  const bool proxy = plan & 2, fromDisk = plan & 4, vocal = plan & 8;

  FuzzBandTrackDir* track = new FuzzBandTrackDir;
  track->SetName("track", track);
  FuzzBandTrackScene(track);
  StreakMeter* meter = new StreakMeter;
  meter->SetName("streak", track);
  FuzzBandTrackScene(meter);
  track->SetProperty(Symbol("streak_meter"), DataNode(static_cast<Cvn::Object*>(meter)));

  if (plan & 16) {
    StreakMeter* root = new StreakMeter;
    root->SetName("root", root);
    FuzzBandTrackScene(root);
    root->Load(s);
    FuzzCheck(Cvn::Object::NumRevs() == 0);
    if (!s.Fail()) {
      root->SyncObjects();
      FuzzCheckReadsBack(root);
      Work(track, root, int(size));
    }
    delete root;
  } else {
    track->LoadTrack(s, proxy, fromDisk, vocal);
    if (!s.Fail()) {
      // Read back into a fresh directory, the block saves to the same bytes.
      const std::string once = FuzzBlock(track, proxy, vocal);
      FuzzBandTrackDir* again = new FuzzBandTrackDir;
      again->SetName("track", again);
      FuzzBandTrackScene(again);
      (new StreakMeter)->SetName("streak", again);
      MemStream m;
      m.Write(once.data(), int(once.size()));
      m.Seek(0, BinStream::kSeekBegin);
      again->LoadTrack(m, proxy, false, vocal);
      FuzzCheck(!m.Fail() && m.Tell() == m.BufferSize() && FuzzBlock(again, proxy, vocal) == once);
      delete again;
    }
    meter->SyncObjects();
    if (track->GetStreakMeter()) Work(track, track->GetStreakMeter(), int(size));
  }
  delete track;
  TheTaskMgr.ClearTasks();
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  return 0;
}
