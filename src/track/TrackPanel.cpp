// TrackPanel: the current panel.
#include "track/TrackPanel.h"

namespace {
TrackPanel* gTrackPanel = nullptr;
}  // namespace

TrackPanel* GetTrackPanel() { return gTrackPanel; }

TrackPanelDirBase* GetTrackPanelDir() { return gTrackPanel ? gTrackPanel->GetDir() : nullptr; }

void SetTrackPanel(TrackPanel* panel) { gTrackPanel = panel; }
