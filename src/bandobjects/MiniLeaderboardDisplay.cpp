// MiniLeaderboardDisplay: the flag, its stored form and the type's scene drawn.
#include "bandobjects/MiniLeaderboardDisplay.h"

#include "bandobjects/MenuWidget.h"
#include "bandobjects/MeterUtl.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"

namespace {
// Draws its type's scene at the component's own place and carries one flag through copy, save and
// load. Load runs PreLoad and then PostLoad, which ends in Update, so a derived display refreshes
// after the flag and the component's data are in. A script that sets allow_solo_scores reaches the
// same Update.
const int32_t kMiniLeaderboardRev = 1;
}  // namespace

MiniLeaderboardDisplay::MiniLeaderboardDisplay() : mAllowSoloScores(true) {}

MiniLeaderboardDisplay::~MiniLeaderboardDisplay() {}

void MiniLeaderboardDisplay::Init() {
  REGISTER_OBJ_FACTORY(MiniLeaderboardDisplay);
  if (TheUI) TheUI->InitResources(StaticClassName());
}

void MiniLeaderboardDisplay::DrawShowing() {
  RndDir* dir = MenuResourceDir(this);
  if (!dir) return;
  dir->SetWorldXfm(WorldXfm());
  dir->DrawShowing();
}

void MiniLeaderboardDisplay::Copy(const Cvn::Object* from, CopyType type) {
  // A source of another class changes nothing here, not even the component's part.
  if (const auto* d = dynamic_cast<const MiniLeaderboardDisplay*>(from)) {
    UIComponent::Copy(from, type);
    mAllowSoloScores = d->mAllowSoloScores;
  }
}

void MiniLeaderboardDisplay::Save(BinStream& s) {
  s << kMiniLeaderboardRev << uint8_t(mAllowSoloScores ? 1 : 0);
  UIComponent::Save(s);
}

void MiniLeaderboardDisplay::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void MiniLeaderboardDisplay::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // A refused revision ends PreLoad before the flag or the component is read; Load still goes on
  // to PostLoad.
  if (!MeterRevOk(s, this, "MiniLeaderboardDisplay", rev, 0, kMiniLeaderboardRev)) return;
  // Without a stored flag the present value stays, which is true on a new object.
  if (rev >= 1) {
    uint8_t allow = 1;
    s >> allow;
    mAllowSoloScores = allow != 0;
  }
  UIComponent::PreLoad(s);
}

void MiniLeaderboardDisplay::PostLoad(BinStream& s) {
  UIComponent::PostLoad(s);
  Update();
}

BEGIN_HANDLERS(MiniLeaderboardDisplay)
  HANDLE_SUPERCLASS(UIComponent)
END_HANDLERS

BEGIN_PROPSYNCS(MiniLeaderboardDisplay)
  SYNC_PROP_MODIFY(allow_solo_scores, mAllowSoloScores, Update())
  SYNC_SUPERCLASS(UIComponent)
END_PROPSYNCS
