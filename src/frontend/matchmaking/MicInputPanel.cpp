// MicInputPanel: the microphones' wrappers, the arrows' connection and level, and the pad labels.
#include "frontend/matchmaking/MicInputPanel.h"

#include "audio/Mic.h"
#include "audio/MicClientMapper.h"
#include "audio/Synth.h"
#include "bandobjects/MicInputArrow.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/GameMode.h"
#include "gameplay/GameplayNetMsgs.h"
#include "gameplay/NetSession.h"
#include "gameplay/SaytrMic.h"
#include "script/DataArray.h"
#include "script/Msg.h"
#include "script/ObjClass.h"
#include "ui/PanelDir.h"
#include "ui/UILabel.h"
#include "util/MakeString.h"

// Keeps one SaytrMic wrapper per microphone client in a static table that all panels share, and
// points the panel's arrows and pad labels at them. Enter picks the client ids and runs SetupMics,
// which fills mPanelMics from the table, announces connections through MicConnectChange and tells
// the script. Poll then updates the wrappers and passes their levels to UpdateArrow. A finished
// client mapping or a refresh message runs SetupMics again. mPanelMics only borrows its pointers:
// deletion happens in SetupMics, when a client's microphone id changes, and in Terminate.
SaytrMic* MicInputPanel::sSaytrMics[kNumClients] = {};
bool MicInputPanel::sLastConnected[kNumClients] = {};

namespace {
const Symbol& MappingDone() {
  static const Symbol s("mic_client_mapping_done");
  return s;
}
bool MicH2h() { return TheGameMode && TheGameMode->InMode(Symbol("h2h")); }
MicClientMapper* Mapper() { return TheSynth ? TheSynth->GetMicClientMapper() : nullptr; }
}  // namespace

MicInputPanel::~MicInputPanel() {
  // Only the borrowed list is emptied; the wrappers stay in the static table for the next panel.
  // The sink is removed here too, for a panel destroyed without Exit.
  ClearMics();
  if (mSubscribed && Mapper()) Mapper()->RemoveSink(this, MappingDone());
}

void MicInputPanel::SetType(Symbol type) { SetTypeDef(type.Null() ? nullptr : FindTypeDef(StaticClassName(), type)); }

void MicInputPanel::Terminate() {
  for (SaytrMic*& m : sSaytrMics) {
    // The game's end may have taken every wrapper already.
    if (SaytrMic::IsLive(m)) delete m;
    m = nullptr;
  }
}

bool MicInputPanel::HaveLocalVocalist() {
  std::vector<LocalBandUser*> locals;
  if (TheBandUserMgr) TheBandUserMgr->GetLocalParticipants(locals);
  // With no local participants the answer is true, so SetupMics goes on to the real microphones.
  // It is false only when there are local players and none of them uses the vocals controller.
  if (locals.empty()) return true;
  for (LocalBandUser* u : locals) {
    if (u->GetControllerType() == kControllerVocals) return true;
  }
  return false;
}

bool MicInputPanel::MicBelongsToPlayer(int mic, int player) const {
  // Outside head-to-head a microphone belongs to everyone. In that mode the mapper decides, and
  // without a mapper nothing belongs to any player.
  if (!MicH2h()) return true;
  return Mapper() && Mapper()->GetMicIDForPlayerID(player) == mic;
}

void MicInputPanel::Enter() {
  UIPanel::Enter();
  if (Mapper() && !mSubscribed) {
    Mapper()->AddSink(this, MappingDone());
    mSubscribed = true;
  }
  // These ids choose the slot directories and are the player ids given to MicBelongsToPlayer. They
  // must be set before SetupMics, which reads them through Slots and Counts.
  mClientIDs = MicH2h() ? std::vector<int>{0, 1} : std::vector<int>{2};
  static const Symbol kNeeds("needs_vocals_user");
  if (TypeDef()) {
    int needs = 1;
    // A type without this entry leaves the member as it was, true by default.
    if (TypeDef()->FindData(kNeeds, needs, false)) mNeedsVocalsUser = needs != 0;
  }
  SetupMics(true);
  if (Name() && std::string(Name()) == "matchmaking_panel") {
    for (SaytrMic* m : mPanelMics) {
      if (Mic* mic = m ? m->GetMyMic() : nullptr) mic->Start();
    }
  }
}

