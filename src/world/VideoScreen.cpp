// VideoScreen: the per-frame choice of what the screen shows, the snow, the stored form.
#include "world/VideoScreen.h"

#include <algorithm>
#include <cmath>

#include "platform/Debug.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "render/Movie.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "script/Task.h"
#include "util/BinStream.h"
#include "world/World.h"

namespace {
// Poll and SetOverride both read this one clock, so the difference between two readings is a play
// time in seconds.
float VideoScreenNow() { return TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo); }

void VideoScreenSet(RndMat* m, const char* prop, const DataNode& v) { m->SetProperty(Symbol(prop), v); }
}  // namespace

VideoScreen::VideoScreen()
    : mBackBuffer(WorldNew<RndTex>("Tex")),
      mScreenMat(this),
      mSnowMovie(this),
      mMovie(this),
      mTarget(this),
      mTargetPart(this),
      mOverrideTex(this),
      mTargetMinSize(0),
      mTargetScale(2),
      mTargetMaxExpand(2),
      mSnowBlend(0),
      mMovieStart(VideoScreenNow()),
      mSnowMat(WorldNew<RndMat>("Mat")) {
  // The texture gets no size and no pixels of its own; its kBackBuffer type makes it stand for the
  // rendered frame that CloseUp cuts from.
  mBackBuffer->SetBitmap(0, 0, 0, RndTex::kBackBuffer, false, nullptr);
  mSnowMat->MakeWhite();
  VideoScreenSet(mSnowMat, "tex_wrap", DataNode(0));
  mSnowMat->SetZMode(2);
}

VideoScreen::~VideoScreen() {
  // The screen material is only referenced and may outlive this object, so links to the two owned
  // objects are cut before they are deleted. A next pass or texture set by someone else is left
  // alone.
  if (mScreenMat && mScreenMat->NextPass() == mSnowMat) mScreenMat->SetNextPass(nullptr);
  if (mScreenMat && mScreenMat->GetDiffuseTex() == mBackBuffer) mScreenMat->SetDiffuseTex(nullptr);
  delete mSnowMat;
  delete mBackBuffer;
}

// Restarting the clock matters when the override is cleared with null: Poll holds the movie at
// frame 0 during an override, and afterwards it plays on from there rather than jumping ahead.
void VideoScreen::SetOverride(RndTex* tex) {
  mOverrideTex = tex;
  mMovieStart = VideoScreenNow();
}

// Has to run again whenever the screen material or the snow movie changes, which is why Load, Copy
// and both property edits end with it.
void VideoScreen::SetupMaterials() {
  if (RndMat* m = mScreenMat) {
    VideoScreenSet(m, "use_environ", DataNode(0));
    VideoScreenSet(m, "prelit", DataNode(0));
    VideoScreenSet(m, "blend", DataNode(1));
    VideoScreenSet(m, "tex_wrap", DataNode(0));
    m->SetNextPass(mSnowMovie ? mSnowMat : nullptr);
    m->SetDirty(RndMat::kDirtyAll);
  }
  if (mSnowMovie) {
    mSnowMat->SetDiffuseTex(mSnowMovie->Tex());
    mSnowMat->SetDirty(RndMat::kDirtyAll);
  }
}

bool VideoScreen::CloseUp(bool& stop) {
  // The caller has already checked mTarget; without a part the aim is the target itself.
  RndTransformable* aim = mTargetPart ? mTargetPart.Ptr() : static_cast<RndTransformable*>(mTarget.Ptr());
  RndCam* cam = RndCam::sCurrent;
  if (!cam) {
    stop = true;
    return false;
  }
  const Transform& camXfm = cam->WorldXfm();
  const Vector3 aimPos = aim->WorldXfm().v;
  // The camera looks along its y axis, so a distance of zero or less puts the aim beside or behind
  // it.
  if (Dot(aimPos - camXfm.v, camXfm.m.y) <= 0) return false;
  // Stays -1 when the target gives no usable sphere, and then fails the minimum size test below
  // for a minimum of 0 or more.
  float size = -1;
  Sphere sphere;
  if (mTarget->MakeWorldSphere(sphere, false) && !(sphere > cam->WorldFrustum())) {
    float depth = Dot(sphere.center - camXfm.v, camXfm.m.y);
    if (depth == 0) {
      // Stands in for a division by zero. The edge limits cut it down, and the huge ratio of full
      // to size then fails the expand test.
      size = 1e30f;
    } else {
      size = std::fabs(sphere.radius * cam->LocalProjectXfm().m.z.y / depth) * cam->ScreenRect().h;
    }
    size /= mTargetScale;
  }
  float full = size;
  Vector2 screen;
  cam->WorldToScreen(aimPos, screen);
  float k = 2 / (TheRnd ? TheRnd->YRatio() : 0.75f);
  // Shrinks the window until it fits inside the frame around the aim. With a ratio of 0.75, k is
  // 2.67, so an aim at x 0.3, y 0.5 allows at most 0.8.
  size = std::min({size, screen.x * k, screen.y * 2, (1 - screen.x) * k, (1 - screen.y) * 2});
  // Written as negated tests so that a NaN, such as 0 / 0, is refused too. With a limit of 2, a
  // full size of 0.9 cut to 0.6 passes (1.5), but cut to 0.3 it fails (3).
  if (!(size >= mTargetMinSize) || !(full / size <= mTargetMaxExpand)) return false;
  RndMat* m = mScreenMat;
  m->SetDiffuseTex(mBackBuffer);
  VideoScreenSet(m, "tex_gen", DataNode(1));
  Transform xfm;
  xfm.m.x.Set(size, 0, 0);
  xfm.m.y.Set(0, size, 0);
  xfm.m.z.Set(0, 0, 1);
  // An aim at the frame's centre gives no offset; x 0.7 with size 0.4 gives -0.5. The sign is
  // turned round for y.
  xfm.v.Set((0.5f - screen.x) / size, (screen.y - 0.5f) / size, 0);
  m->SetTexXfm(xfm);
  return true;
}

