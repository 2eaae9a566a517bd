// Accomplishment: the definitions and their answers about a profile.
#include "frontend/Accomplishment.h"

#include "frontend/Profile.h"
#include "frontend/SongStatusMgr.h"
#include "frontend/Story.h"
#include "frontend/shell/TqLabel.h"
#include "gameplay/SongMgr.h"
#include "script/DataArray.h"
#include "util/MakeString.h"

namespace {
// Reads goal definitions from script arrays and answers how a profile stands against them.
// DefinitionFault checks the shape of a definition; the constructors then read it without checks
// of their own, so it has to run first. Each kind's conditions are alternatives: one met is
// enough, for the player in one kind and for each listed entry in the two list kinds, where all
// entries must be done. The queries are const and take the profile as an argument, working out
// progress afresh from its records on each call. The list kinds share the counting helpers here,
// and the condition names matched at query time are the ones the checks accept.
struct Keys {
  Symbol revealPrereq{"reveal_prereq"}, showBest{"show_best_after_earn"}, type{"accomplishment_type"};
  Symbol conditions{"conditions"}, songs{"songs"}, entries{"entries"};
};
// The symbols are built on the first call rather than during static initialisation, so they do not
// depend on the order in which other files' globals are set up.
const Keys& K() {
  static const Keys k;
  return k;
}

// The player condition types, in the order they are matched; the per-song ones name a song.
enum PlayerType {
  // The values index kPlayerTypes, so a new type needs its enumerator and its name at the same
  // position, before kNumPlayerTypes, and a case in InqConditionProgress.
  kGuitarCareer,
  kBassCareer,
  kVocalCareer,
  kDrumCareer,
  kMaxManiaSeconds,
  kMaxManiaMultiplier,
  kMostManias,
  kMaxScore,
  kMaxGuitarStreak,
  kMaxBassStreak,
  kMaxDrumsStreak,
  kGuitarSolo,
  kDrumSoloExpert,
  kDrumsExpertPercent,
  kBassExpertPercent,
  kStars,
  kNumPlayerTypes
};
// Entry i is the script name of enumerator i. The array is sized by kNumPlayerTypes, so a surplus
// name does not compile, but a forgotten one leaves a null pointer at the end for PlayerTypeOf to
// compare with.
const char* const kPlayerTypes[kNumPlayerTypes] = {
    "guitar_career_score", "bass_career_score",  "vocal_career_score", "drum_career_score",
    "max_quillmania_seconds", "max_quillmania_multiplier", "most_quillmanias", "max_score",
    "max_guitar_streak", "max_bass_streak", "max_drums_streak", "guitarsolo",
    "drumsolo_expert", "drums_expertpercent", "bass_expertpercent", "stars"};

// The position of the name is the PlayerType: "guitar_career_score" gives 0, "drumsolo_expert"
// gives 12, and a name not in the table gives -1.
int PlayerTypeOf(Symbol type) {
  for (int i = 0; i < kNumPlayerTypes; i++) {
    if (type == kPlayerTypes[i]) return i;
  }
  return -1;
}

// These names are spelled again in CheckConditionsForSong. One added here alone would pass
// DefinitionFault yet never be met by a song.
const char* const kSongTypes[] = {"stars", "complete_song", "flag"};
// CheckConditionsForEntry matches the same two names, so both places change together.
const char* const kTrainerTypes[] = {"complete_lesson", "complete_beat"};

// The table is taken by reference to keep its length in the type; the loop then covers exactly its
// N names without a count being passed.
template <size_t N>
bool Listed(const char* const (&types)[N], Symbol type) {
  for (const char* t : types) {
    if (type == t) return true;
  }
  return false;
}

// The song library's id of a song or chapter; 0 for one it does not know.
int SongId(Symbol entry) { return TheSongMgr ? TheSongMgr->GetSongIDFromShortName(entry, false) : 0; }

// A (type value ...) condition: its type and its value (0 when absent).
template <class Condition>
Condition ReadCondition(DataArray* c) {
  Condition out;
  out.mType = c->Sym(0);
  // A condition of a bare type, such as (complete_song), has size 1 and keeps the 0 its struct
  // starts with.
  if (c->Size() > 1) out.mValue = c->Int(1);
  return out;
}

// The entries of a keyed list, from element 1 on.
void ReadEntries(DataArray* def, Symbol key, std::vector<Symbol>& out) {
  DataArray* list = def->FindArray(key, false);
  if (!list) return;
  // Element 0 is the key itself. Names are appended in script order and duplicates are kept, so a
  // name listed twice counts twice in both the progress and the goal.
  for (int i = 1; i < list->Size(); i++) out.push_back(list->Sym(i));
}

// How many entries hold.
template <class Pred>
int CountDone(const std::vector<Symbol>& entries, Pred done) {
  int n = 0;
  for (Symbol e : entries) n += done(e) ? 1 : 0;
  return n;
}

// Every entry holds (an empty list does).
template <class Pred>
bool AllDone(const std::vector<Symbol>& entries, Pred done) {
  // Stops at the first entry that fails, unlike CountDone, which visits the whole list.
  for (Symbol e : entries) {
    if (!done(e)) return false;
  }
  return true;
}

// A list of two or more entries shows a counter; fewer, none.
template <class Count>
bool ListProgress(const std::vector<Symbol>& entries, const FrontEndProfile* profile, int& progress, int& goal,
                  Count count) {
  goal = int(entries.size());
  progress = 0;
  if (entries.size() < 2) return false;
  // The count runs just for a real profile and a list long enough to show. With five entries and a
  // null profile the result is true with 0 of 5.
  if (profile) progress = count();
  return true;
}

// Returns the text of the first fault, or null when the conditions can be read. maxSize counts the
// type as well: 3 admits (type goal song), 2 admits (type value).
const char* CheckConditions(DataArray* def, bool (*known)(Symbol), int maxSize) {
  DataArray* conds = def->FindArray(K().conditions, false);
  if (!conds) return "it has no conditions";
  for (int i = 1; i < conds->Size(); i++) {
    if (conds->Type(i) != kDataArray) return "a condition is no list";
    DataArray* c = conds->Array(i);
    // The size is tested first so that element 0 exists when its type is read; the Sym(0) calls
    // further on rely on this line.
    if (c->Size() < 1 || c->Size() > maxSize || c->Type(0) != kDataSymbol) return "a condition is no (type value) list";
    for (int j = 1; j < c->Size(); j++) {
      // Position 2 holds the song name and position 1 the number. With a maxSize of 2 the loop
      // ends at position 1, so a name is accepted for player conditions alone.
      if (c->Type(j) != (j == 2 ? kDataSymbol : kDataInt)) return "a condition's value is of the wrong kind";
    }
    if (!known(c->Sym(0))) return MakeString("it names the unknown condition %s", c->Sym(0));
  }
  return nullptr;
}

// The key picks both the list to look up and the wording of the fault. A list holding nothing but
// its key passes, as the loop has no element to object to.
const char* CheckEntries(DataArray* def, Symbol key) {
  DataArray* list = def->FindArray(key, false);
  if (!list) return key == K().songs ? "it has no songs" : "it has no entries";
  for (int i = 1; i < list->Size(); i++) {
    if (list->Type(i) != kDataSymbol) return "an entry is no name";
  }
  return nullptr;
}
}  // namespace

