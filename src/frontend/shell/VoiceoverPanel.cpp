// VoiceoverPanel and RetryAudioPanel: choosing the clip's file, waiting for its content, playing,
// fading, and the retry panel's settled voice-over.
#include "frontend/shell/VoiceoverPanel.h"

#include <cstring>
#include <vector>

#include "audio/BinkClip.h"
#include "audio/Faders.h"
#include "frontend/ContextChecker.h"
#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/ObjClass.h"

namespace {
// Turns a symbol into a clip file, hands the file to a Bink clip at once or after its content has
// mounted, and starts or fades that clip on request. The state between the calls, the polls and
// the content callbacks lies in mPending, mWaitingForContent and mFailed, which Settled combines.
// A caller sets the voice-over first and then plays it; the polls only bring mPending up to date
// and start nothing. RetryAudioPanel builds on this by holding back IsLoaded until the state has
// settled.
struct VoiceoverKeys {
  Symbol voiceovers{"voiceovers"}, fadeDuration{"voiceover_fade_duration"}, retryContext{"vo_retry_context"},
      audioFinished{"handle_audio_finished"};
};
// A function-local static: the symbols are made at the first use and not during static
// initialisation, whose order across files is not fixed.
const VoiceoverKeys& VK() {
  static const VoiceoverKeys sKeys;
  return sKeys;
}

// In milliseconds; a missing entry, or one without a value, gives 0.
float FadeDurationMs() {
  const DataArray* a = SystemConfig(VK().fadeDuration);
  return a && a->Size() > 1 ? a->Float(1) : 0.0f;
}
}  // namespace

VoiceoverPanel::VoiceoverPanel() {
  mClip = dynamic_cast<BinkClip*>(Cvn::Object::NewObject(BinkClip::StaticClassName()));
  mFader = dynamic_cast<Fader*>(Cvn::Object::NewObject(Fader::StaticClassName()));
  // When the factory gives no Fader one is made directly, so mFader can be used without a test.
  // mClip has no such fallback and may stay null.
  if (!mFader) mFader = new Fader;
  if (mClip) {
    mClip->SetPreload(true);
    mClip->UnloadWhenFinishedPlaying(true);
    mClip->AddFader(mFader);
  }
  if (TheContentMgr) TheContentMgr->RegisterCallback(this);
}

VoiceoverPanel::~VoiceoverPanel() {
  // Unregistering comes first, so that no mount callback reaches a panel half torn down; the clip
  // then goes before the fader it was given.
  if (TheContentMgr) TheContentMgr->UnregisterCallback(this);
  delete mClip;
  delete mFader;
}

void VoiceoverPanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

// ---- Choosing the file --------------------------------------------------------------------------

void VoiceoverPanel::SetVoiceoverSymbol(Symbol voiceover) {
  if (const DataArray* list = SystemConfig(VK().voiceovers)) {
    for (int i = 1; i < list->Size(); i++) {
      const DataArray* entry = list->Type(i) == kDataArray ? list->Array(i) : nullptr;
      // Entries that are not an array of a symbol and a value are passed over. The first one with
      // the right symbol ends the search, even when its value names no file.
      if (!entry || entry->Size() < 2 || entry->Type(0) != kDataSymbol || entry->LiteralSym(0) != voiceover) continue;
      const DataType t = entry->Type(1);
      if (t == kDataString || t == kDataSymbol) {
        SetVoiceoverFile(entry->LiteralStr(1), Symbol());
      } else {
        TheDebug.Notify(kNoticeUI, "%s: the voice-over %s names no file", Cvn::PathName(this), voiceover.Str());
      }
      return;
    }
  }
  // A song's own sound: "ctx|SONG|CATEGORY|N".
  std::vector<String> pieces;
  // Any other number of pieces is not a song's sound, and the clip keeps its file. "ctx|abc|win|2"
  // gives the song abc, the category win and the index 2.
  if (String(voiceover.Str()).split("|", pieces) != 4) return;
  char* end = nullptr;
  const long index = std::strtol(pieces[3].c_str(), &end, 10);
  // The whole piece must be a number: "2" passes, "2x" stops at the x, and text without digits
  // leaves end at its start.
  if (end == pieces[3].c_str() || *end) return;
  const Symbol song(pieces[1].c_str());
  const char* file = TheSongMgr ? TheSongMgr->GetSoundCategoryEntry(song, Symbol(pieces[2].c_str()), int(index)) : "";
  if (!file || !*file) {
    TheDebug.Notify(kNoticeUI, "%s: the song %s has no sound %s %s", Cvn::PathName(this), song.Str(),
                    pieces[2].c_str(), pieces[3].c_str());
    return;
  }
  SetVoiceoverFile(file, song);
}

