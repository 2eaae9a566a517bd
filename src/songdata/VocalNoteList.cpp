// VocalNoteList: building a part, completing it (phrase repairs, lyric lines, tambourine phrases,
// contiguous phrase times), the pitch and note queries and the freestyle sections.
#include "songdata/VocalNoteList.h"

#include <algorithm>
#include <cfloat>

#include "math/MeasureMap.h"
#include "math/TempoMap.h"
#include "platform/Debug.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "songdata/SongData.h"
#include "util/MakeString.h"

// Both values are defaults until a VocalNoteList is constructed with its keys present. With 1500
// and 250, DetermineFreestyleSections needs a gap of more than 2000 ms between notes: the minimum
// length plus a pad at both ends.
float gFreestyleMinDurationMs = 1500.0f;
float gFreestylePadMs = 250.0f;

namespace {
// A note shorter than this many ticks before a phrase belongs to the phrase before it.
constexpr int kPhraseOverlapTicks = 480;
// The leading phrase of the first part stops this far before the first real one.
constexpr int kLeadInGapTicks = 640;
// A tambourine phrase this far after the previous one gets a filler phrase before it.
constexpr int kTambourineGapTicks = 1920;

// Both ends of a slide count, so a slide from 60 to 64 widens the range to cover both. Starting
// from FLT_MAX and -FLT_MAX, the first note sets both bounds.
void Widen(float& low, float& high, const VocalNote& n) {
  low = std::min({low, float(n.mStartPitch), float(n.mEndPitch)});
  high = std::max({high, float(n.mStartPitch), float(n.mEndPitch)});
}

// On a missing key, or a key without a value, out is left as it was, so the caller's default stays
// in force.
bool ReadRequired(DataArray* vocals, const char* key, float& out) {
  DataArray* a = vocals->FindArray(Symbol(key), false);
  if (!a || a->Size() < 2) {
    TheDebug.Notify(kNoticeSong, "the required key (scoring vocals %s) is missing from the configuration", key);
    return false;
  }
  out = a->Float(1);
  return true;
}
}  // namespace

// The range starts inverted, so that taking min and max over a phrase without pitched notes leaves
// the result unchanged.
VocalPhrase::VocalPhrase() : mLowPitch(FLT_MAX), mHighPitch(-FLT_MAX) {}

VocalNoteList::VocalNoteList(SongData* song) : mSong(song) {
  static const Symbol kScoring("scoring"), kVocals("vocals");
  if (DataArray* vocals = SystemConfig(kScoring, kVocals)) {
    ReadRequired(vocals, "freestyle_min_duration", gFreestyleMinDurationMs);
    ReadRequired(vocals, "freestyle_pad", gFreestylePadMs);
  }
}

const char* VocalNoteList::FmtTick(int tick) const {
  const MeasureMap* map = mSong ? mSong->GetMeasureMap() : nullptr;
  return map ? TickFormat(tick, *map) : MakeString("%d", tick);
}

void VocalNoteList::Notice(const char* what) const { TheDebug.Notify(kNoticeSong, "%s", what); }

// The check looks at the last note alone, and the first of two notes on a tick wins. Notes must
// arrive in time order: the binary searches by tick and by ms below depend on it.
void VocalNoteList::AddNote(const VocalNote& note) {
  if (!mNotes.empty() && mNotes.back().mTick == note.mTick) {
    Notice(MakeString("%s (%s): double note-on at %s", mSongName.c_str(), mTrackName.Str(), FmtTick(note.mTick)));
    return;
  }
  mNotes.push_back(note);
}

