// The venue director's per-frame work in a historical venue: "select_camera" (the song animation
// of 100 key lists set to the song clock's frame, a cut to a new category every two seconds picked
// through the shot filters) and its Poll (the shown world, whose own objects are none here, the
// light presets blended, the post-processing rebuilt, the spotlights shown), the song clock a
// frame (1/30 s) on each time. The four members take their keys; their own poll is not counted.
// Beside it, the post-processing interpolation alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bandobjects/BandObjects.h"
#include "bandobjects/OutfitCoordinator.h"
#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqDirector.h"
#include "bandobjects/TqSongPref.h"
#include "character/Char.h"
#include "character/CharEyes.h"
#include "character/CharIKHead.h"
#include "character/CharLookAt.h"
#include "character/OutfitLoader.h"
#include "render/Cam.h"
#include "render/Lit.h"
#include "render/PostProc.h"
#include "render/PropAnim.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"
#include "world/CamShot.h"
#include "world/LightPreset.h"
#include "world/World.h"
#include "world/WorldDir.h"

namespace {
// Builds a whole show in memory, then times the director on it. The config declares the types and
// loader categories that the later SetType calls and slot messages name. Objects are made by name
// in four directories (global, arena, band and song), because keys and properties refer to several
// of them by symbol. Song and venue reach the director through on_outfit_loaded messages, and the
// global directory is entered only after that; the timed loop then moves the clock, asks for a
// camera and polls. A second, smaller benchmark blends two post-processing objects with none of
// this setup.
const char* const kDirectorBenchConfig =
    "(rnd (shadow_plane 0 0 1 0))"
    "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PanelDir (types)) (WorldDir (types (venue)))"
    " (CamShot (types)) (TqCharacter (types (member (rock 0) (idle 0))))"
    " (TqDirector (types (show (pick_venue () none))))"
    " (OutfitLoader (types (show (category (songs (outfits (demo))) (lyric_font (outfits (f)))"
    "   (v1 (outfits (slot))) (v2 (outfits (slot))) (v3 (outfits (slot))) (v4 (outfits (slot))))))))";

template <class T>
T* DirectorBenchMake(const char* name, ObjectDir* in) {
  T* t = new T;
  t->SetName(name, in);
  return t;
}

// Wraps a property name in a one-node array, the form in which the animation takes a property.
// Callers keep the result in a local, so the raw pointer from Ptr() stays valid through their
// AddKeys and SetKeyVal calls.
DataArrayPtr DirectorBenchPath(const char* prop) {
  DataArrayPtr path;
  path->Resize(1);
  path->Node(0) = DataNode(Symbol(prop));
  return path;
}

// A key list on target's prop with a key every period frames over a four-minute song, the values
// cycling through values.
void DirectorBenchKeys(RndPropAnim* anim, Cvn::Object* target, const char* prop, int type,
                       const std::vector<DataNode>& values, float period, const char* handler = nullptr) {
  DataArrayPtr path = DirectorBenchPath(prop);
  PropKeys* k = anim->AddKeys(target, path.Ptr(), type);
  if (handler) k->SetInterpHandler(Symbol(handler));
  int i = 0;
  // The end frame, 7200, is left out: a period of 600 gives 12 keys, at 0 to 6600, and a period of
  // 7200 gives a single key at 0. The index wraps by the size of values, so values must not be
  // empty.
  for (float f = 0; f < 240 * 30; f += period) anim->SetKeyVal(target, path.Ptr(), f, values[size_t(i++) % values.size()]);
}

void BM_DirectorFrame(benchmark::State& state) {
  ScopedConfig config(kDirectorBenchConfig);
  RndTransformable::Init();
  REGISTER_OBJ_FACTORY(RndDir);
  REGISTER_OBJ_FACTORY(RndCam);
  Cvn::Object::RegisterFactory(Symbol("PropAnim"), RndPropAnim::NewObject);
  CharInit();
  WorldInit();
  BandInit();
  TheTaskMgr.Init();
  TheTaskMgr.SetSeconds(0, true);
  OutfitLoader::sDisableAll = false;

  auto* global = new WorldDir;
  global->SetName("global", global);
  auto* loader = DirectorBenchMake<OutfitLoader>("OutfitLoader.outfit", global);
  loader->SetType(Symbol("show"));
  // Clears the changed mark on every category, so that none starts out as a pending change; the
  // song and the venue are handed over by message further down.
  for (OutfitLoader::Category& c : loader->Categories()) c.mChanged = false;
  auto* director = DirectorBenchMake<TqDirector>("tqdirector", global);
  director->SetType(Symbol("show"));
  director->SetOutfitLoader(loader);
  auto* worldPP = DirectorBenchMake<RndPostProc>("world.pp", global);
  // No pointer is kept to this one; it can be reached only by its name in the global directory.
  DirectorBenchMake<RndPostProc>("film_16mm.pp", global);
  RndPostProc* looks[] = {DirectorBenchMake<RndPostProc>("warm.pp", global),
                          DirectorBenchMake<RndPostProc>("cold.pp", global)};
  // Gives the two looks different bloom, so that blending from one to the other has a value to
  // change.
  looks[1]->SetProperty(Symbol("bloom_intensity"), DataNode(3.0f));

  // The venue: 24 shots in four categories over four angle bits, two light presets of each of two
  // categories, a light for each member, 56 props the song moves.
  auto* arena = new WorldDir;
  arena->SetName("arena", arena);
  arena->SetType(Symbol("venue"));
  const char* categories[] = {"wide", "close", "dc_face", "behind"};
  for (int i = 0; i < 24; i++) {
    auto* shot = DirectorBenchMake<CamShot>(MakeString("shot%d.shot", i), arena);
    shot->SetCategory(Symbol(categories[i % 4]));
    // Category and angle bit both follow i % 4, so the six shots of a category share one bit. Shot
    // 6, for example, is a dc_face shot with flags 0x4001. Bit 0 is set on all 24.
    shot->SetProperty(Symbol("flags"), DataNode((0x1000 << (i % 4)) | 1));
  }
  for (const char* p : {"bright1", "bright2", "dark1", "dark2"}) {
    DirectorBenchMake<LightPreset>(MakeString("%s.pst", p), arena)->SetCategory(Symbol(p[0] == 'b' ? "BRIGHT" : "DARK"));
  }
  for (const char* const m : TqCharacter::sCharNames) DirectorBenchMake<RndLight>(MakeString("fake_spot_%s", m), arena);
  std::vector<RndTransformable*> props;
  for (int i = 0; i < 56; i++) props.push_back(DirectorBenchMake<RndTransformable>(MakeString("prop%d", i), arena));
  // Places the arena directly in the loader's first venue slot, so the slot already holds it when
  // the message for v1 is sent below.
  loader->Categories()[TqDirector::kFirstVenueSlot].mObjects.push_back(arena);

  // The band: eyes, a singing IK, head and neck look-ats each.
  auto* band = new RndDir;
  band->SetName("band", band);
  for (const char* const m : TqCharacter::sCharNames) {
    auto* c = DirectorBenchMake<TqCharacter>(m, band);
    c->SetType(Symbol("member"));
    DirectorBenchMake<CharEyes>("CharEyes.eyes", c);
    DirectorBenchMake<CharLookAt>("head.lookat", c);
    DirectorBenchMake<CharLookAt>("neck.lookat", c);
    c->SetProperty(Symbol("mic_ik"), DataNode(static_cast<Cvn::Object*>(DirectorBenchMake<CharIKHead>("mic.ik", c))));
  }
  director->SetCharsDir(band);

  // The song: 44 key lists on the director's properties and 56 moving the props.
  auto* song = new RndDir;
  song->SetName("song", song);
  DirectorBenchMake<TqSongPref>("TqSongPref", song);
  auto* anim = DirectorBenchMake<RndPropAnim>("song.anim", song);
  auto sym = [](const char* s) { return DataNode(Symbol(s)); };
  // The typed parameter lets obj(nullptr) make an object node that holds null, which the
  // cam_postproc keys need.
  auto obj = [](Cvn::Object* o) { return DataNode(o); };
  // The values are the category names given to the shots above. At 30 frames a second a period of
  // 60 is two seconds: wide at frame 0, close at 60, dc_face at 120, behind at 180, then wide
  // again at 240.
  DirectorBenchKeys(anim, director, "shot", PropKeys::kSymbol,
                    {sym("wide"), sym("close"), sym("dc_face"), sym("behind")}, 60);
  // One value repeated every 600 frames: the list has 12 keys, yet the property stays at 1.
  DirectorBenchKeys(anim, director, "configuration", PropKeys::kFloat, {DataNode(1)}, 600);
  DirectorBenchKeys(anim, director, "postproc", PropKeys::kObject, {obj(looks[0]), obj(looks[1])}, 120,
                    "postproc_interp");
  DirectorBenchKeys(anim, director, "hist_lightpreset", PropKeys::kSymbol, {sym("BRIGHT"), sym("DARK")}, 90,
                    "hist_lightpreset_interp");
  // Seven lists for each member, with periods chosen apart: after frame 0 all seven have a key on
  // the same frame only every 1800 frames, once a minute, so their changes are spread over the
  // song.
  for (const char* const m : TqCharacter::sCharNames) {
    DirectorBenchKeys(anim, director, MakeString("body_%s", m), PropKeys::kSymbol, {sym("idle"), sym("rock")}, 150);
    DirectorBenchKeys(anim, director, MakeString("sing_%s", m), PropKeys::kFloat, {DataNode(0.0f), DataNode(1.0f)}, 45);
    DirectorBenchKeys(anim, director, MakeString("attention_%s", m), PropKeys::kSymbol, {sym(""), sym("FILTER_NO_AUTHORED_INTERESTS")}, 200);
    DirectorBenchKeys(anim, director, MakeString("lookat_%s", m), PropKeys::kFloat, {DataNode(0.0f), DataNode(1.0f)}, 75);
    DirectorBenchKeys(anim, director, MakeString("face_clip_%s", m), PropKeys::kSymbol, {sym(""), sym("smile")}, 300);
    DirectorBenchKeys(anim, director, MakeString("face_weight_%s", m), PropKeys::kFloat, {DataNode(0.0f), DataNode(1.0f)}, 90);
    DirectorBenchKeys(anim, director, MakeString("hist_clip_%s", m), PropKeys::kSymbol, {sym("song_a"), sym("song_b")}, 900);
  }
  for (const char* spot : {"hist_spotdorvil", "hist_spotdunmo", "hist_spotfenwy", "hist_spotoskel"}) {
    DirectorBenchKeys(anim, director, spot, PropKeys::kFloat, {DataNode(0), DataNode(1)}, 240);
  }
  // These eight complete the 44 lists on the director: 4 general ones, 7 for each of four members,
  // 4 spots and these. With a period equal to the song's length, each gets one key, at frame 0.
  for (const char* p : {"lyric_lead_time", "force_postproc_blend_rate", "dream_outfit", "disable_picking",
                        "lyric_transition", "force_postproc_blend", "cam_postproc", "venue"}) {
    // Keys that hold one value the whole song.
    if (std::string(p) == "venue") {
      DirectorBenchKeys(anim, director, p, PropKeys::kSymbol, {sym("arena")}, 240 * 30);
    } else if (std::string(p) == "cam_postproc") {
      DirectorBenchKeys(anim, director, p, PropKeys::kObject, {obj(nullptr)}, 240 * 30);
    } else if (std::string(p) == "dream_outfit" || std::string(p) == "lyric_transition") {
      DirectorBenchKeys(anim, director, p, PropKeys::kSymbol, {sym("")}, 240 * 30);
    } else {
      // The first letter picks the value: lyric_lead_time gets 0.4, the two force_ properties 1
      // and disable_picking 0. lyric_transition also starts with l, but the branch above has
      // already taken it.
      DirectorBenchKeys(anim, director, p, PropKeys::kFloat, {DataNode(p[0] == 'l' ? 0.4f : p[0] == 'f' ? 1.0f : 0.0f)},
                        240 * 30);
    }
  }
  for (RndTransformable* p : props) {
    DataArrayPtr path = DirectorBenchPath("position");
    anim->AddKeys(p, path.Ptr(), PropKeys::kVector3);
    for (float f = 0; f < 240 * 30; f += 30) {
      // A vector key is passed as an array of three numbers. The first equals the frame, so each
      // prop's value differs at every one of its 240 keys.
      DataArrayPtr v{DataNode(f), DataNode(0.0f), DataNode(1.0f)};
      anim->SetKeyVal(p, path.Ptr(), f, DataNode(v));
    }
  }
  // Guards the size of the workload: adding or dropping a key list above without its counterpart
  // would make timings incomparable, so the run is reported as an error instead.
  if (anim->PropKeysList().size() != 100) state.SkipWithError("the song animation is not 100 key lists");

  director->Handle(Message(Symbol("on_outfit_loaded"), Symbol("songs"), DataNode(static_cast<Cvn::Object*>(song))),
                   false);
  // The venue property names the arena before the v1 message delivers it; the check on CurWorld
  // after Enter confirms that the director ended up showing it.
  director->SetProperty(Symbol("venue"), Symbol("arena"));
  director->Handle(Message(Symbol("on_outfit_loaded"), Symbol("v1"), DataNode(static_cast<Cvn::Object*>(arena))),
                   false);
  // Both directories are synced once all their objects have been added, and before Enter starts
  // the show.
  arena->SyncObjects();
  global->SyncObjects();
  global->Enter();
  if (director->CurWorld() != arena) state.SkipWithError("the venue is not shown");
  // Built once, so that the loop does not also time the symbol lookup and the making of the
  // message.
  static Message sSelect(Symbol("select_camera"));
  int frame = 0;
  int cuts = 0;
  for (auto _ : state) {
    // Round and round the four minutes.
    frame = (frame + 1) % (240 * 30);
    TheTaskMgr.SetSeconds(float(frame) / 30, false);
    CamShot* before = director->CurShot();
    director->Handle(sSelect, false);
    director->Poll();
    // Counts a cut only when the shot pointer changes; picking the same shot again adds nothing.
    // Averaged over iterations, one change every 60 frames would show as about 0.017.
    cuts += director->CurShot() != before;
    benchmark::DoNotOptimize(worldPP->BloomIntensity());
  }
  state.counters["cuts"] = benchmark::Counter(cuts, benchmark::Counter::kAvgIterations);
  // Exit runs while the arena, the song and the director's own directory still exist; the
  // deletions follow it.
  global->Exit();
  delete arena;
  delete global;
  delete song;
  delete TheOutfitCoordinator;
  TheTaskMgr.Terminate();
}
BENCHMARK(BM_DirectorFrame);

void BM_PostProcInterp(benchmark::State& state) {
  RndPostProc a, b, out;
  a.SetProperty(Symbol("bloom_intensity"), DataNode(0.5f));
  b.SetProperty(Symbol("bloom_intensity"), DataNode(3.0f));
  b.SetProperty(Symbol("saturation"), DataNode(0.2f));
  float t = 0;
  for (auto _ : state) {
    // Steps the blend by 0.01 on each pass, starting at 0.01, and goes back to 0 once it has
    // reached 1, so the timing covers the whole range and not one fixed blend.
    t = t >= 1 ? 0 : t + 0.01f;
    out.Interp(&a, &b, t);
    benchmark::DoNotOptimize(out.BloomIntensity());
  }
}
BENCHMARK(BM_PostProcInterp);
}  // namespace