// ---- Accomplishment ----------------------------------------------------------------------------

Accomplishment::Accomplishment(DataArray* def, int index) : mIndex(index) { Configure(def); }

// Not virtual: each class has its own Configure, run from its own constructor body, when that
// class's members are already initialised. This one therefore runs before the derived one, and an
// absent show_best_after_earn leaves the member's default of false.
void Accomplishment::Configure(DataArray* def) {
  mName = def->Sym(0);
  def->FindData(K().revealPrereq, mRevealPrereq, false);
  int show = 0;
  // The script value is a number, so it is read into an int and any nonzero value counts as true.
  if (def->FindData(K().showBest, show, false)) mShowBestAfterEarn = show != 0;
  def->FindData(K().type, mType, false);
}

// The checks go from the outside in: the name, then the shape of the elements, then the common
// keys, then what the type demands. Each step relies on the ones before it, and the first fault
// found is the one returned.
const char* Accomplishment::DefinitionFault(DataArray* def) {
  if (!def || def->Size() < 1 || def->Type(0) != kDataSymbol) return "its name is missing";
  // Once this loop is through, each element after the name is known to be a list headed by a
  // symbol, which the lookups by key below and the later reading build on.
  for (int i = 1; i < def->Size(); i++) {
    if (def->Type(i) != kDataArray) return "an element is no (key value) list";
    DataArray* a = def->Array(i);
    if (a->Size() < 1 || a->Type(0) != kDataSymbol) return "an element is no (key value) list";
  }
  DataArray* type = def->FindArray(K().type, false);
  if (!type || type->Size() < 2 || type->Type(1) != kDataInt) return "its accomplishment_type is missing";
  DataArray* prereq = def->FindArray(K().revealPrereq, false);
  // An optional key may be absent, but when present it must carry a value of the right kind.
  if (prereq && (prereq->Size() < 2 || prereq->Type(1) != kDataSymbol)) return "its reveal_prereq is no name";
  DataArray* show = def->FindArray(K().showBest, false);
  if (show && (show->Size() < 2 || show->Type(1) != kDataInt)) return "its show_best_after_earn is no number";
  // The number decides which further lists are required. The plain kinds need none, so any
  // conditions they carry are not looked at.
  switch (type->Int(1)) {
    case kPlain:
    case kPlainStory:
      return nullptr;
    case kPlayer:
      // The limit of 3 leaves room for the song name after the goal.
      return CheckConditions(def, AccomplishmentPlayerConditional::KnownConditionType, 3);
    case kSongList:
      // Conditions are checked before the entries, so a definition with faults in both reports the
      // condition.
      if (const char* why = CheckConditions(def, AccomplishmentSongListConditional::KnownConditionType, 2)) return why;
      return CheckEntries(def, K().songs);
    case kTrainerList:
      if (const char* why = CheckConditions(def, AccomplishmentTrainerListConditional::KnownConditionType, 2)) {
        return why;
      }
      return CheckEntries(def, K().entries);
    default:
      return "its accomplishment_type is not 0 to 4";
  }
}