void VideoScreen::Poll() {
  RndMat* m = mScreenMat;
  if (!m) return;
  if (mOverrideTex) {
    m->SetDiffuseTex(mOverrideTex);
  } else {
    bool closeUp = false;
    if (mTarget && mTarget->Showing()) {
      bool stop = false;
      closeUp = CloseUp(stop);
      if (stop) return;
    }
    if (!closeUp) {
      if (mMovie) {
        m->SetDiffuseTex(mMovie->Tex());
        VideoScreenSet(m, "tex_gen", DataNode(0));
      } else {
        m->SetDiffuseTex(nullptr);
      }
    }
  }
  m->SetDirty(RndMat::kDirtyAll);
  float now = VideoScreenNow();
  if (mSnowMovie) {
    // Only values between the two ends need the alpha; at exactly 0 or 1 the blend mode alone
    // decides.
    if (mSnowBlend == 1) {
      VideoScreenSet(mSnowMat, "blend", DataNode(1));
    } else if (mSnowBlend == 0) {
      VideoScreenSet(mSnowMat, "blend", DataNode(0));
    } else {
      mSnowMat->SetAlpha(mSnowBlend);
      VideoScreenSet(mSnowMat, "blend", DataNode(3));
    }
    // Runs on the absolute clock, so SetOverride does not restart the snow.
    mSnowMovie->SetFrame(1000 * now, 1);
  }
  // Thirty frames a second: started at 10 s, the movie is at frame 60 at 12 s.
  if (mMovie) mMovie->SetFrame(mOverrideTex ? 0 : 30 * (now - mMovieStart), 1);
}

void VideoScreen::Save(BinStream& s) {
  s << int32_t(kRev);
  Cvn::Object::Save(s);
  s << mScreenMat << mSnowMovie << mMovie << mTarget << mTargetPart << mTargetMinSize << mTargetMaxExpand
    << mSnowBlend << mTargetScale;
}

void VideoScreen::Load(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  if (rev > kRev || rev < 0) {
    TheDebug.Notify(kNoticeWorld, "%s: video screen revision %d is not one this reads; left as it was",
                    Cvn::PathName(this), rev);
    return;
  }
  Cvn::Object::Load(s);
  s >> mScreenMat >> mSnowMovie >> mMovie >> mTarget;
  char name[128];
  s.ReadString(name, sizeof(name));
  // The part is looked up inside the target, so mTarget must be read first. No target, no match or
  // a wrong type leaves null, and CloseUp aims at the target.
  mTargetPart = mTarget && name[0] ? dynamic_cast<RndTransformable*>(mTarget->FindObject(name, false)) : nullptr;
  s >> mTargetMinSize >> mTargetMaxExpand >> mSnowBlend;
  // Revision 0 holds one more byte here; it is read and dropped to keep the stream in step.
  if (rev == 0) {
    uint8_t b;
    s >> b;
  }
  // Earlier revisions leave the scale as it was, 2 on a new object.
  if (rev >= 2) s >> mTargetScale;
  SetupMaterials();
}

// The override texture and the movie's start time are running state and stay this object's own.
void VideoScreen::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  const VideoScreen* v = dynamic_cast<const VideoScreen*>(from);
  if (!v || v == this) return;
  mScreenMat = v->mScreenMat.Ptr();
  mSnowMovie = v->mSnowMovie.Ptr();
  mMovie = v->mMovie.Ptr();
  mTarget = v->mTarget.Ptr();
  mTargetPart = v->mTargetPart.Ptr();
  mTargetMinSize = v->mTargetMinSize;
  mTargetMaxExpand = v->mTargetMaxExpand;
  mSnowBlend = v->mSnowBlend;
  mTargetScale = v->mTargetScale;
  SetupMaterials();
}

BEGIN_HANDLERS(VideoScreen)
  HANDLE_SUPERCLASS(RndPollable)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(VideoScreen)
  SYNC_PROP_MODIFY(screen_material, mScreenMat, SetupMaterials())
  SYNC_PROP(movie, mMovie)
  SYNC_PROP_MODIFY(snow_movie, mSnowMovie, SetupMaterials())
  SYNC_PROP(snow_blend, mSnowBlend)
  SYNC_PROP_MODIFY(target, mTarget, mTargetPart = nullptr)
  SYNC_PROP(target_part, mTargetPart)
  SYNC_PROP(target_min_size, mTargetMinSize)
  SYNC_PROP(target_scale, mTargetScale)
  SYNC_PROP(target_max_expand, mTargetMaxExpand)
  SYNC_PROP_SET(override_tex, static_cast<Cvn::Object*>(mOverrideTex.Ptr()), SetOverride(PropSyncObj<RndTex>(_val)))
  SYNC_SUPERCLASS(RndPollable)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