void MicInputPanel::Exit() {
  if (mSubscribed && Mapper()) Mapper()->RemoveSink(this, MappingDone());
  mSubscribed = false;
  if (Mapper()) Mapper()->RememberPreferredMicsForPlayers();
  UIPanel::Exit();
}

void MicInputPanel::Poll() {
  UIPanel::Poll();
  if (mClientIDs.empty() && mNeedsVocalsUser) return;
  for (size_t i = 0; i < mPanelMics.size(); i++) {
    // A client without a microphone has a null entry; SetupMics has already put its arrow to zero.
    if (!mPanelMics[i]) continue;
    mPanelMics[i]->Update();
    UpdateArrow(int(i), mPanelMics[i]->GetLevel());
  }
}

void MicInputPanel::SetupMics(bool force) {
  bool hadMics = !mPanelMics.empty();
  ClearMics();
  if (!HaveLocalVocalist()) {
    // No local player sings, so all arrows are shown as connected. mPanelMics stays empty, which
    // gives Poll nothing to update and makes the next full setup announce every microphone again.
    for (int m = 0; m < kNumClients; m++) MicConnectChange(m, true);
    return;
  }
  if (mClientIDs.empty() && mNeedsVocalsUser) return;
  for (int c = 0; c < kNumClients; c++) {
    int micId = Mapper() ? Mapper()->GetMicIDForClientID(MicClientID(c)) : -1;
    if (micId >= 0) {
      // This check must come before GetMicID below, since the shared pointer may refer to a
      // wrapper that was deleted elsewhere.
      if (sSaytrMics[c] && !SaytrMic::IsLive(sSaytrMics[c])) sSaytrMics[c] = nullptr;
      if (sSaytrMics[c] && sSaytrMics[c]->GetMicID() != micId) {
        delete sSaytrMics[c];
        sSaytrMics[c] = nullptr;
      }
      if (!sSaytrMics[c]) sSaytrMics[c] = new SaytrMic(micId);
      mPanelMics.push_back(sSaytrMics[c]);
    } else {
      // The null keeps the index equal to the client number, which the connection loop below and
      // Poll both rely on.
      mPanelMics.push_back(nullptr);
      UpdateArrow(c, 0.0f);
    }
  }
  bool connected[kNumClients];
  for (int c = 0; c < kNumClients; c++) connected[c] = mPanelMics[size_t(c)] && TheSynth && TheSynth->IsMicConnected(c);
  bool h2h = MicH2h();
  for (int c = 0; c < kNumClients; c++) {
    // An unchanged connection is skipped only when this panel already had its microphones and the
    // mode is not head-to-head. There a microphone can move to another player while its connection
    // stays the same, so the arrows are always set again.
    if (!(hadMics && connected[c] == sLastConnected[c] && !h2h)) MicConnectChange(c, connected[c]);
  }
  for (int c = 0; c < kNumClients; c++) sLastConnected[c] = connected[c];
  // Once locked, a refresh still updates the arrows but no longer reaches the script or the
  // network. Enter passes force and gets through.
  if (mLocked && !force) return;
  static Message& sSetup = *new Message(Symbol("setup_mics"), 0, 0, 0);
  for (int c = 0; c < kNumClients; c++) sSetup.Arg(c) = DataNode(int(connected[c]));
  Handle(sSetup, false);
  static const Symbol kNetwork("network_mic_setup");
  int network = 0;
  if (TypeDef()) TypeDef()->FindData(kNetwork, network, false);
  if (network && !h2h) {
    SetUpMicsMsg msg(connected[0], connected[1], connected[2]);
    SendNetMsgToAll(msg, kReliablePacket);
  }
}

std::vector<PanelDir*> MicInputPanel::Slots() const {
  std::vector<PanelDir*> out;
  PanelDir* dir = LoadedDir();
  if (!dir) return out;
  for (int c : mClientIDs) {
    // Clients 0 and 1 look for "slot0" and "slot1"; a missing one is left out, so positions in the
    // result need not match the client ids.
    if (auto* slot = dynamic_cast<PanelDir*>(dir->FindObject(MakeString("slot%d", c), false))) out.push_back(slot);
  }
  if (out.empty()) out.push_back(dir);
  return out;
}