Symbol Accomplishment::GetDescription() const { return Symbol(MakeString("%s_desc", mName)); }
Symbol Accomplishment::GetHowToDescription() const { return Symbol(MakeString("%s_howto", mName)); }
String Accomplishment::GetIconGrayArt() const { return String(MakeString("%s_gray", mName)); }

// ---- Player conditions -------------------------------------------------------------------------

AccomplishmentPlayerConditional::AccomplishmentPlayerConditional(DataArray* def, int index)
    : Accomplishment(def, index) {
  // The base constructor has already read the name and the common keys; this call resolves to the
  // class's own Configure, which adds the conditions.
  Configure(def);
}

void AccomplishmentPlayerConditional::Configure(DataArray* def) {
  DataArray* conds = def->FindArray(K().conditions, false);
  if (!conds) return;
  for (int i = 1; i < conds->Size(); i++) {
    DataArray* c = conds->Array(i);
    PlayerCondition pc;
    pc.mType = c->Sym(0);
    // Missing parts keep the struct's defaults: a goal of 0, which a progress of 0 already meets,
    // and an empty song.
    if (c->Size() > 1) pc.mGoal = c->Int(1);
    if (c->Size() > 2) pc.mSong = c->Sym(2);
    mConditions.push_back(pc);
  }
}

bool AccomplishmentPlayerConditional::KnownConditionType(Symbol type) { return PlayerTypeOf(type) >= 0; }

