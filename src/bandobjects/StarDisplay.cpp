// StarDisplay: the star-count tokens, the fraction mode and the stored form.
#include "bandobjects/StarDisplay.h"

#include "bandobjects/BandLabel.h"
#include "bandobjects/MenuWidget.h"
#include "bandobjects/MeterUtl.h"
#include "script/PropSync.h"
#include "ui/UIManager.h"

namespace {
// Keeps an earned and a possible star count and turns them into the texts of three labels it owns.
// Update copies the looks of the resource scene's labels onto them and sets the flag without which
// nothing is drawn. Changes through SetValues or the properties go through UpdateDisplay, which
// picks the token or fraction form and hides the labels of the other. Loading reads the counts
// first and binds afterwards, so the display made after binding uses the stored values.
const int32_t kStarDisplayRev = 0;
}  // namespace

StarDisplay::StarDisplay()
    : mStarIconLabel(NewMenuLabel()),
      mStarsLabel(NewMenuLabel()),
      mFractionLabel(NewMenuLabel()),
      mForceFractionMode(false),
      mStars(5),
      mTotalStars(5),
      mBound(false) {}

StarDisplay::~StarDisplay() {
  delete mStarIconLabel;
  delete mStarsLabel;
  delete mFractionLabel;
}

void StarDisplay::Init() {
  if (TheUI) TheUI->InitResources(StaticClassName());
  REGISTER_OBJ_FACTORY(StarDisplay);
}

// A total of 5 still uses tokens and 6 switches to the fraction; the earned count plays no part.
bool StarDisplay::FractionMode() const { return mTotalStars > 5 || mForceFractionMode; }

void StarDisplay::SetValues(int stars, int total) {
  mStars = stars;
  mTotalStars = total;
  UpdateDisplay();
}

void StarDisplay::UpdateDisplay() {
  bool fraction = FractionMode();
  mStarIconLabel->SetShowing(fraction);
  mFractionLabel->SetShowing(fraction);
  mStarsLabel->SetShowing(!fraction);
  if (fraction) {
    static const Symbol kFmt("story_stars_fmt");
    DataArrayPtr args{DataNode(kFmt), DataNode(mStars), DataNode(mTotalStars)};
    mFractionLabel->SetTokenFmtImp(args.Ptr(), 0);
    mStarIconLabel->SetIcon('*');
  } else {
    static const Symbol kTokens[7] = {"stars_0", "stars_1", "stars_2", "stars_3", "stars_4", "stars_5", "stars_6"};
    // Checked against the table, not the total: 6 earned of 5 still reads stars_6, while -1 or 7
    // falls to a default symbol.
    mStarsLabel->SetTextToken(mStars >= 0 && mStars <= 6 ? kTokens[mStars] : Symbol());
  }
}

void StarDisplay::Update() {
  UIComponent::Update();
  MenuBinding bind(this);
  auto* stars = bind.Find<BandLabel>("resource_stars_label");
  auto* icon = bind.Find<BandLabel>("resource_star_icon_label");
  auto* fraction = bind.Find<BandLabel>("resource_stars_fraction_label");
  mBound = bind.Ok();
  // Without a full binding the labels keep the looks they had, and DrawShowing stays off until a
  // later Update succeeds.
  if (!mBound) return;
  mStarsLabel->ResourceCopy(stars);
  mStarIconLabel->ResourceCopy(icon);
  mFractionLabel->ResourceCopy(fraction);
  UpdateDisplay();
}

void StarDisplay::Enter() {
  UIComponent::Enter();
  UpdateDisplay();
}

void StarDisplay::DrawShowing() {
  if (!mBound) return;
  MenuDrawChild(this, mStarsLabel);
  MenuDrawChild(this, mFractionLabel);
  MenuDrawChild(this, mStarIconLabel);
}

// ---- Copies and the stored form -----------------------------------------------------------------

void StarDisplay::Copy(const Cvn::Object* from, CopyType type) { UIComponent::Copy(from, type); }

// Only the values move across here. The label texts follow at the next UpdateDisplay, which Enter
// and a successful Update both run.
void StarDisplay::CopyMembers(const UIComponent* from, CopyType type) {
  UIComponent::CopyMembers(from, type);
  const StarDisplay* d = dynamic_cast<const StarDisplay*>(from);
  if (!d) return;
  mStars = d->mStars;
  mTotalStars = d->mTotalStars;
  mForceFractionMode = d->mForceFractionMode;
}

void StarDisplay::Save(BinStream& s) {
  // The flag goes out as one byte because PreLoad reads a uint8_t, and the order must match its
  // reads.
  s << kStarDisplayRev << int32_t(mStars) << int32_t(mTotalStars) << uint8_t(mForceFractionMode ? 1 : 0);
  UIComponent::Save(s);
}

void StarDisplay::Load(BinStream& s) {
  PreLoad(s);
  PostLoad(s);
}

void StarDisplay::PreLoad(BinStream& s) {
  int32_t rev = 0;
  s >> rev;
  // A refused revision returns before any count is read, so the current values stay.
  if (!MeterRevOk(s, this, "StarDisplay", rev, 0, kStarDisplayRev)) return;
  int32_t stars = 0, total = 0;
  uint8_t force = 0;
  s >> stars >> total >> force;
  mStars = stars;
  mTotalStars = total;
  mForceFractionMode = force != 0;
  UIComponent::PreLoad(s);
}

void StarDisplay::PostLoad(BinStream& s) {
  UIComponent::PostLoad(s);
  Update();
}

// ---- Messages and properties --------------------------------------------------------------------

BEGIN_HANDLERS(StarDisplay)
  HANDLE_ACTION(set_values, SetValues(_msg->Int(2), _msg->Int(3)))
  HANDLE_SUPERCLASS(UIComponent)
END_HANDLERS

BEGIN_PROPSYNCS(StarDisplay)
  SYNC_PROP_MODIFY(stars, mStars, UpdateDisplay())
  SYNC_PROP_MODIFY(total_stars, mTotalStars, UpdateDisplay())
  SYNC_PROP_MODIFY(force_fraction_mode, mForceFractionMode, UpdateDisplay())
  SYNC_PROP_SET(float_stars, float(mStars), SetValues(int(_val.Float()), mTotalStars))
  SYNC_SUPERCLASS(UIComponent)
END_PROPSYNCS
