// The menus' star, difficulty and meter displays: what each shows for its values, the difficulty
// meter's constant speed, their stored forms, and a type that names an object its scene lacks.
#include <gtest/gtest.h>

#include <string>

#include "WidgetTestUtil.h"
#include "bandobjects/InstrumentDifficultyDisplay.h"
#include "bandobjects/MenuWidget.h"
#include "bandobjects/MeterDisplay.h"
#include "bandobjects/StarDisplay.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "render/ScopedNullRnd.h"
#include "script/Task.h"

namespace {

// ---- Stars ------------------------------------------------------------------------------------

TEST_F(WidgetTest, StarsShowATokenPerCountUpToFivePossibleAndAFractionAbove) {
  struct Case {
    int stars, total;
    bool force;
    const char* stars_text;  // null: the stars label is hidden
    const char* fraction;    // null: the fraction and the icon are hidden
  };
  // A total above 5 or the forced mode switches to the fraction, so 3 of 5 is "three" until
  // forced. The count of stars does not switch it: 6 of 5 still uses a token, and 7 and -1 keep
  // the stars label showing.
  const Case cases[] = {
      {0, 5, false, "none", nullptr},  {3, 5, false, "three", nullptr}, {6, 5, false, "six", nullptr},
      {7, 5, false, "", nullptr},      {-1, 5, false, "", nullptr},     {3, 6, false, nullptr, "3 of 6"},
      {3, 5, true, nullptr, "3 of 5"}, {12, 30, false, nullptr, "12 of 30"},
  };
  StarDisplay* d = Make<StarDisplay>("stars", "row");
  // The labels are read through pointers below, so an unbound display has to end the test here.
  ASSERT_TRUE(d->Bound());
  EXPECT_EQ(d->StarsLabel()->Text(), "five") << "a new display shows 5 of 5";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stars << " of " << c.total << (c.force ? " forced" : ""));
    // One display serves all the rows, so the mode is set again for each of them; a forced row
    // would otherwise leak into the next.
    d->SetProperty(Symbol("force_fraction_mode"), DataNode(c.force ? 1 : 0));
    d->Handle(Message(Symbol("set_values"), c.stars, c.total), true);
    EXPECT_EQ(d->StarsLabel()->Showing(), c.stars_text != nullptr);
    EXPECT_EQ(d->FractionLabel()->Showing(), c.fraction != nullptr);
    EXPECT_EQ(d->StarIconLabel()->Showing(), c.fraction != nullptr);
    // Text is compared only for what is showing. A hidden label may keep the words of an earlier
    // row.
    if (c.stars_text) { EXPECT_EQ(d->StarsLabel()->Text(), c.stars_text); }
    if (c.fraction) {
      EXPECT_EQ(d->FractionLabel()->Text(), c.fraction);
      EXPECT_EQ(d->StarIconLabel()->Text(), "*");
    }
  }
  // float_stars truncates toward zero and keeps the total.
  d->SetValues(0, 5);
  // The last row left 12 of 30. Going back to a total of 5 just before this brings the token mode
  // back, so 2.9 becomes 2 and shows as "two", and the property then reads 2.0 and not 2.9.
  d->SetProperty(Symbol("float_stars"), DataNode(2.9f));
  EXPECT_EQ(d->Stars(), 2);
  EXPECT_EQ(d->TotalStars(), 5);
  EXPECT_EQ(d->StarsLabel()->Text(), "two");
  EXPECT_FLOAT_EQ(d->Property(Symbol("float_stars"), true)->Float(), 2.0f);
  // The owned labels take the looks of the resource scene's: the fraction label stands 20 along.
  EXPECT_FLOAT_EQ(d->FractionLabel()->LocalXfm().v.x, 20);
  EXPECT_EQ(d->StarsLabel()->TextObj()->GetFont() != nullptr, true);
}

