// PracticeSectionProvider: the chart's section markers, their bounds and the list messages.
#include "gameplay/PracticeSectionProvider.h"

#include <cstring>

#include "gameplay/GameConfig.h"
#include "gameplay/MetaPerformer.h"
#include "gameplay/SongMgr.h"
#include "math/TempoMap.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "ui/UILabel.h"
#include "util/FileStream.h"
#include "util/MakeString.h"

namespace {
constexpr char kSectionPrefix[] = "[section ";
constexpr int kMaxNameChars = 255;
}  // namespace

// Keeps the highest tick rather than the latest, so an event at a lower tick, as at the start of a
// further track, does not pull the end back.
void MidiSectionLister::OnMidiMessage(int tick, unsigned char, unsigned char, unsigned char) {
  if (tick > mLastTick) mLastTick = tick;
}

void MidiSectionLister::OnText(int tick, const char* text, unsigned char type) {
  constexpr size_t kPrefixChars = sizeof(kSectionPrefix) - 1;
  // Only the first "[end]" counts, because mEndTick is negative only until one is found.
  if (type == 1 && mEndTick < 0 && std::strcmp(text, "[end]") == 0) mEndTick = tick;
  if (type != 1 || std::strncmp(text, kSectionPrefix, kPrefixChars) != 0) return;
  // "[section NAME]": the second word, its closing bracket dropped.
  const char* p = text + kPrefixChars;
  while (*p == ' ' || *p == '\t') p++;
  size_t n = 0;
  while (p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '\n' && p[n] != '\r' && n < size_t(kMaxNameChars)) n++;
  // The count includes the closing bracket: "[section verse]" gives n = 6 and the name "verse",
  // while "[section ]" gives n = 1, which leaves no name once the bracket is dropped.
  if (n < 2) {
    Error(MakeString("the section marker \"%s\" names no section", text), tick);
    return;
  }
  char name[kMaxNameChars + 1];
  // n is at most kMaxNameChars, so the copy and its terminator fit in the buffer.
  std::memcpy(name, p, n - 1);
  name[n - 1] = 0;
  PracticeSection s;
  s.mName = Symbol(name);
  s.mStartTick = tick;
  TempoMap* tempo = mReader ? mReader->GetTempoMap() : nullptr;
  s.mStartMs = tempo ? tempo->TickToTime(float(tick)) : 0.0f;
  // Only the start is known here; Build fills in the end once the following marker has been read.
  mSections.push_back(s);
}

PracticeSectionProvider::PracticeSectionProvider() {
  mSections.reserve(kReservedSections);
  SetName("practice_section_provider", ObjectDir::sMainDir);
}

// Build starts with this as well, so a start section chosen before the list is rebuilt goes back
// to 0.
void PracticeSectionProvider::Clear() {
  mSections.clear();
  mStartSection = 0;
  mFullSong = PracticeSection();
}

void PracticeSectionProvider::InitData(RndDir*) {
  Clear();
  MetaPerformer* mp = MetaPerformer::Current();
  const char* file = mp && TheSongMgr ? TheSongMgr->MidiFile(mp->Song()) : "";
  if (!*file) {
    TheDebug.Notify(kNoticeGame, "%s: no chart for the current song; only the whole song is listed", PathName(this));
    Build(nullptr, nullptr);
    return;
  }
  FileStream chart(file, FileStream::kRead, false);
  // No return here: Build checks the stream again, skips the reading and still sets up the whole
  // song.
  if (chart.Fail()) {
    TheDebug.Notify(kNoticeGame, "%s: the chart %s cannot be read; only the whole song is listed", PathName(this),
                    file);
  }
  Build(&chart, file);
}

void PracticeSectionProvider::ReadSections(BinStream& chart, const char* name) { Build(&chart, name); }

// The lister appends to mSections while the reader runs, and a second pass then closes each
// section at the start of the next. Starts at ticks 0, 1920 and 3840 with a last tick of 5760 give
// ends at 1920, 3840 and 5760.
void PracticeSectionProvider::Build(BinStream* chart, const char* name) {
  Clear();
  MidiSectionLister lister(mSections);
  if (chart && !chart->Fail()) {
    MidiReader reader(*chart, lister, name ? name : "");
    reader.ReadAllTracks();
    TempoMap* tempo = reader.GetTempoMap();
    lister.SetEndMs(tempo ? tempo->TickToTime(float(lister.LastTick())) : 0.0f);
  }
  static const Symbol kFullSong("full_song");
  mFullSong.mName = kFullSong;
  mFullSong.mStartTick = 0;
  mFullSong.mEndTick = lister.LastTick();
  mFullSong.mStartMs = 0.0f;
  mFullSong.mEndMs = lister.EndMs();
  mFullSong.mLocked = false;
  for (size_t i = 0; i < mSections.size(); i++) {
    PracticeSection& s = mSections[i];
    bool last = i + 1 == mSections.size();
    s.mEndTick = last ? mFullSong.mEndTick : mSections[i + 1].mStartTick;
    s.mEndMs = last ? mFullSong.mEndMs : mSections[i + 1].mStartMs;
    s.mLocked = false;
  }
}

// The reference points into the provider's own data, so a later Clear or Build changes or
// invalidates it.
const PracticeSection& PracticeSectionProvider::GetSection(int section) const {
  if (section < 0) return mFullSong;
  if (section >= NumSections()) {
    TheDebug.Notify(kNoticeGame, "%s: no section %d among %d; the whole song counts", PathName(this), section,
                    NumSections());
    return mFullSong;
  }
  return mSections[size_t(section)];
}

// Row 0 is the whole song, which GetSection returns for -1; row 1 is section 0.
void PracticeSectionProvider::Text(int, int data, UIListLabel*, UILabel* label) const {
  if (label) label->SetTextToken(GetSection(data - 1).mName);
}

bool PracticeSectionProvider::IsActive(int data) const {
  // This compares rows, not section indices: a start of 3 turns off rows 0 to 2, the whole song
  // among them.
  if (data < mStartSection) return false;
  return !GetSection(data - 1).mLocked;
}

Symbol PracticeSectionProvider::SectionAfterLast() const {
  int first = -1, last = -1;
  if (TheGameConfig) TheGameConfig->GetPracticeSections(first, last);
  // Without a game config last stays -1 and the result is an empty symbol. With five sections, a
  // last of 3 names section 4, and a last of 4 has nothing after it.
  if (last < 0 || last + 1 >= NumSections()) return Symbol();
  return mSections[size_t(last + 1)].mName;
}

BEGIN_HANDLERS(PracticeSectionProvider)
  HANDLE_EXPR(section_after_last, SectionAfterLast())
  HANDLE_ACTION(set_start_section, SetStartSection(_msg->Int(2)))
  HANDLE_ACTION(init_sections, InitData(nullptr))
  HANDLE_EXPR(get_section_start_ms, GetSectionStartMs(_msg->Int(2)))
  HANDLE_EXPR(get_section_end_ms, GetSectionEndMs(_msg->Int(2)))
  HANDLE_EXPR(num_data, NumData())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(PracticeSectionProvider)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