bool AccomplishmentPlayerConditional::InqConditionProgress(const FrontEndProfile* profile, const PlayerCondition& c,
                                                          int& progress, int& goal) const {
  // Both outputs are set before any early return, so callers can compare them even when there is
  // no profile.
  goal = c.mGoal;
  progress = 0;
  const int type = PlayerTypeOf(c.mType);
  if (!profile) return true;
  const FrontEndSongStatusMgr* status = profile->GetSongStatus();
  const AccomplishmentProgress& acc = profile->GetAccomplishmentProgress();
  // A profile may come without a song status manager; its career totals then read as 0. The vocal
  // total is taken from the harmony score type.
  auto career = [&](ScoreType t) { return status ? status->GetTotalScore(t, 0) : 0; };
  switch (type) {
    case kGuitarCareer: progress = career(kScoreGuitar); break;
    case kBassCareer: progress = career(kScoreBass); break;
    case kVocalCareer: progress = career(kScoreHarmony); break;
    case kDrumCareer: progress = career(kScoreDrum); break;
    case kMaxManiaSeconds: progress = acc.GetMaxQuillManiaSeconds(); break;
    case kMaxManiaMultiplier: progress = acc.GetMaxQuillManiaMultiplier(); break;
    case kMostManias: progress = acc.GetMostQuillManias(); break;
    case kMaxScore: progress = acc.GetMaxSongScore(); break;
    // From here on most cases look up a best by the condition's song, whereas those above use one
    // figure for the whole profile and ignore mSong.
    case kMaxGuitarStreak: progress = acc.GetBestGuitarStreak(c.mSong); break;
    case kMaxBassStreak: progress = acc.GetBestBassStreak(c.mSong); break;
    case kMaxDrumsStreak: progress = acc.GetBestDrumStreak(c.mSong); break;
    case kGuitarSolo: progress = acc.GetBestGuitarSolo(c.mSong); break;
    case kDrumSoloExpert: progress = acc.GetBestDrumSoloExpert(c.mSong); break;
    case kDrumsExpertPercent: progress = acc.GetBestDrumExpertPercent(c.mSong); break;
    case kBassExpertPercent: progress = acc.GetBestBassExpertPercent(c.mSong); break;
    // Stars are stored under the library's numeric id, so the song name goes through SongId first,
    // and the band score type is the one asked for.
    case kStars: progress = status ? status->GetBestStars(SongId(c.mSong), kScoreBand) : 0; break;
    // Progress stays 0 and the goal stays filled in. IsConditionMet and InqProgressValues ignore
    // the returned bool and work from those two values.
    default: return false;
  }
  return true;
}

// Reaching the goal exactly is enough: a progress of 100 meets a goal of 100, and 99 does not.
bool AccomplishmentPlayerConditional::IsConditionMet(const FrontEndProfile* profile, const PlayerCondition& c) const {
  int progress = 0, goal = 0;
  InqConditionProgress(profile, c, progress, goal);
  return progress >= goal;
}

// The conditions are alternatives, tried in script order up to the first one met. With none at all
// the goal is not fulfilled.
bool AccomplishmentPlayerConditional::IsFulfilled(const FrontEndProfile* profile) const {
  for (const PlayerCondition& c : mConditions) {
    if (IsConditionMet(profile, c)) return true;
  }
  return false;
}

bool AccomplishmentPlayerConditional::InqProgressValues(const FrontEndProfile* profile, int& progress,
                                                       int& goal) const {
  // Starting below 0 lets a condition with no progress yet, ratio 0, still fill the outputs. For
  // example 50 of 200 gives 0.25 and is reported first, then 3 of 5 gives 0.6 and replaces it. The
  // strict comparison keeps the earlier of two equal ratios.
  float best = -1.0f;
  for (const PlayerCondition& c : mConditions) {
    int p = 0, g = 0;
    InqConditionProgress(profile, c, p, g);
    // A goal of 0 gives an infinite ratio for any progress (that condition wins) and none for a
    // progress of 0 as well (NaN, never greater).
    const float ratio = float(p) / float(g);
    if (ratio > best) {
      best = ratio;
      progress = p;
      goal = g;
    }
  }
  return true;
}

