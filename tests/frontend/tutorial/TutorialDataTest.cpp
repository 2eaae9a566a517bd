// The data root's tutorials hold together: every level's song is in the library, its panel and
// screen exist, its lessons have types whose challenges, timelines and voice-overs exist, every
// take is spoken from a text of its own, every timeline event is (time handler ...), and every
// title and caption has its English text.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/SourceData.h"

namespace {
// The constructor parses seven data files for the test and the destructor releases them, so every
// pointer must hold an array by then; Read sees to that. The helpers answer lookups with null,
// false or a default Symbol when something is absent, which leaves the failing to the expectations
// in the test.
class TutorialData : public testing::Test {
 protected:
  TutorialData()
      : mLevels(Read("config/tutorial_levels.dta")),
        mPanels(Read("config/tutorial_panels.dta")),
        mVo(Read("config/tutorial_vo.dta")),
        mUi(Read("config/tutorial_ui.dta")),
        mScreens(Read("config/tutorial_game_screens.dta")),
        mSongs(Read("songs/songs.dta")),
        mText(Read("ui/eng/tutorial.dta")) {}
  ~TutorialData() override {
    for (DataArray* a : {mLevels, mPanels, mVo, mUi, mScreens, mSongs, mText}) a->Release();
  }
  // A file that does not parse is recorded as a failure, and an empty array stands in for it so
  // that the destructor still has something to release.
  static DataArray* Read(const char* path) {
    DataArray* a = DataReadString(SourceDataText(path).c_str());
    EXPECT_NE(a, nullptr) << path;
    return a ? a : new DataArray(0);
  }
  // The types of a class in tutorial_panels.dta.
  DataArray* Types(const char* cls) const {
    DataArray* c = mPanels->FindArray(Symbol(cls), false);
    return c ? c->FindArray(Symbol("types"), false) : nullptr;
  }
  // The objects tutorial_ui.dta makes: {new CLASS NAME TYPE}.
  bool Made(const char* cls, Symbol name) const {
    // Nodes other than commands are skipped. The class and name are compared but the type is not,
    // so a match says the object is made, not which type it gets.
    for (int i = 0; i < mUi->Size(); i++) {
      if (mUi->Node(i).Type() != kDataCommand) continue;
      DataArray* c = mUi->Node(i).LiteralArray();
      if (c->Size() >= 3 && c->Sym(1) == Symbol(cls) && c->Sym(2) == name) return true;
    }
    return false;
  }
  bool HasText(Symbol token) const { return mText->FindArray(token, false) != nullptr; }
  // For the entry (title tut_level_guitar) the array has two elements and the result is element 1.
  // A null entry, a missing key and a key without a value all give a default Symbol.
  Symbol Prop(DataArray* entry, const char* key) const {
    DataArray* a = entry ? entry->FindArray(Symbol(key), false) : nullptr;
    return a && a->Size() > 1 ? a->ForceSym(1) : Symbol();
  }

  DataArray *mLevels, *mPanels, *mVo, *mUi, *mScreens, *mSongs, *mText;
};
}  // namespace

TEST_F(TutorialData, EveryLevelLessonAndTakeIsThere) {
  DataArray* events = mVo->FindArray(Symbol("tutorial"))->FindArray(Symbol("streaming_vo"))->FindArray(Symbol("events"));
  std::set<Symbol> vo;
  // Element 0 is the tag "events", so the voice-over events start at 1. Their names are gathered
  // before the levels are walked because outros, intros and success lines are looked up in this
  // set.
  for (int i = 1; i < events->Size(); i++) {
    DataArray* e = events->Array(i);
    vo.insert(e->ForceSym(0));
    EXPECT_GT(e->Size(), 1) << e->ForceSym(0).Str() << " has no take";
    // Takes follow the event's name: a take called intro_r would need
    // data/sfx/vo/tutorial/intro_r.say in the source tree.
    for (int t = 1; t < e->Size(); t++) {
      EXPECT_TRUE(std::filesystem::exists(std::string(ZORA_SOURCE_DIR "/data/sfx/vo/tutorial/") + e->Str(t) + ".say"))
          << e->Str(t);
    }
  }
  DataArray* menu = Types("TutorialPanel")->FindArray(Symbol("menu"));
  // The list is nested, (levels (a b c)), so Array(1) is the inner list and its indices start at
  // 0.
  DataArray* levels = menu->FindArray(Symbol("levels"))->Array(1);
  ASSERT_EQ(levels->Size(), 3) << "a level per instrument";
  for (int i = 0; i < levels->Size(); i++) {
    Symbol name = levels->Sym(i);
    SCOPED_TRACE(name.Str());
    DataArray* level = mLevels->FindArray(name, false);
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(Made("Object", name));
    EXPECT_TRUE(HasText(Prop(level, "title")));
    EXPECT_NE(mSongs->FindArray(Prop(level, "song"), false), nullptr) << "the song is in the library";
    EXPECT_TRUE(vo.count(Prop(level, "vo_outro")));
    Symbol panel = Prop(level, "panel");
    DataArray* panelType = nullptr;
    for (const char* cls : {"GuitarTutorialPanel", "DrumTutorialPanel", "VocalsTutorialPanel"}) {
      // Array(1) is the first type listed after the tag "types". The timelines checked below are
      // therefore those of the class's first type, whatever type the object was made with.
      if (Made(cls, panel)) panelType = Types(cls)->Array(1);
    }
    ASSERT_NE(panelType, nullptr) << panel.Str();
    EXPECT_TRUE(Made("UIScreen", Prop(level, "screen")));
    DataArray* timelines = panelType->FindArray(Symbol("timelines"))->Array(1);
    DataArray* lessons = level->FindArray(Symbol("lessons"))->Array(1);
    for (int l = 0; l < lessons->Size(); l++) {
      Symbol lessonName = lessons->Sym(l);
      SCOPED_TRACE(lessonName.Str());
      EXPECT_TRUE(Made("TutorialLesson", lessonName));
      DataArray* lesson = Types("TutorialLesson")->FindArray(lessonName, false);
      ASSERT_NE(lesson, nullptr);
      // One name has to serve twice: as the challenge object that is made and as the type that
      // describes it.
      EXPECT_TRUE(Made("TutorialChallenge", Prop(lesson, "challenge")));
      EXPECT_NE(Types("TutorialChallenge")->FindArray(Prop(lesson, "challenge"), false), nullptr);
      EXPECT_TRUE(vo.count(Prop(lesson, "vo_intro")));
      EXPECT_TRUE(vo.count(Prop(lesson, "vo_success")));
      EXPECT_TRUE(HasText(Prop(lesson, "caption")));
      DataArray* timeline = timelines->FindArray(Prop(lesson, "timeline"), false);
      ASSERT_NE(timeline, nullptr);
      ASSERT_GT(timeline->Size(), 1);
      for (int e = 1; e < timeline->Size(); e++) {
        DataArray* event = timeline->Array(e);
        EXPECT_GE(event->Size(), 2);
        // Raw node types are compared, so a time may be written 0 or 1.5, while the handler must
        // be a bare symbol and not a string.
        EXPECT_TRUE(event->Node(0).Type() == kDataFloat || event->Node(0).Type() == kDataInt);
        EXPECT_EQ(event->Node(1).Type(), kDataSymbol);
      }
    }
  }
}