// Parts share a phrase. While the last phrase is open (duration -1), another start adds its part
// bit and the first start tick stands. With a phrase open at 1920, a second start at 2400 joins
// quietly and one at 2401 joins with a notice.
void VocalNoteList::StartPlayerPhrase(int tick, int part) {
  if (mPhrases.empty() || mPhrases.back().mDurationTicks != -1) {
    VocalPhrase p;
    p.mTick = tick;
    mPhrases.push_back(p);
  } else if (int64_t(mPhrases.back().mTick) + kPhraseOverlapTicks < tick) {
    Notice(MakeString("%s (%s): confused by vocal phrase overlap around tick %s", mSongName.c_str(),
                      mTrackName.Str(), FmtTick(tick)));
  }
  if (part >= 0 && part < 8) mPhrases.back().mParts |= uint8_t(1 << part);
}

void VocalNoteList::EndPlayerPhrase(int tick, int part) {
  if (mPhrases.empty()) return;  // an end without any start
  VocalPhrase& last = mPhrases.back();
  bool closed = last.mDurationTicks != -1;
  // An end may come once per part, so a second end for a closed phrase is normal when it is near.
  // For a phrase from 1000 to 1960, an end at 2440 is quiet and one at 2441 is told, as is an end
  // less than 480 ticks after the start.
  if ((closed && int64_t(last.mTick) + last.mDurationTicks + kPhraseOverlapTicks < tick) ||
      tick < int64_t(last.mTick) + kPhraseOverlapTicks) {
    Notice(MakeString("%s (%s): confused by vocal phrase overlap around tick %s", mSongName.c_str(),
                      mTrackName.Str(), FmtTick(tick)));
  }
  // The notice does not stop the update: the latest end wins, whichever part it came from.
  last.mDurationTicks = tick - last.mTick;
}

void VocalNoteList::CopyPhrasesFrom(const VocalNoteList* other) {
  if (other) mPhrases = other->mPhrases;
}

