// GemReplay: an instrument track run headless over a chart, frame by frame, as gameplay drives it.
// The scene is built in code (a gem track directory with its widgets, tail artwork, tail group and
// smasher plates whose smashers note every reaction they are sent), the song clock steps at a
// fixed frame rate, a script of player calls runs at its times, and every frame that shows
// something new adds a block to a text trace: the widget instances (name, lane, y, y scale), the
// smasher messages and the tail states, as the lines that went (-) and came (+) since the frame
// before. The trace is compared with a golden text in
// tests/data/track.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bandobjects/GemTrackDir.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/Line.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "render/ParticleSys.h"
#include "render/PropAnim.h"
#include "script/DataArray.h"
#include "script/DataFunc.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "platform/System.h"
#include "support/SourceData.h"
#include "track/GemManager.h"
#include "track/GemTrack.h"
#include "track/Tail.h"
#include "track/TrackWidget.h"
#include "track/TraceGolden.h"
#include "util/MakeString.h"

// The track graphics the replays draw with: one widget per lane and kind, lane 0 with a HOPO
// look and the other lanes without (they fall back to their plain look), drums with toms on lanes
// 2 to 4 and the fill's crash and beard on lane 4.
inline const char* kGemReplayConfig =
    " (rnd (gpu_queue 4096) (shadow_plane 0 0 1 0) (overlays (rate) (heap) (stats) (timers)))"
    " (objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PanelDir (types)) (Cam (types))"
    "  (Trans (types)) (Mesh (types)) (Mat (types)) (Tex (types)) (Environ (types)) (Group (types)) (Line (types))"
    "  (MultiMesh (types)) (TrackDir (types)) (TrackWidget (types)) (TrackWidgetColored (types)) (PropAnim (types)))"
    " (track_graphics (slot_colors green red yellow blue orange) (nowbar_tail_clip 0.5)"
    "  (gem (tail_glow_width 0.08) (tail_glow_tight_width 0.2) (tail_pulse_rate 60) (tail_pulse_smoothing 0.5)"
    "   (tail_offset_x 0.1) (tail_min_alpha 0.5) (tail_max_alpha 1) (tail_alpha_smoothing 0.1) (tail_fade_distance 2)"
    "   (tail_min_freq 20) (tail_max_freq 60) (tail_min_amp 0.05) (tail_max_amp 0.25)"
    "   (mat_formats (tail \"tail_%s\") (tail_glow \"glow_%s\"))"
    "   (gems"
    "    (guitar (0 (normal g0.wid) (normal_hopo g0_hopo.wid) (star star.wid) (miss miss.wid))"
    "     (1 (normal g1.wid) (star star.wid) (miss miss.wid)) (2 (normal g2.wid) (star star.wid) (miss miss.wid))"
    "     (3 (normal g3.wid) (star star.wid) (miss miss.wid)) (4 (normal g4.wid) (star star.wid) (miss miss.wid)))"
    "    (drum (0 (normal kick.wid) (miss miss.wid)) (1 (normal d1.wid) (miss miss.wid))"
    "     (2 (normal d2.wid) (tom tom.wid) (miss miss.wid)) (3 (normal d3.wid) (tom tom.wid) (miss miss.wid))"
    "     (4 (normal d4.wid) (tom tom.wid) (miss miss.wid) (crash crash.wid) (beard beard.wid)))"
    "    (drum_lefty (0 (normal kick.wid) (miss miss.wid)) (1 (normal d4.wid) (tom tom.wid) (miss miss.wid))"
    "     (2 (normal d3.wid) (tom tom.wid) (miss miss.wid)) (3 (normal d2.wid) (tom tom.wid) (miss miss.wid))"
    "     (4 (normal d1.wid) (miss miss.wid) (crash crash.wid) (beard beard.wid))))))";

// For the benchmarks and the fuzz target, which keep a band of the shipped rules for the run: the
// shipped track graphics (and the renderer's shadow plane) added to the configuration as it
// stands, the null renderer started, the clocks and the track classes.
inline void StartShippedTrackGraphics(NullRnd& rnd) {
  const std::string text = "(rnd (shadow_plane 0 0 1 0))" + SourceDataText("config/track_graphics.dta");
  DataArray* graphics = DataReadString(text.c_str());
  SystemConfig()->InsertNodes(SystemConfig()->Size(), graphics);
  graphics->Release();
  TheRnd = &rnd;
  rnd.PreInit();
  rnd.Init();
  TheTaskMgr.Init();
  TrackInit();
}

