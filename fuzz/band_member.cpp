// Fuzz target: a band member's stored form read from damaged bytes into a member that holds a
// waypoint and a singing IK, then saved. Nothing may crash, the revision stack ends as it began,
// and what it saves loads back into another member and saves the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bandobjects/TqCharacter.h"
#include "character/Char.h"
#include "character/CharIKHead.h"
#include "character/Waypoint.h"
#include "render/Dir.h"
#include "render/Trans.h"
#include "support/FuzzEnv.h"
#include "util/MemStream.h"

namespace {
void MemberSetup() {
  static bool sDone = [] {
    FuzzConfig(
        "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Character (types)) (TqCharacter (types))"
        " (Trans (types)) (Group (types)) (Mesh (types)) (Waypoint (types)) (CharIKHead (types))"
        " (CharBoneDir (types) (resources))) (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(TqCharacter);
    CharInit();
    return true;
  }();
  (void)sDone;
}

TqCharacter* MemberTarget() {
  TqCharacter* m = new TqCharacter;
  m->SetName("member", m);
  (new Waypoint)->SetName("body2.way", m);
  (new Waypoint)->SetName("body.way", m);
  (new CharIKHead)->SetName("mic.ikhead", m);
  return m;
}

void MemberLoad(TqCharacter* m, BinStream& s) {
  const int revs = Cvn::Object::NumRevs();
  m->PreLoad(s);
  m->PostLoad(s);
  if (Cvn::Object::NumRevs() != revs) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzEnvInit();
  MemberSetup();
  FuzzStream s(data, size);
  TqCharacter* m = MemberTarget();
  MemberLoad(m, s);
  m->SyncObjects();
  const std::string once = FuzzSaved(m);
  TqCharacter* again = MemberTarget();
  MemStream back;
  back.Write(once.data(), int(once.size()));
  back.Seek(0, BinStream::kSeekBegin);
  MemberLoad(again, back);
  if (back.Fail() || FuzzSaved(again) != once) std::abort();
  delete again;
  delete m;
  return 0;
}