bool MicInputPanel::Counts(int mic, int p) const {
  if (!mNeedsVocalsUser) return true;
  // Outside head-to-head the index test alone decides: with the single client id 2, p = 0 counts
  // and p = 1 does not.
  return p < int(mClientIDs.size()) && MicBelongsToPlayer(mic, mClientIDs[size_t(p)]);
}

void MicInputPanel::MicConnectChange(int mic, bool connected) {
  std::vector<PanelDir*> slots = Slots();
  static const Symbol kDuel("h2h_score_duel_local"), kTug("h2h_tug_of_war_local");
  bool padModes = TheGameMode && (TheGameMode->InMode(kDuel) || TheGameMode->InMode(kTug));
  // p counts the local users in the slots already passed, while k counts all slots. With a remote
  // player in slot 0 and a local one in slot 1, p is still 0 at k = 1, so that slot is matched
  // with mClientIDs[0].
  int p = 0;
  for (size_t k = 0; k < slots.size(); k++) {
    bool counts = Counts(mic, p);
    if (auto* arrow = dynamic_cast<MicInputArrow*>(slots[k]->FindObject(MakeString("arrow%d.mia", mic), false))) {
      arrow->SetMicConnected(connected && counts);
    }
    if (auto* pad = dynamic_cast<UILabel*>(slots[k]->FindObject(MakeString("pad%d.lbl", mic), false))) {
      // Hidden first, so that a label from an earlier setup goes away unless a local owner is
      // found below.
      pad->SetShowing(false);
      for (size_t j = 0; padModes && j < mClientIDs.size(); j++) {
        BandUser* user = TheBandUserMgr ? TheBandUserMgr->GetUserFromSlot(int(j)) : nullptr;
        LocalBandUser* local = user ? user->GetLocalBandUser() : nullptr;
        if (MicBelongsToPlayer(mic, mClientIDs[j]) && connected && counts && local) {
          // The icon is a digit counted from one: pad 0 gives '1', pad 3 gives '4'.
          pad->SetIcon(char('1' + local->GetPadNum()));
          pad->SetShowing(true);
          break;
        }
      }
    }
    BandUser* held = TheBandUserMgr ? TheBandUserMgr->GetUserFromSlot(int(k)) : nullptr;
    if (held && held->IsLocal()) p++;
  }
}

void MicInputPanel::UpdateArrow(int mic, float level) {
  std::vector<PanelDir*> slots = Slots();
  static const Symbol kTutorial("tutorial");
  bool tutorial = TheGameMode && TheGameMode->InMode(kTutorial);
  int p = 0;
  for (size_t k = 0; k < slots.size(); k++) {
    if (auto* arrow = dynamic_cast<MicInputArrow*>(slots[k]->FindObject(MakeString("arrow%d.mia", mic), false))) {
      arrow->SetMicLevel(Counts(mic, p) ? level : 0.0f);
    }
    if (tutorial) {
      static Message& sUpdate = *new Message(Symbol("mic_arrow_update"), 0.0f, 0);
      // The script gets the raw level, even where the arrow was given zero because the microphone
      // does not count on this slot.
      sUpdate.Arg(0) = DataNode(level);
      sUpdate.Arg(1) = DataNode(mic);
      Handle(sUpdate, false);
    }
    BandUser* held = TheBandUserMgr ? TheBandUserMgr->GetUserFromSlot(int(k)) : nullptr;
    if (held && held->IsLocal()) p++;
  }
}

BEGIN_HANDLERS(MicInputPanel)
  HANDLE_ACTION(lock_mics, mLocked = true)
  HANDLE_ACTION(refresh_mics, SetupMics(false))
  HANDLE_EXPR(mic_client_mapping_done, (SetupMics(false), 1))
  {
    static const Symbol kExitComplete("exit_complete");
    // Nothing is returned here, so the message still goes on to UIPanel.
    if (_sym == kExitComplete) ClearMics();
  }
  HANDLE_SUPERCLASS(UIPanel)
END_HANDLERS

BEGIN_PROPSYNCS(MicInputPanel)
  SYNC_SUPERCLASS(UIPanel)
END_PROPSYNCS