// The order of the steps matters: notes are assigned to phrases first, the tambourine check uses
// the result, stretching the phrases closes the gaps that check needs, and the note's phrase index
// is written last because stretching can insert phrases.
void VocalNoteList::NotesDone(const TempoMap& tempo, bool firstPart) {
  const char* song = mSongName.c_str();
  const char* track = mTrackName.Str();
  if (mPhrases.empty()) {
    if (!mNotes.empty()) Notice(MakeString("%s (%s): no vocal phrases found!\n", song, track));
    return;
  }
  if (firstPart) {
    int first = mPhrases.front().mTick;
    VocalPhrase lead;
    lead.mTick = 0;
    // A first phrase at 1920 gives a lead of 1280 ticks; one at 600 is too near for the gap, so
    // the lead runs right up to it.
    lead.mDurationTicks = first > kLeadInGapTicks ? first - kLeadInGapTicks : first;
    mPhrases.insert(mPhrases.begin(), lead);
  }

  // One note cursor runs through all phrases, so the notes and the phrases must both be in tick
  // order. Whatever lies beyond it after the loop belongs to no phrase.
  size_t n = 0;
  for (VocalPhrase& p : mPhrases) {
    p.mHasPitchedNotes = false;
    p.mFirstNote = p.mEndNote = int(n);
    for (; n < mNotes.size(); n++) {
      const VocalNote& note = mNotes[n];
      if (note.mTick < p.mTick) {
        if (firstPart) {
          Notice(MakeString("%s (%s): vocal note at tick %s is outside any phrases", song, track, FmtTick(note.mTick)));
          // The start is pulled back to the note while the end stays: a phrase at 1920 of 960
          // ticks with a note at 1800 becomes 1800 and 1080. The duration must change first, since
          // it needs the old start.
          p.mDurationTicks += p.mTick - note.mTick;
          p.mTick = note.mTick;
        } else {
          Notice(MakeString("%s (%s): vocal note [%d-%d] at tick %s is outside any phrases", song, track,
                            note.mStartPitch, note.mEndPitch, FmtTick(note.mTick)));
        }
      }
      // The second condition keeps an early note in this phrase even when the phrase is still open
      // with duration -1, where the end lies before the start.
      if (int64_t(note.mTick) >= int64_t(p.mTick) + p.mDurationTicks && note.mTick >= p.mTick) break;
      p.mEndNote++;
      if (firstPart && note.EndTick() > int64_t(p.mTick) + p.mDurationTicks) {
        Notice(MakeString("%s (%s): vocal note at tick %s extends beyond phrase", song, track, FmtTick(note.mTick)));
      }
    }
    // The copy is taken after the note loop, because an early note may have moved the phrase's
    // start.
    if (firstPart) mLyricPhrases.push_back(p);
    for (int i = p.mFirstNote; i < p.mEndNote; i++) {
      const VocalNote& note = mNotes[size_t(i)];
      if (!note.mUnpitched) {
        p.mHasPitchedNotes = true;
        Widen(p.mLowPitch, p.mHighPitch, note);
      }
      // A slash cuts the current line at the end of its note and the rest becomes a new line. A
      // line from 1920 to 3840 with a slash note ending at 2880 gives two lines of 960 ticks.
      // Later slashes cut the newest line.
      if (firstPart && note.mSlash) {
        VocalPhrase& line = mLyricPhrases.back();
        int end = line.mTick + line.mDurationTicks;
        int at = note.EndTick();
        line.mDurationTicks = at - line.mTick;
        VocalPhrase next;
        next.mTick = at;
        next.mDurationTicks = end - at;
        mLyricPhrases.push_back(next);
      }
    }
  }
  float low = FLT_MAX, high = -FLT_MAX;
  for (const VocalPhrase& p : mPhrases) {
    low = std::min(low, p.mLowPitch);
    high = std::max(high, p.mHighPitch);
  }
  // All phrases get the range of the whole part, including those without a pitched note. If the
  // part has none at all, the range stays inverted.
  for (VocalPhrase& p : mPhrases) {
    p.mLowPitch = low;
    p.mHighPitch = high;
  }
  if (n < mNotes.size()) {
    Notice(MakeString("%s (%s): vocal notes past end of last phrase are being discarded", song, track));
    mNotes.erase(mNotes.begin() + long(n), mNotes.end());
  }

  size_t phrase = 0;
  for (size_t g = 0; g < mTambourineGems.size();) {
    int tick = mTambourineGems[g];
    while (phrase < mPhrases.size() && mPhrases[phrase].EndTick() <= tick) phrase++;
    // This runs before DeterminePhraseTimes, while gaps between phrases still exist; afterwards a
    // gem in a gap would fall inside a stretched phrase and pass. The phrase cursor moves forward
    // only, so the gems must be in tick order.
    if (phrase < mPhrases.size() && tick >= mPhrases[phrase].mTick && !mPhrases[phrase].mHasPitchedNotes) {
      mPhrases[phrase].mTambourine = true;
      g++;
    } else {
      Notice(MakeString("NOTIFY: %s (%s): tambourine gem at tick %s not in phrase or in singing phrase; discarding\n",
                        song, track, FmtTick(tick)));
      // The next gem slides into index g, so g does not advance here.
      mTambourineGems.erase(mTambourineGems.begin() + long(g));
    }
  }

  if (firstPart) DeterminePhraseTimes(tempo);
  for (size_t i = 0; i < mPhrases.size(); i++) {
    const VocalPhrase& p = mPhrases[i];
    for (int k = std::max(p.mFirstNote, 0); k < p.mEndNote && size_t(k) < mNotes.size(); k++) {
      mNotes[size_t(k)].mPhraseIndex = int(i);
      mNotes[size_t(k)].mParts = p.mParts;
    }
  }
  Finalize();
}