TEST_F(WidgetTest, DisplaysKeepWhatTheyStoreAndOlderRevisionsTheirDefaults) {
  StarDisplay* stars = Make<StarDisplay>("stars", "row");
  // Neither number is the 5 of a new display, so a field that failed to load would show.
  stars->SetValues(4, 9);
  stars->SetProperty(Symbol("force_fraction_mode"), DataNode(1));
  // Made without a type on purpose: the type has to arrive with the stored form, and binding with
  // it.
  StarDisplay* starsBack = Make<StarDisplay>("stars_back");
  SaveThenLoad(stars, starsBack);
  EXPECT_EQ(starsBack->Stars(), 4);
  EXPECT_EQ(starsBack->TotalStars(), 9);
  EXPECT_TRUE(starsBack->ForceFractionMode());
  EXPECT_TRUE(starsBack->Bound()) << "its type came back with it";
  EXPECT_EQ(starsBack->FractionLabel()->Text(), "4 of 9");

  auto* color = Make<UIColor>("name.color");
  InstrumentDifficultyDisplay* diff = Make<InstrumentDifficultyDisplay>("diff", "row");
  diff->SetValues(Symbol("guitar"), 2, 3, false);
  diff->SetProperty(Symbol("instrument_color_override"), DataNode(color));
  // The values stored here differ from the defaults seen further down for revision 0, which are no
  // colour, no vocal parts and the instrument shown.
  diff->SetProperty(Symbol("show_instrument"), DataNode(0));
  InstrumentDifficultyDisplay* diffBack = Make<InstrumentDifficultyDisplay>("diff_back");
  SaveThenLoad(diff, diffBack);
  EXPECT_EQ(diffBack->InstrumentType(), Symbol("guitar"));
  EXPECT_EQ(diffBack->Difficulty(), 2);
  EXPECT_EQ(diffBack->VocalParts(), 3);
  EXPECT_FALSE(diffBack->HasPart());
  EXPECT_FALSE(diffBack->ShowInstrument());
  // The same object is expected back, not an equal colour.
  EXPECT_EQ(diffBack->ColorOverride(), color);

  MeterDisplay* meter = Make<MeterDisplay>("meter", "progress");
  meter->SetValues(1234, 5000);
  meter->SetShowText(true);
  MeterDisplay* meterBack = Make<MeterDisplay>("meter_back");
  SaveThenLoad(meter, meterBack);
  EXPECT_EQ(meterBack->CurrentValue(), 1234);
  EXPECT_EQ(meterBack->MaxValue(), 5000);
  EXPECT_TRUE(meterBack->ShowText());

  // Revision 0 of each: the fields it lacks keep their defaults.
  InstrumentDifficultyDisplay* old = Make<InstrumentDifficultyDisplay>("old_diff");
  LoadStoredForm(old, [&](BinStream& s) {
    // The old form holds the revision, the instrument, the difficulty and one byte, followed by
    // the component's own part. Order and widths must match what the loader reads for revision 0,
    // or all that follows is misread.
    s << int32_t(0) << Symbol("bass") << int32_t(1) << uint8_t(1);
    // The qualified call writes the base class's part only. A plain Save would write the display's
    // present form, with its own revision, into the middle of the old one.
    old->UIComponent::Save(s);
  });
  EXPECT_EQ(old->InstrumentType(), Symbol("bass"));
  EXPECT_EQ(old->Difficulty(), 1);
  EXPECT_EQ(old->ColorOverride(), nullptr);
  EXPECT_EQ(old->VocalParts(), 0);
  EXPECT_TRUE(old->ShowInstrument());
  MeterDisplay* oldMeter = Make<MeterDisplay>("old_meter");
  LoadStoredForm(oldMeter, [&](BinStream& s) {
    // The only field of its own that a revision 0 meter stores is whether the text shows; the two
    // values are absent and stay 0.
    s << int32_t(0) << uint8_t(1);
    oldMeter->UIComponent::Save(s);
  });
  EXPECT_TRUE(oldMeter->ShowText());
  EXPECT_EQ(oldMeter->CurrentValue(), 0);
  EXPECT_EQ(oldMeter->MaxValue(), 0);
}

// ---- Difficulty ---------------------------------------------------------------------------------

class DifficultyTest : public WidgetTest {
 protected:
  // A draw after the UI clock moved by dt seconds.
  static void DrawAfter(UIComponent* c, float dt) {
    // The meter moves by the UI clock when it is drawn, so the clock has to go forward before the
    // draw. Song time plays no part here.
    TheTaskMgr.SetUISeconds(TheTaskMgr.UISeconds() + dt, false);
    c->DrawShowing();
  }
  // Held for the whole test, since the displays are drawn in it.
  ScopedNullRnd mRnd;
};