// Choosing a file makes the panel pending and forgets an earlier failure. The song matters only
// for its content: with a null song, or one that has no content to wait for, the clip gets the
// file straight away.
void VoiceoverPanel::SetVoiceoverFile(const char* file, Symbol song) {
  mPending = true;
  mFailed = false;
  if (!file || std::strlen(file) >= kMaxPath) {
    TheDebug.Notify(kNoticeUI, "%s: a voice-over path longer than %d characters is refused", Cvn::PathName(this),
                    int(kMaxPath - 1));
    // Nothing was chosen: nothing to wait for.
    mPending = false;
    return;
  }
  // Streams are Bink files here: "x.vogg" (and anything after it) plays as "x.bik".
  String path(file);
  const int at = path.find("vogg");
  if (at != -1) path = path.substr(0, at) + "bik";
  const char* content = !song.Null() && TheSongMgr ? TheSongMgr->ContentName(song) : nullptr;
  // A false answer means the content is still to come: its name and the path are kept for
  // ContentMounted, and the clip is not touched until then.
  if (content && *content && TheContentMgr && !TheContentMgr->MountContent(Symbol(content))) {
    mAwaitedContent = Symbol(content);
    mStoredFile = path;
    mWaitingForContent = true;
    return;
  }
  mWaitingForContent = false;
  if (mClip) mClip->SetFile(path.c_str());
}

void VoiceoverPanel::ContentMounted(const char* name, const char*) {
  if (mAwaitedContent.Null() || !name || mAwaitedContent != name) return;
  // Cleared before the call below, which may set an awaited content again.
  const Symbol content = mAwaitedContent;
  mAwaitedContent = Symbol();
  SetVoiceoverFile(mStoredFile.c_str(), content);
  // The content is mounted now, whatever the song's name says.
  if (mWaitingForContent) {
    mWaitingForContent = false;
    if (mClip) mClip->SetFile(mStoredFile.c_str());
  }
}

void VoiceoverPanel::ContentFailed(const char* name) {
  if (mAwaitedContent.Null() || !name || mAwaitedContent != name) return;
  TheDebug.Notify(kNoticeUI, "%s: the voice-over's content %s did not mount", Cvn::PathName(this), name);
  // Makes Settled true although mPending and mWaitingForContent keep their values, so that nothing
  // goes on waiting for a clip that cannot come.
  mFailed = true;
  mAwaitedContent = Symbol();
}

// ---- Playing ------------------------------------------------------------------------------------

void VoiceoverPanel::PlayVoiceover() {
  // A clip that is not ready, or is already playing, is not started; the call then only marks the
  // panel pending.
  if (mClip && mClip->IsReadyToPlay() && !mClip->IsPlaying()) {
    mClip->Play();
    mPending = false;
    // A file that could not be read leaves the clip nothing to say; it ends at the next poll.
    if (mClip->GetPreload() && mClip->DataSize() == 0 && !mClip->GetFile().empty()) {
      TheDebug.Notify(kNoticeUI, "%s: the voice-over %s could not be read; it is left silent", Cvn::PathName(this),
                      mClip->GetFile().c_str());
    }
  } else {
    mPending = true;
  }
}

void VoiceoverPanel::FadeOutVoiceover() {
  if (!mClip) return;
  if (mPending) {
    mClip->SetFile("");
    mPending = false;
  } else {
    mClip->FadeOut(FadeDurationMs());
  }
}

