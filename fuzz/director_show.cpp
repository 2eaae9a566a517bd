// Fuzz target: a damaged song animation driving the venue director's show. The input's plan byte
// picks byte order and venue (historical, dreamscape or blank); then comes the saved song
// animation, whose key lists name the director's properties (shot, configuration, scene trigger,
// the members' keys, post-processing, light presets, spotlights); whatever bytes follow it are
// lyric syllables. The show is entered and played frame by frame through the global world
// forwards, backwards and past the song, with the director's script messages between. Nothing may
// crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bandobjects/BandObjects.h"
#include "bandobjects/OutfitCoordinator.h"
#include "bandobjects/TqCharacter.h"
#include "bandobjects/TqDirector.h"
#include "bandobjects/TqSongPref.h"
#include "bandobjects/TqWaypointConfiguration.h"
#include "character/Char.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharEyes.h"
#include "character/CharIKHead.h"
#include "character/CharInterest.h"
#include "character/CharLipSyncDriver.h"
#include "character/CharLookAt.h"
#include "character/OutfitLoader.h"
#include "render/Cam.h"
#include "render/EventTrigger.h"
#include "render/Font.h"
#include "render/Group.h"
#include "render/Lit.h"
#include "render/PostProc.h"
#include "render/PropAnim.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "support/FuzzEnv.h"
#include "util/MakeString.h"
#include "world/CamShot.h"
#include "world/LightPreset.h"
#include "world/World.h"
#include "world/WorldDir.h"