// ---- Song lists --------------------------------------------------------------------------------

AccomplishmentSongListConditional::AccomplishmentSongListConditional(DataArray* def, int index)
    : Accomplishment(def, index) {
  Configure(def);
}

void AccomplishmentSongListConditional::Configure(DataArray* def) {
  if (DataArray* conds = def->FindArray(K().conditions, false)) {
    for (int i = 1; i < conds->Size(); i++) mConditions.push_back(ReadCondition<SongCondition>(conds->Array(i)));
  }
  ReadEntries(def, K().songs, mSongs);
}

bool AccomplishmentSongListConditional::KnownConditionType(Symbol type) { return Listed(kSongTypes, type); }

// For a chapter the per-song requirement is multiplied by its number of songs: 5 stars on a
// chapter of 4 songs needs 20. An ordinary song, or any entry while TheStory is null, needs the
// plain number.
bool AccomplishmentSongListConditional::CheckStarsCondition(const FrontEndSongStatusMgr* status, Symbol song,
                                                           int stars) const {
  int required = stars;
  // A story chapter's stars are those of its challenge's songs together.
  if (TheStory && TheStory->IsChapterChallenge(song)) required = stars * TheStory->GetNumSongsInChapterChallenge(song);
  return status && status->GetBestStars(SongId(song), kScoreBand) >= required;
}

// There is no separate completion mark here: a best band score above 0 is what counts as
// completed.
bool AccomplishmentSongListConditional::CheckSongCompleteCondition(const FrontEndSongStatusMgr* status,
                                                                  Symbol song) const {
  return status && status->GetScore(SongId(song), kScoreBand) > 0;
}

// The status manager is asked by the song's symbol here, not by the id that the stars and score
// checks use.
bool AccomplishmentSongListConditional::CheckFlagCondition(const FrontEndSongStatusMgr* status, Symbol song,
                                                          int flags) const {
  return status && status->GetSongStatusFlag(song, flags);
}

// One matching condition is enough, and different songs of a list may be done through different
// conditions. The status may be null; the three checks each test it and answer false.
bool AccomplishmentSongListConditional::CheckConditionsForSong(const FrontEndSongStatusMgr* status, Symbol song) const {
  static const Symbol kStarsType("stars"), kComplete("complete_song"), kFlag("flag");
  for (const SongCondition& c : mConditions) {
    if (c.mType == kStarsType && CheckStarsCondition(status, song, c.mValue)) return true;
    if (c.mType == kComplete && CheckSongCompleteCondition(status, song)) return true;
    if (c.mType == kFlag && CheckFlagCondition(status, song, c.mValue)) return true;
  }
  return false;
}

// The profile is tested before it is asked for its song status, so a null profile has no song
// done.
bool AccomplishmentSongListConditional::IsSymbolEntryFulfilled(const FrontEndProfile* profile, Symbol entry) const {
  return profile && CheckConditionsForSong(profile->GetSongStatus(), entry);
}

bool AccomplishmentSongListConditional::IsFulfilled(const FrontEndProfile* profile) const {
  return AllDone(mSongs, [&](Symbol s) { return IsSymbolEntryFulfilled(profile, s); });
}

// Uses the same test per song as IsFulfilled, so the count reaches the size of mSongs exactly when
// the goal is fulfilled.
int AccomplishmentSongListConditional::GetNumCompletedSongs(const FrontEndProfile* profile) const {
  return CountDone(mSongs, [&](Symbol s) { return IsSymbolEntryFulfilled(profile, s); });
}

bool AccomplishmentSongListConditional::InqProgressValues(const FrontEndProfile* profile, int& progress,
                                                         int& goal) const {
  // The count is passed as a lambda so that the songs are walked just when ListProgress needs the
  // number.
  return ListProgress(mSongs, profile, progress, goal, [&] { return GetNumCompletedSongs(profile); });
}

