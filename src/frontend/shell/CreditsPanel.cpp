// CreditsPanel: the credits file's lines in the scrolling list, the looping music and its fade.
#include "frontend/shell/CreditsPanel.h"

#include "audio/Faders.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "frontend/shell/TqLabel.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "render/Mat.h"
#include "script/DataArray.h"
#include "script/DataLoader.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "ui/PanelDir.h"
#include "ui/UIList.h"
#include "ui/UIListSlots.h"
#include "ui/UIManager.h"
#include "util/MakeString.h"

namespace {
// Made on first use and then kept, so Poll does not look the symbol up by name each frame.
const Symbol& CreditsDone() {
  static const Symbol s("credits_done");
  return s;
}
const Symbol& FadeName() {
  static const Symbol s("fade");
  return s;
}
constexpr float kFadeOutDb = -96.0f;
constexpr float kFadeOutMs = 2000.0f;
}  // namespace

// The loader and the stream belong to the panel and are deleted; the credits array is shared by
// reference count, so only the panel's reference is given up.
CreditsPanel::~CreditsPanel() {
  delete mLoader;
  if (mCredits) mCredits->Release();
  delete mStream;
}

const char* CreditsPanel::CreditsFile() {
  return MakeString("ui/locale/%s/locale_credits.dta", SystemLanguage().Str());
}

void CreditsPanel::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }

// ---- The list's lines ---------------------------------------------------------------------------

DataArray* CreditsPanel::Line(int data) const {
  // A row outside the file, or no file at all, gives null, which Text and Mat take as a blank
  // line.
  if (!mCredits || data < 0 || data >= mCredits->Size()) return nullptr;
  // Anything but a list counts as a blank line.
  return mCredits->Type(data) == kDataArray ? mCredits->Array(data) : nullptr;
}

int CreditsPanel::NumData() const { return mCredits ? mCredits->Size() : 0; }

void CreditsPanel::Text(int showing, int data, UIListLabel* slot, UILabel* label) const {
  // A TqLabel lays out the line itself, and gets null for a blank one; any other label is emptied.
  if (auto* tq = dynamic_cast<TqLabel*>(label)) {
    tq->SetCreditsText(Line(data), slot);
  } else if (label) {
    label->SetTextToken(Symbol());
  }
}

RndMat* CreditsPanel::Mat(int showing, int data, UIListMesh* slot) const {
  static const Symbol kImage("image");
  DataArray* line = Line(data);
  // Only a line of the form (image name) has a picture. The size and the type are tested before
  // the symbol is read.
  if (!line || line->Size() < 2 || line->Type(0) != kDataSymbol || line->Sym(0) != kImage) return nullptr;
  PanelDir* dir = LoadedDir();
  if (!dir) return nullptr;
  // A material the scene lacks shows no picture.
  return dir->Find<RndMat>(line->ForceSym(1).Str(), false);
}

// ---- Loading ------------------------------------------------------------------------------------

void CreditsPanel::Load() {
  UIPanel::Load();
  // A second Load replaces a loader that is still pending.
  delete mLoader;
  mLoader = new DataLoader(FilePath(CreditsFile()), kLoadFront, true);
}

// The panel waits for the credits file as well as for its scene, so FinishLoad finds both ready.
bool CreditsPanel::IsLoaded() { return UIPanel::IsLoaded() && (!mLoader || mLoader->IsLoaded()); }

void CreditsPanel::FinishLoad() {
  UIPanel::FinishLoad();
  if (mCredits) mCredits->Release();
  mCredits = mLoader ? mLoader->Data() : nullptr;
  if (mCredits) {
    // The panel takes its own reference here, before the loader that delivered the array is
    // deleted below.
    mCredits->AddRef();
    if (mCredits->Size() == 0) {
      TheDebug.Notify(kNoticeUI, "%s: the credits file %s holds no lines", Cvn::PathName(this), CreditsFile());
    }
  } else {
    TheDebug.Notify(kNoticeUI, "%s: the credits file %s could not be read; the credits are empty", Cvn::PathName(this),
                    CreditsFile());
  }
  PanelDir* dir = LoadedDir();
  mList = dir ? dir->Find<UIList>("credits.lst", false) : nullptr;
  if (mList) {
    mList->SetProvider(this);
  } else {
    TheDebug.Notify(kNoticeUI, "%s: the scene has no list credits.lst", Cvn::PathName(this));
  }
  delete mLoader;
  mLoader = nullptr;
}