TEST_F(DifficultyTest, TheMeterSlidesToItsTierAtConstantSpeedAndARefreshMidMoveRestartsTheTiming) {
  InstrumentDifficultyDisplay* d = Make<InstrumentDifficultyDisplay>("diff", "row");
  ASSERT_TRUE(d->Bound());
  // The speed sets how long a move takes, not how many frames pass in a second: a move lasts 1 / 2
  // = 0.5 seconds whatever its distance. The 3 frames from 1 to 4 take that long, and so do the
  // 1.5 frames left after the refresh further down.
  EXPECT_FLOAT_EQ(d->AnimSpeed(), 2);
  TheTaskMgr.SetUISeconds(0, true);
  d->SetValues(Symbol("guitar"), 0, 0, true);
  EXPECT_FLOAT_EQ(d->TargetFrame(), 1) << "difficulty 0 with a part is frame 1";
  // Half a second is a whole move, so the meter rests at 1 before the timed part begins.
  DrawAfter(d, 0.5f);
  EXPECT_FLOAT_EQ(d->CurrentFrame(), 1);
  // 1 to 4 at speed 2: half a second, in equal steps.
  d->SetValues(Symbol("guitar"), 3, 0, true);
  // An eighth of a second is a quarter of the move, 3 / 4 = 0.75 frames. The repeated 4 checks
  // that the meter holds its target once there instead of running past.
  const float expected[] = {1.75f, 2.5f, 3.25f, 4.0f, 4.0f};
  for (float e : expected) {
    DrawAfter(d, 0.125f);
    EXPECT_NEAR(d->CurrentFrame(), e, 1e-4f);
    // The animation object has to follow the display's own frame at each draw.
    EXPECT_NEAR(d->DifficultyAnim()->GetFrame(), e, 1e-4f);
  }
  // Back toward 1, then a refresh half way there: the rest takes half a second too.
  d->SetValues(Symbol("guitar"), 0, 0, true);
  // Half of the move from 4 to 1 is done: 4 - 1.5 = 2.5.
  DrawAfter(d, 0.25f);
  EXPECT_NEAR(d->CurrentFrame(), 2.5f, 1e-4f);
  // The target is the same as before, yet the call starts a new move from 2.5. A quarter second
  // later half of the remaining 1.5 is done, 2.5 - 0.75 = 1.75; without the restart the meter
  // would already be at 1.
  d->SetValues(Symbol("guitar"), 0, 0, true);
  DrawAfter(d, 0.25f);
  EXPECT_NEAR(d->CurrentFrame(), 1.75f, 1e-4f);
  DrawAfter(d, 0.25f);
  EXPECT_NEAR(d->CurrentFrame(), 1.0f, 1e-4f);
}

TEST_F(DifficultyTest, NoPartVocalPartsAndTheSongHandlerOfTheType) {
  struct Case {
    Symbol song;
    int difficulty, parts;
    bool hasPart;
    float target;
    bool mesh;
    int mat;  // 1 to 3, 0 for none
  };
  // The type's set_song: vocals, 3 for "hard_song", else 1, two parts, no part for
  // "missing_song".
  InstrumentDifficultyDisplay* d = Make<InstrumentDifficultyDisplay>("diff", "row");
  // The call hands the song to the type's script, which fills in the instrument, difficulty, parts
  // and part flag checked next.
  d->SetSong(Symbol("hard_song"));
  EXPECT_EQ(d->InstrumentType(), Symbol("vocals"));
  EXPECT_EQ(d->Difficulty(), 3);
  EXPECT_EQ(d->VocalParts(), 2);
  EXPECT_TRUE(d->HasPart());
  EXPECT_EQ(d->InstrumentLabel()->Text(), "Vocals");
  d->SetSong(Symbol("missing_song"));
  EXPECT_FALSE(d->HasPart());
  EXPECT_TRUE(d->NoPartLabel()->Showing());
  // With a part the frame is the difficulty plus one, so frame 0 is left for having none.
  EXPECT_FLOAT_EQ(d->TargetFrame(), 0) << "no part is frame 0 whatever the difficulty";

  RndDir* res = MenuResourceDir(d);
  ASSERT_NE(res, nullptr);
  // Kept in the order of the part counts, so that a count of n finds its material at n - 1.
  RndMat* mats[3] = {res->Find<RndMat>("part1.mat", false), res->Find<RndMat>("part2.mat", false),
                     res->Find<RndMat>("part3.mat", false)};
  for (int parts : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(parts);
    // The property refreshes the display at once; the mesh is checked without a draw in between.
    d->SetProperty(Symbol("num_vocal_parts"), DataNode(parts));
    EXPECT_EQ(d->VocalPartMesh()->Showing(), parts >= 1);
    // Four parts are more than there are materials: the mesh still shows, but with no material, so
    // the lookup must not run past the third.
    if (parts >= 1) { EXPECT_EQ(d->VocalPartMesh()->Mat(), parts <= 3 ? mats[parts - 1] : nullptr); }
  }
  EXPECT_FLOAT_EQ(d->VocalPartMesh()->LocalXfm().v.x, 100) << "the mesh takes the resource's place";
  EXPECT_FALSE(res->Find<RndMesh>("parts.mesh", false)->Showing()) << "the resource's own mesh is hidden";
  // The colour override waits for the next refresh; show_instrument hides the name.
  auto* color = Make<UIColor>("c.color");
  d->SetProperty(Symbol("instrument_color_override"), DataNode(color));
  EXPECT_EQ(d->InstrumentLabel()->ColorOverride(), nullptr);
  d->SetProperty(Symbol("show_instrument"), DataNode(0));
  // Setting show_instrument is itself the refresh that brings the colour in, even though it hides
  // the label that gets it.
  EXPECT_EQ(d->InstrumentLabel()->ColorOverride(), color);
  EXPECT_FALSE(d->InstrumentLabel()->Showing());
}

