// VocalTrack's per-frame layout: the scroll, the tubes, the phrase markers, the pitch range, the
// lyric rows in the scrolling and the static style, and the deploy zones.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bandobjects/NoteTube.h"
#include "gameplay/VocalPart.h"
#include "gameplay/VocalPlayer.h"
#include "platform/Debug.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "songdata/SongDB.h"
#include "songdata/VocalNoteList.h"
#include "track/Lyric.h"
#include "track/VocalTrack.h"

namespace {

// Layout is built this far behind the song time.
constexpr float kVocalLayoutKeepMs = 1000;

// Gives null for a null player and for a part the player does not have, so the result has to be
// tested before the notes are read.
const VocalNoteList* VocalLayoutNotes(VocalPlayer* player, int part) {
  VocalPart* p = player ? player->GetPart(part) : nullptr;
  return p ? p->NoteList() : nullptr;
}

}  // namespace

// ---- Syllables ---------------------------------------------------------------------------------

void VocalTrack::UpdateSyllableText(String& text, bool isStatic, bool& wordEnd) {
  // The last character steers the joining. In the static style "hel-" becomes "hel" and meets the
  // next syllable, "well=" becomes "well-" with a visible hyphen, and "day" gets two spaces and
  // ends the word. In the scrolling style the three become "hel- ", "well- " and "day ", and
  // wordEnd is set for the first and the last.
  wordEnd = false;
  int n = int(std::strlen(text.c_str()));
  // An empty text gives 0 here, which matches neither mark, so it ends up in the last branch with
  // spaces and a word end.
  char last = n > 0 ? text.c_str()[n - 1] : 0;
  if (isStatic && last == '-') {
    if (n < 2) {
      text = "";
    } else {
      text.resize(unsigned(n - 1));
    }
  } else if (last == '=') {
    text.resize(unsigned(n - 1));
    text += isStatic ? "-" : "- ";
  } else {
    text += isStatic ? "  " : " ";
    wordEnd = true;
  }
}

// Compares start times and not the words: two notes count as one lyric when they start less than
// mLyricOverlapMs apart. With 50 ms, starts at 1000 and 1030 match, while 1000 and 1050 do not.
bool VocalTrack::IdenticalLyric(const VocalNote& a, const VocalNote& b) const {
  return std::fabs(a.mMs - b.mMs) < mLyricOverlapMs;
}

bool VocalTrack::PlayerStateAt(float ms) const { return mPlayer && mPlayer->GetEnabledStateAt(ms) == 0; }

// Builds the lyric that starts at note it, or returns null if the note is for another singer,
// falls where the player's state is not 0, or has unreadable text. On success it rests on the last
// note taken in; on null it has not moved. Either way the caller steps once more to reach the next
// note.
Lyric* VocalTrack::CreateLyric(const std::vector<VocalNote>& notes, size_t& it, bool lead, bool checkPart) {
  const VocalNote& note = notes[it];
  if (checkPart && mPlayer && !note.PlayableBy(mPlayer->GetSlot())) return nullptr;
  if (mPlayer && !PlayerStateAt(note.mMs)) return nullptr;
  if (!LyricTextValid(note.mLyric.c_str())) {
    TheDebug.Notify(kNoticeTrack, "vocal track: the lyric at tick %d is not UTF-8; it is not shown", note.mTick);
    return nullptr;
  }
  String text = note.mLyric;
  // A plate holds 100 bytes: a longer syllable is cut at a code point.
  LyricCutText(text, kMaxLyricPlateChars);
  bool wordEnd = false;
  UpdateSyllableText(text, !IsScrolling(), wordEnd);
  Lyric* lyric = new Lyric(&note, lead, text, wordEnd);
  // Slide notes carry on the syllable before them, so they join this lyric and their own text is
  // not read. With notes 5 and 6 as slides of note 4, it goes from 4 to 6.
  while (it + 1 < notes.size() && notes[it + 1].mSlide) {
    it++;
    lyric->AddNote(&notes[it]);
  }
  return lyric;
}

// Moves index past the sections that start before the lyric, and ties the lyric to the last of
// them. With starts at 1000 and 5000 and a lyric at 6000, index goes from 0 to 2 and the lyric
// keeps 1. The return value tells whether a section was passed.
bool VocalTrack::CheckDeploySections(Lyric* lyric, float startMs, int& index,
                                     const std::vector<std::pair<float, float>>& sections, bool isStatic,
                                     Lyric* previous, float& rowEnd) {
  bool took = false;
  while (index < int(sections.size()) && sections[size_t(index)].first < startMs) {
    lyric->SetAfterDeploy(index);
    // The static row has to make room for the zone, and the words before it must scroll away
    // first, hence the chunk end on the previous lyric.
    if (isStatic) {
      rowEnd += mStaticDeployXSize;
      if (previous) previous->SetChunkEnd(true);
    }
    index++;
    took = true;
  }
  return took;
}

