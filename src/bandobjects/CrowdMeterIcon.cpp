// CrowdMeterIcon: operations onto the icon scene's named triggers, label and particle systems.
#include "bandobjects/CrowdMeterIcon.h"

#include "bandobjects/BandLabel.h"
#include "bandobjects/MeterUtl.h"
#include "platform/Debug.h"
#include "script/DirLoader.h"
#include "render/EventTrigger.h"
#include "render/ParticleSys.h"

namespace {
// Turns calls and script messages into firings of event triggers held in the icon's own scene.
// SyncObjects binds the triggers and the label by name, and later calls go through those bindings,
// so an operation whose trigger is unbound does nothing. Reset also looks up an animation and two
// particle systems, which are not kept between calls. Save and PreLoad put one revision word ahead
// of the directory's data.
const int32_t kCrowdMeterIconRev = 0;

// Takes null, so operations may be called before SyncObjects has bound their triggers.
void CrowdMeterIconFire(EventTrigger* t) {
  if (t) t->Trigger();
}
}  // namespace

CrowdMeterIcon::CrowdMeterIcon()
    : mResetTrig(this),
      mArrowHideTrig(this),
      mArrowShowTrig(this),
      mDeployTrig(this),
      mStopDeployTrig(this),
      mStateFailedTrig(this),
      mStateFailingTrig(this),
      mStateNormalTrig(this),
      mGlowTrig(this),
      mGlowStopTrig(this),
      mIconLabel(this) {}

// The icon's scene holds every one of these; a miss names the icon and the object. While the
// icon's file is still to be read a miss is not yet one: an icon instanced from its own file
// (a proxy) syncs as its record in the owner is read, before its loader fills it.
template <class T>
static T* CrowdMeterIconRequired(CrowdMeterIcon* icon, const char* name) {
  T* t = icon->Find<T>(name, false);
  const DirLoader* loader = icon->GetLoader();
  const bool fromFile = icon->IsProxy() && !icon->ProxyFile().empty();
  // The two cases treat a missing loader in opposite ways. A proxy with a file counts as read only
  // once a loader exists and has finished; any other icon counts as read unless a loader is still
  // at work.
  const bool read = fromFile ? loader && loader->IsLoaded() : !(loader && !loader->IsLoaded());
  if (!t && read) {
    TheDebug.Notify(kNoticeTrack, "%s: no %s named \"%s\"", Cvn::PathName(icon), T::StaticClassName().Str(), name);
  }
  return t;
}

void CrowdMeterIcon::SyncObjects() {
  RndDir::SyncObjects();
  struct Binding {
    ObjPtr<EventTrigger>* ptr;
    const char* name;
  };
  const Binding triggers[] = {
      {&mResetTrig, "reset.trig"},           {&mArrowHideTrig, "arrow_hide.trig"},
      {&mArrowShowTrig, "arrow_show.trig"},  {&mDeployTrig, "deploy.trig"},
      {&mStopDeployTrig, "stop_deploy.trig"}, {&mStateFailedTrig, "state_failed.trig"},
      {&mStateFailingTrig, "state_failing.trig"}, {&mStateNormalTrig, "state_normal.trig"},
      {&mGlowTrig, "glow.trig"},             {&mGlowStopTrig, "glow_stop.trig"},
  };
  for (const Binding& b : triggers) {
    // A binding already made is kept, so a repeated sync looks up just the null ones, including
    // those missed while the file was unread.
    if (!*b.ptr) *b.ptr = CrowdMeterIconRequired<EventTrigger>(this, b.name);
  }
  if (!mIconLabel) mIconLabel = CrowdMeterIconRequired<BandLabel>(this, "icon.lbl");
}

void CrowdMeterIcon::SetState(CrowdMeterState s) {
  switch (s) {
    case kCrowdMeterNormal:
      CrowdMeterIconFire(mStateNormalTrig);
      break;
    case kCrowdMeterWarning:
      CrowdMeterIconFire(mStateFailingTrig);
      break;
    case kCrowdMeterFailed:
      CrowdMeterIconFire(mStateFailedTrig);
      break;
    default:
      break;
  }
}

void CrowdMeterIcon::SetGlowing(bool glowing) { CrowdMeterIconFire(glowing ? mGlowTrig : mGlowStopTrig); }

void CrowdMeterIcon::ArrowShow(bool show) { CrowdMeterIconFire(show ? mArrowShowTrig : mArrowHideTrig); }

void CrowdMeterIcon::Deploy() { CrowdMeterIconFire(mDeployTrig); }

void CrowdMeterIcon::StopDeploy() { CrowdMeterIconFire(mStopDeployTrig); }

void CrowdMeterIcon::SetIcon(const char* text) {
  // Null text passes 0; otherwise one character is used, so "GTR" sets 'G'.
  if (mIconLabel) mIconLabel->SetIcon(text ? text[0] : 0);
}

void CrowdMeterIcon::Reset() {
  CrowdMeterIconFire(mResetTrig);
  // Looked up on each reset, so a miss is reported each time and not once at binding.
  if (RndAnimatable* kill = CrowdMeterIconRequired<RndAnimatable>(this, "kill_particles.anim")) kill->SetFrame(50, 1);
  for (const char* name : {"glow.part", "star_power.part"}) {
    if (RndParticleSys* p = CrowdMeterIconRequired<RndParticleSys>(this, name)) p->FreeAllParticles();
  }
}

void CrowdMeterIcon::Save(BinStream& s) {
  // Must stay first, since PreLoad takes this word off the stream before the directory reads its
  // own part.
  s << kCrowdMeterIconRev;
  RndDir::Save(s);
}

void CrowdMeterIcon::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  RndDir::PreLoad(s);
}

// Operands are read from index 2 of the message. The integer of set_state is cast without a range
// check, and the default case of SetState absorbs values outside the enum.
BEGIN_HANDLERS(CrowdMeterIcon)
  HANDLE_ACTION(reset, Reset())
  HANDLE_ACTION(arrow_hide, ArrowShow(false))
  HANDLE_ACTION(arrow_show, ArrowShow(true))
  HANDLE_ACTION(deploy, Deploy())
  HANDLE_ACTION(stop_deploy, StopDeploy())
  HANDLE_ACTION(set_state, SetState(CrowdMeterState(_msg->Int(2))))
  HANDLE_ACTION(set_glowing, SetGlowing(_msg->Int(2) != 0))
  HANDLE_ACTION(set_icon, SetIcon(_msg->Str(2)))
  HANDLE_SUPERCLASS(RndDir)
END_HANDLERS

BEGIN_PROPSYNCS(CrowdMeterIcon)
  SYNC_SUPERCLASS(RndDir)
END_PROPSYNCS