void AccomplishmentSongListConditional::UpdateIncrementalEntryName(UILabel* label, Symbol entry) const {
  if (!label) return;
  // Chapters are tested first because they are shown through their own text token, even on a
  // TqLabel. Other entries go to the label as song names if it is a TqLabel, and as tokens if the
  // cast gives null.
  if (TheStory && TheStory->IsChapterChallenge(entry)) {
    label->SetTextToken(entry);
  } else if (auto* tq = dynamic_cast<TqLabel*>(label)) {
    tq->SetSongName(entry);
  } else {
    label->SetTextToken(entry);
  }
}

// ---- Trainer lists -----------------------------------------------------------------------------

AccomplishmentTrainerListConditional::AccomplishmentTrainerListConditional(DataArray* def, int index)
    : Accomplishment(def, index) {
  Configure(def);
}

void AccomplishmentTrainerListConditional::Configure(DataArray* def) {
  if (DataArray* conds = def->FindArray(K().conditions, false)) {
    for (int i = 1; i < conds->Size(); i++) {
      mConditions.push_back(ReadCondition<TrainerCondition>(conds->Array(i)));
    }
  }
  ReadEntries(def, K().entries, mEntries);
}

bool AccomplishmentTrainerListConditional::KnownConditionType(Symbol type) { return Listed(kTrainerTypes, type); }

bool AccomplishmentTrainerListConditional::CheckLessonCompleteCondition(const FrontEndProfile* profile,
                                                                       Symbol entry) const {
  return profile && profile->IsLessonComplete(entry);
}

// The condition's value is passed on unchanged to the profile, which decides what it means for the
// beat.
bool AccomplishmentTrainerListConditional::CheckBeatCompleteCondition(const FrontEndProfile* profile, Symbol entry,
                                                                     int value) const {
  return profile && profile->IsBeatComplete(entry, value);
}

// The first condition met settles the entry. A value given with complete_lesson is not used;
// complete_beat passes its own on.
bool AccomplishmentTrainerListConditional::CheckConditionsForEntry(const FrontEndProfile* profile, Symbol entry) const {
  static const Symbol kLesson("complete_lesson"), kBeat("complete_beat");
  for (const TrainerCondition& c : mConditions) {
    if (c.mType == kLesson && CheckLessonCompleteCondition(profile, entry)) return true;
    if (c.mType == kBeat && CheckBeatCompleteCondition(profile, entry, c.mValue)) return true;
  }
  return false;
}

bool AccomplishmentTrainerListConditional::IsSymbolEntryFulfilled(const FrontEndProfile* profile, Symbol entry) const {
  return profile && CheckConditionsForEntry(profile, entry);
}

// An entry may be done through any of the conditions, but one entry left undone keeps the whole
// goal open.
bool AccomplishmentTrainerListConditional::IsFulfilled(const FrontEndProfile* profile) const {
  return AllDone(mEntries, [&](Symbol e) { return IsSymbolEntryFulfilled(profile, e); });
}

int AccomplishmentTrainerListConditional::GetNumCompletedEntries(const FrontEndProfile* profile) const {
  return CountDone(mEntries, [&](Symbol e) { return IsSymbolEntryFulfilled(profile, e); });
}

// Follows the song list's rule: with three entries of which two are done, the result is true with
// 2 of 3.
bool AccomplishmentTrainerListConditional::InqProgressValues(const FrontEndProfile* profile, int& progress,
                                                            int& goal) const {
  return ListProgress(mEntries, profile, progress, goal, [&] { return GetNumCompletedEntries(profile); });
}

// Lessons and beats are shown by their own names as text tokens, so the kind of label does not
// matter here.
void AccomplishmentTrainerListConditional::UpdateIncrementalEntryName(UILabel* label, Symbol entry) const {
  if (label) label->SetTextToken(entry);
}