// What the smashers were sent, in order: "<smasher> <message>".
inline std::vector<std::string>& GemSmashLog() {
  static std::vector<std::string> log;
  return log;
}

// (gem_smash smasher message [value]): noted; set_glow also keeps the smasher's "glow".
inline DataNode GemSmashFunc(DataArray* a) {
  Cvn::Object* o = a->GetObj(1);
  std::string line = std::string(o ? o->Name() : "?") + " " + a->Sym(2).Str();
  if (a->Size() > 3) line += MakeString(" %d", a->Int(3));
  GemSmashLog().push_back(line);
  if (o && a->Sym(2) == Symbol("set_glow")) o->SetProperty(Symbol("glow"), DataNode(a->Int(3)));
  return DataNode(0);
}

// (gem_plate_lefty plate on): the plate lays its smashers out for the hand, lane 0 nearest x = 1
// for the right hand and furthest for the left.
inline DataNode GemPlateLeftyFunc(DataArray* a) {
  auto* plate = dynamic_cast<RndDir*>(a->GetObj(1));
  const bool lefty = a->Int(2) != 0;
  for (int i = 0; plate && i < 5; i++) {
    if (auto* s = plate->Find<RndDir>(MakeString("gem_smasher%d", i), false)) {
      s->SetLocalPos(Vector3(float(lefty ? 5 - i : i + 1), 0, 0.5f));
    }
  }
  return DataNode(0);
}

inline const char* kGemSmasherType =
    "(smasher (reset {gem_smash $this reset}) (hit {gem_smash $this hit}) (hit_drum {gem_smash $this hit_drum})"
    " (hit_cymbal {gem_smash $this hit_cymbal}) (hit_bonus {gem_smash $this hit_bonus}) (combo {gem_smash $this combo})"
    " (coda_hit {gem_smash $this coda_hit}) (burn {gem_smash $this burn}) (burn_bonus {gem_smash $this burn_bonus})"
    " (coda_burn {gem_smash $this coda_burn}) (miss {gem_smash $this miss}) (stop_burn {gem_smash $this stop_burn})"
    " (set_showing ($on) {gem_smash $this set_showing $on}) (set_glow ($on) {gem_smash $this set_glow $on}))";
inline const char* kGemPlateType = "(plate (set_lefty ($on) {gem_plate_lefty $this $on}))";

// A gem track scene built in code: everything a gem track draws with. Lanes stand at x = 1 to 5,
// so the lines across the track (at x = 0) show no lane.
class GemReplayScene {
 public:
  GemReplayScene() {
    DataRegisterFunc(Symbol("gem_smash"), GemSmashFunc);
    DataRegisterFunc(Symbol("gem_plate_lefty"), GemPlateLeftyFunc);
    mSmasherType = DataReadString(kGemSmasherType);
    mPlateType = DataReadString(kGemPlateType);
  }
  ~GemReplayScene() {
    delete mDir;
    mSmasherType->Release();
    mPlateType->Release();
  }
  GemReplayScene(const GemReplayScene&) = delete;
  GemReplayScene& operator=(const GemReplayScene&) = delete;

