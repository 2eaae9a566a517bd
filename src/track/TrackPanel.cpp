// TrackPanel: making, polling and dropping the tracks, the answers for a running game, and the
// current panel.
#include "track/TrackPanel.h"

#include <list>

#include "bandobjects/TrackPanelDirBase.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/Game.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GameplayOptions.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/Player.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "track/Track.h"

namespace {
TrackPanel* gTrackPanel = nullptr;
}  // namespace

TrackPanel* GetTrackPanel() { return gTrackPanel; }

TrackPanelDirBase* GetTrackPanelDir() { return gTrackPanel ? gTrackPanel->GetDir() : nullptr; }

void SetTrackPanel(TrackPanel* panel) { gTrackPanel = panel; }

TrackPanel::~TrackPanel() {
  DropTracks();
  if (gTrackPanel == this) gTrackPanel = nullptr;
}

// The tracks stand in slot order; a left-handed player's track is left-handed.
void TrackPanel::MakeTracks() {
  DropTracks();
  if (!TheBandUserMgr) return;
  std::list<BandUser*> users;
  TheBandUserMgr->ListParticipantConfigs(users);
  for (BandUser* u : users) {
    if (!u) continue;
    Track* track = NewTrack(u);
    track->GetConfig().SetTrackNum(int(mTracks.size()));
    GameplayOptions* options = u->GetGameplayOptions();
    track->GetConfig().SetLefty(options && options->GetLefty());
    u->SetTrack(track);
    mTracks.push_back(track);
  }
}

// The players let go of their tracks first.
void TrackPanel::DropTracks() {
  for (Track* track : mTracks) {
    if (BandUser* u = track->GetBandUser()) {
      if (Player* p = u->GetPlayer()) p->UnHookTrack();
      if (u->GetTrack() == track) u->SetTrack(nullptr);
    }
    delete track;
  }
  mTracks.clear();
}

void TrackPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void TrackPanel::Enter() {
  UIPanel::Enter();
  MakeTracks();
  SetTrackPanel(this);
}

void TrackPanel::Exit() {
  UIPanel::Exit();
  DropTracks();
  if (gTrackPanel == this) SetTrackPanel(nullptr);
}

void TrackPanel::Poll() {
  UIPanel::Poll();
  if (!IsUp()) return;
  const float ms = TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo) * 1000.0f;
  for (Track* track : mTracks) track->Poll(ms);
}

void TrackPanel::GetTrackOrder(std::vector<TrackInstrument>* order, bool withoutVocals) const {
  if (order && TheGameConfig) TheGameConfig->GetInstrumentTrackOrder(order, withoutVocals);
}

int TrackPanel::GetNumPlayers() const { return TheBandUserMgr ? TheBandUserMgr->GetNumParticipants() : 0; }

bool TrackPanel::InGame() const { return TheGame != nullptr; }

bool TrackPanel::IsGameOver() const { return TheGamePanel && TheGamePanel->IsGameOver(); }

bool TrackPanel::GetNoCrowdMeter() const { return SetHasNoCrowdMeter(); }

int TrackPanel::GetGameExcitement() const { return TheGame ? TheGame->GetCrowdExcitement() : 0; }

int TrackPanel::MaxDeltaPoints() const { return TheGame ? TheGame->MaxDelta() : 0; }

int TrackPanel::GetTieWindow() const { return TheGame ? TheGame->TieWindow() : 0; }

BEGIN_HANDLERS(TrackPanel)
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(TrackPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
