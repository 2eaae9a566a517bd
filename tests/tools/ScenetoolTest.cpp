/*
 * Runs the scenetool program on small scene descriptions and loads the scenes it makes back into
 * the test process to check the objects, links and values in them. A good case writes its
 * description into a temporary root, runs the tool, points the DVD root at that directory, loads
 * the scene in the source form, the platform form or both, and finally puts the old DVD root back.
 * The tool runs as a separate process, so classes that the load needs have to be registered here
 * as well, before the load. Descriptions with a fault in them are judged by the tool's exit status
 * alone, which must not be zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/Faders.h"
#include "bandobjects/ColorPalette.h"
#include "bandobjects/OutfitConfig.h"
#include "audio/FxSendTypes.h"
#include "audio/MidiInstrument.h"
#include "audio/SynthEmitter.h"
#include "audio/GroupSeq.h"
#include "audio/Sfx.h"
#include "audio/Synth.h"
#include "audio/SynthDir.h"
#include "platform/File.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Env.h"
#include "render/Group.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "sdk/dvd/DVD.h"
#include "support/TestEnv.h"
#include "util/LoadMgr.h"
#include "support/TempDir.h"

namespace {
// The scenes of a test's own root are made with the data root's configuration, when the root
// is given.
int RunScenetool(const std::string& args) {
  const char* data = TestBuiltDataRoot();
  // Two spaces mean three arguments: description, root and output path. So "/tmp/t/a.scene /tmp/t
  // a.vesk" gets a --config after it, while an empty string has no spaces and runs the tool bare.
  // Callers must therefore join their arguments with single spaces, and the paths themselves must
  // hold none.
  bool config = std::count(args.begin(), args.end(), ' ') == 2;
  // The tool's error output is thrown away, since many descriptions here are meant to fail. When a
  // good description fails unexpectedly, run the same command by hand to see what the tool says.
  std::string cmd = std::string(ZORA_BUILD_DIR) + "/tools/scenetool " + args + (config ? std::string(" --config ") + data : "") + " 2>/dev/null";
  // This is the raw status from std::system, not a plain exit code, so callers compare it with
  // zero and read nothing more from it.
  return std::system(cmd.c_str());
}

// Loads a scene with the loader's cache mode on for the platform form and off for the source form.
// The mode is global to DirLoader, so the earlier setting is put back before returning. The path
// is found under the current DVD root, which the caller sets first, and the caller deletes the
// directory it gets.
ObjectDir* LoadForm(const char* file, bool platform) {
  bool old = DirLoader::CacheMode();
  DirLoader::SetCacheMode(platform);
  ObjectDir* d = DirLoader::LoadObjects(FilePath(file), nullptr, nullptr);
  DirLoader::SetCacheMode(old);
  return d;
}

// Asks an object for its note by sending it a message, as a script would. The message's name goes
// in the second node of the array; the 0 only fills the first.
std::string Note(Cvn::Object* o) {
  DataArrayPtr msg(DataNode(0), DataNode(Symbol("note")));
  return o->Handle(msg.Ptr(), false).TextOrNull();
}
}  // namespace

// One small scene is made once and then loaded in both forms against the same expectations. The
// notes are the one deliberate difference between the two rounds.
TEST(Scenetool, MakesBothFormsOfASceneFromItsDescription) {
  TempDir root;
  root.Write("desc/mixer.scene",
             "; a mixer\n"
             "(note \"the mixer\")\n"
             "(props (busses (music sfx)))\n"
             "(objects\n"
             "   (Object master.fader (note \"master\") (props (level -3.5) (tags (a b))))\n"
             "   (ObjectDir group))\n");
  ASSERT_EQ(RunScenetool(root.File("desc/mixer.scene") + " " + root.Path() + " sfx/mixer.vesk"), 0);
  EXPECT_TRUE(root.Exists("sfx/mixer.vesk"));
  EXPECT_TRUE(root.Exists("sfx/gen/mixer.vesk_wii"));
  // The old root is copied into a string, so it stays good for the restore at the end whatever
  // DVDSetRoot does with its own storage.
  std::string oldRoot = DVDRoot();
  DVDSetRoot(root.Path().c_str());
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    ObjectDir* d = LoadForm("sfx/mixer.vesk", platform);
    ASSERT_NE(d, nullptr);
    // The description and the output file are both called mixer, so this shows that the directory
    // is named without being told in the description, but not which of the two files the name is
    // taken from.
    EXPECT_STREQ(d->Name(), "mixer");
    Cvn::Object* fader = d->FindObject("master.fader", false);
    ASSERT_NE(fader, nullptr);
    // Exact comparison is right here: -3.5 has an exact binary value, so any difference would be a
    // real change on the way through the file.
    EXPECT_EQ(fader->Property(Symbol("level"), true)->LiteralFloat(), -3.5f);
    EXPECT_EQ(fader->Property(Symbol("tags"), true)->LiteralArray()->Size(), 2);
    EXPECT_NE(d->Find<ObjectDir>("group", false), nullptr);
    EXPECT_EQ(d->Property(Symbol("busses"), true)->LiteralArray()->Size(), 2);
    // Notes are kept in the source form only.
    EXPECT_EQ(Note(fader), platform ? "" : "master");
    EXPECT_EQ(Note(d), platform ? "" : "the mixer");
    delete d;
  }
  DVDSetRoot(oldRoot.c_str());
}

// Gives the tool descriptions with one fault apiece: an unclosed list, a class that does not
// exist, a name used twice, a top class that is not a directory, and a type that is a list instead
// of a name.
TEST(Scenetool, ADescriptionWithFaultsMakesNoScene) {
  TempDir root;
  root.Write("unclosed.scene", "(objects (Object a)");
  root.Write("unknown.scene", "(objects (NoSuchClass a))");
  root.Write("twice.scene", "(objects (Object a) (Object a))");
  root.Write("notadir.scene", "(class Object)");
  root.Write("badtype.scene", "(objects (Object a (type (x y))))");
  // Stage arrangements: the first must place the whole band, and each place a transformable.
  const std::string band = "(dorvil (pos 0 0 0)) (dunmo (pos 1 0 0)) (fenwy (pos 2 0 0))";
  // The first arrangement, numbered 0, places only the three members in the shared band string.
  // The next description adds oskel to complete the band, so that its only fault is arrangement 1,
  // which places a riser that the scene does not have.
  root.Write("stage_member.scene", "(class WorldDir) (objects (TqWaypointConfiguration w (stage (0 " + band + "))))");
  root.Write("stage_name.scene", "(class WorldDir) (objects (TqWaypointConfiguration w (stage (0 " + band +
                                     " (oskel (pos 3 0 0))) (1 (riser (pos 0 0 0))))))");
  // No description is written for the name missing, so that round covers an input file that cannot
  // be opened. The name also serves as the output path, which keeps the cases from sharing one.
  for (const char* name : {"unclosed", "unknown", "twice", "notadir", "badtype", "missing", "stage_member", "stage_name"}) {
    EXPECT_NE(RunScenetool(root.File(std::string(name) + ".scene") + " " + root.Path() + " " + name + ".vesk"), 0)
        << name;
  }
  // With no arguments at all the helper adds no --config either, so the tool itself has to refuse
  // the bare command line.
  EXPECT_NE(RunScenetool(""), 0);
}

// The first group names children that are described after it, so the tool must accept references
// to objects further down the list.
TEST(Scenetool, MakesSoundBanksWhoseGroupsNameTheirChildren) {
  // The load below creates sequences and faders by class name in this process. What the tool
  // registers in its own process does not help here.
  Synth::RegisterClasses();
  TempDir root;
  root.Write("bank.scene",
             "(class SynthDir)\n"
             "(objects\n"
             "   (SerialGroupSeq cheer (props (avg_volume -2.0) (children (swell voices))))\n"
             "   (WaitSeq swell (props (avg_wait_seconds 0.5)))\n"
             "   (RandomGroupSeq voices (props (num_simul 2) (allow_repeats 0)))\n"
             "   (SynthFader crowd.fader (props (level -6.0))))\n");
  ASSERT_EQ(RunScenetool(root.File("bank.scene") + " " + root.Path() + " sfx/bank.vesk"), 0);
  std::string oldRoot = DVDRoot();
  DVDSetRoot(root.Path().c_str());
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    ObjectDir* d = LoadForm("sfx/bank.vesk", platform);
    ASSERT_NE(dynamic_cast<SynthDir*>(d), nullptr);
    auto* cheer = d->Find<SerialGroupSeq>("cheer", false);
    ASSERT_NE(cheer, nullptr);
    EXPECT_EQ(cheer->GetAvgVolume(), -2.0f);
    std::vector<Sequence*> children(cheer->Children().begin(), cheer->Children().end());
    // Compares pointers, so the children must be the very objects of this directory, and in the
    // order the description lists them: swell, then voices.
    EXPECT_EQ(children, (std::vector<Sequence*>{d->Find<Sequence>("swell", false), d->Find<Sequence>("voices", false)}));
    EXPECT_EQ(d->Find<WaitSeq>("swell", false)->mAvgWaitSecs, 0.5f);
    EXPECT_EQ(d->Find<Fader>("crowd.fader", false)->mVal, -6.0f);
    delete d;
  }
  DVDSetRoot(oldRoot.c_str());

  // A child that names nothing, or groups that would hold each other, make no scene.
  root.Write("unknown_child.scene", "(class SynthDir) (objects (SerialGroupSeq a (props (children (nobody)))))");
  // Here a holds b and b holds a. Both names exist, so this fails for the loop alone, unlike the
  // child that names nothing.
  root.Write("cycle.scene",
             "(class SynthDir) (objects (SerialGroupSeq a (props (children (b))))"
             " (SerialGroupSeq b (props (children (a)))))");
  for (const char* name : {"unknown_child", "cycle"}) {
    EXPECT_NE(RunScenetool(root.File(std::string(name) + ".scene") + " " + root.Path() + " " + name + ".vesk"), 0)
        << name;
  }
}

TEST(Scenetool, MakesRenderDirectoriesWithGroupsLightsAndEnvironments) {
  // Registers the render classes that the scene uses. ClassName is asked of an object, so one of
  // each class is created just to learn the name to register it under, and then deleted.
  for (Cvn::Object::NewObjectFunc* f : {RndDir::NewObject, RndGroup::NewObject, RndEnviron::NewObject,
                                        RndLight::NewObject, RndCam::NewObject, RndTransformable::NewObject}) {
    Cvn::Object* o = f();
    Cvn::Object::RegisterFactory(o->ClassName(), f);
    delete o;
  }
  TempDir root;
  // Several objects leave a value out on purpose and name an owner for it: fill.lit has no colour
  // of its own, and band.env has no fog settings. The checks below read those values through the
  // owner. The group also names inner.grp before it is described.
  root.Write("stage.scene",
             "(class RndDir)\n"
             "(props (environ stage.env))\n"
             "(objects\n"
             "   (Trans root.trans)\n"
             "   (Light key.lit (props (type 0) (range 300.0) (color 255)))\n"
             "   (Light fill.lit (props (color_owner key.lit)))\n"
             "   (Environ stage.env (props (lights (key.lit fill.lit)) (fog_enable 1) (fog_color 16711680)))\n"
             "   (Environ band.env (props (ambient_fog_owner stage.env)))\n"
             "   (Cam main.cam (props (trans_parent root.trans)))\n"
             "   (Group band.grp (props (objects (inner.grp key.lit)) (environ band.env) (lod_screen_size 0.25)))\n"
             "   (Group inner.grp))\n");
  ASSERT_EQ(RunScenetool(root.File("stage.scene") + " " + root.Path() + " world/stage.vesk"), 0);
  std::string oldRoot = DVDRoot();
  DVDSetRoot(root.Path().c_str());
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    RndDir* d = dynamic_cast<RndDir*>(LoadForm("world/stage.vesk", platform));
    ASSERT_NE(d, nullptr);
    RndEnviron* stage = d->Find<RndEnviron>("stage.env", false);
    EXPECT_EQ(d->GetEnv(), stage);
    // The directory holds two groups, but inner.grp is listed among the objects of band.grp and
    // must drop out of the directory's own draws. Otherwise it would be drawn twice.
    ASSERT_EQ(d->Draws().size(), 1) << "the inner group is drawn through the outer one";
    EXPECT_STREQ(d->Draws().begin()->obj->Name(), "band.grp");
    EXPECT_EQ(stage->NumLights(), 2);
    EXPECT_FALSE(stage->DirLights());
    EXPECT_TRUE(d->Find<RndEnviron>("band.env", false)->FogEnable()) << "through its owner";
    RndLight* fill = d->Find<RndLight>("fill.lit", false);
    EXPECT_EQ(fill->ColorOwner(), d->FindObject("key.lit", false));
    // The colour was set on key.lit as 255, which is 0x0000FF. It reads back as pure red, so red
    // sits in the lowest byte of a packed colour.
    EXPECT_EQ(fill->GetColor(), Cvn::Color(1, 0, 0, 1));
    RndGroup* band = d->Find<RndGroup>("band.grp", false);
    // One member is a group and the other a light, so a group's object list is not limited to
    // other groups.
    EXPECT_EQ(band->Objects().size(), 2);
    EXPECT_EQ(band->LodScreenSize(), 0.25f);
    EXPECT_EQ(d->Find<RndCam>("main.cam", false)->TransParent(), d->FindObject("root.trans", false));
    delete d;
  }
  DVDSetRoot(oldRoot.c_str());
  // Groups that would hold each other make no scene.
  root.Write("loop.scene", "(class RndDir) (objects (Group a (props (objects (b)))) (Group b (props (objects (a)))))");
  EXPECT_NE(RunScenetool(root.File("loop.scene") + " " + root.Path() + " loop.vesk"), 0);
}

// Checks links between sound objects of different classes: a send into another send, an effect
// into a send, an emitter to its effect and listener, and an instrument to its send.
TEST(Scenetool, MakesEffectSendsEmittersAndInstruments) {
  Synth::RegisterClasses();
  // The emitter's listener is a plain transformable, a render class that is registered here
  // separately from the synth's own.
  REGISTER_OBJ_FACTORY(RndTransformable);
  TempDir root;
  // A send is linked after the send it names has its stage: that one is listed first.
  root.Write("fx.scene",
             "(class SynthDir)\n"
             "(objects\n"
             "   (FxSendReverb hall (props (stage 2) (environment cave) (wet_gain -9.0)))\n"
             "   (FxSendChorus wide (props (stage 1) (next_send hall) (rate 2.5)))\n"
             "   (Sfx hum (props (send wide)))\n"
             "   (Trans ear)\n"
             "   (SynthEmitter horn (props (sfx hum) (listener ear) (outer_radius 60.0)))\n"
             "   (MidiInstrument guide (props (send hall) (patchnum 4)\n"
             "      (multisamplemaps (((centernote 48) (maxvelo 90)) ((minnote 60)))))))\n");
  ASSERT_EQ(RunScenetool(root.File("fx.scene") + " " + root.Path() + " sfx/fx.vesk"), 0);
  std::string oldRoot = DVDRoot();
  DVDSetRoot(root.Path().c_str());
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    ObjectDir* d = LoadForm("sfx/fx.vesk", platform);
    ASSERT_NE(d, nullptr);
    auto* hall = d->Find<FxSendReverb>("hall", false);
    auto* wide = d->Find<FxSendChorus>("wide", false);
    ASSERT_TRUE(hall && wide);
    EXPECT_EQ(wide->NextSend(), hall);
    EXPECT_EQ(wide->mParams.mRate, 2.5f);
    EXPECT_STREQ(hall->mParams.mEnvironment.Str(), "cave");
    EXPECT_EQ(hall->WetGain(), -9.0f);
    auto* horn = d->Find<SynthEmitter>("horn", false);
    ASSERT_NE(horn, nullptr);
    EXPECT_EQ(horn->GetSfx(), d->Find<Sfx>("hum", false));
    // Checked for null first, because the comparison after it would also hold if both the listener
    // and the lookup were null.
    ASSERT_NE(horn->Listener(), nullptr);
    EXPECT_EQ(horn->Listener(), d->Find<RndTransformable>("ear", false));
    EXPECT_EQ(horn->GetSfx()->GetSend(), wide);
    auto* guide = d->Find<MidiInstrument>("guide", false);
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->GetSend(), hall);
    // Each inner list of multisamplemaps makes one zone, in order. The first sets its centre note
    // to 48 and its top velocity to 90, the second only its lowest note to 60, so a value landing
    // in the wrong zone would show.
    ASSERT_EQ(guide->Zones().size(), 2u);
    EXPECT_EQ(guide->Zones()[0].mCentre, 48);
    EXPECT_EQ(guide->Zones()[0].mMaxVel, 90);
    EXPECT_EQ(guide->Zones()[1].mMinNote, 60);
    delete d;
  }
  DVDSetRoot(oldRoot.c_str());
}

TEST(Scenetool, MakesSoundEffectsWhoseMapsAreRecordsAndCarriesTheirSamplesData) {
  Synth::RegisterClasses();
  // The source form's samples read their files through the synth's loader, as in the game.
  TheLoadMgr.RegisterFactory("wav", WavFactory);
  TempDir root;
  // A sample file as the sample tool leaves it: 4 samples at 22050 Hz.
  std::string sample = std::string("\0\0\0\x0d\0\0\0\x01\0\0\0\x04\0\0\x56\x22\0\0\0\x08\x01", 21) +
                       std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8);
  // The description names sfx/beep.wav, while the data is stored under gen with the platform's
  // ending. The string was built with explicit lengths, 21 and 8 bytes, because it holds zero
  // bytes at which an ordinary C string would end.
  root.Write("sfx/gen/beep.wav_wii", sample);
  root.Write("bank.scene",
             "(class SynthDir)\n"
             "(objects\n"
             "   (SynthSample beep.smp (props (file \"sfx/beep.wav\") (looped 1)))\n"
             "   (Sfx beep.sfx (props (sfxmaps (((sample beep.smp) (transpose 2.0))\n"
             "                                  ((sample beep.smp) (pan -0.5) (adsr ((release_rate 0.25)))))))))\n");
  ASSERT_EQ(RunScenetool(root.File("bank.scene") + " " + root.Path() + " sfx/bank.vesk"), 0);
  std::string oldRoot = DVDRoot();
  DVDSetRoot(root.Path().c_str());
  // The platform form goes first here. Its sample file is deleted after the tool has run and
  // before the load, so the rate and length checked below can only come from the scene.
  for (bool platform : {true, false}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    // The platform form holds the data itself; the source form reads the file again.
    if (platform) std::filesystem::remove(root.File("sfx/gen/beep.wav_wii"));
    // Puts back the file that the platform round deleted, since the source form's sample needs it
    // at load time.
    if (!platform) root.Write("sfx/gen/beep.wav_wii", sample);
    ObjectDir* d = LoadForm("sfx/bank.vesk", platform);
    ASSERT_NE(d, nullptr);
    auto* beep = d->Find<SynthSample>("beep.smp", false);
    ASSERT_NE(beep, nullptr);
    EXPECT_TRUE(beep->Playable());
    EXPECT_EQ(beep->GetSampleRate(), 22050);
    EXPECT_EQ(beep->GetNumSamples(), 4);
    EXPECT_TRUE(beep->GetIsLooped());
    auto* sfx = d->Find<Sfx>("beep.sfx", false);
    ASSERT_NE(sfx, nullptr);
    ASSERT_EQ(sfx->Maps().size(), 2u);
    EXPECT_EQ(sfx->Maps()[0].mSample, beep);
    EXPECT_EQ(sfx->Maps()[0].mTranspose, 2.0f);
    // Both maps name the same sample and must point to the one object, not to copies of it.
    EXPECT_EQ(sfx->Maps()[1].mSample, beep);
    EXPECT_EQ(sfx->Maps()[1].mPan, -0.5f);
    // The envelope is a record inside a record: adsr takes a list of (name value) fields of its
    // own, here with just the release rate.
    EXPECT_EQ(sfx->Maps()[1].mADSR.GetReleaseRate(), 0.25f);
    delete d;
  }
  DVDSetRoot(oldRoot.c_str());

  // A record whose field is not (name value) makes no scene.
  root.Write("bad_record.scene", "(class SynthDir) (objects (Sfx a (props (sfxmaps ((volume))))))");
  // The field (volume) has a name but no value.
  EXPECT_NE(RunScenetool(root.File("bad_record.scene") + " " + root.Path() + " bad_record.vesk"), 0);
}

// A record's own list (an outfit configuration option's materials) takes its elements one by
// one, records again, beside the record fields that are records (a sound effect's envelope).
TEST(Scenetool, ARecordsListFieldTakesItsElementsOneByOne) {
  REGISTER_OBJ_FACTORY(RndMat);
  OutfitConfig::Init();
  TempDir root;
  // The two materials are given no colour here. They are to get it from the configuration, which
  // picks an index into the palette for the materials in its list.
  root.Write("outfit.scene",
             "(objects\n"
             "   (Mat top.mat) (Mat trim.mat)\n"
             "   (ColorPalette outfit.pal (props (colors (0x0000FF 0x00FF00 0xFF0000))))\n"
             "   (OutfitConfig top.cfg (props (colors (((color_index 2)\n"
             "      (mats (((mat top.mat) (primary_palette outfit.pal)) ((mat trim.mat) (primary_palette outfit.pal))))))))))\n");
  ASSERT_EQ(RunScenetool(root.File("outfit.scene") + " " + root.Path() + " outfit.vesk"), 0);
  std::string oldRoot = DVDRoot();
  DVDSetRoot(root.Path().c_str());
  // Only the platform form is loaded in this test.
  ObjectDir* d = LoadForm("outfit.vesk", true);
  ASSERT_NE(d, nullptr);
  auto* cfg = d->Find<OutfitConfig>("top.cfg", false);
  ASSERT_NE(cfg, nullptr);
  ASSERT_EQ(cfg->Colors().size(), 1u);
  // Both sizes are asserted before the elements are read, so a list that came through short stops
  // the test instead of being indexed past its end.
  ASSERT_EQ(cfg->Colors()[0].mMats.size(), 2u);
  EXPECT_EQ(cfg->Colors()[0].mColorIndex, 2);
  EXPECT_EQ(cfg->Colors()[0].mMats[1].mMat.Ptr(), d->Find<RndMat>("trim.mat", false));
  for (const char* mat : {"top.mat", "trim.mat"}) {
    // Palette entries count from zero, so index 2 is the third, 0xFF0000. With red in the lowest
    // byte that is pure blue, the (0, 0, 1) expected here.
    EXPECT_EQ(d->Find<RndMat>(mat, false)->GetColor(), Cvn::Color(0, 0, 1, 1)) << mat << " takes colour 2";
  }
  delete d;
  DVDSetRoot(oldRoot.c_str());
}

TEST(Scenetool, GeneratesMeshesAndDrawsTexturesThatLoadBackInBothForms) {
  for (Cvn::Object::NewObjectFunc* f : {RndDir::NewObject, RndMesh::NewObject, RndMat::NewObject, RndTransformable::NewObject}) {
    Cvn::Object* o = f();
    Cvn::Object::RegisterFactory(o->ClassName(), f);
    delete o;
  }
  RndTex::Init();
  TempDir root;
  // The shapes and the picture are described by a few numbers, and the tool works out the
  // vertices, faces and pixels. The checks below follow from those numbers, so change the two
  // together.
  root.Write("board.scene",
             "(class RndDir)\n"
             "(objects\n"
             "   (Tex board.tex (draw (lanes 64 128 5 (0.1 0.1 0.12) (0.6 0.6 0.6))))\n"
             "   (Mat board.mat (props (diffuse_tex board.tex)))\n"
             "   (Mesh board.mesh (mesh (plane 5 20 5 8 4)) (props (mat board.mat)))\n"
             "   (Mesh gem.mesh (mesh (gem 0.4 0.2 12) (color 0 1 0)))\n"
             "   (Trans upper (pos 0 0 1.5)) (Trans lower (pos 0 0 -0.3) (props (trans_parent upper)))\n"
             "   (Trans hand (pos 0 0 0.9))\n"
             "   (Mesh arm.mesh (mesh (skinned (upper lower hand) 0.1 6 2))))\n");
  ASSERT_EQ(RunScenetool(root.File("board.scene") + " " + root.Path() + " track/board.vesk"), 0);
  EXPECT_TRUE(root.Exists("track/gen/board_board.png_wii")) << "the drawn picture beside the scene, named after both";
  // A texture named alike in another scene of the folder draws a picture of its own, which leaves
  // the board's as it was.
  root.Write("drum.scene", "(class RndDir) (objects (Tex board.tex (draw (lanes 32 128 4 (0.1 0.1 0.12) (0.6 0.6 0.6)))))");
  // This picture is 32 wide and the board's is 64. If the two scenes shared a picture file, the
  // width check below would catch it.
  ASSERT_EQ(RunScenetool(root.File("drum.scene") + " " + root.Path() + " track/drum.vesk"), 0);
  EXPECT_TRUE(root.Exists("track/gen/drum_board.png_wii"));
  std::string oldRoot = DVDRoot();
  DVDSetRoot(root.Path().c_str());
  for (bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "platform form" : "source form");
    ObjectDir* d = LoadForm("track/board.vesk", platform);
    ASSERT_NE(d, nullptr);
    auto* tex = d->Find<RndTex>("board.tex", false);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->Width(), 64);
    EXPECT_EQ(tex->Height(), 128);
    // The texture keeps the plain path of its picture, with the scene's name in front and no gen
    // folder or platform ending, in both forms.
    EXPECT_STREQ(tex->File().c_str(), FilePath(FileRoot(), "track/board_board.png").c_str());
    auto* board = d->Find<RndMesh>("board.mesh", false);
    ASSERT_NE(board, nullptr);
    // The plane is cut into 5 by 8 cells. That takes 6 * 9 = 54 vertices, and two triangles a cell
    // give 5 * 8 * 2 = 80 faces.
    EXPECT_EQ(board->Verts().size(), 6 * 9);
    EXPECT_EQ(board->Faces().size(), 2u * 40);
    EXPECT_EQ(board->Mat(), d->Find<RndMat>("board.mat", false));
    // The plane's last number, 4, is how far the texture coordinate runs along its length, so the
    // last vertex, number 53, must carry it in full.
    EXPECT_EQ(board->Verts()[6 * 9 - 1].uv.y, 4);
    auto* gem = d->Find<RndMesh>("gem.mesh", false);
    ASSERT_NE(gem, nullptr);
    // The gem's last number, 12, multiplies a fixed 18 vertices, which makes 216.
    EXPECT_EQ(gem->Verts().size(), 12 * 18);
    EXPECT_EQ(gem->Verts()[0].color, Cvn::Color(0, 1, 0, 1));
    auto* arm = d->Find<RndMesh>("arm.mesh", false);
    ASSERT_NE(arm, nullptr);
    // Three transforms are named but only two become bones. The last, hand, just marks where the
    // mesh ends.
    ASSERT_EQ(arm->NumBones(), 2);
    EXPECT_EQ(arm->Bones()[0].bone.Ptr(), d->FindObject("upper", false));
    EXPECT_EQ(arm->Bones()[1].bone.Ptr(), d->FindObject("lower", false));
    // Placed under its parent, and the mesh runs down the chain from 1.5 to 0.9.
    EXPECT_NEAR(d->Find<RndTransformable>("lower", false)->WorldXfm().v.z, 1.2f, 1e-5f);
    // Only z is tracked and compared. Starting both ends from the first vertex means no artificial
    // limits are needed.
    Vector3 lo, hi;
    lo = hi = arm->Verts()[0].pos;
    for (const RndMesh::Vert& v : arm->Verts()) lo.z = std::min(lo.z, v.pos.z), hi.z = std::max(hi.z, v.pos.z);
    EXPECT_NEAR(lo.z, 0.9f, 1e-5f);
    EXPECT_NEAR(hi.z, 1.5f, 1e-5f);
    delete d;
  }
  DVDSetRoot(oldRoot.c_str());
  // A shape on what is no mesh, a picture on what is no texture, and a bad shape make no scene.
  root.Write("not_mesh.scene", "(class RndDir) (objects (Trans a (mesh (box 1 1 1))))");
  root.Write("not_tex.scene", "(class RndDir) (objects (Mesh a (draw (dot 8 8 (1 1 1)))))");
  root.Write("bad_shape.scene", "(class RndDir) (objects (Mesh a (mesh (box -1 1 1))))");
  // A position takes three numbers and this has two. The next description gives a rotation to a
  // material, which has no place in space to turn.
  root.Write("bad_pos.scene", "(class RndDir) (objects (Trans a (pos 1 2)))");
  root.Write("not_trans.scene", "(class RndDir) (objects (Mat a (rot 0 0 90)))");
  for (const char* name : {"not_mesh", "not_tex", "bad_shape", "bad_pos", "not_trans"}) {
    EXPECT_NE(RunScenetool(root.File(std::string(name) + ".scene") + " " + root.Path() + " " + name + ".vesk"), 0)
        << name;
  }
}

// A member's tube on the shared skeleton: over a twist segment the next bone's weight grows with
// the distance along it; a tube laid from a later joint shares that joint half and half with the
// bone before, and one that joins another at its end shares its end joint with the end bone, so
// the two meet with the same weights. Joints elsewhere keep their blend over a quarter.
TEST(Scenetool, ATubesTwistSegmentsHandTheirWeightOnAlongTheBone) {
  for (Cvn::Object::NewObjectFunc* f : {RndDir::NewObject, RndMesh::NewObject, RndTransformable::NewObject}) {
    Cvn::Object* o = f();
    Cvn::Object::RegisterFactory(o->ClassName(), f);
    delete o;
  }
  TempDir root;
  // The bones are not listed as objects; they come with (skeleton). Joints and segments count from
  // zero, so (twist 1) is the segment that leaves the second joint, and (from 1) starts the
  // fore-arm's tube at bone_L-foreArm.trans, leaving the joint before it to lend only its weight.
  root.Write("arm.scene",
             "(class RndDir) (skeleton)\n"
             "(objects\n"
             "   (Mesh upper.mesh (char (tube (bone_L-clavicle.trans bone_L-upperTwist1.trans bone_L-upperTwist2.trans"
             " bone_L-foreArm.trans) (2.8 2.5 2.25 2.0) (twist 1) (joins))))\n"
             "   (Mesh fore.mesh (char (tube (bone_L-upperTwist2.trans bone_L-foreArm.trans bone_L-foreTwist2.trans"
             " bone_L-hand.trans) (2.25 2.0 1.8 1.6) (from 1) (twist 1)))))\n");
  ASSERT_EQ(RunScenetool(root.File("arm.scene") + " " + root.Path() + " char/arm.vesk"), 0);
  std::string oldRoot = DVDRoot();
  DVDSetRoot(root.Path().c_str());
  ObjectDir* d = LoadForm("char/arm.vesk", false);
  ASSERT_NE(d, nullptr);
  // Each ring's weights (four rings a segment, 13 vertices a ring), from the tube's first joint.
  struct Case {
    const char* mesh;
    std::vector<std::vector<float>> rings;
  };
  // Columns follow the tube's own bone list, so the same bone has a different column in each mesh.
  // A tube has four rings a segment and one to close it: the upper arm's three segments give 3 * 4
  // + 1 = 13 rings, and the fore-arm's two, from its second joint on, give 9.
  const Case cases[] = {
      // The elbow half on the upper arm's outer twist bone; the fore-arm's twist bone taking over
      // by halfway down, and all its own to the wrist.
      {"fore.mesh",
       {{0.5f, 0.5f, 0, 0}, {0, 0.75f, 0.25f, 0}, {0, 0.5f, 0.5f, 0}, {0, 0.25f, 0.75f, 0}, {0, 0, 1, 0},
        {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}}},
      // The clavicle's segment blends into the shoulder over its last quarter; the inner twist
      // bone hands its weight to the outer one down to halfway, and the elbow is shared.
      {"upper.mesh",
       {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0.5f, 0.5f, 0, 0},
        {0, 0.75f, 0.25f, 0}, {0, 0.5f, 0.5f, 0}, {0, 0.25f, 0.75f, 0}, {0, 0, 1, 0},
        {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 0.5f, 0.5f}}},
  };
  constexpr int kPerRing = 13;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mesh);
    auto* m = d->Find<RndMesh>(k.mesh, false);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->NumBones(), 4);
    // Must stop the test when it fails, since the loop below finds its row by vertex number. Nine
    // rings make 117 vertices, and vertex 116 falls in ring 8, the last row.
    ASSERT_EQ(m->Verts().size(), int(k.rings.size()) * kPerRing);
    for (int v = 0; v < m->Verts().size(); v++) {
      // Within a ring the weights are the same all the way round, so its 13 vertices share one
      // row. Vertex 40, for example, is in ring 40 / 13 = 3.
      for (int c = 0; c < 4; c++) {
        EXPECT_NEAR(m->Verts()[v].Weight(c), k.rings[size_t(v / kPerRing)][size_t(c)], 1e-4f)
            << "ring " << v / kPerRing << " channel " << c;
      }
    }
  }
  // Where the two meet they are one ring.
  auto* upper = d->Find<RndMesh>("upper.mesh", false);
  auto* fore = d->Find<RndMesh>("fore.mesh", false);
  // First vertex of the upper arm's last ring: 169 - 13 = 156. That ring is compared with the
  // fore-arm's first, vertex by vertex, so both tubes must also begin their rings at the same
  // angle and have the same radius at the elbow, 2.0 in both lists.
  const int last = upper->Verts().size() - kPerRing;
  for (int i = 0; i < kPerRing; i++) {
    EXPECT_LT(Distance(upper->Verts()[last + i].pos, fore->Verts()[i].pos), 0.05f) << i;
  }
  EXPECT_NEAR(upper->Verts()[last].pos.z, 46, 0.1f) << "at the elbow";
  delete d;
  DVDSetRoot(oldRoot.c_str());
  // A twist segment or a first joint the tube does not have makes no scene.
  const char* bad[] = {"(twist 3)", "(twist -1)", "(twist 0.5)", "(from 3)", "(from 1.5)", "(twist a)"};
  // The tube has three joints, 0 to 2, and so two segments, 0 and 1. The options are out of range,
  // negative, not whole or not a number, and all of them must be refused, not rounded or clamped.
  for (const char* opt : bad) {
    root.Write("bad.scene", std::string("(class RndDir) (skeleton) (objects (Mesh a.mesh (char (tube (bone_neck.trans "
                                        "bone_neckTwist.trans bone_head.trans) (2 2 2) ") + opt + "))))");
    EXPECT_NE(RunScenetool(root.File("bad.scene") + " " + root.Path() + " bad.vesk"), 0) << opt;
  }
}