  // With skip, the scene lacks the object of that name. Dir: the directory's class.
  template <class Dir = GemTrackDir>
  GemTrackDir* Build(const char* skip = "") {
    mDir = new Dir;
    mDir->SetName("track", mDir);
    for (int i = 0; i < 5; i++) mDir->SetSlotPosition(i, SlotPosition{float(i + 1), 0.5f});
    Add<RndGroup>("tails.grp", mDir, skip);
    if (std::strcmp(skip, "gem_tail") != 0) BuildTailArt();
    for (const char* plate : {"smasher_plate_guitar", "smasher_plate_drum"}) {
      auto* p = Add<RndDir>(plate, mDir, skip);
      if (!p) continue;
      p->SetTypeDef(mPlateType->Array(0));
      for (int i = 0; i < 5; i++) {
        auto* s = Add<RndDir>(MakeString("gem_smasher%d", i), p, skip);
        if (!s) continue;
        s->SetTypeDef(mSmasherType->Array(0));
        s->SetTransParent(p, false);
        s->SetLocalPos(Vector3(float(i + 1), 0, 0.5f));
      }
    }
    std::vector<std::string> names = {"bar_measure.wid",      "bar_beat.wid",    "bar_half_beat.wid",
                                      "guitar_solo_mask.wid", "finish_line.wid", "unison_mask.wid"};
    // Every widget the configuration's gem tables name.
    DataArray* tables = SystemConfig(Symbol("track_graphics"), Symbol("gem"), Symbol("gems"));
    for (int t = 1; tables && t < tables->Size(); t++) {
      DataArray* table = tables->Array(t);
      for (int l = 1; l < table->Size(); l++) {
        DataArray* lane = table->Array(l);
        for (int k = 1; k < lane->Size(); k++) {
          std::string name = lane->Array(k)->Str(1);
          if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
      }
    }
    for (const std::string& w : names) {
      if (auto* widget = Add<TrackWidget>(w.c_str(), mDir, skip)) {
        widget->SetBaseLength(1);
        widget->Enter();
        mWidgets.push_back(widget);
      }
    }
    Add<RndPropAnim>("deploy_beard.anim", mDir, skip);
    // As a loaded scene: the directory lists what it polls.
    mDir->SyncObjects();
    return mDir;
  }

  // A tail strip of two rows of three vertices, one unit long.
  void BuildTailArt() {
    auto* art = new ObjectDir;
    art->SetName("gem_tail", mDir);
    auto* strip = Add<RndMesh>("tail02.mesh", art, "");
    strip->Verts().resize(6, true);
    for (int i = 0; i < 6; i++) {
      strip->Verts()[i].pos.Set(float(i % 3) * 0.1f - 0.1f, float(i / 3), 0);
      strip->Verts()[i].uv.Set(float(i % 3) * 0.5f, float(i / 3));
    }
    // The lanes' materials as the configuration's formats name them.
    DataArray* formats = SystemConfig(Symbol("track_graphics"), Symbol("gem"), Symbol("mat_formats"));
    DataArray* colors = SystemConfig(Symbol("track_graphics"), Symbol("slot_colors"));
    for (int f = 1; formats && colors && f < formats->Size(); f++) {
      std::string format = formats->Array(f)->Str(1);
      for (int c = 1; c <= colors->Size(); c++) {
        std::string name = format;
        name.replace(name.find("%s"), 2, c < colors->Size() ? colors->Str(c) : "star");
        Add<RndMat>((name + ".mat").c_str(), art, "");
      }
    }
    for (const char* m : {"tail_miss.mat", "tail_star.mat", "tail_bonus.mat", "tail_glow_star.mat",
                          "tail_glow_whammy.mat", "tail_glow_bonus.mat", "tail_glow_tight.mat"}) {
      Add<RndMat>(m, art, "");
    }
    Add<RndParticleSys>("tail_bonus.part", art, "");
    Add<RndGroup>("gem_template.view", art, "");
    mArt = art;
  }

  template <class T>
  T* Add(const char* name, ObjectDir* in, const char* skip) {
    if (std::strcmp(name, skip) == 0) return nullptr;
    if (T* there = in->Find<T>(name, false)) return there;
    // The renderer's own class where it registered one (the console back-end's meshes).
    T* t = nullptr;
    if (Cvn::Object::RegisteredFactory(T::StaticClassName())) {
      Cvn::Object* o = Cvn::Object::NewObject(T::StaticClassName());
      t = dynamic_cast<T*>(o);
      if (!t) delete o;
    }
    if (!t) t = new T;
    t->SetName(name, in);
    return t;
  }

  GemTrackDir* mDir = nullptr;
  ObjectDir* mArt = nullptr;
  std::vector<TrackWidget*> mWidgets;
  DataArray* mSmasherType;
  DataArray* mPlateType;
};

// One call of the player's, at a song time.
struct GemReplayCall {
  float ms;
  std::string what;  // see, hit, miss, pass, release, jump, glow, unglow, whammy
  int gem;
  int arg;
};

class GemReplay {
 public:
  GemReplay(GemTrack* track, GemReplayScene* scene) : mTrack(track), mScene(scene) {}

  // The lane whose x the instance stands on, -1 for none (the lines across the track).
  int LaneOf(float x) const {
    const std::vector<SlotPosition>& slots = mScene->mDir->Slots();
    for (size_t i = 0; i < slots.size(); i++) {
      if (std::fabs(slots[i].x - x) < 0.01f) return int(i);
    }
    return -1;
  }