// ---- Meter --------------------------------------------------------------------------------------

TEST_F(WidgetTest, TheMeterFillsToItsShareOfOneUnitAndShowsItsProgressInTheLocalFormat) {
  struct Case {
    int current, max;
    bool byProperty;
    // What CurrentValue should give afterwards, which differs from current only where SetValues
    // raises a negative number to 0.
    int stored;
    float frame;  // of 30 frames a unit
    const char* text;
  };
  // The frame is current / max * 30, held at 30 from above but not at 0 from below: 50 of 100
  // gives 15, 150 of 100 stops at 30, and -5 of 10 set by property gives -15. The text keeps the
  // stored number even when the frame is held.
  const Case cases[] = {
      {0, 100, false, 0, 0, "0 of 100"},
      {50, 100, false, 50, 15, "50 of 100"},
      {150, 100, false, 150, 30, "150 of 100"},      // full, never past it
      {-5, 10, false, 0, 0, "0 of 10"},              // SetValues keeps it at 0
      {-5, 10, true, -5, -15, "-5 of 10"},           // the property stores it as it is
      {7, 0, false, 7, 0, "7 of 0"},                 // no maximum: empty
      {1234567, 2000000, false, 1234567, 30 * 1234567.0f / 2000000, "1,234,567 of 2,000,000"},
  };
  MeterDisplay* m = Make<MeterDisplay>("meter", "progress");
  ASSERT_TRUE(m->Bound());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " of " << c.max);
    if (c.byProperty) {
      // The properties set one value each, so both are needed to replace what the row before left.
      m->SetProperty(Symbol("max_value"), DataNode(c.max));
      m->SetProperty(Symbol("current_value"), DataNode(c.current));
    } else {
      m->SetValues(c.current, c.max);
    }
    EXPECT_EQ(m->CurrentValue(), c.stored);
    EXPECT_NEAR(m->MeterFrame(), c.frame, 1e-3f);
    EXPECT_EQ(m->ValueLabel()->Text(), c.text) << "kept up to date while not shown";
  }
  // The rows above read the computed frame and the label without drawing. The animation gets its
  // frame when drawn, so the renderer is needed from here on.
  ScopedNullRnd rnd;
  m->SetValues(50, 100);
  m->DrawShowing();
  EXPECT_FLOAT_EQ(m->MeterAnim()->GetFrame(), 15);
}

// ---- A type naming what its scene lacks -----------------------------------------------------------

TEST_F(WidgetTest, ATypeNamingAMissingObjectBindsNothingDrawsNothingAndSaysSo) {
  ScopedNullRnd rnd;
  struct Case {
    const char* cls;
    const char* type;
    // The text must name both the field at fault and the reason: an object that is absent, one of
    // the wrong class, or a field the type never gives.
    const char* notice;
  };
  const Case cases[] = {
      {"StarDisplay", "lacking", "resource_star_icon_label no_such.lbl is not in the resource"},
      {"InstrumentDifficultyDisplay", "mistyped", "difficulty_anim part1.mat is not of the class it needs"},
      {"MeterDisplay", "no_anim", "type no_anim names no meter_anim"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    NoticeCatcher notices;
    // Created by class name, so the result is a plain object and has to be cast to reach the
    // component's calls.
    auto* d = dynamic_cast<UIComponent*>(Cvn::Object::NewObject(Symbol(c.cls)));
    ASSERT_NE(d, nullptr);
    // The list also lets the meter be picked up again after the loop.
    mMade.push_back(d);
    // Setting the type is what binds the display, so the notice is expected right here and not at
    // the first draw.
    d->SetType(Symbol(c.type));
    EXPECT_TRUE(notices.Saw(c.notice)) << notices.Last();
    // Counted after binding, so that drawing and polling an unbound display are shown to add no
    // notice; repeated ones would otherwise come with each frame.
    int before = notices.Count();
    d->DrawShowing();
    d->Poll();
    EXPECT_EQ(notices.Count(), before);
  }
  // Nothing is drawn: the meter's animation stays where it was.
  auto* m = dynamic_cast<MeterDisplay*>(mMade.back());
  EXPECT_FALSE(m->Bound());
  EXPECT_EQ(m->MeterAnim(), nullptr);
  // A display of no type has nothing to bind and says nothing.
  NoticeCatcher quiet;
  Make<StarDisplay>("untyped")->DrawShowing();
  EXPECT_EQ(quiet.Count(), 0);
}

}  // namespace