// ---- Tubes -------------------------------------------------------------------------------------

void VocalTrack::PrepareNoteTubes(float spanMs, int first, int& end, int part) {
  // Both end and the tubes are results: end comes back as the first note not dealt with, so the
  // caller can go on from there in the next frame. The early return leaves it as it was passed in.
  const VocalNoteList* list = VocalLayoutNotes(mPlayer, part);
  if (!list || !mDir || !(spanMs > 0)) return;
  const std::vector<VocalNote>& notes = list->Notes();
  const bool separate = mPlayer->SeparateParts();
  const int slot = mPlayer->GetSlot();
  const float range = mDir->TopPitch() - mDir->BottomPitch();
  const float h = mDir->PitchWindowHeight();
  // No range shown yet (before the first range shift): pitches sit a window's height apart.
  const float semitone = range > 0 ? h / range : h;
  const float mid = (mDir->mPitchBottom + mDir->mPitchTop) / 2 - mDir->mMiddleCZ;
  end = std::min(end, int(notes.size()));
  int i = first;
  while (i < end) {
    const VocalNote& n0 = notes[size_t(i)];
    if ((separate && !n0.PlayableBy(slot)) || !PlayerStateAt(n0.mMs)) {
      i++;
      continue;
    }
    bool spotlight = CommonPhraseAt(n0.mTick);
    int j = i;
    while (j + 1 < end) {
      const VocalNote& a = notes[size_t(j)];
      const VocalNote& b = notes[size_t(j + 1)];
      // A run goes on while the next note starts on the tick and at the pitch where the last one
      // ended, and is of the same kind. A gap or a jump in pitch starts a new tube.
      if (b.mTick != a.mTick + a.mDurationTicks || b.mStartPitch != a.mEndPitch || b.mUnpitched != n0.mUnpitched) break;
      if (separate && !b.PlayableBy(slot)) break;
      j++;
    }
    const bool pitched = !n0.mUnpitched;
    // A run of n notes has n + 1 points, one for each start and one for the last end: i = 4 and j
    // = 6 make 4 points.
    const int points = j - i + 2;
    NoteTube* tube = GetNoteTube(pitched, points, part, false);
    const float w = pitched ? semitone : h / 2;
    tube->SetSpotlight(spotlight);
    tube->SetWidth(w);
    HookupTubePlates(tube);
    float d = 0;
    float prevX = -FLT_MAX;
    auto place = [&](int k, float x, float z) {
      // Keeps the points at least 0.01 apart and in rising order, even where a note has no length
      // or the ends of a short run would cross.
      if (prevX != -FLT_MAX) x = std::max(x, prevX + 0.01f);
      prevX = x;
      tube->SetPointPos(k, Vector3(x, 0, z));
    };
    if (pitched) {
      for (int k = i; k <= j; k++) {
        place(k - i, d / spanMs * mTrackWidth, float(notes[size_t(k)].mStartPitch - 60) * semitone);
        d += notes[size_t(k)].mDurationMs;
      }
      place(j - i + 1, d / spanMs * mTrackWidth, float(notes[size_t(j)].mEndPitch - 60) * semitone);
    } else {
      // The phoneme tube has its two ends: the run's start and end, pulled in by 0.75 w.
      for (int k = i; k <= j; k++) d += notes[size_t(k)].mDurationMs;
      // With w = 2 and a run 2 long, the ends would be 1.5 and 0.5; place() raises the second to
      // 1.51.
      place(0, 0.75f * w, mid);
      place(1, d / spanMs * mTrackWidth - 0.75f * w, mid);
    }
    // The points are relative to the run's start, and this offset puts the tube at its place in
    // the song, on the same time scale as the markers and the scroller.
    tube->SetXOffset(n0.mMs / spanMs * mTrackWidth);
    tube->CreateMeshes(mDir->mGlowSize > 0 ? mDir->mGlowSize : w);
    i = j + 1;
  }
  end = i;
}

