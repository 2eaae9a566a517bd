// FrontEndNetMsgs: the front end's own messages between consoles (codes 20 to 23): the band's
// shared achievement, the preview of the story's band event, the back sound played on every
// console, and the build-version check of a console that joins. MetaPanel::Init registers them.
#pragma once

#include "gameplay/NetMessage.h"
#include "util/String.h"

// The longest version text a console accepts from another.
inline constexpr uint32_t kMaxNetVersionText = 256;

// Registers the four in their order; once a program.
void FrontEndNetMsgsInit();

// Every local band user is given "ach_riding_on_coattails".
class CoattailsAchievementMsg : public NetMessage {
  NET_MESSAGE(CoattailsAchievementMsg)
  void Save(BinStream&) const override {}
  void Load(BinStream&) override {}
  void Dispatch() override;
};

// The story's band-event panel ("story_band_event_panel") plays or stops its preview; nothing
// while it does not exist.
class BandEventPreviewMsg : public NetMessage {
  NET_MESSAGE(BandEventPreviewMsg)
  BandEventPreviewMsg() {}
  explicit BandEventPreviewMsg(bool play) : mPlay(play) {}
  // One byte, 0 or 1; any byte but 0 reads as play.
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  void Dispatch() override;

  bool mPlay = false;
};

// {synth play "button_down"} on the receiving console.
class TriggerBackSoundMsg : public NetMessage {
  NET_MESSAGE(TriggerBackSoundMsg)
  void Save(BinStream&) const override {}
  void Load(BinStream&) override {}
  void Dispatch() override;
};

// Made with this console's "version"; the receiver tells of a version unlike its own.
class VerifyBuildVersionMsg : public NetMessage {
  NET_MESSAGE(VerifyBuildVersionMsg)
  VerifyBuildVersionMsg();
  // A 32-bit length, then the text's bytes.
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  void Dispatch() override;

  String mVersion;
};
