// What the composite character tests share: the band's and the character classes registered on
// a configuration with a composite type, its handlers, prefabs and tattoos, the null renderer,
// and a composite character named in itself.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bandobjects/BandObjects.h"
#include "bandobjects/ColorPalette.h"
#include "bandobjects/CompositeCharacter.h"
#include "character/Char.h"
#include "character/CharBones.h"
#include "character/CharClipBuilder.h"
#include "character/CharClipGroup.h"
#include "character/CharClipSamples.h"
#include "character/CharClipSet.h"
#include "character/CharDriver.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "render/ScopedNullRnd.h"
#include "render/Tex.h"
#include "script/Dir.h"
#include "script/Task.h"
#include "support/Messages.h"
#include "support/ScopedConfig.h"
#include "util/MakeString.h"

// Clip groups, the clip loader's categories, a "drum" type, a matching handler that answers the
// global $match, prefabs of both genders, and two tattoo spots.
inline const char* kCompositeTestConfig =
    "#define REQUIRED_CLIP_GROUPS (\"idle\" \"walk\")\n"
    "#define kGenreRock (0x100)\n"
    "#define kGenreBanger (0x400)\n"
    "(rnd (shadow_plane 0 0 1 0))"
    " (objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Cam (types)) (Trans (types))"
    " (Mesh (types)) (Mat (types)) (Tex (types)) (Environ (types)) (Group (types)) (TexRenderer (types))"
    " (Poll (types)) (ColorPalette (types)) (OutfitConfig (types)) (LayerDir (types))"
    " (PatchRenderer (types)) (BandSwatch (types)) (Character (types)) (CharDriver (types))"
    " (CharClipSet (types)) (CharClipGroup (types)) (CharClipSamples (types)) (Waypoint (types))"
    " (CharServoBone (types)) (CharPollGroup (types)) (CharWeightable (types)) (CharBonesObject (types))"
    " (CharIKScale (types)) (CharIKHand (types)) (CharForeTwist (types)) (CharCollide (types)) (CharCuff (types))"
    " (MeshDeform (types))"
    " (OutfitLoader (types"
    "   (clips (category (realtime (outfits (none) (rocker) (banger)))"
    "                    (tempo (outfits (none) (medium_banger) (slow_rocker)))"
    "                    (shell (outfits (none) (shell)))"
    "                    (finale (outfits (none) (banger)))"
    "                    (dircut (outfits (none)))"
    "                    (dircut1 (outfits (none)))))"
    "   (look (category (torso (outfits (none) (tee) (vest)))"
    "                   (legs (outfits (none) (jeans)))"
    "                   (drum (outfits (none) (kit_jazz) (kit_rock)))))))"
    " (CompositeCharacter (types"
    "   (plain (get_matching_dude () $match) (change_char_config () {set $configs {+ $configs 1}}))"
    "   (drum)"
    "   (dressed"
    "     (prefab"
    "       (gender female) (attitude 0x100) (skin_color_index 2) (eye_color_index 1)"
    "       (eyebrow_color_index 1) (height 0.25) (weight 0.75)"
    "       (outfit (torso vest (colors 4 2) (patch ())) (legs jeans (colors 3)))"
    "       (tattoo (arm ()))))"
    "   (listing"
    "     (prefab"
    "       (rock_girl (gender female)) (rock_guy (gender male)) (pop_guy (gender male)) (bare))))"
    "  (tattoos (arm 0 arm_proxy) (back 0 back_proxy))"
    "  (patch (stickers (shapes 3)))))";