// Row 0 gets its zone in the band between the track's bottom and the lowest pitch, the other row
// in the band above the highest pitch. With a band from 0 to 4 the tube lies at z = 2 and gets
// width 1. An empty or reversed stretch from x0 to x1 still becomes 0.01 long.
void VocalTrack::BuildDeployTube(int row, float x0, float x1, RndGroup* group, bool timed, float startMs,
                                 float endMs) {
  NoteTube* tube = GetNoteTube(false, 2, row == 0 ? 0 : 1, true);
  float z = row == 0 ? (mDir->mTrackBottom + mDir->mPitchBottom) / 2 : (mDir->mPitchTop + mDir->mTrackTop) / 2;
  float half = row == 0 ? (mDir->mPitchBottom - mDir->mTrackBottom) / 4 : (mDir->mTrackTop - mDir->mPitchTop) / 4;
  tube->SetWidth(half);
  tube->SetXOffset(x0);
  tube->SetPointPos(0, Vector3(0, 0, z));
  tube->SetPointPos(1, Vector3(std::max(x1 - x0, 0.01f), 0, z));
  tube->SetGroup(NoteTube::kBack, group);
  HookupTubePlates(tube);
  tube->CreateMeshes(-1);
  if (timed) tube->SetDeployTiming(startMs, endMs);
  tube->BakePlates();
}

void VocalTrack::BuildScrollingDeployZones(float lookEnd) {
  // Needs the lyric rows of this frame laid out first, since a zone's left end depends on where
  // the words before it stop.
  for (int row = 0; row < 2 && row < mPlayer->NumParts(); row++) {
    const VocalNoteList* list = VocalLayoutNotes(mPlayer, row);
    if (!list) continue;
    const auto& sections = list->FreestyleSections();
    const std::deque<LyricPlate*>& plates = row == 0 ? mLeadPlates : mHarmonyPlates;
    while (mNextDeploySection[row] < int(sections.size()) && sections[size_t(mNextDeploySection[row])].first < lookEnd) {
      const auto& s = sections[size_t(mNextDeploySection[row])];
      float last = 0;
      for (LyricPlate* p : plates) {
        // Plates are filled from the front, so the first empty one, or one that begins after the
        // zone ends, closes the search.
        if (p->Empty() || p->GetBeginMs() > s.second) break;
        last = p->GetLastLyricXBeforeMS(s.first);
      }
      // The zone starts at its time position or just behind the last word before it, whichever is
      // further right, so a long word is not covered.
      float x0 = std::max(s.first / mScrollSpanMs * mTrackWidth, last + mStaticDeployBufferX);
      float x1 = s.second / mScrollSpanMs * mTrackWidth;
      BuildDeployTube(row, x0, x1, mDir->mScrollingDeployGroup, false, 0, 0);
      mNextDeploySection[row]++;
    }
  }
}

// ---- Markers -----------------------------------------------------------------------------------

void VocalTrack::PhraseMarkers(float lookEnd, bool section, float sectionStart, float sectionEnd) {
  const VocalNoteList* list = VocalLayoutNotes(mPlayer, 0);
  if (!list) return;
  const std::vector<VocalPhrase>& phrases = list->Phrases();
  const int count = int(phrases.size());
  int i = mNextMarkerPhrase;
  RndGroup* markers = mDir->Find<RndGroup>("markers.grp", false);
  for (; i <= count; i++) {
    const VocalPhrase& p = phrases[size_t(std::min(i, count - 1))];
    // The step at i == count stands for the end of the last phrase. It makes no marker, but lets
    // the index pass the last phrase once that end comes into view.
    float start = i < count ? p.mMs : p.mMs + p.mDurationMs;
    float end = p.mMs + p.mDurationMs;
    if (count == 0) break;
    // A phrase that ended up to 100 ms before the section still counts as part of it.
    if (section && end < sectionStart - 100) continue;
    if ((i < count && start > lookEnd) || (i == count && end > lookEnd) || (section && end > sectionEnd)) break;
    // The marker stands at the end of phrase i; phrase 0 gets none.
    if (i > 0 && i < count) {
      RndMesh* m = CreateMesh("phrase_marker.mesh");
      if (!m) continue;
      m->SetShowing(true);
      if (markers) markers->AddObject(m);
      m->SetTransParent(mDir->mScroller, false);
      Vector3 pos = m->LocalXfm().v;
      pos.x = end / mScrollSpanMs * mTrackWidth;
      m->SetLocalPos(pos);
      mMarkerMeshes.push_back({m, end});
    }
  }
  // A phrase beyond the look-ahead is tried again in the next frame. Once the value is count + 1
  // the loop has nothing left to do.
  mNextMarkerPhrase = i > count ? count + 1 : i;
}

// ---- Range -------------------------------------------------------------------------------------

