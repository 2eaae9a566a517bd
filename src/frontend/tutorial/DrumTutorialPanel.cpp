// DrumTutorialPanel: the drum-hit listeners and the bar's sixteenths.
#include "frontend/tutorial/DrumTutorialPanel.h"

#include <vector>

#include "script/Msg.h"
#include "script/ObjClass.h"
#include "script/Task.h"
#include "songdata/SongDB.h"

// Forwards the pad hits that Swing receives to a list of script listeners, unless the panel is
// paused. Scripts fill and trim the list through the handler table, and leaving the panel empties
// it, so listeners must be added again on the next visit. Get16th stands apart from the hits and
// reads the song position whenever it is asked.
DrumTutorialPanel* TheDrumTutorialPanel = nullptr;

DrumTutorialPanel::DrumTutorialPanel() { TheDrumTutorialPanel = this; }

DrumTutorialPanel::~DrumTutorialPanel() {
  // Another panel may have taken the pointer since, and must keep it.
  if (TheDrumTutorialPanel == this) TheDrumTutorialPanel = nullptr;
  mListeners.clear();
}

void DrumTutorialPanel::SetType(Symbol type) { SetTypeDef(FindTypeDef(ClassName(), type)); }

void DrumTutorialPanel::Exit() {
  TutorialPanel::Exit();
  mListeners.clear();
}

bool DrumTutorialPanel::Swing(int slot, bool, bool, bool) {
  static const Symbol kDrumHit("drum_hit");
  if (slot < 0 || Paused()) return false;
  // A copy of the list that still drops deleted listeners: a listener's handler may remove or
  // delete listeners while the hit goes round.
  ObjPtrList<Cvn::Object> listeners(this);
  // A listener added during the hit waits for the next one; one registered twice is called twice.
  listeners = mListeners;
  Message hit(kDrumHit, DataNode(slot));
  for (auto it = listeners.begin(); it != listeners.end(); ++it) {
    if (Cvn::Object* listener = *it) listener->Handle(hit, true);
  }
  return true;
}

void DrumTutorialPanel::AddDrumHitCallback(Cvn::Object* listener) {
  if (listener) mListeners.push_back(listener);
}

void DrumTutorialPanel::RemoveDrumHitCallback(Cvn::Object* listener) {
  for (auto it = mListeners.begin(); it != mListeners.end();) {
    if (*it == listener) it = mListeners.erase(it);
    else ++it;
  }
}

int DrumTutorialPanel::Get16th() const {
  if (!TheSongDB) return 0;
  // The division rounds down to the sixteenth in progress: beat 2, tick 250 gives 8 + 2 = 10.
  SongDB::MBT mbt = TheSongDB->GetMBT(int(TheTaskMgr.GetSongPos().GetTotalTick()));
  return mbt.mBeat * 4 + mbt.mTick / 120;
}

BEGIN_HANDLERS(DrumTutorialPanel)
  HANDLE_ACTION(add_drum_hit_callback, AddDrumHitCallback(_msg->GetObj(2)))
  HANDLE_ACTION(remove_drum_hit_callback, RemoveDrumHitCallback(_msg->GetObj(2)))
  HANDLE_EXPR(get_16th, Get16th())
  HANDLE_SUPERCLASS(TutorialPanel)
END_HANDLERS

BEGIN_PROPSYNCS(DrumTutorialPanel)
  SYNC_SUPERCLASS(TutorialPanel)
END_PROPSYNCS
