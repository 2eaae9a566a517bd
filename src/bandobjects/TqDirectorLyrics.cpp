// TqDirector: the dreamscape's venue lyrics: the song's syllables joined into lyrics, each handed
// to the next free lyric display of the venue a little before its time, and the displays'
// placement recorded per lyric camera shot.
#include <algorithm>
#include <cstring>

#include "bandobjects/TqDirector.h"
#include "bandobjects/TqSongPref.h"
#include "render/Font.h"
#include "render/Group.h"
#include "render/PropAnim.h"
#include "script/Msg.h"
#include "script/Task.h"
#include "util/MakeString.h"
#include "world/WorldDir.h"

namespace {
// The markup a chart puts after a syllable.
bool DirectorLyricMarkup(char c) { return std::strchr("#$%*+^/", c) != nullptr && c != '\0'; }

float DirectorLyricNow() { return TheTaskMgr.Seconds(TaskMgr::kTimeRefVideo); }

// Every display's script type answers these three.
void DirectorLyricSend(RndDir* display, const char* what, const DataNode& arg) {
  // One message object serves every call, so its type and argument are rewritten first. The
  // argument goes back to 0 afterwards, so no lyric text or font object stays referenced between
  // calls.
  static Message& sMsg = *new Message(Symbol(), 0);
  sMsg.SetType(Symbol(what));
  sMsg.Arg(0) = arg;
  display->HandleType(sMsg);
  sMsg.Arg(0) = DataNode(0);
}

}  // namespace

// Returns -1 for a category without the prefix, which callers take as "no lyric shot". The prefix
// followed by "12" gives 12, reading stops at the first non-digit, and a prefix with no digits
// gives 0.
int TqDirector::LyricShotNumber(Symbol category) {
  const size_t prefix = std::strlen(kLyricShotPrefix);
  if (std::strncmp(category.Str(), kLyricShotPrefix, prefix) != 0) return -1;
  int n = 0;
  // The limit is tested before the multiplication, so n reaches at most 99999999 * 10 + 9 =
  // 999999999 and cannot overflow an int. Further digits are read but dropped.
  for (const char* s = category.Str() + prefix; *s >= '0' && *s <= '9'; s++) {
    // Held below any frame a song reaches.
    if (n < 100000000) n = n * 10 + (*s - '0');
  }
  return n;
}

// Strips markup from the end only, so "love#" becomes "love" and a text of markup alone becomes
// empty. A hyphen is not markup: "hel-#" becomes "hel-", and OnAddLyrics needs that hyphen to join
// syllables.
void TqDirector::MassageLyric(String& to, const char* from) {
  size_t n = std::strlen(from);
  while (n > 0 && DirectorLyricMarkup(from[n - 1])) n--;
  // The text is longer than n here, so from[n] is a readable byte. Stepping back over UTF-8
  // continuation bytes leaves the cut just before a whole character.
  if (n > size_t(kMaxSyllable)) {
    n = kMaxSyllable;
    // Not through the middle of a character.
    while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80) n--;
  }
  to = from;
  to.erase(int(n));
}

DataNode TqDirector::OnAddLyrics(DataArray* msg) {
  if (msg->Size() < 4) return DataNode(0);
  const char* text = msg->Node(2).Evaluate().TextOrNull();
  String syllable;
  MassageLyric(syllable, text ? text : "");
  if (syllable.empty()) return DataNode(0);
  // The index PollLyrics holds may no longer fit the longer list, so it is looked up again on the
  // next poll.
  mResetLyrics = true;
  const float time = msg->Float(3);
  if (!mLyrics.empty()) {
    String& last = mLyrics.back().text;
    // A trailing hyphen means the word goes on: "hel-" at 10.0 and "lo" at 10.4 become "hello",
    // keeping the time 10.0. Had the second been "lo-", its hyphen would stay and join the next
    // syllable too.
    if (!last.empty() && last.rindex(-1) == '-') {
      last.erase(last.length() - 1);
      last += syllable;
      return DataNode(0);
    }
  }
  mLyrics.push_back({syllable, time});
  return DataNode(0);
}

DataNode TqDirector::OnClearLyrics(DataArray*) {
  mLyrics.clear();
  mResetLyrics = true;
  return DataNode(0);
}

void TqDirector::ResetLyricsPointer() {
  // The binary search needs mLyrics in ascending time. OnAddLyrics appends without sorting, so
  // syllables must arrive in song order.
  auto next = std::lower_bound(mLyrics.begin(), mLyrics.end(), DirectorLyricNow(), LyricsComp);
  mNextLyric = size_t(next - mLyrics.begin());
  mResetLyrics = false;
}

