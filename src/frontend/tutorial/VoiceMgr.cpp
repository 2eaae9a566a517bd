// VoiceMgr: the events read from the configuration, the takes' rotation and their streaming.
#include "frontend/tutorial/VoiceMgr.h"

#include "audio/Stream.h"
#include "audio/Synth.h"
#include "frontend/StreamPlayer.h"
#include "platform/Debug.h"
#include "script/DataArray.h"
#include "util/MakeString.h"

// Reads the voice-over events from the configuration and streams their takes one at a time. Play
// and GetDuration share the path: FindEvent, then GetNextIndex, which advances the rotation, then
// TakePath. The player is created before the configuration is checked, so the other methods can
// use it even when no events were loaded.
VoiceMgr::VoiceMgr(DataArray* config) : mPlayer(new StreamPlayer) {
  static const Symbol kStreamingVo("streaming_vo"), kVolume("volume"), kDir("dir"), kEvents("events");
  DataArray* vo = config ? config->FindArray(kStreamingVo, false) : nullptr;
  if (!vo) return;
  DataArray* volume = vo->FindArray(kVolume, false);
  DataArray* dir = vo->FindArray(kDir, false);
  DataArray* events = vo->FindArray(kEvents, false);
  if (!volume || volume->Size() < 2 || !dir || dir->Size() < 2 || !events) {
    TheDebug.Notify(kNoticeSystem, "streaming_vo needs volume, dir and events: the voice-overs are left out");
    return;
  }
  mVolume = volume->Float(1);
  mDir = dir->Str(1);
  AddEvents(events);
}

VoiceMgr::~VoiceMgr() { delete mPlayer; }

void VoiceMgr::AddEvents(DataArray* events) {
  // Element 0 is the key. (events (hello a b)) gives one event, hello, with takes a and b; (hello)
  // alone is kept without takes.
  for (int i = 1; i < events->Size(); i++) {
    DataArray* entry = events->Node(i).Type() == kDataArray ? events->Array(i) : nullptr;
    if (!entry || entry->Size() < 1) {
      TheDebug.Notify(kNoticeSystem, "streaming_vo events: entry %d is no (name take ...) list", i);
      continue;
    }
    EventData event;
    event.mName = entry->ForceSym(0);
    for (int f = 1; f < entry->Size(); f++) event.mFiles.push_back(entry->Str(f));
    mEvents.push_back(std::move(event));
  }
}

VoiceMgr::EventData* VoiceMgr::FindEvent(Symbol name) {
  for (EventData& e : mEvents) {
    // With duplicate names the first wins. The pointer goes into mEvents, so a later AddEvents may
    // invalidate it.
    if (e.mName == name) return &e;
  }
  return nullptr;
}

int VoiceMgr::GetNextIndex(EventData& event) {
  // An event without takes has nothing to rotate through.
  if (event.mFiles.empty()) return -1;
  int index = event.mNextIndex;
  // Three takes give 0, 1, 2, 0.
  event.mNextIndex = (index + 1) % int(event.mFiles.size());
  return index;
}

std::string VoiceMgr::TakePath(const EventData& event, int index) const {
  // index must come from GetNextIndex and not be -1.
  return MakeString("%s/%s", mDir.c_str(), event.mFiles[size_t(index)].c_str());
}

void VoiceMgr::Play(const Symbol& name) {
  // Tested before GetNextIndex, so a refused play uses up no take.
  if (mPlayer->IsPlaying()) return;
  EventData* event = FindEvent(name);
  if (!event) return;
  int index = GetNextIndex(*event);
  if (index < 0) return;
  mPlayer->PlayFile(TakePath(*event, index).c_str(), mVolume, 0.0f, false);
}

bool VoiceMgr::HasStream() const { return mPlayer->HasStream(); }

void VoiceMgr::Abort() { mPlayer->StopPlaying(); }

void VoiceMgr::Poll() { mPlayer->Poll(); }

void VoiceMgr::SetPaused(bool paused) { mPlayer->SetPaused(paused); }

float VoiceMgr::GetDuration(Symbol name) {
  EventData* event = FindEvent(name);
  if (!event || !TheSynth) return 0.0f;
  int index = GetNextIndex(*event);
  if (index < 0) return 0.0f;
  Stream* stream = TheSynth->NewStream(TakePath(*event, index).c_str(), 0.0f, 0.0f, false, false);
  if (!stream) return 0.0f;
  float ms = stream->GetFileLength();
  // The stream is opened just to read its length and is owned here. 2500 ms is returned as 2.5.
  delete stream;
  return ms / 1000.0f;
}