  // What the track shows now.
  std::string Snapshot() {
    std::string out;
    std::vector<TrackWidget*> widgets = mScene->mWidgets;
    std::sort(widgets.begin(), widgets.end(),
              [](TrackWidget* a, TrackWidget* b) { return std::strcmp(a->Name(), b->Name()) < 0; });
    for (TrackWidget* w : widgets) {
      if (w->Instances().empty()) continue;
      out += std::string("  ") + w->Name() + ":";
      for (const RndMultiMesh::Instance& i : w->Instances()) {
        const int lane = LaneOf(i.xfm.v.x);
        out += lane >= 0 ? MakeString(" %d@%.2f", lane, i.xfm.v.y) : MakeString(" @%.2f", i.xfm.v.y);
        if (std::fabs(i.xfm.m.y.y - 1) > 0.001f) out += MakeString("x%.2f", i.xfm.m.y.y);
      }
      out += "\n";
    }
    if (GemManager* gm = mTrack->GetGemManager()) {
      for (int g = gm->WindowBegin(); g < gm->WindowEnd(); g++) {
        for (Tail* t : gm->GetGem(g).Tails()) {
          out += MakeString("  tail %d/%d %s state %d", g, t->Lane(), t->Type().Str(), t->State());
          if (t->TailMesh()) {
            out += MakeString(" %.2f..%.2f", t->LowerEnd(), t->UpperEnd());
            if (t->GlowLine()->Showing()) out += MakeString(" glow %.2f", t->GlowLine()->Width());
            if (t->State() == Tail::kHeld) out += MakeString(" wobble %.3f", t->RingSample(t->RingIndex()));
          } else {
            out += " no body";
          }
          out += "\n";
        }
      }
    }
    return out;
  }

  // Frames every step ms from `from` up to `to`, the calls at their times (before the frame's
  // poll); a frame that looks as the last did adds nothing.
  void Run(float from, float to, float step, const std::vector<GemReplayCall>& calls) {
    size_t next = 0;
    while (next < calls.size() && calls[next].ms < from) next++;
    for (float t = from; t <= to + 0.001f; t += step) {
      TheTaskMgr.SetSecondsAndBeat(t / 1000, t / 500, false);
      std::string events;
      for (; next < calls.size() && calls[next].ms <= t + 0.001f; next++) {
        const GemReplayCall& c = calls[next];
        events += MakeString("  > %s %d %d\n", c.what.c_str(), c.gem, c.arg);
        Apply(c, t);
      }
      mTrack->Poll(t);
      // As the panel would: the directory polls its widgets, which prune what has passed.
      mScene->mDir->Poll();
      for (const std::string& s : GemSmashLog()) events += "  ! " + s + "\n";
      GemSmashLog().clear();
      std::string diff = TraceChanges(mLast, Snapshot());
      if (events.empty() && diff.empty()) continue;
      mTrace += MakeString("%.0f ms\n", t) + events + diff;
    }
  }

  void Apply(const GemReplayCall& c, float t) {
    if (c.what == "see") mTrack->See(t, c.gem);
    if (c.what == "hit") mTrack->Hit(t, c.gem, 0);
    if (c.what == "miss") mTrack->Miss(t, c.gem, c.arg);
    if (c.what == "pass") mTrack->Pass(c.gem);
    if (c.what == "release") mTrack->ReleaseGem(t, c.gem);
    if (c.what == "glow") mTrack->SetFretButtonPressed(c.arg, true);
    if (c.what == "unglow") mTrack->SetFretButtonPressed(c.arg, false);
    if (c.what == "lefty") mTrack->UpdateLeftyFlip();
    if (c.what == "jump") {
      TheTaskMgr.SetSecondsAndBeat(float(c.arg) / 1000, float(c.arg) / 500, true);
      mTrack->Jump(float(c.arg));
    }
    if (c.what == "whammy") {
      PlayerState s;
      s.mWhammy = -float(c.arg) / 100;
      mTrack->SetPlayerState(s);
    }
  }

  const std::string& Trace() const { return mTrace; }

 private:
  GemTrack* mTrack;
  GemReplayScene* mScene;
  std::string mTrace;
  std::vector<std::string> mLast;
};