void VocalTrack::UpdateRange(float ms) {
  const float spanBefore = mDir->TopPitch() - mDir->BottomPitch();
  // Shifts that have run their full time are applied at their end value and dropped, so a jump
  // ahead in time still lands on the right range.
  while (!mRangeShifts.empty() && mRangeShifts.front().startMs < ms - mRangeShifts.front().durationMs) {
    mDir->SetRange(mRangeShifts.front().toBottom, mRangeShifts.front().toTop, mTonic);
    mRangeShifts.pop_front();
  }
  if (!mRangeShifts.empty() && mRangeShifts.front().startMs <= ms) {
    const RangeShift& s = mRangeShifts.front();
    // A shift of the bottom from 48 to 52 over 400 ms stands at t = 0.25 after 100 ms, which gives
    // 49. A shift without a duration goes straight to its end.
    float t = s.durationMs > 0 ? std::clamp((ms - s.startMs) / s.durationMs, 0.0f, 1.0f) : 1.0f;
    mDir->SetRange(s.fromBottom + t * (s.toBottom - s.fromBottom), s.fromTop + t * (s.toTop - s.fromTop), mTonic);
  }
  const float spanAfter = mDir->TopPitch() - mDir->BottomPitch();
  // The height of a semitone depends on the span, so a changed span makes the built tubes wrong
  // and the layout starts over from the first note. A range that moves up or down with the same
  // span keeps what is built. The phrase markers stay too, as their x depends on time alone.
  if (std::fabs(spanAfter - spanBefore) > 0.1f) {
    std::fill(mNextTubeNote, mNextTubeNote + 3, 0);
    std::fill(mNextDeploySection, mNextDeploySection + 2, 0);
    std::fill(mNextLyricPhrase, mNextLyricPhrase + 2, 0);
    // The lyric phrases are walked again from the first: their notes must be too, or the lyrics
    // in range would never be made again.
    std::fill(mNextLyricNote, mNextLyricNote + 3, 0);
    ResetAllTubePlates();
    ClearLyrics();
  }
}

void VocalTrack::UpdateLyricShifts(float ms, bool lead) {
  // Moves one row's scroller through its queue of shifts. Just the front one is looked at, so a
  // later shift waits until those before it have finished, and the queue has to be filled in time
  // order.
  std::deque<LyricShift>& shifts = lead ? mLeadShifts : mHarmonyShifts;
  float& from = lead ? mLeadShiftFromX : mHarmonyShiftFromX;
  RndTransformable* scroller = lead ? mDir->mLeadLyricScroller : mDir->mHarmonyLyricScroller;
  auto duration = [this](const LyricShift& s) { return s.quick ? mLyricQuickShiftMs : mLyricShiftMs; };
  auto moveTo = [scroller](float x) {
    if (!scroller) return;
    Vector3 pos = scroller->LocalXfm().v;
    pos.x = x;
    scroller->SetLocalPos(pos);
  };
  // A finished shift becomes the starting point of the next, so from changes here and not while a
  // shift is running.
  while (!shifts.empty() && shifts.front().ms < ms - duration(shifts.front())) {
    from = shifts.front().x;
    moveTo(from);
    shifts.pop_front();
  }
  if (!shifts.empty() && shifts.front().ms <= ms) {
    const LyricShift& s = shifts.front();
    float d = duration(s);
    float t = d > 0 ? std::clamp((ms - s.ms) / d, 0.0f, 1.0f) : 1.0f;
    // From -4 to -10, half of the duration gives -7.
    moveTo(from + t * (s.x - from));
  }
}

// ---- The frame ---------------------------------------------------------------------------------