void CreditsPanel::Unload() {
  UIPanel::Unload();
  // The list belongs to the scene, so the pointer is dropped with it and not deleted.
  mList = nullptr;
  if (mCredits) mCredits->Release();
  mCredits = nullptr;
  delete mStream;
  mStream = nullptr;
  delete mLoader;
  mLoader = nullptr;
}

// ---- Entering, leaving and the frames -----------------------------------------------------------

void CreditsPanel::Enter() {
  UIPanel::Enter();
  mPaused = false;
  if (mList) {
    mList->SetSelected(0, -1);
    mList->Poll();
  }
  // Set directly, because SetAutoScroll returns at once when the flag is already on, as it is by
  // default, and the list would then never start.
  mAutoScroll = true;
  if (mList) mList->AutoScroll();
}

void CreditsPanel::Exit() {
  // While paused the music is already stopped, so there is nothing to fade.
  if (mStream && !mPaused) {
    if (Fader* fade = mStream->Faders().FindLocal(FadeName(), true)) fade->DoFade(kFadeOutDb, kFadeOutMs);
  }
  UIPanel::Exit();
}

bool CreditsPanel::Exiting() {
  // Reporting the running fade as exiting keeps the panel alive until the music has faded; after
  // that the base class decides.
  Fader* fade = mStream ? mStream->Faders().FindLocal(FadeName(), true) : nullptr;
  if (fade && fade->IsFading()) return true;
  return UIPanel::Exiting();
}

void CreditsPanel::MakeStream() {
  if (!TheSynth) return;
  mStream = TheSynth->NewStream("sfx/streams/credits", 0.0f, 0.0f, false, false);
  if (!mStream) return;
  // Reaching the end jumps back to time 0, which loops the music.
  mStream->SetJump(Stream::kStreamEnd, 0.0f, nullptr);
  mStream->SetPan(0, 0.0f);
  // Exit and Exiting find this fader by name; without it the music would stop with no fade.
  mStream->Faders().AddLocal(FadeName());
}

void CreditsPanel::Poll() {
  UIPanel::Poll();
  // Tried again each frame until a stream exists.
  if (!mStream) MakeStream();
  // A new stream starts only once it is ready, and not while the credits are paused.
  if (mStream && !mStream->IsPlaying() && mStream->IsReady() && !mPaused) mStream->Play();
  if (mAutoScroll && !(TheUI && TheUI->InTransition()) && mList && !mList->IsScrolling()) {
    // The list waits its pause before the first step and turns back at the end: the credits are
    // over only once the last line is up (or when there is nothing to scroll).
    const bool atEnd = !mList->AutoScrolling() || mList->SelectedPos() + mList->NumDisplay() >= NumData();
    // With 50 lines and 10 on display, the end is reached at position 40, since 40 + 10 >= 50.
    if (atEnd) {
      if (TypeDef()) HandleType(Message(CreditsDone()));
      // Turning the scrolling off keeps "credits_done" from being sent again next frame and lets
      // buttons through again.
      SetAutoScroll(false);
    }
  } else if (mAutoScroll && !mList && !(TheUI && TheUI->InTransition())) {
    // Without its list the panel has nothing to show.
    if (TypeDef()) HandleType(Message(CreditsDone()));
    mAutoScroll = false;
  }
}

void CreditsPanel::SetAutoScroll(bool on) {
  // A repeated request must not restart or stop the list a second time.
  if (on == mAutoScroll) return;
  mAutoScroll = on;
  if (!mList) return;
  if (on) {
    mList->AutoScroll();
  } else {
    mList->StopAutoScroll();
  }
}

void CreditsPanel::PausePanel(bool paused) {
  if (paused == mPaused) return;
  mPaused = paused;
  if (paused) {
    // This also opens the buttons to the players, as OnButtonDown swallows them only while the
    // lines scroll.
    SetAutoScroll(false);
    if (mStream && !mStream->IsPaused()) mStream->Stop();
  } else {
    SetAutoScroll(true);
    // Only a stream that reports itself paused is resumed here; one that never started is left to
    // Poll.
    if (mStream && mStream->IsPaused()) mStream->Play();
  }
}

DataNode CreditsPanel::OnButtonDown(DataArray* msg) {
  if (mAutoScroll) return DataNode(1);
  return DataNode(kDataUnhandled, 0);
}

BEGIN_HANDLERS(CreditsPanel)
  HANDLE_ACTION(pause_panel, PausePanel(_msg->Int(2) != 0))
  HANDLE_EXPR(is_cheat_on, IsCheatOn())
  HANDLE(button_down, OnButtonDown)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(CreditsPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
