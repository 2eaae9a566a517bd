// Fuzz target: the records of the MIDI-driven driver (every revision), bone offsets and blend
// bones read from damaged bytes inside a small character, then worked: the driver entered with
// its parsers, sent the parsers' messages from the bytes, polled and left; the bone parts polled
// with their bones deleted under them. Nothing may crash or hang, the driver is never left
// subscribed once it has left or gone, and each record reads back to the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "character/Char.h"
#include "character/CharBlendBone.h"
#include "character/CharBoneOffset.h"
#include "character/CharClipBuilder.h"
#include "character/CharClipDriver.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharDriverMidi.h"
#include "character/Character.h"
#include "platform/System.h"
#include "render/NullRnd.h"
#include "render/Trans.h"
#include "script/DataRead.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/BufStream.h"

namespace {

// A bare message source that handles nothing beyond MsgSource, so the fuzz target plays the
// parser's part itself by calling Export on it.
class SongPartsParser : public MsgSource {
  OBJ_CLASS(SongPartsParser)
};

// The static's initialiser does the work on the first call alone, so the config, the class setup
// and the global renderer are made once and shared by every later input.
void SongPartsSetup() {
  static bool sDone = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Character (types)) (Trans (types))"
               " (CharDriver (types)) (CharDriverMidi (types)) (CharClipSet (types)) (CharWeightable (types))"
               " (CharBonesObject (types)) (CharClipGroup (types)) (CharClipSamples (types)) (CharBoneOffset (types))"
               " (CharBlendBone (types)) (CharBoneDir (types) (resources)))"
               " (rnd (shadow_plane 0 0 1 0))");
    RndTransformable::Init();
    CharInit();
    TheRnd = new NullRnd;
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

// Builds a clip from two samples of one bone, its z going from 1 to 2, and names it inside the
// given directory so that a driver can find it by name.
CharClipSamples* SongPartsClip(const char* name, ObjectDir* in, int flags, int playFlags) {
  CharClipBuilder b(2);
  b.Set(Symbol("bone_pelvis.pos"), 0, Vector3(0, 0, 1));
  b.Set(Symbol("bone_pelvis.pos"), 1, Vector3(0, 0, 2));
  CharClipSamples* c = new CharClipSamples;
  c->SetName(name, in);
  c->SetEnd(4);
  b.Build(*c, CharBones::kCompressionOff);
  c->SetFlags(flags);
  c->SetPlayFlags(playFlags);
  c->SetBeatsPerSec(2);
  return c;
}

// A character with a clip set, bones under a parent, and the song's two parsers in a venue
// above it.
struct SongPartsScene {
  SongPartsScene() {
    venue = new ObjectDir;
    venue->SetName("venue", venue);
    parser = new SongPartsParser;
    parser->SetName("events", venue);
    flags = new SongPartsParser;
    // This parser is named in the main directory and the other in the venue, so the two names have
    // to be found in different places.
    flags->SetName("flags", ObjectDir::sMainDir);
    chr = new Character;
    chr->SetName("char", venue);
    set = new CharClipSet;
    set->SetName("clips", chr);
    CharClip* walk = SongPartsClip("walk", set, 1, 0);
    CharClip* rt = SongPartsClip("rt", set, 4, 0x200);
    auto* g = new CharClipGroup;
    g->SetName("moves", set);
    g->AddClip(walk);
    g->AddClip(rt);
    root = new RndTransformable;
    root->SetName("bone_root.trans", chr);
    arm = new RndTransformable;
    arm->SetName("bone_arm.trans", chr);
    // The arm is the middle link between root and hand, so deleting it in SongPartsBones also
    // takes away the hand's parent.
    arm->SetTransParent(root, false);
    arm->SetLocalRot(Vector3(0, 0, 30));
    hand = new RndTransformable;
    hand->SetName("bone_hand.trans", chr);
    hand->SetTransParent(arm, false);
  }
  // The character is renamed into itself first, which takes it out of the venue before either is
  // deleted. SongPartsBones may have deleted the arm by now, so the bone pointers must not be used
  // here.
  ~SongPartsScene() {
    chr->SetName("char", chr);
    delete chr;
    delete parser;
    delete flags;
    delete venue;
  }

  ObjectDir* venue;
  SongPartsParser* parser;
  SongPartsParser* flags;
  Character* chr;
  CharClipSet* set;
  RndTransformable* root;
  RndTransformable* arm;
  RndTransformable* hand;
};

// Counts only sinks that still have an object, since an entry can stay in the list with a null
// one.
int SongPartsLiveSinks(MsgSource* s) {
  int n = 0;
  for (const MsgSource::Sink& k : s->Sinks()) n += k.obj != nullptr;
  return n;
}