void VocalTrack::UpdateScrolling(float ms) {
  // Lays out whatever has newly come within reach and moves the rest by moving its parent. The
  // indices such as mNextTubeNote carry the progress from frame to frame, so each pass picks up
  // where the last one stopped.
  if (!mPlayer || !mDir || ms < 0 || mPlayer->HasLost()) return;
  if (!(mScrollSpanMs > 0)) return;
  // Something built for time t has x = t / span * width, and the scroller takes off the same for
  // now. With a span of 2000 ms and a width of 10, a note at 3000 sits at 15; at 2000 the scroller
  // is at -10, so the note shows at 5.
  if (mDir->mScroller) mDir->mScroller->SetLocalPos(Vector3(-ms / mScrollSpanMs * mTrackWidth, 0, 0));
  float lookEnd = ms + 2 * mScrollSpanMs;
  const float keepFrom = ms - kVocalLayoutKeepMs;
  InvalidateTimedMeshes(mMarkerMeshes, keepFrom);
  InvalidateTimedMeshes(mMaskMeshes, keepFrom);
  UpdateAllTubePlates(ms);
  // The scroll and the clean-up above still run for a net player in these states, but nothing new
  // is built.
  if (mPlayer->IsNet() && (mPlayer->GetEnabledState() == 1 || mPlayer->GetEnabledState() == 3)) return;

  float sectionStart = 0, sectionEnd = 0;
  const bool section = mPlayer->SongSectionOnly(sectionStart, sectionEnd);
  if (section) lookEnd = std::min(lookEnd, sectionEnd);

  for (int p = 0; p < mPlayer->NumParts() && p < 3; p++) {
    const VocalNoteList* list = VocalLayoutNotes(mPlayer, p);
    if (!list) break;
    const std::vector<VocalNote>& notes = list->Notes();
    int& next = mNextTubeNote[p];
    for (int k = next; k < int(notes.size()); k++) {
      const VocalNote& n = notes[size_t(k)];
      // Remembers the last note that is not a slide, so that a slide still in view is built
      // together with the note it belongs to. If note 7 has ended and its slide 8 has not, next is
      // 7.
      if (!n.mSlide) next = k;
      if (section && n.EndMs() < sectionStart) {
        // With the whole part before the section, no note is left to build.
        if (k == int(notes.size()) - 1) next = int(notes.size());
        continue;
      }
      if (n.EndMs() > keepFrom) break;
    }
    if (p < 2) {
      const auto& sections = list->FreestyleSections();
      int& d = mNextDeploySection[p];
      // Steps on while both this section and the one after it are over, so the last finished one
      // stays current. With ends at 1000, 2000 and 9000 and keepFrom at 3000, d goes from 0 to 1
      // and stops.
      while (d + 1 < int(sections.size()) && sections[size_t(d)].second <= keepFrom &&
             sections[size_t(d + 1)].second <= keepFrom) {
        d++;
      }
    }
    int end = next;
    while (end < int(notes.size()) && notes[size_t(end)].mMs <= lookEnd) end++;
    if (!mBandArrangement) PrepareNoteTubes(mScrollSpanMs, next, end, p);
    // The notes count as dealt with even when mBandArrangement kept their tubes from being made.
    next = end;
  }
  PhraseMarkers(lookEnd, section, sectionStart, sectionEnd);
  // Comes before the lyric rows: if it throws the layout away, the lyrics are made again in this
  // frame and the tubes in the next.
  UpdateRange(ms);
  if (!IsScrolling()) {
    UpdateLyricShifts(ms, true);
    UpdateLyricShifts(ms, false);
  }
  UpdateLyricZ();
  LayOutLyricRows(ms, lookEnd, section, sectionStart, sectionEnd);
  if (IsScrolling() && !section) BuildScrollingDeployZones(lookEnd);
}

void VocalTrack::LayOutLyricRows(float ms, float lookEnd, bool section, float sectionStart, float sectionEnd) {
  for (int lp = 0; lp < mPlayer->NumParts() && lp < 3; lp++) {
    // For a net player the isolated part is ignored, as if none were chosen.
    int isolated = mPlayer->IsNet() ? -1 : mDir->IsolatedPart();
    if (isolated != -1 && lp != isolated) continue;
    // Without isolation, part 2 has no pass of its own: its words are merged into the row of part
    // 1.
    if (isolated == -1 && lp == 2) continue;
    bool hasList = VocalLayoutNotes(mPlayer, lp) != nullptr;
    bool shown = lp == 0 ? mDir->mLeadLyrics : mDir->mHarmonyLyrics;
    // The directory was set up for a different set of parts than the player now has, so it is
    // reset. The row is laid out in this pass only if both conditions held beforehand.
    if (hasList != shown) mDir->Reset();
    if (!shown || !hasList) continue;
    LayOutLyricRow(lp, ms, lookEnd, section, sectionStart, sectionEnd);
  }
}