void TqDirector::PollLyrics() {
  if (mResetLyrics) ResetLyricsPointer();
  if (mNextLyric >= mLyrics.size()) return;
  const Lyric& lyric = mLyrics[mNextLyric];
  // With a lead time of 0.5, a lyric timed at 12.0 is handed out from 11.5 on.
  if (DirectorLyricNow() < lyric.time - mLyricLeadTime) return;
  // One lyric a frame; once every display holds one, the rest pass unshown.
  if (mNextLyricDir >= 0 && mNextLyricDir < mVenueLyrics.size()) {
    auto it = mVenueLyrics.begin();
    for (int i = 0; i < mNextLyricDir; i++) ++it;
    RndDir* display = *it;
    // The text goes in before the display is shown, so the display never appears with its previous
    // lyric, and the transition then plays on the new text.
    DirectorLyricSend(display, "set_text", DataNode(lyric.text.c_str()));
    display->SetShowing(true);
    DirectorLyricSend(display, "play_transition", DataNode(mLyricTransition));
    // Displays are not reused within a run: with three of them the index goes 0, 1, 2, -1, and
    // only OnDisplayLyricsStart sets it back to 0.
    mNextLyricDir = mNextLyricDir + 1 < mVenueLyrics.size() ? mNextLyricDir + 1 : -1;
  }
  mNextLyric++;
}

DataNode TqDirector::OnDisplayLyricsStart(DataArray*) {
  if (!IsDreamscape() || !mLyricFont) return DataNode(0);
  mLyricsShowing = true;
  if (mVenueLyricGroup) mVenueLyricGroup->SetShowing(true);
  mNextLyricDir = mVenueLyrics.empty() ? -1 : 0;
  // Looking up the position now skips lyrics whose time has passed. The displays themselves stay
  // hidden until PollLyrics gives each one a lyric.
  ResetLyricsPointer();
  return DataNode(0);
}

DataNode TqDirector::OnDisplayLyricsStop(DataArray*) {
  if (!IsDreamscape()) return DataNode(0);
  mLyricsShowing = false;
  for (RndDir* d : mVenueLyrics) d->SetShowing(false);
  // With -1 PollLyrics keeps stepping through the lyrics as they come due but shows none.
  mNextLyricDir = -1;
  if (mVenueLyricGroup) mVenueLyricGroup->SetShowing(false);
  return DataNode(0);
}

bool TqDirector::ValidLyricPart(Symbol part) const {
  if (part == "PART VOCALS") return true;
  return mSongPref && part == mSongPref->GetLyricPart();
}

DataNode TqDirector::OnListLyricTransitions(DataArray*) {
  DataArrayPtr out;
  out->Resize(1);
  out->Node(0) = DataNode("");
  // The first display stands for them all: only its transition group is listed. Entry 0 is an
  // empty name, and it is the only entry when there is no display or group.
  RndDir* first = mVenueLyrics.empty() ? nullptr : mVenueLyrics.front();
  RndGroup* transitions = first ? first->Find<RndGroup>("transitions.grp", false) : nullptr;
  if (transitions) {
    for (Cvn::Object* o : transitions->Objects()) {
      if (!dynamic_cast<RndAnimatable*>(o)) continue;
      out->Resize(out->Size() + 1);
      out->Node(out->Size() - 1) = DataNode(o->Name());
    }
  }
  return DataNode(out);
}

const char* TqDirector::VenueLyricFont() const {
  if (!mSongPref || mSongPref->GetDreamscapeFont() == Symbol("none")) return nullptr;
  return MakeString("%s.font", mSongPref->GetDreamscapeFont().Str());
}

void TqDirector::ResetVenueLyrics() {
  mVenueLyricGroup = TheWorld ? TheWorld->Find<RndGroup>("venue_lyrics.grp", false) : nullptr;
  mVenueLyrics.clear();
  if (!mVenueLyricGroup) return;
  mVenueLyricGroup->SetShowing(false);
  std::list<RndDrawable*> children;
  mVenueLyricGroup->ListDrawChildren(children);
  for (RndDrawable* d : children) {
    RndDir* display = dynamic_cast<RndDir*>(d);
    if (!display) continue;
    // The draw order of the group is the order in which PollLyrics fills the displays.
    mVenueLyrics.push_back(display);
    display->SetShowing(false);
    DirectorLyricSend(display, "set_font", DataNode(static_cast<Cvn::Object*>(mLyricFont.Ptr())));
  }
}

void TqDirector::RecordLyricConfig() {
  const int shot = LyricShotNumber(mShot);
  if (!IsDreamscape() || !mLyricConfigAnim || shot < 0) return;
  // The shot number doubles as the animation frame: shot 12 is keyed at frame 12, and SetShot
  // moves the same animation to frame 12 when that shot is called.
  const float frame = float(shot);
  static const struct {
    const char* prop;
    int type;
  } kPlacement[] = {{"position", PropKeys::kVector3}, {"rotation", PropKeys::kQuat}, {"scale", PropKeys::kVector3}};
  for (RndDir* display : mVenueLyrics) {
    for (const auto& p : kPlacement) {
      DataArrayPtr path;
      path->Resize(1);
      path->Node(0) = DataNode(Symbol(p.prop));
      if (PropKeys* keys = mLyricConfigAnim->AddKeys(display, path.Ptr(), p.type)) keys->SetKey(frame);
    }
  }
}
