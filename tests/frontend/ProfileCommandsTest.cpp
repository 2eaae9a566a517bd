// The profile manager's script commands: every one of the 74, what it answers and what it changes;
// and what is not a command goes on to the manager's subscribers.
#include <gtest/gtest.h>

#include <string>

#include "frontend/ProfileMgr.h"
#include "platform/PlatformMgr.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/ScopedConfig.h"

namespace {
// A script value as the table writes it.
std::string ValueText(const DataNode& n) {
  switch (n.Type()) {
    case kDataInt:
      return std::to_string(n.Int());
    case kDataFloat:
      // A float is written as whole tenths, cut toward zero, so -40.0 reads "-400/10". The suffix
      // also keeps a float answer of 0.0 apart from the integer 0.
      return std::to_string(int(n.Float() * 10)) + "/10";
    case kDataString:
      return "\"" + std::string(n.Str()) + "\"";
    case kDataObject:
      // An object's identity can't be written in a table, so only null or not null is told apart.
      return n.GetObj() ? "object" : "null";
    case kDataUnhandled:
      // This has its own text because a message nobody handled must not pass for a command that
      // answers 0.
      return "unhandled";
    default:
      return "?";
  }
}

// Counts the messages passed on to it. Its own answer of 0 is an integer, so it would show if the
// manager returned it in place of its own.
struct Subscriber : public Cvn::Object {
  int mHeard = 0;
  DataNode Handle(DataArray* msg, bool) override {
    mHeard++;
    return DataNode(0);
  }
};
}  // namespace