void VocalTrack::LayOutLyricRow(int lp, float ms, float lookEnd, bool section, float sectionStart, float sectionEnd) {
  // Works in two passes. The first takes phrases that have come within reach and puts their
  // syllables into plates; the second gives the new plates their colours and positions and, in the
  // static style, queues the shifts and builds the zones between words. The caller has made sure
  // that part lp has a note list.
  const bool isStatic = !IsScrolling();
  const int row = lp == 0 ? 0 : 1;
  const bool lead = row == 0;
  RndGroup* group = mDir->Find<RndGroup>(lead ? "lyrics.grp" : "lyrics_harmony.grp", false);
  std::deque<LyricPlate*>& pool = lead ? mLeadPlates : mHarmonyPlates;
  RndTransformable* rowScroller = lead ? mDir->mLeadLyricScroller : mDir->mHarmonyLyricScroller;
  RndTransformable* parent = isStatic ? rowScroller : mDir->mScroller.Ptr();
  const int isolated = mPlayer->IsNet() ? -1 : mDir->IsolatedPart();
  const bool merge = lp == 1 && isolated < 1;
  const VocalNoteList* list = VocalLayoutNotes(mPlayer, lp);
  const VocalNoteList* mergeList = merge ? VocalLayoutNotes(mPlayer, 2) : nullptr;
  // Part 2 shown on its own is still divided by the phrases of part 1, and by its own if part 1
  // has no list.
  const VocalNoteList* phraseList = lp == 2 ? VocalLayoutNotes(mPlayer, 1) : list;
  if (!phraseList) phraseList = list;
  const std::vector<VocalNote>& notes = list->Notes();
  static const std::vector<VocalNote> kNoNotes;
  const std::vector<VocalNote>& merged = mergeList ? mergeList->Notes() : kNoNotes;
  const auto& sections = list->FreestyleSections();
  const bool checkPart = mPlayer->SeparateParts();

  // A reference to the member: the x where the row's text ends has to last across frames, since
  // static words follow one another instead of the clock.
  float& rowNextX = lead ? mLeadRowX : mHarmonyRowX;
  float rowX = isStatic ? rowNextX : -1000;
  Lyric* latest = nullptr;
  for (LyricPlate* p : pool) {
    if (!p->Empty()) latest = p->LatestLyric();
  }
  if (latest) rowX = latest->EndPos();
  // An estimate of where the row will end, used to tell whether it is full. The true positions
  // come in the second pass.
  float rowEnd = rowX;
  // Grows as the row scrolls left: with the right edge at 10, the now bar at 2 and the scroller at
  // -5, there is room up to x = 13.
  const float room = (mDir->mTrackRight - mDir->mNowBar) - (rowScroller ? rowScroller->LocalXfm().v.x : 0);
  int deployIndex = mNextDeploySection[row];
  size_t it = size_t(std::clamp(mNextLyricNote[lp], 0, int(notes.size())));
  size_t mit = size_t(std::clamp(mergeList ? mNextLyricNote[2] : 0, 0, int(merged.size())));
  const std::vector<VocalPhrase>& phrases = phraseList->LyricPhrases();
  int& nextPhrase = mNextLyricPhrase[row];

  for (; nextPhrase < int(phrases.size()); nextPhrase++) {
    const VocalPhrase& ph = phrases[size_t(nextPhrase)];
    const float start = VocalTickToMs(ph.mTick);
    const float end = VocalTickToMs(ph.mTick + std::max(ph.mDurationTicks, 0));
    if (isStatic) {
      // A full static row still takes a phrase that starts within mPhraseHighlightMs, so words due
      // soon are not held up by lack of room.
      if (rowEnd > room && start > ms + mPhraseHighlightMs) break;
    } else if (start > lookEnd) {
      break;
    }
    if (section && start > sectionEnd - 100) break;
    bool passed = isStatic ? end < ms : end < ms - kVocalLayoutKeepMs;
    if (section && end <= sectionStart) passed = true;
    // A phrase that is over gets no plate, but the note and section indices must move past it, or
    // its words would turn up in the next phrase.
    if (passed) {
      while (it < notes.size() && notes[it].mMs <= end) it++;
      while (mit < merged.size() && merged[mit].mMs <= end) mit++;
      while (mNextDeploySection[row] < int(sections.size()) && sections[size_t(mNextDeploySection[row])].second < end) {
        mNextDeploySection[row]++;
      }
      deployIndex = std::max(deployIndex, mNextDeploySection[row]);
      continue;
    }
    LyricPlate* plate = GetNextLyricPlate(pool, lead);
    plate->HookUpParents(group, parent);
    if (isStatic) plate->SetEndMs(start);
    // Turns one note into a lyric on the current plate. CreateLyric stops on the last slide, so
    // one step more reaches the next note; a note that gives no lyric is simply dropped.
    auto take = [&](const std::vector<VocalNote>& from, size_t& at, bool isMain) {
      Lyric* lyric = CreateLyric(from, at, lead, checkPart);
      at++;
      if (!lyric) return;
      // A plate's text has room for 100 bytes: the phrase goes on in a fresh plate.
      if (!plate->Fits(*lyric)) {
        if (isStatic) latest ? latest->SetChunkEnd(true) : void();
        plate = GetNextLyricPlate(pool, lead);
        plate->HookUpParents(group, parent);
        if (isStatic) plate->SetEndMs(lyric->mStartMs);
      }
      // Has to come before the width is added, because a zone lies to the left of the lyric that
      // follows it.
      CheckDeploySections(lyric, lyric->mStartMs, deployIndex, sections, isStatic, latest, rowEnd);
      if (isStatic) rowEnd += plate->EstimateLyricWidth(*lyric);
      plate->AddLyric(lyric);
      latest = lyric;
      (void)isMain;
    };
    while (it < notes.size() && notes[it].mMs <= end) {
      const VocalNote& main = notes[it];
      // Words of the merged part that start earlier go in first, which keeps the row in time
      // order. A word that starts together with the coming main word or the last one laid out is
      // left out, so shared words appear once.
      while (mit < merged.size() && merged[mit].mMs < main.mMs && merged[mit].mMs <= end) {
        const VocalNote& m = merged[mit];
        bool skip = m.mSlide || !m.mShown || IdenticalLyric(m, main) ||
                    (latest && latest->mNotes.front() && IdenticalLyric(m, *latest->mNotes.front()));
        if (skip) {
          mit++;
        } else {
          take(merged, mit, false);
        }
      }
      // In the merged row, hidden notes of the main part are skipped; a part shown on its own
      // keeps them.
      if (merge && !main.mShown) {
        it++;
        continue;
      }
      take(notes, it, true);
    }
    // What the merged part still has in this phrase after the last main note.
    while (mit < merged.size() && merged[mit].mMs <= end) {
      const VocalNote& m = merged[mit];
      if (m.mSlide || !m.mShown || (latest && IdenticalLyric(m, *latest->mNotes.front()))) {
        mit++;
      } else {
        take(merged, mit, false);
      }
    }
    // The end of a phrase is also a chunk end, which makes the row shift before the next phrase.
    if (isStatic && plate->LatestLyric()) plate->LatestLyric()->SetChunkEnd(true);
  }
  // The loop may have stopped at a phrase not yet in reach; its notes are taken up from here next
  // time.
  mNextLyricNote[lp] = int(it);
  if (mergeList) mNextLyricNote[2] = int(mit);

  // Colours: static 8, lead 4; band-energy colours at + 16.
  const int base = (isStatic ? 8 : 0) + (lead ? 4 : 0);
  Cvn::Color plain[4], surge[4];
  float alpha[4];
  for (int s = 0; s < 4; s++) {
    plain[s] = mDir->GetLyricColor(base + s);
    surge[s] = mDir->GetLyricColor(base + 16 + s);
    alpha[s] = mDir->GetLyricAlpha(base + s);
    plain[s].a = alpha[s];
    surge[s].a = alpha[s];
  }
  for (LyricPlate* plate : pool) {
    if (plate->Empty()) break;
    // A plate is laid out once. Later frames leave its words where they are and move the row
    // instead.
    if (plate->Baked()) continue;
    plate->SetBaked(true);
    if (isStatic) plate->UpdateStaticTiming(mPhraseHighlightMs);
    bool spot = CommonPhraseAt(plate->Lyrics().front()->StartTick());
    for (int s = 0; s < 4; s++) {
      plate->SetColor(true, s, spot ? surge[s] : plain[s]);
      plate->SetColor(false, s, plain[s]);
    }
    // The last lyric of the plates before this one, so that a shift can also be queued across a
    // plate border.
    Lyric* previous = nullptr;
    for (LyricPlate* p : pool) {
      if (p == plate) break;
      if (p->Baked() && p->LatestLyric()) previous = p->LatestLyric();
    }
    for (Lyric* lyric : plate->Lyrics()) {
      float x;
      if (!isStatic) {
        x = VocalTickToMs(lyric->StartTick()) / mScrollSpanMs * mTrackWidth;
      } else {
        x = rowNextX;
        if (lyric->mAfterDeploy != -1) {
          if (x < mStaticPhraseMarginX + 0.01f) x -= mStaticPhraseMarginX;
          // The zone has already been built or passed, so the lyric needs no gap for it.
          if (lyric->mAfterDeploy < mNextDeploySection[row]) {
            lyric->mAfterDeploy = -1;
          } else {
            // Leaves a gap for each zone still to be built. With a zone size of 5, a buffer of 1,
            // a margin of 2, next section 3 and mAfterDeploy 4, x goes from 20 to 20 + 6 + 5 + 2 =
            // 33.
            x += (mStaticDeployXSize + mStaticDeployBufferX) * float(lyric->mAfterDeploy - mNextDeploySection[row]) +
                 mStaticDeployXSize + mStaticPhraseMarginX;
          }
        }
      }
      // Gives back the margin taken off above if no gap followed, so static words cannot overlap.
      // In the scrolling style this changes nothing.
      x = std::max(x, isStatic ? rowNextX : -FLT_MAX);
      const bool pitchedZ = lyric->mPitched;
      float z = mDir->mLyricZ[lead ? (pitchedZ ? VocalTrackDir::kLeadZ : VocalTrackDir::kLeadPhonemeZ)
                                   : (pitchedZ ? VocalTrackDir::kHarmonyZ : VocalTrackDir::kHarmonyPhonemeZ)];
      lyric->mPos = Vector3(x, 0, z);
      plate->BakeLyric(lyric);
      if (isStatic) rowNextX = x + lyric->mWidth;
      if (isStatic && previous && previous->mChunkEnd) {
        // The row shifts early enough for the next word, but not before the previous one has had
        // its minimum highlight or ended. Take a shift of 300, an anticipation of 200, a minimum
        // of 500 and a previous word from 1000 to 3000. A next word at 3200 gives 2700 and a
        // normal shift; one at 1800 gives 1500 and a quick one.
        float shiftMs = std::max(std::min(previous->mEndMs, lyric->mStartMs - mLyricShiftMs - mLyricShiftAnticipationMs),
                                 std::min(previous->mStartMs + mMinLyricHighlightMs, previous->mEndMs));
        bool quick = (lyric->mStartMs - shiftMs - mLyricShiftMs) < mLyricShiftAnticipationMs;
        (lead ? mLeadShifts : mHarmonyShifts)
            .push_back({mStaticPhraseMarginX - previous->mPos.x - previous->mWidth, shiftMs, quick});
      }
      if (isStatic && lyric->mAfterDeploy != -1) {
        RndGroup* deployGroup = lead ? mDir->mLeadDeployGroup : mDir->mHarmonyDeployGroup;
        for (int j = mNextDeploySection[row]; j <= lyric->mAfterDeploy && j < int(sections.size()); j++) {
          int k = lyric->mAfterDeploy - j;
          // Continues the example with x = 33: section 3 has k = 1 and runs from 20 to 23, section
          // 4 has k = 0 and runs from 26 to 29.
          float step = float(k) * (mStaticDeployXSize + mStaticDeployBufferX);
          float x0 = lyric->mPos.x - mStaticDeployXSize - mStaticPhraseMarginX - step;
          float x1 = lyric->mPos.x - 2 * mStaticPhraseMarginX - step;
          const auto& s = sections[size_t(j)];
          if (k > 0) {
            // Between two zones the row waits for the next to start, but at least one shift time
            // after this one ends. An end at 4000 with a shift of 300 gives 6000 for a start at
            // 6000, and 4300 for a start at 4100.
            float nextStart = j + 1 < int(sections.size()) ? sections[size_t(j + 1)].first : s.second;
            (lead ? mLeadShifts : mHarmonyShifts)
                .push_back({-x1 - mStaticDeployBufferX, std::max(s.second + mLyricShiftMs, nextStart), false});
          } else {
            (lead ? mLeadShifts : mHarmonyShifts).push_back({-x1, s.second, false});
          }
          BuildDeployTube(row, x0, x1, deployGroup, true, s.first, s.second);
          mNextDeploySection[row] = j + 1;
        }
      }
      previous = lyric;
    }
    plate->CheckSync();
  }

  // Freestyle after the row's last words: the zones follow the text and the row shifts to each.
  if (isStatic && nextPhrase >= int(phrases.size()) && mNextDeploySection[row] < int(sections.size())) {
    std::deque<LyricShift>& shifts = lead ? mLeadShifts : mHarmonyShifts;
    RndGroup* deployGroup = lead ? mDir->mLeadDeployGroup : mDir->mHarmonyDeployGroup;
    float end = rowNextX;
    if (latest) shifts.push_back({mStaticPhraseMarginX - end - mStaticDeployBufferX, latest->mEndMs, false});
    for (int j = mNextDeploySection[row]; j < int(sections.size()); j++) {
      const auto& s = sections[size_t(j)];
      float x0 = end + mStaticDeployBufferX;
      // With the row ending at 40 and the sizes used above, the zone runs from 41 to 44, as long
      // as those between words.
      end = x0 + mStaticDeployXSize - mStaticPhraseMarginX;
      shifts.push_back({-end, s.second, false});
      if (j + 1 < int(sections.size())) {
        shifts.push_back({mStaticPhraseMarginX - end - mStaticDeployBufferX,
                          std::max(s.second + mLyricShiftMs, sections[size_t(j + 1)].first), false});
      }
      BuildDeployTube(row, x0, end, deployGroup, true, s.first, s.second);
      mNextDeploySection[row] = j + 1;
    }
    rowNextX = end;
  }
}