namespace {
// Runs its body once per process. The type names given in this config are the ones the scene later
// passes to SetType, so the two must be kept in step.
void DirectorShowSetup() {
  static bool sDone = [] {
    FuzzConfig(
        "(rnd (shadow_plane 0 0 1 0))"
        "(objects (Object (types)) (ObjectDir (types)) (PanelDir (types)) (CamShot (types)) (Trans (types))"
        " (WorldDir (types (venue) (scene)))"
        " (RndDir (types (lyric_display (set_font ($f) 0) (set_text ($t) 0) (play_transition ($x) 0))))"
        " (TqCharacter (types (member (rock 0))))"
        " (TqDirector (types (show (pick_venue () none))))"
        " (OutfitLoader (types (show (category (songs (outfits (demo))) (lyric_font (outfits (f)))"
        "   (v1 (outfits (slot))) (v2 (outfits (slot))) (v3 (outfits (slot))) (v4 (outfits (slot)))"
        "   (s1 (outfits (slot))))))))");
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    REGISTER_OBJ_FACTORY(RndCam);
    REGISTER_OBJ_FACTORY(RndGroup);
    Cvn::Object::RegisterFactory(Symbol("PropAnim"), RndPropAnim::NewObject);
    EventTrigger::Init();
    CharInit();
    WorldInit();
    BandInit();
    TheTaskMgr.Init();
    return true;
  }();
  (void)sDone;
}

// Makes an object and names it in the directory. Callers keep the pointer only for use, not to
// delete it.
template <class T>
T* ShowMake(const char* name, ObjectDir* in) {
  T* t = new T;
  t->SetName(name, in);
  return t;
}

// Builds a venue or scene world that is its own directory, and puts it straight into the loader's
// category at the given slot, as if it had been loaded. The slot must be a valid index, so the
// loader needs its type set first.
WorldDir* ShowWorld(const char* name, const char* type, OutfitLoader* loader, int slot) {
  auto* w = new WorldDir;
  w->SetName(name, w);
  w->SetType(Symbol(type));
  loader->Categories()[size_t(slot)].mObjects.push_back(w);
  const char* categories[] = {"close", "dc_face", "wide"};
  for (int i = 0; i < 6; i++) {
    CamShot* s = ShowMake<CamShot>(MakeString("%s%d.shot", name, i), w);
    s->SetCategory(Symbol(categories[i % 3]));
    // The two shifts run with different periods, so all six shots get different flags: shot 0 has
    // 0x1001, shot 3 has 0x8001 and shot 4 has 0x1002.
    s->SetProperty(Symbol("flags"), DataNode((0x1000 << (i % 4)) | (1 << (i % 3))));
  }
  ShowMake<EventTrigger>("intro.trig", w);
  ShowMake<EventTrigger>("ns_start.trig", w);
  ShowMake<CharInterest>("stage.interest", w);
  ShowMake<LightPreset>("bright.pst", w)->SetCategory(Symbol("BRIGHT"));
  ShowMake<LightPreset>("dark.pst", w)->SetCategory(Symbol("DARK"));
  // One light for each member, its name built from the member's own.
  for (const char* const m : TqCharacter::sCharNames) ShowMake<RndLight>(MakeString("fake_spot_%s", m), w);
  ShowMake<TqWaypointConfiguration>("TqWaypointConfiguration", w)->SyncObjects();
  return w;
}

// Sends a script message directly to the director and drops whatever it returns.
void ShowSend(TqDirector* d, const Message& m) { d->Handle(m, false); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzEnvInit();
  DirectorShowSetup();
  FuzzStream s(data, size);
  static const char* const kVenues[] = {"arena", "dreamscape", "blank", "arena"};
  // Bits 1 and 2 of the plan pick the venue: a plan of 2 gives dreamscape, 4 gives blank, and both
  // 0 and 6 give arena, so no value falls outside the table.
  const char* venue = kVenues[(s.Plan() >> 1) & 3];
  // The clock is global and still holds the last input's time, so it is set back before anything
  // is made.
  TheTaskMgr.SetSeconds(0, true);

  auto* global = new WorldDir;
  global->SetName("global", global);
  auto* loader = ShowMake<OutfitLoader>("OutfitLoader.outfit", global);
  loader->SetType(Symbol("show"));
  // The categories are filled by hand below, so none may stay marked as changed.
  for (OutfitLoader::Category& c : loader->Categories()) c.mChanged = false;
  auto* director = ShowMake<TqDirector>("tqdirector", global);
  director->SetType(Symbol("show"));
  director->SetOutfitLoader(loader);
  ShowMake<RndPostProc>("world.pp", global);
  ShowMake<RndPostProc>("film_16mm.pp", global);
  ShowMake<RndPostProc>("warm.pp", global);
  // The value is the font object's name without its extension, matching the lyric.font made next.
  ShowMake<TqSongPref>("TqSongPref", global)->SetProperty(Symbol("dreamscape_font"), Symbol("lyric"));
  ShowMake<RndFont>("lyric.font", global);
  auto* lyrics = ShowMake<RndGroup>("venue_lyrics.grp", global);
  for (const char* name : {"lyric1", "lyric2"}) {
    RndDir* d = ShowMake<RndDir>(name, global);
    d->SetType(Symbol("lyric_display"));
    lyrics->AddObject(d);
  }
  // The order matters: the loop that reports loaded worlds pairs this array with v1, v2 and s1 by
  // index.
  WorldDir* worlds[] = {ShowWorld("arena", "venue", loader, TqDirector::kFirstVenueSlot),
                        ShowWorld("greenscreendir", "venue", loader, TqDirector::kFirstVenueSlot + 1),
                        ShowWorld("forest", "scene", loader, TqDirector::kFirstSceneSlot)};
  auto* band = new RndDir;
  band->SetName("band", band);
  // Each member gets the eyes, look-at, head IK, face clips and lip sync driver that the
  // animation's keys and the later queries may reach.
  for (const char* const m : TqCharacter::sCharNames) {
    auto* c = ShowMake<TqCharacter>(m, band);
    c->SetType(Symbol("member"));
    ShowMake<CharEyes>("CharEyes.eyes", c);
    ShowMake<CharLookAt>("head.lookat", c);
    c->SetProperty(Symbol("mic_ik"), DataNode(static_cast<Cvn::Object*>(ShowMake<CharIKHead>("mic.ik", c))));
    auto* faces = ShowMake<CharClipSet>("faces", c);
    ShowMake<CharClipSamples>("smile", faces);
    ShowMake<CharLipSyncDriver>("song.lipdrv", c)->SetClips(faces);
  }
  director->SetCharsDir(band);

  // The damaged song animation, its names resolving in the global world as the song's do.
  auto* anim = ShowMake<RndPropAnim>("song.anim", global);
  // Load leaves the stream just after the animation, and the syllables are read from there.
  anim->Load(s);
  // The global directory holds both the animation and the font, so it is reported as the loaded
  // directory for both categories. This has to follow the load.
  ShowSend(director, Message(Symbol("on_outfit_loaded"), Symbol("songs"), DataNode(static_cast<Cvn::Object*>(global))));
  ShowSend(director, Message(Symbol("on_outfit_loaded"), Symbol("lyric_font"), DataNode(static_cast<Cvn::Object*>(global))));
  // The venue is chosen before the worlds are reported, so the director already knows it when
  // those messages arrive.
  director->SetProperty(Symbol("venue"), Symbol(venue));
  const char* slots[] = {"v1", "v2", "s1"};
  for (int i = 0; i < 3; i++) {
    ShowSend(director, Message(Symbol("on_outfit_loaded"), Symbol(slots[i]), DataNode(static_cast<Cvn::Object*>(worlds[i]))));
    worlds[i]->SyncObjects();
  }
  // Synced after every object is in place and before Enter starts the show.
  global->SyncObjects();
  global->Enter();

  // The rest of the input: syllables, each ending at a zero byte.
  std::string rest;
  // Stops at 4096 bytes to bound the number of messages. The second Fail check keeps a byte that
  // was not read out of the text.
  while (!s.Eof() && !s.Fail() && rest.size() < 4096) {
    char c = 0;
    s.Read(&c, 1);
    if (s.Fail()) break;
    rest += c;
  }
  float time = 0;
  // For "la", a zero byte, then "di", this sends "la" at time 0 and "di" at 0.25. Neighbouring
  // zero bytes send an empty syllable, and a last one without a zero byte still counts.
  for (size_t at = 0; at < rest.size();) {
    size_t end = rest.find('\0', at);
    if (end == std::string::npos) end = rest.size();
    ShowSend(director, Message(Symbol("add_lyrics"), rest.substr(at, end - at).c_str(), time));
    time += 0.25f;
    at = end + 1;
  }
  ShowSend(director, Message(Symbol("display_lyrics_start")));

  const float end = anim->EndFrame() / 30;
  // The end comes from damaged data. A zero, negative, NaN or very long one falls back to 10
  // seconds, so the fixed number of steps still covers a sensible stretch.
  const float span = end > 0 && end < 600 ? end + 1 : 10;
  // With an end of 10 the span is 11: step 48 lands on 11 and step 49 a little beyond, step 50
  // jumps back to 0, and step 60 reaches 5.5.
  for (int i = 0; i <= 60; i++) {
    // Forwards to past the end, then a step back and on.
    const float t = i < 50 ? span * float(i) / 48 : span * float(i - 50) / 20;
    TheTaskMgr.SetSeconds(t, false);
    global->Poll();
    // Messages go out after the poll, so their effect is first seen at the next step's time. Each
    // case comes round six times in the 61 steps.
    switch (i % 10) {
      case 3: ShowSend(director, Message(Symbol("cycle_shot"))); break;
      // This shot belongs to the arena world alone, but it is asked for whichever venue the input
      // chose.
      case 5: ShowSend(director, Message(Symbol("force_shot"), "arena1.shot")); break;
      case 6: ShowSend(director, Message(Symbol("force_shot"), "")); break;
      case 7: ShowSend(director, Message(Symbol("force_trigger"), Symbol(i == 7 ? "intro.trig" : ""))); break;
      case 8: ShowSend(director, Message(Symbol("get_scene_triggers"))); break;
      case 9: ShowSend(director, Message(Symbol("record_lyric_config"))); break;
      default: break;
    }
  }
  // Starts at -1 so that the queries also meet an index no member can have.
  for (int m = -1; m <= 4; m++) {
    ShowSend(director, Message(Symbol("get_interest_targets"), m));
    ShowSend(director, Message(Symbol("get_face_overrides"), m));
    ShowSend(director, Message(Symbol("detect_singing"), m));
  }
  ShowSend(director, Message(Symbol("display_lyrics_stop")));
  global->Exit();

  // The show has been exited by now. The worlds go before the global directory, whose loader still
  // lists them in its categories.
  for (WorldDir* w : worlds) delete w;
  delete global;
  // Tasks are held globally, so those left over are cleared before the next input starts.
  TheTaskMgr.ClearTasks();
  return 0;
}
