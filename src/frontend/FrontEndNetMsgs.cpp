// FrontEndNetMsgs: the four messages' bytes and what each does where it arrives.
#include "frontend/FrontEndNetMsgs.h"

#include "frontend/Achievements.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/Dir.h"
#include "ui/UIPanel.h"
#include "util/BinStream.h"

namespace {
// The configuration's "version", "" when it has none (a notice).
const char* LocalVersion() {
  DataArray* entry = SystemConfig("version");
  if (!entry || entry->Size() < 2) {
    TheDebug.Notify(kNoticeNet, "the configuration has no \"version\": builds cannot be compared");
    return "";
  }
  return entry->Str(1);
}
}  // namespace

void FrontEndNetMsgsInit() {
  // Once a program: a start-up run again (tests) leaves the table as it is.
  if (TheNetMessageFactory.IsRegistered(CoattailsAchievementMsg::StaticByteCode())) return;
  // The four are registered together, so the check above on the first one's byte code stands for
  // all of them.
  CoattailsAchievementMsg::Register();
  BandEventPreviewMsg::Register();
  TriggerBackSoundMsg::Register();
  VerifyBuildVersionMsg::Register();
}

void CoattailsAchievementMsg::Dispatch() {
  static const Symbol kCoattails("ach_riding_on_coattails");
  if (!TheBandUserMgr || !TheAchievements) return;
  std::vector<LocalBandUser*> users;
  TheBandUserMgr->GetLocalBandUsers(users);
  for (LocalBandUser* user : users) TheAchievements->Submit(user, kCoattails);
}

void BandEventPreviewMsg::Save(BinStream& s) const { s << uint8_t(mPlay ? 1 : 0); }

void BandEventPreviewMsg::Load(BinStream& s) {
  uint8_t play = 0;
  s >> play;
  // Any nonzero byte counts as true, though Save writes only 0 or 1.
  mPlay = play != 0;
}

void BandEventPreviewMsg::Dispatch() {
  UIPanel* panel = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<UIPanel>("story_band_event_panel", false) : nullptr;
  if (!panel) return;
  static DataArray* sPlay = nullptr;
  // The message is built once and kept for later dispatches. Its name sits at index 1 and its
  // argument at index 2, which is why only node 2 is set again each time.
  if (!sPlay) {
    sPlay = new DataArray(3);
    sPlay->Node(1) = DataNode(Symbol("play_preview"));
  }
  sPlay->Node(2) = DataNode(mPlay ? 1 : 0);
  panel->Handle(sPlay, false);
}

void TriggerBackSoundMsg::Dispatch() {
  static DataArray* sCommand = nullptr;
  // Built on the first dispatch and kept, then run as the script command that plays "button_down"
  // through synth.
  if (!sCommand) {
    sCommand = new DataArray(3);
    sCommand->Node(0) = DataNode(Symbol("synth"));
    sCommand->Node(1) = DataNode(Symbol("play"));
    sCommand->Node(2) = DataNode("button_down");
  }
  sCommand->Execute();
}

// A new message starts with this machine's version, ready to send; on the receiving side Load
// replaces it with the sender's.
VerifyBuildVersionMsg::VerifyBuildVersionMsg() : mVersion(LocalVersion()) {}

void VerifyBuildVersionMsg::Save(BinStream& s) const { s << mVersion; }

void VerifyBuildVersionMsg::Load(BinStream& s) {
  // Only an overlong text is refused here; when the stream itself has failed, its own fail state
  // already tells of the error.
  if (!ReadNetString(s, mVersion, kMaxNetVersionText) && !s.Fail()) Refuse("its version text is too long");
}

void VerifyBuildVersionMsg::Dispatch() {
  const char* local = LocalVersion();
  // Compares the text, not the pointers. Two machines that both lack a version compare equal as
  // "". A mismatch only raises a notice; nothing here ends the connection.
  if (mVersion != local) {
    TheDebug.Notify(kNoticeNet,
                    "A machine with %s just joined our machine with %s. Mismatched builds can compromise network "
                    "stability",
                    mVersion.c_str(), local);
  }
}