// Takes ownership of the driver and deletes it before returning, while the scene's parsers still
// exist to be checked.
void SongPartsDriver(SongPartsScene& sc, CharDriverMidi* d, const uint8_t* data, size_t size) {
  const char* names[] = {"walk", "rt", "moves", "nothing"};
  // A clip set named by the record itself is kept; the scene's set only fills the gap.
  if (!d->GetClips()) d->SetClips(sc.set);
  // An even size gives both roles the same parser, an odd one gives them two different sources.
  d->SetParser(Symbol((size & 1) ? "events" : "flags"));
  d->SetFlagParser(Symbol("flags"));
  float beat = 0;
  TheTaskMgr.SetSecondsAndBeat(0, 0, true);
  d->Enter();
  for (size_t i = 0; i < size && i < 64; i++) {
    const uint8_t b = data[i];
    // The top five bits give -4 to 11.5 in half steps. Byte 0x58 gives (11 - 8) * 0.5 = 1.5, and
    // its lower bits select a clip message naming "moves".
    const float lead = float(int(b >> 3) - 8) * 0.5f;
    // The messages are built once and reused, so each case must set every argument before sending.
    static Message sClip(Symbol("midi_parser"), 0, 0.0f);
    static Message sGroup(Symbol("midi_parser_group"), 0, 0.0f);
    static Message sFlags(Symbol("midi_parser_flags"), 0);
    static Message sInactive(Symbol("set_inactive_clip_name"), 0);
    switch (b & 3) {
      case 0:
        sClip.Arg(0) = Symbol(names[(b >> 2) & 3]);
        sClip.Arg(1) = lead;
        sc.parser->Export(sClip, false);
        break;
      case 1:
        sGroup.Arg(0) = Symbol(names[(b >> 2) & 3]);
        sGroup.Arg(1) = lead;
        sc.parser->Export(sGroup, false);
        break;
      case 2:
        sFlags.Arg(0) = int(b >> 2);
        sc.flags->Export(sFlags, false);
        break;
      default:
        sInactive.Arg(0) = Symbol(names[(b >> 2) & 3]);
        d->Handle(sInactive, false);
        // Bits 4 to 6 give 0 to 3.5 in half steps, so values above 1 are tried too: 0xB3 gives 48
        // / 32 = 1.5.
        if (b & 0x80) d->SetBlendOverride(float(b & 0x70) / 32);
        break;
    }
    // Time moves on by 0 to half a beat; a byte divisible by 5 polls again at the same time.
    beat += float(b % 5) * 0.125f;
    TheTaskMgr.SetSecondsAndBeat(beat * 0.5f, beat, false);
    d->Poll();
    for (CharClipDriver* l = d->First(); l; l = l->Next()) {
      FuzzCheck(l->BlendFrac() >= 0 && l->BlendFrac() <= 1);
      FuzzCheck(!std::isnan(l->Beat()));
    }
  }
  // The parser is changed while the driver is entered, so the old subscription has to be dropped
  // here and the new one by Exit.
  d->SetParser(Symbol("flags"));
  d->Exit();
  FuzzCheck(SongPartsLiveSinks(sc.parser) == 0 && SongPartsLiveSinks(sc.flags) == 0);
  // Entered again so that the copy, the read back and the deletion all meet a subscribed driver.
  // The copy is still alive at the last check, so it must not have subscribed either.
  d->Enter();
  CharDriverMidi copy;
  copy.SetName("copy.drv", sc.chr);
  copy.Copy(d, Cvn::Object::kCopyFull);
  FuzzCheckReadsBack(d);
  delete d;
  FuzzCheck(SongPartsLiveSinks(sc.parser) == 0 && SongPartsLiveSinks(sc.flags) == 0);
}

// Takes ownership of the part. It is polled with its bones whole, then again after the arm is
// deleted, when any reference it held to that bone must have been let go.
void SongPartsBones(SongPartsScene& sc, CharPollable* part) {
  std::list<Cvn::Object*> reads, writes;
  part->PollDeps(reads, writes);
  part->Poll();
  part->Poll();
  FuzzCheckReadsBack(part);
  delete sc.arm;
  part->Poll();
  part->PollDeps(reads, writes);
  FuzzCheckReadsBack(part);
  delete part;
}
}  // namespace

// The first byte picks the record (MIDI-driven driver, bone offset, blend bone); the rest is the
// record, then the driver's messages.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  SongPartsSetup();
  if (size < 1 || size > (1 << 16)) return 0;
  SongPartsScene sc;
  std::vector<uint8_t> bytes(data + 1, data + size);
  BufStream s(bytes.data(), int(bytes.size()));
  const uint8_t which = data[0] % 3;
  if (which == 0) {
    auto* d = new CharDriverMidi;
    d->SetName("song.drv", sc.chr);
    d->Load(s);
    FuzzCheck(Cvn::Object::NumRevs() == 0);
    // Tell counts from the second input byte, hence the 1 added. With 101 bytes and 60 read by the
    // record, used is 61 and 40 are left as messages; the minimum keeps the offset inside the
    // input.
    const size_t used = std::min(size_t(s.Tell()) + 1, size);
    SongPartsDriver(sc, d, data + used, size - used);
  } else if (which == 1) {
    auto* o = new CharBoneOffset;
    o->SetName("offset", sc.chr);
    o->Load(s);
    SongPartsBones(sc, o);
  } else {
    auto* b = new CharBlendBone;
    b->SetName("blend", sc.chr);
    b->Load(s);
    SongPartsBones(sc, b);
  }
  FuzzCheck(Cvn::Object::NumRevs() == 0);
  return 0;
}

BEGIN_HANDLERS(SongPartsParser)
  HANDLE_SUPERCLASS(MsgSource)
END_HANDLERS

BEGIN_PROPSYNCS(SongPartsParser)
END_PROPSYNCS