// Sets up a configuration, a null renderer and the registered classes, then one composite
// character named "player_guitar" in mChar. Objects from Make go into mChar unless another
// directory is given, while roots from MakeRoot are named in themselves and recorded in mOwned.
// MakeClips and AddGroup build a playable driver on the shared mBones, and Newest reads back what
// that driver plays.
class CompositeTest : public testing::Test {
 protected:
  // mConfig is the first member, so the configuration is in place before the renderer and before
  // the Init calls below. The character comes last, once the classes are registered and both
  // script variables are 0.
  CompositeTest() : mConfig(kCompositeTestConfig) {
    TheTaskMgr.Init();
    TheTaskMgr.SetSecondsAndBeat(0, 0, true);
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndGroup);
    REGISTER_OBJ_FACTORY(RndMesh);
    REGISTER_OBJ_FACTORY(RndDir);
    CharClipSamples::Init();
    CharInit();
    BandInit();
    *DataVariable(Symbol("match")) = DataNode(0);
    *DataVariable(Symbol("configs")) = DataNode(0);
    mChar = MakeRoot<CompositeCharacter>("player_guitar");
  }
  // Deletes the roots inside the body, so the configuration, the renderer and mBones, which are
  // members, are still alive while the objects go.
  ~CompositeTest() override {
    *DataVariable(Symbol("match")) = DataNode(0);
    // Newest root first: a root made by a test may refer to mChar, which was recorded first and
    // therefore goes last.
    for (auto it = mOwned.rbegin(); it != mOwned.rend(); ++it) delete *it;
    // After the deletes, so that a task started while an object went is dropped too and does not
    // run in the next test.
    TheTaskMgr.ClearTasks();
  }

  // T has to be a directory, because the object is passed as the place of its own name. The
  // fixture deletes it, so a test must not.
  template <class T>
  T* MakeRoot(const char* name) {
    T* t = new T;
    t->SetName(name, t);
    mOwned.push_back(t);
    return t;
  }
  // Without a directory the object goes into mChar, which is set at the end of the constructor. It
  // is not recorded in mOwned, so the destructor does not delete it by itself.
  template <class T>
  T* Make(const char* name, ObjectDir* in = nullptr) {
    T* t = new T;
    t->SetName(name, in ? in : mChar);
    return t;
  }
  ColorPalette* MakePalette(const char* name, const std::vector<Cvn::Color>& colors, ObjectDir* in = nullptr) {
    ColorPalette* p = Make<ColorPalette>(name, in);
    p->Colors() = colors;
    return p;
  }
  // A main driver with a clip set holding clips (name, choice flags, default play flags) in one
  // group; the bones hold the one channel the clips move.
  CharClipSet* MakeClips(CompositeCharacter* c, const char* driver, const char* group,
                         const std::vector<std::pair<const char*, int>>& clips, int playFlags = 0) {
    // The set's name is built from the driver's, so a driver "x.drv" gets "x.drv.clips" and
    // several drivers can live in one character.
    CharClipSet* set = Make<CharClipSet>(MakeString("%s.clips", driver), c);
    CharDriver* d = Make<CharDriver>(driver, c);
    d->SetClips(set);
    d->SetBones(&mBones);
    AddGroup(set, group, clips, playFlags);
    return set;
  }
  // Looks a clip up by name in the set before building it, so two groups can share one clip. A
  // shared clip keeps the flags and play flags of its first mention; the values given later are
  // ignored.
  CharClipGroup* AddGroup(CharClipSet* set, const char* group, const std::vector<std::pair<const char*, int>>& clips,
                          int playFlags = 0) {
    CharClipGroup* g = Make<CharClipGroup>(group, set);
    for (const auto& [name, flags] : clips) {
      CharClipSamples* clip = set->Find<CharClipSamples>(name, false);
      if (!clip) {
        // Two samples of the one channel: x goes from 0 to 1, while the clip's range is 0 to 8.
        CharClipBuilder b(2);
        b.Set(Symbol("a.pos"), 0, Vector3(0, 0, 0));
        b.Set(Symbol("a.pos"), 1, Vector3(1, 0, 0));
        clip = Make<CharClipSamples>(name, set);
        clip->SetStart(0);
        clip->SetEnd(8);
        b.Build(*clip, CharBones::kCompressionOff);
        clip->SetFlags(flags);
        clip->SetPlayFlags(playFlags);
      }
      g->AddClip(clip);
    }
    return g;
  }
  // The name of the clip the driver plays newest, or "".
  static std::string Newest(CharDriver* d) {
    // A null driver and a driver that plays nothing both give "", so a test can compare names
    // without a check first.
    CharClip* c = d ? d->FirstClip() : nullptr;
    return c ? c->Name() : "";
  }

  // Holds the channel "a.pos", the same name AddGroup writes into its clips; with a different name
  // here the clips would have no channel to move.
  class Bones : public CharBonesAlloc {
   public:
    Bones() {
      AddBones(std::vector<Bone>{Bone(Symbol("a.pos"), 1)});
      Zero();
    }
  };

  // Declaration order matters: this is built first and destroyed last, around the renderer and the
  // bones.
  ScopedConfig mConfig;
  ScopedNullRnd mRnd;
  // Drivers from MakeClips hold this address, so the drivers of one test write to the same bones.
  Bones mBones;
  CompositeCharacter* mChar;
  std::vector<Cvn::Object*> mOwned;
};