void VoiceoverPanel::SetVolumeOffsetSymbol(Symbol offset) {
  mVolumeOffset = offset;
  if (offset.Null()) return;
  const DataArray* a = SystemConfig(offset);
  // An offset that is not found leaves the fader at its earlier level, though mVolumeOffset
  // already holds the new symbol. A null offset does the same without a notice.
  if (a && a->Size() > 1 && (a->Type(1) == kDataFloat || a->Type(1) == kDataInt)) {
    mFader->SetVal(a->Float(1));
  } else {
    TheDebug.Notify(kNoticeUI, "%s: no volume offset %s in the configuration", Cvn::PathName(this), offset.Str());
  }
}

bool VoiceoverPanel::IsPlaying() const { return mClip && mClip->IsPlaying(); }

void VoiceoverPanel::UpdateVoiceoverState() {
  // While content is awaited mPending stays up, because the clip does not have the chosen file
  // yet, however ready it is.
  if (mPending && !mWaitingForContent && mClip && mClip->IsReadyToPlay() && !mClip->IsPlaying()) mPending = false;
}

// ---- The panel's life ---------------------------------------------------------------------------

void VoiceoverPanel::Poll() {
  UIPanel::Poll();
  UpdateVoiceoverState();
}

bool VoiceoverPanel::IsLoaded() {
  UpdateVoiceoverState();
  return UIPanel::IsLoaded();
}

void VoiceoverPanel::Exit() {
  UIPanel::Exit();
  // For one answer of ShouldHandleFadeOutOnExit the fade comes either here or in Unload, not in
  // both: the two tests are opposite.
  if (mClip && ShouldFade() && ShouldHandleFadeOutOnExit()) FadeOutVoiceover();
}

void VoiceoverPanel::Unload() {
  UIPanel::Unload();
  if (mClip && ShouldFade() && !ShouldHandleFadeOutOnExit()) FadeOutVoiceover();
}

BEGIN_HANDLERS(VoiceoverPanel)
  HANDLE_ACTION(set_voiceover_symbol, SetVoiceoverSymbol(_msg->ForceSym(2)))
  HANDLE_ACTION(set_preload, if (mClip) mClip->SetPreload(_msg->Int(2) != 0))
  HANDLE_ACTION(play_voiceover, PlayVoiceover())
  HANDLE_ACTION(set_volume_offset_symbol, SetVolumeOffsetSymbol(_msg->ForceSym(2)))
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(VoiceoverPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS

// ---- RetryAudioPanel ----------------------------------------------------------------------------

void RetryAudioPanel::SetType(Symbol type) {
  SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type));
}

Symbol RetryAudioPanel::GetRetryAudio() { return RandomContextSensitiveItem(SystemConfig(VK().retryContext), false); }

void RetryAudioPanel::Load() {
  UIPanel::Load();
  mAudioSettled = false;
  const Symbol vo = GetRetryAudio();
  // With no voice-over drawn nothing new becomes pending; mAudioSettled is still left for IsLoaded
  // to raise.
  if (vo.Null()) return;
  SetVoiceoverSymbol(vo);
  // Streamed from its file, the clip is ready at once.
  if (Clip()) Clip()->SetPreload(false);
  PlayVoiceover();
}

bool RetryAudioPanel::IsLoaded() {
  UpdateVoiceoverState();
  if (Settled() && !mAudioSettled) {
    // Raised before the message goes out, so that a script that asks IsLoaded from its handler
    // does not get the message twice.
    mAudioSettled = true;
    static Message& sFinished = *new Message(VK().audioFinished);
    Handle(sFinished, true);
  }
  // Content that failed to mount counts as settled too, so it does not hold up the load.
  return UIPanel::IsLoaded() && mAudioSettled;
}

BEGIN_HANDLERS(RetryAudioPanel)
  HANDLE_SUPERCLASS(VoiceoverPanel)
END_HANDLERS

BEGIN_PROPSYNCS(RetryAudioPanel)
  SYNC_SUPERCLASS(VoiceoverPanel)
END_PROPSYNCS
