// FadePanel: a panel that fades the whole screen to or from a colour over a given time ("start_fade"),
// the audio engine's master volume optionally following it: down to silence as the picture fades
// out, up from silence to its level as it fades in. Screens place it above their other panels.
#pragma once

#include "math/Color.h"
#include "math/Geo.h"
#include "platform/Timer.h"
#include "ui/UIPanel.h"

class FadePanel : public UIPanel {
  OBJ_CLASS(FadePanel)
  // The master volume's silence.
  static constexpr float kSilenceDb = -96;

  FadePanel();
  ~FadePanel() override {}

  // fadeOut: transparent to the colour; else the colour to transparent.
  void StartFade(float ms, const Cvn::Color& color, bool fadeSynth, bool fadeOut);
  void Enter() override;
  // A fade that moved the master volume puts it back.
  void Unload() override;
  void Poll() override;
  // While fading, a rectangle over the whole screen (as wide and high as at the first draw) in
  // the colour at the fade's opacity.
  void Draw() override;

  float Opacity() const { return mOpacity; }
  bool Fading() const { return mFading; }
  float SavedMasterVolume() const { return mSavedMasterVolume; }

 private:
  DataNode OnStartFade(DataArray* msg);

  bool mFading = false;
  Timer mTimer;
  float mDurationMs = 0;
  Cvn::Color mColor{0, 0, 0, 1};
  float mOpacity = 0;
  bool mFadeSynth = false;
  float mSavedMasterVolume;
  bool mFadeOut = true;
  bool mHaveRect = false;
  Cvn::Rect mRect;
};
