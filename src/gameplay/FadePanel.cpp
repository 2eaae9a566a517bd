// FadePanel: the fade's opacity from its timer, its rectangle, and the master volume with it.
#include "gameplay/FadePanel.h"

#include "audio/Faders.h"
#include "audio/Synth.h"
#include "render/Rnd.h"
#include "script/DataArray.h"

namespace {
// Without a synth the volume reads 0 and the fader is null, so StartFade still runs the picture
// and leaves the sound alone.
float MasterVolume() { return TheSynth ? TheSynth->GetMasterVolume() : 0.0f; }
Fader* MasterFader() { return TheSynth ? TheSynth->mMasterFader : nullptr; }
}  // namespace

FadePanel::FadePanel() : mSavedMasterVolume(MasterVolume()) {}

void FadePanel::StartFade(float ms, const Cvn::Color& color, bool fadeSynth, bool fadeOut) {
  mFading = true;
  mTimer.Restart();
  mDurationMs = ms;
  mOpacity = 0;
  mColor = color;
  mFadeOut = fadeOut;
  mFadeSynth = fadeSynth;
  // Read before the fader is touched, since this is both the target of a fade in and the level
  // that Unload restores.
  mSavedMasterVolume = MasterVolume();
  Fader* master = fadeSynth ? MasterFader() : nullptr;
  if (!master) return;
  if (fadeOut) {
    master->DoFade(kSilenceDb, ms);
  } else {
    // The sound comes in with the picture, to the level it had.
    master->SetVal(kSilenceDb);
    master->DoFade(mSavedMasterVolume, ms);
  }
}

void FadePanel::Enter() {
  UIPanel::Enter();
  mFadeSynth = false;
  mFadeOut = true;
  // With no fade running, Draw adds no rectangle until the next StartFade.
  mFading = false;
}

void FadePanel::Unload() {
  // Needed after a fade out, which would otherwise leave the master silent once the panel is gone;
  // a fade that spared the sound changes nothing here.
  if (mFadeSynth && TheSynth) TheSynth->SetMasterVolume(mSavedMasterVolume);
  UIPanel::Unload();
}

void FadePanel::Poll() {
  UIPanel::Poll();
  mTimer.Split();
  // mFading stays set after the time is up, so the final opacity holds and a finished fade out
  // keeps the screen covered.
  if (mFading) {
    float elapsed = mTimer.Ms();
    // A fade of no length is over at its first poll.
    float t = elapsed >= mDurationMs ? 1.0f : elapsed / mDurationMs;
    // At 500 of 2000 ms t is 0.25, giving opacity 0.25 when fading out and 0.75 when fading in.
    mOpacity = mFadeOut ? t : 1 - t;
  } else {
    mOpacity = mFadeOut ? 0.0f : 1.0f;
  }
}

void FadePanel::Draw() {
  UIPanel::Draw();
  if (!mFading || !TheRnd) return;
  // The screen size is taken at the first fade drawn, when the renderer is known to exist, and
  // then reused.
  if (!mHaveRect) {
    mRect = Cvn::Rect(0, 0, float(TheRnd->Width()), float(TheRnd->Height()));
    mHaveRect = true;
  }
  // Replaces whatever alpha the colour was given.
  mColor.a = mOpacity;
  TheRnd->DrawRect(mRect, mColor, nullptr, nullptr, nullptr);
}

DataNode FadePanel::OnStartFade(DataArray* msg) {
  static const Symbol kColor("color"), kFadeSynth("fade_synth"), kFadeOut("fade_out");
  Cvn::Color color(0, 0, 0, 1);
  bool fadeSynth = true, fadeOut = true;
  // Options are lists after the duration in element 2, in any order: 500 (color 1 0 0) (fade_out
  // 0) fades in from red over half a second, with sound. Malformed entries are skipped and leave
  // the defaults.
  for (int i = 3; i < msg->Size(); i++) {
    if (msg->Type(i) != kDataArray) continue;
    DataArray* entry = msg->Array(i);
    if (entry->Size() < 2 || entry->Type(0) != kDataSymbol) continue;
    Symbol key = entry->Sym(0);
    if (key == kColor && entry->Size() >= 4) {
      color = Cvn::Color(entry->Float(1), entry->Float(2), entry->Float(3), entry->Size() > 4 ? entry->Float(4) : 1.0f);
    } else if (key == kFadeSynth) {
      fadeSynth = entry->Int(1) != 0;
    } else if (key == kFadeOut) {
      fadeOut = entry->Int(1) != 0;
    }
  }
  StartFade(msg->Float(2), color, fadeSynth, fadeOut);
  return DataNode(0);
}

BEGIN_HANDLERS(FadePanel)
  HANDLE(start_fade, OnStartFade)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(FadePanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
