// VoiceoverPanel: a panel that plays one spoken clip while it shows. The clip is named by a symbol:
// an entry of the configuration's "voiceovers", or one sound of a song's data
// ("ctx|SONG|CATEGORY|N", made by the context checker). A downloaded song's clip waits for its
// content to mount; a content that fails to mount is given up. The clip fades when the panel
// leaves (or at its unload, as a subclass decides). RetryAudioPanel plays the voice-over drawn
// for a retried song and holds its own load until that voice-over has settled, then tells its
// script once ("handle_audio_finished"); it lets the clip play to its end.
#pragma once

#include "platform/ContentMgr.h"
#include "ui/UIPanel.h"
#include "util/String.h"

class BinkClip;
class Fader;

class VoiceoverPanel : public UIPanel, public ContentMgr::Callback {
  OBJ_CLASS(VoiceoverPanel)

 public:
  // A path no longer than this is refused.
  static constexpr size_t kMaxPath = 256;

  VoiceoverPanel();
  ~VoiceoverPanel() override;

  void SetType(Symbol type) override;
  void Exit() override;
  void Poll() override;
  void Unload() override;
  bool IsLoaded() override;

  const char* ContentDir() override { return nullptr; }
  void ContentMounted(const char* name, const char* root) override;
  void ContentFailed(const char* name) override;

  virtual bool ShouldHandleFadeOutOnExit() { return true; }
  virtual bool ShouldFade() { return true; }

  void SetVoiceoverSymbol(Symbol voiceover);
  void SetVoiceoverFile(const char* file, Symbol song);
  void PlayVoiceover();
  void FadeOutVoiceover();
  void SetVolumeOffsetSymbol(Symbol offset);
  bool IsPlaying() const;
  void UpdateVoiceoverState();

  BinkClip* Clip() const { return mClip; }
  Fader* VolumeFader() const { return mFader; }
  bool Pending() const { return mPending; }
  bool WaitingForContent() const { return mWaitingForContent; }
  bool Failed() const { return mFailed; }
  Symbol AwaitedContent() const { return mAwaitedContent; }
  // Failed, or neither pending nor waiting for content.
  bool Settled() const { return mFailed || (!mPending && !mWaitingForContent); }

 private:
  BinkClip* mClip = nullptr;
  Fader* mFader = nullptr;
  Symbol mVolumeOffset;
  bool mPending = false;
  bool mWaitingForContent = false;
  bool mFailed = false;
  Symbol mAwaitedContent;
  String mStoredFile;
};

class RetryAudioPanel : public VoiceoverPanel {
  OBJ_CLASS(RetryAudioPanel)

 public:
  RetryAudioPanel() {}
  ~RetryAudioPanel() override {}

  void SetType(Symbol type) override;
  void Enter() override { UIPanel::Enter(); }
  void Load() override;
  bool IsLoaded() override;
  bool ShouldFade() override { return false; }

  // The voice-over for a retry, drawn from "vo_retry_context"; empty when none fits.
  Symbol GetRetryAudio();
  bool AudioSettled() const { return mAudioSettled; }

 private:
  bool mAudioSettled = false;
};
