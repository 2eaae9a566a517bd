#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "audio/GroupSeq.h"
#include "audio/Sfx.h"
#include "audio/Synth.h"
#include "script/Dir.h"
#include "script/DirLoader.h"
#include "sdk/ai/AI.h"
#include "support/TempDir.h"

namespace {
// The scene files the start-up loads itself: the first two and the in-game bank only while the
// step after them runs, the common and practice banks and the preloads for the whole run.
const char* const kStartupScenesScenes[] = {"sfx/audio_mixer.vesk",
                               "sfx/ingame_bank.vesk",
                               "sfx/common_bank.vesk",
                               "sfx/practice_bank.vesk",
                               "char/shared/hands_tex.vesk",
                               "char/dorvil/dorvil_head_tex.vesk",
                               "char/dunmo/dunmo_head_tex.vesk",
                               "char/fenwy/fenwy_head_tex.vesk",
                               "char/oskel/oskel_head_tex.vesk",
                               "world/shared/camera.vesk",
                               "ui/loading/loading_spinner_common.vesk",
                               "char/shared/outfit/headphone_share.vesk",
                               "ui/seldiff/seldiffpart_common.vesk"};
// At the exit, after the main loop's frames: which scene files are loaded, and what they hold.
void RecordScenes() {
  std::ofstream out(gAppRunResult);
  for (const char* path : kStartupScenesScenes) {
    DirLoader* l = DirLoader::Find(FilePath(path));
    ObjectDir* d = l && l->IsLoaded() ? l->Dir() : nullptr;
    out << path << " " << (d ? d->Name() : "-") << " " << (d ? d->HashTable().NumEntries() - 1 : 0) << "\n";
  }
}
}  // namespace

TEST(StartupScenes, TheStartUpsSceneFilesLoadAndStayForTheWholeRun) {
  std::vector<std::string> lines = RunAppRecording({"-host_frames", "3", "-host_headless"}, RecordScenes);
  const std::vector<std::string> expected = {
      "sfx/audio_mixer.vesk - 0",
      "sfx/ingame_bank.vesk - 0",
      "sfx/common_bank.vesk common_bank 18",
      "sfx/practice_bank.vesk practice_bank 6",
      "char/shared/hands_tex.vesk hands_tex 2",
      "char/dorvil/dorvil_head_tex.vesk dorvil_head_tex 2",
      "char/dunmo/dunmo_head_tex.vesk dunmo_head_tex 2",
      "char/fenwy/fenwy_head_tex.vesk fenwy_head_tex 2",
      "char/oskel/oskel_head_tex.vesk oskel_head_tex 2",
      "world/shared/camera.vesk camera 2",
      "ui/loading/loading_spinner_common.vesk loading_spinner_common 2",
      "char/shared/outfit/headphone_share.vesk headphone_share 2",
      "ui/seldiff/seldiffpart_common.vesk seldiffpart_common 4"};
  EXPECT_EQ(lines, expected);
}

namespace {
const char* const kAudioScenes[] = {"sfx/audio_mixer.vesk", "sfx/common_bank.vesk", "sfx/ingame_bank.vesk",
                                    "sfx/mic_fx.vesk", "sfx/practice_bank.vesk"};
// At the exit: the synth's banks, what "synth find" answers, whether the synth draws its
// overlay, the common bank's sample memory, and each audio scene file as it loads now, its class
// and its objects' classes.
void RecordAudio() {
  std::ofstream out(gAppRunResult);
  out << "banks";
  for (ObjectDir* b : TheSynth->Banks()) out << " " << b->Name();
  out << "\n";
  DataArrayPtr find(DataNode(Symbol("synth")), DataNode(Symbol("find")), DataNode("button_select.cue"));
  Cvn::Object* found = TheSynth->Handle(find.Ptr(), true).GetObj();
  out << "find " << (found ? found->ClassName().Str() : "none") << "\n";
  RndOverlay* hud = RndOverlay::Find("synth_hud", false);
  out << "hud " << (hud && hud->GetCallback() == TheSynth ? "synth" : "-") << "\n";
  out << "synth " << TheSynth->ClassName().Str() << " samples "
      << TheSynth->GetSampleMem(TheSynth->FindBank("common_bank", false), kPlatformWii) << "\n";
  for (const char* path : kAudioScenes) {
    ObjectDir* d = DirLoader::LoadObjects(FilePath(path), nullptr, nullptr);
    out << path << " " << (d ? d->ClassName().Str() : "-");
    std::vector<std::string> objs;
    for (ObjDirItr<Cvn::Object> o(d, false); o; ++o) {
      if (o != d) objs.push_back(std::string(o->ClassName().Str()) + ":" + o->Name());
    }
    std::sort(objs.begin(), objs.end());
    for (const std::string& o : objs) out << " " << o;
    if (auto* cheer = d ? d->Find<GroupSeq>("crowd_cheer.cue", false) : nullptr) {
      out << " children";
      for (Sequence* c : cheer->Children()) out << " " << c->Name();
    }
    out << "\n";
    delete d;
  }
}
}  // namespace