TEST(ProfileCommands, EveryCommandAnswersAndChangesWhatItNames) {
  // The three slider tables differ in length, which lets a step show which one it was read from.
  // Music step 2 is 0 dB, the end of the small range, while voice chat step 2 is -20 dB in the
  // main table, although its own table has only two entries.
  ScopedConfig config(
      "(sound (slider -96.0 -40.0 -20.0 -10.0 -6.0 0.0) (slider_smallrange -30.0 -12.0 0.0)"
      " (slider_voicechat -20.0 0.0))"
      "(profile_mgr (max_bands 3))");
  // The platform manager is global and outlives the test, so the name is emptied here for the
  // first check_username row to answer 0. The table's last rows clear the name and the disabled
  // nets again.
  ThePlatformMgr.SetUsername(String(""));
  FrontEndProfileMgr m;
  m.Init();
  // The rows run in order on one manager, and many depend on the rows above them: the first
  // unlock_all_songs answers 1 and the second 0, since nothing is left to unlock. A new row must
  // go where the state it expects holds.
  const struct {
    const char* command;
    const char* answer;
  } kCommands[] = {
      {"(get_profile 0)", "object"},
      {"(get_save_data 0)", "null"},  // not a band user: no save data
      {"(get_played_before 1)", "0"},
      {"(set_played_before 1)", "0"},
      {"(get_played_before 1)", "1"},
      {"(purge_old_data)", "0"},
      {"(can_any_profile_own_a_new_band)", "0"},  // not loaded or saved yet
      {"(needs_upload)", "0"},
      {"(get_profile_from_pad 3)", "object"},
      {"(get_max_bands)", "3"},
      {"(get_all_unlocked)", "0"},
      {"(unlock_all_songs)", "1"},
      {"(unlock_all_songs)", "0"},
      {"(get_all_unlocked)", "1"},
      {"(relock_songs)", "0"},
      {"(get_all_unlocked)", "0"},
      {"(global_options_needs_save)", "0"},  // the options' save state is 0
      {"(set_music_volume 2)", "0"},
      {"(get_music_volume)", "2"},
      {"(set_music_volume 3)", "0"},  // outside the small-range table: ignored
      {"(get_music_volume)", "2"},
      {"(get_music_volume_db)", "0/10"},
      {"(set_fx_volume 1)", "0"},
      {"(get_fx_volume)", "1"},
      {"(get_fx_volume_db)", "-400/10"},
      {"(set_crowd_volume 4)", "0"},
      {"(get_crowd_volume)", "4"},
      {"(get_crowd_volume_db)", "-60/10"},
      {"(set_voice_chat_volume 2)", "0"},
      {"(get_voice_chat_volume)", "2"},
      {"(get_voice_chat_volume_db)", "-200/10"},  // from the main table
      {"(set_bass_boost 2)", "0"},
      {"(get_bass_boost)", "1"},
      {"(set_dolby 1)", "0"},
      {"(get_dolby)", "1"},
      {"(set_overscan 1)", "0"},
      {"(get_overscan)", "1"},
      {"(set_subtitles 1)", "0"},
      {"(get_subtitles)", "1"},
      {"(set_mono 1)", "0"},
      {"(get_mono)", "1"},
      {"(set_hyperspeed 1)", "0"},
      {"(get_hyperspeed)", "1"},
      {"(set_bonus_photos_unlocked 1)", "0"},
      {"(get_bonus_photos_unlocked)", "1"},
      {"(set_karaoke_mode 1)", "0"},
      {"(get_karaoke_mode)", "1"},
      {"(set_realistic_mode 1)", "0"},
      {"(get_realistic_mode)", "1"},
      {"(set_performance_mode 1)", "0"},
      {"(get_performance_mode)", "1"},
      {"(set_sync_preset_ix 4)", "0"},
      {"(get_sync_preset_ix)", "4"},
      {"(set_default_lb_type 7)", "0"},
      {"(get_default_lb_type)", "7"},
      {"(set_sync_offset -3.0)", "0"},
      {"(get_sync_offset_raw)", "-30/10"},
      {"(get_sync_offset -1)", "140/10"},
      {"(get_pad_extra_lag -1)", "-200/10"},
      {"(set_song_to_taskmgr_ms -11.0)", "0"},
      {"(get_song_to_taskmgr_ms_raw)", "-110/10"},
      {"(get_song_to_taskmgr_ms)", "-330/10"},
      {"(get_excess_audio_lag)", "0/10"},
      {"(get_excess_video_lag)", "0/10"},
      {"(set_excess_video_lag 10.0)", "0"},
      {"(get_excess_video_lag)", "100/10"},
      {"(set_excess_audio_lag 5.0)", "0"},
      {"(get_excess_audio_lag)", "50/10"},
      {"(set_mic_gain 1 3)", "0"},
      {"(get_mic_gain 1)", "3"},
      {"(set_mic_gain 1 9)", "0"},  // past the slider: ignored
      {"(get_mic_gain 1)", "3"},
      {"(get_mic_gain 5)", "0"},
      {"(is_autosave_enabled 0)", "0"},
      {"(update_vocal_volume 0)", "0"},
      {"(update_mic_gain 0)", "0"},
      {"(update_all_mic_gains)", "0"},
      {"(force_mic_gain 0 0.5)", "0"},
      {"(force_mic_output_gain 0 -6.0)", "0"},
      {"(check_username)", "0"},
      {"(set_username \"rocker\")", "0"},
      {"(check_username)", "1"},
      {"(get_username)", "\"rocker\""},
      {"(clear_username)", "0"},
      {"(get_username)", "\"\""},
      {"(set_nets_disabled 1)", "0"},
      {"(are_nets_disabled)", "1"},
      {"(set_nets_disabled 0)", "0"},
  };
  // Collects distinct command names, so commands repeated with other arguments count once.
  std::set<std::string> names;
  for (const auto& c : kCommands) {
    SCOPED_TRACE(c.command);
    // Skipping the row's opening bracket puts the target in front: "(get_profile 0)" becomes
    // "(profile_mgr get_profile 0)", which leaves the command at index 1 and its arguments after
    // it.
    DataArray* text = DataReadString((std::string("(profile_mgr ") + (c.command + 1)).c_str());
    // The reader returns an array of all it parsed, and the message is its first element. It is
    // used only until the outer array is released below.
    DataArray* msg = text->Array(0);
    names.insert(msg->Sym(1).Str());
    EXPECT_EQ(ValueText(m.Handle(msg, false)), c.answer);
    text->Release();
  }
  EXPECT_EQ(names.size(), 74u) << "every command is in the table";
  // Every setter that the options save marked them changed.
  EXPECT_TRUE(m.OptionsChanged());
  // The table saw this answer 0 with the save state at 0. With the state at 1 and the options
  // changed, it turns true.
  m.SetGlobalOptionsSaveState(1);
  EXPECT_TRUE(m.GlobalOptionsNeedsSave());
  m.Terminate();
}

TEST(ProfileCommands, WhatIsNoCommandGoesToTheSubscribers) {
  FrontEndProfileMgr m;
  Subscriber sink;
  m.AddSink(&sink);
  DataArray* text = DataReadString("(profile_mgr profile_changed_msg 0) (profile_mgr signin_changed 1)");
  // The subscriber hears the message, yet its 0 is not passed back: the caller still gets
  // unhandled.
  EXPECT_EQ(m.Handle(text->Array(0), false).Type(), kDataUnhandled);
  EXPECT_EQ(sink.mHeard, 1);
  // The manager answers this one itself with 1, so the subscriber's count stays at 1.
  EXPECT_EQ(m.Handle(text->Array(1), false).Int(), 1);
  EXPECT_EQ(sink.mHeard, 1);
  text->Release();
  // The subscriber is declared after the manager and so is destroyed first. It has to be taken off
  // the list while both exist.
  m.RemoveSink(&sink);
}