// Makes the phrases contiguous by pulling each start back to the previous end. With the previous
// end at 3840, a phrase at 4800 of 960 ticks becomes 3840 and 1920.
void VocalNoteList::DeterminePhraseTimes(const TempoMap& tempo) {
  for (size_t i = 0; i < mPhrases.size(); i++) {
    int prevEnd = i == 0 ? 0 : mPhrases[i - 1].EndTick();
    VocalPhrase& p = mPhrases[i];
    // With the previous end at 3840 and a tambourine phrase at 7680, the filler covers 3840 to
    // 7040. The tambourine phrase is then 640 ticks away, under the limit, so it is stretched back
    // to 7040 and no second filler follows.
    if (i > 0 && p.mTambourine && int64_t(p.mTick) > int64_t(prevEnd) + kTambourineGapTicks) {
      VocalPhrase filler;
      filler.mTick = prevEnd;
      filler.mDurationTicks = p.mTick - prevEnd - kLeadInGapTicks;
      filler.mTambourine = mPhrases[i - 1].mTambourine;
      // Every phrase holds the part's range by now; an empty one would reach the pitch display.
      filler.mLowPitch = p.mLowPitch;
      filler.mHighPitch = p.mHighPitch;
      // The filler takes index i and is placed next, the tambourine phrase after it.
      mPhrases.insert(mPhrases.begin() + long(i), filler);
      // The insert invalidates p, so it is not read again. i is above 0 here, so the unsigned
      // index cannot wrap.
      i--;
      continue;
    }
    // The duration grows by the gap before the start is overwritten, which keeps the end tick
    // where it was.
    p.mDurationTicks += p.mTick - prevEnd;
    p.mTick = prevEnd;
    p.mMs = tempo.TickToTime(float(prevEnd));
    p.mDurationMs = tempo.TickToTime(float(p.EndTick())) - p.mMs;
  }
}

void VocalNoteList::Finalize() {
  // Copying and swapping drops spare capacity. It also replaces the storage, so note pointers
  // obtained from NoteAt or NextNote before this are dangling.
  std::vector<VocalNote>(mNotes).swap(mNotes);
  DetermineFreestyleSections();
}

void VocalNoteList::DetermineFreestyleSections() {
  mFreestyle.clear();
  float gap = 2 * gFreestylePadMs + gFreestyleMinDurationMs;
  float prevEnd = 0;
  for (const VocalNote& n : mNotes) {
    // A note ending at 1000 and the next at 4000 leave 3000 ms, which gives a section from 1250 to
    // 3750. prevEnd starts at 0, so the time before the first note is treated as a gap too.
    if (n.mMs - prevEnd > gap) mFreestyle.emplace_back(prevEnd + gFreestylePadMs, n.mMs - gFreestylePadMs);
    prevEnd = n.EndMs();
  }
  mFreestyle.emplace_back(prevEnd + gFreestylePadMs, FLT_MAX);
}

// Only unpitched notes block freestyle here; pitched ones are passed over. An unpitched note from
// 2000 to 2500 gives a section from 0 to 1750, and the next starts at 2750. Short sections are
// kept, for RemoveInvalidFreestyleSections to drop.
void VocalNoteList::GenerateLegalFreestyleSections(std::vector<FreestyleSection>& out) const {
  out.clear();
  float legalStart = 0;
  for (const VocalNote& n : mNotes) {
    if (!n.mUnpitched) continue;
    if (n.mMs - gFreestylePadMs - legalStart > 0) out.emplace_back(legalStart, n.mMs - gFreestylePadMs);
    legalStart = n.EndMs() + gFreestylePadMs;
  }
  out.emplace_back(legalStart, FLT_MAX);
}

bool VocalNoteList::IsIllegalFreestyleSection(const FreestyleSection& s) const {
  return s.second - s.first < gFreestyleMinDurationMs;
}

void VocalNoteList::RemoveInvalidFreestyleSections() {
  mFreestyle.erase(std::remove_if(mFreestyle.begin(), mFreestyle.end(),
                                  [this](const FreestyleSection& s) { return IsIllegalFreestyleSection(s); }),
                   mFreestyle.end());
}

void VocalNoteList::CapLastFreestyleSection(float ms) {
  while (!mFreestyle.empty() && mFreestyle.back().first >= ms) mFreestyle.pop_back();
  // Clipping can leave a section shorter than the minimum, which RemoveInvalidFreestyleSections
  // catches only if it runs after this.
  if (!mFreestyle.empty() && mFreestyle.back().second > ms) mFreestyle.back().second = ms;
}