TEST(StartupScenes, TheStartUpsAudioScenesAreSoundBanksOfTheAudioEngine) {
  std::vector<std::string> lines = RunAppRecording({"-host_frames", "2", "-host_headless"}, RecordAudio);
  const std::vector<std::string> expected = {
      "banks common_bank practice_bank drum_kit_bank meta_bank shell_bank",
      "find RandomGroupSeq",
      "hud synth",
      "synth SynthWii samples 123708",
      "sfx/audio_mixer.vesk SynthDir SynthFader:crowd.fader SynthFader:master.fader SynthFader:music.fader "
      "SynthFader:sfx.fader",
      "sfx/common_bank.vesk SynthDir RandomGroupSeq:button_back.cue RandomGroupSeq:button_select.cue "
      "RandomGroupSeq:button_toggle.cue RandomGroupSeq:page_turn.cue Sfx:back_a.sfx Sfx:back_b.sfx "
      "Sfx:page_a.sfx Sfx:page_b.sfx Sfx:select_a.sfx Sfx:select_b.sfx Sfx:startup.cue Sfx:toggle_a.sfx "
      "Sfx:toggle_b.sfx SynthSample:back.smp SynthSample:page.smp SynthSample:select.smp "
      "SynthSample:startup.smp SynthSample:toggle.smp",
      "sfx/ingame_bank.vesk SynthDir ParallelGroupSeq:crowd_boo.cue RandomGroupSeq:crowd_cheer_voices.cue "
      "RandomGroupSeq:missed_note.cue SerialGroupSeq:crowd_cheer.cue Sfx:boo_high.sfx Sfx:boo_low.sfx "
      "Sfx:cheer_a.sfx Sfx:cheer_b.sfx Sfx:cheer_c.sfx Sfx:miss_a.sfx Sfx:miss_b.sfx SynthSample:boo.smp "
      "SynthSample:cheer.smp SynthSample:miss.smp WaitSeq:crowd_swell.wait children crowd_swell.wait "
      "crowd_cheer_voices.cue",
      "sfx/mic_fx.vesk SynthDir FxSendDelay:echo.fx FxSendReverb:reverb.fx",
      "sfx/practice_bank.vesk SynthDir Sfx:click_hat.cue Sfx:click_kick.cue Sfx:click_snare.cue "
      "SynthSample:click_hat.smp SynthSample:click_kick.smp SynthSample:click_snare.smp"};
  EXPECT_EQ(lines, expected);
}

namespace {
// At the exit: where the mix goes, and whether the start-up's chime is playing on a voice.
void RecordChime() {
  std::ofstream out(gAppRunResult);
  out << "output " << (AIHostOutput() == kAIOutputWav ? "wav" : "other") << "\n";
  Sfx* chime = TheSynth->Find<Sfx>("startup.cue");
  out << "chime " << (chime && chime->IsPlaying() ? "playing" : "silent") << "\n";
}

uint32_t StartupScenesLE32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}
}  // namespace

TEST(StartupScenes, TheStartUpPlaysItsChimeIntoTheChosenOutput) {
  TempDir folder;
  std::string wav = folder.File("startup_chime.wav");
  std::string option = "wav:" + wav;
  std::vector<std::string> lines =
      RunAppRecording({"-host_frames", "2", "-host_headless", "-host_audio", option.c_str()}, RecordChime);
  EXPECT_EQ(lines, (std::vector<std::string>{"output wav", "chime playing"}));
  // The file is closed at the exit with its sizes: 48 kHz stereo, as long as the run.
  std::ifstream in(wav, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(StartupScenesLE32At(b, 4), b.size() - 8);
  EXPECT_EQ(StartupScenesLE32At(b, 24), 48000u);
  EXPECT_EQ(StartupScenesLE32At(b, 40), b.size() - 44);
}