// low and high are merged into, not reset, so a caller can gather several parts. A note that
// starts before startTick is left out even if it is still sounding there.
void VocalNoteList::UpdatePitchRangeTickDelimited(int startTick, int endTick, float& low, float& high) const {
  auto it = std::lower_bound(mNotes.begin(), mNotes.end(), startTick,
                             [](const VocalNote& n, int t) { return n.mTick < t; });
  for (; it != mNotes.end(); ++it) {
    if (endTick != -1 && it->mTick > endTick) break;
    if (!it->mUnpitched) Widen(low, high, *it);
  }
}

int VocalNoteList::LastNoteAtOrBefore(float ms) const {
  auto it = std::upper_bound(mNotes.begin(), mNotes.end(), ms,
                             [](float t, const VocalNote& n) { return t < n.mMs; });
  return int(it - mNotes.begin()) - 1;
}

float VocalNoteList::PitchAt(float ms) const {
  int i = LastNoteAtOrBefore(ms);
  if (i < 0) return 0;
  const VocalNote& n = mNotes[size_t(i)];
  if (ms > n.EndMs()) return 0;
  // This avoids dividing by zero. Otherwise a slide from 60 to 64 over 400 ms reads 61 after 100
  // ms.
  if (n.mDurationMs <= 0) return float(n.mStartPitch);
  return n.mStartPitch + (n.mEndPitch - n.mStartPitch) * (ms - n.mMs) / n.mDurationMs;
}

const VocalNote* VocalNoteList::NoteAt(float ms) const {
  int i = LastNoteAtOrBefore(ms);
  if (i < 0 || ms > mNotes[size_t(i)].EndMs()) return nullptr;
  return &mNotes[size_t(i)];
}

// A note still sounding at ms counts as the next one; only after its end does the following note
// come back.
const VocalNote* VocalNoteList::NextNote(float ms) const {
  if (mNotes.empty()) return nullptr;
  int i = LastNoteAtOrBefore(ms);
  if (i < 0) return &mNotes.front();
  if (ms <= mNotes[size_t(i)].EndMs()) return &mNotes[size_t(i)];
  return size_t(i + 1) < mNotes.size() ? &mNotes[size_t(i + 1)] : nullptr;
}

int VocalNoteList::HasNoteInRange(int startTick, int endTick) const {
  for (const VocalNote& n : mNotes) {
    if (n.mTick > endTick) break;
    // A note ending exactly on startTick counts, and the returned tick may lie before startTick
    // when the note began earlier.
    if (!n.mUnpitched && n.EndTick() >= startTick) return n.mTick;
  }
  return -1;
}

int VocalNoteList::GetNumPracticePhrases(const std::vector<VocalPhrase>& phrases) const {
  int count = 0;
  for (const VocalPhrase& p : phrases) {
    if (HasNoteInRange(p.mTick, p.EndTick()) != -1) count++;
  }
  return count;
}

// Results are appended to out without clearing it. Phrases that merely touch the range are left
// out: one ending exactly at startTick is not taken.
void VocalNoteList::GetPracticePhrases(std::vector<VocalPhrase>& out, int startTick, int endTick) const {
  for (const VocalPhrase& p : mPhrases) {
    if (p.mTick < endTick && p.EndTick() > startTick) out.push_back(p);
  }
}

void VocalNoteList::GetPlayerTambourineGems(int part, std::vector<int>& out) const {
  out.clear();
  for (int tick : mTambourineGems) {
    for (const VocalPhrase& p : mPhrases) {
      // The first phrase ending after the gem decides, without a look at its start, so the phrases
      // must be in order. An end on the gem's tick belongs to the phrase before.
      if (p.EndTick() > tick) {
        if (p.PlayableBy(part)) out.push_back(tick);
        break;
      }
    }
  }
}
