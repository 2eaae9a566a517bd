// The five sorts: the nodes each makes, with their comparators, tokens and localize flags.
#include "frontend/songselect/SongSorts.h"

#include "frontend/songselect/SongRecord.h"
#include "frontend/songselect/SongSortMgr.h"
#include "gameplay/SongMgr.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "util/Locale.h"
#include "util/MakeString.h"

// Builds the nodes of the five song orderings. In each sort the song node gets a comparator with
// its own group key and title, while the shortcut and header made from that song get the same
// group key with kNoSortTitle as title, plus a token naming the group. The difficulty and title
// sorts read the key back from the song node's comparator and the others from its record, so a
// group always follows the song it is made for. SongSortByDiff::Init must run before that sort
// makes song nodes, because they read the static part it sets. Each node deletes its comparator,
// so no two nodes may share one.
Symbol SongSortByDiff::part;

namespace {
// Without a song manager or a record this gives kNoSortTitle, the same title the shortcut and
// header nodes carry.
const char* Title(const SongRecord* r) { return TheSongMgr && r ? TheSongMgr->SongName(r->ShortName()) : kNoSortTitle; }
}  // namespace

// ---- By difficulty --------------------------------------------------------------------------------

void SongSortByDiff::Init() { part = TheSongSortMgr ? TheSongSortMgr->FindRelevantPart() : Symbol("band"); }

// Takes tier and rank for the current part. With part guitar, a song with guitar rank 0 but bass
// rank 150 and bass tier 2 is filed under tier 2; if both ranks are 0 it gets tier -1.
SongSortNode* SongSortByDiff::NewSongNode(SongRecord* r) const {
  static const Symbol kGuitar("guitar"), kBass("bass");
  int tier = r->GetTier(part);
  float rank = r->GetRank(part);
  if (part == kGuitar && rank == 0.0f) {
    tier = r->GetTier(kBass);
    rank = r->GetRank(kBass);
  }
  // The rank decides whether the part exists, whatever tier the record reports. Tier -1 is what
  // DiffToken turns into no_part.
  if (rank == 0.0f) tier = -1;
  return new SongSortNode(r, new DifficultyCmp(tier, rank, Title(r)));
}

namespace {
// Reads the tier from the comparator instead of the record, so the guitar to bass fallback in
// NewSongNode also holds for the groups. A node without a difficulty comparator counts as -1.
int DiffTier(const SongSortNode* song) {
  const DifficultyCmp* c = song->Cmp() ? song->Cmp()->GetDifficultyCmp() : nullptr;
  return c ? c->mTier : -1;
}
Symbol DiffToken(int tier) {
  // Tested before the manager is used, so the no_part group has its token even without a song
  // manager; any other tier then gets an empty one.
  if (tier == -1) return Symbol("no_part");
  return TheSongMgr ? TheSongMgr->RankTierToken(tier) : Symbol();
}
}  // namespace

ShortcutNode* SongSortByDiff::NewShortcutNode(SongSortNode* song) const {
  const int tier = DiffTier(song);
  // Rank 0 does not mean a missing part here: the tier is passed on as already settled, so a tier
  // 3 song makes a tier 3 group.
  return new ShortcutNode(new DifficultyCmp(tier, 0.0f, kNoSortTitle), DiffToken(tier), true);
}

HeaderSortNode* SongSortByDiff::NewHeaderNode(SongSortNode* song) const {
  const int tier = DiffTier(song);
  return new HeaderSortNode(new DifficultyCmp(tier, 0.0f, kNoSortTitle), DiffToken(tier), true);
}

// ---- By title -------------------------------------------------------------------------------------

void SongSortBySong::Init() {
  static const Symbol kSongSelect("song_select"), kAlpha("alpha_shortcuts");
  // Entry 0 of the array makes no bucket; the loop starts at 1.
  DataArray* buckets = SystemConfig(kSongSelect, kAlpha);
  // Without the buckets configured, each first character met makes its own.
  for (int i = 1; buckets && i < buckets->Size(); i++) {
    if (buckets->Node(i).Type() != kDataSymbol && buckets->Node(i).Type() != kDataString) continue;
    Symbol b(buckets->Str(i));
    // Appends without clearing, so mShortcuts must be empty beforehand or each bucket would appear
    // twice. The bucket serves both as sort key and as token, and is shown unlocalized.
    mShortcuts.push_back(new ShortcutNode(new SongCmp(kNoSortTitle, b), b, false));
  }
}

SongSortNode* SongSortBySong::NewSongNode(SongRecord* r) const {
  const char* title = Title(r);
  // The bucket key comes from the same title the comparator sorts by, so the two cannot disagree.
  return new SongSortNode(r, new SongCmp(title, FirstChar(title, false)));
}

namespace {
// Takes the key NewSongNode stored, so the group's key and token match the song's without working
// out the first character again.
Symbol FirstOf(const SongSortNode* song) {
  const SongCmp* c = song->Cmp() ? song->Cmp()->GetSongCmp() : nullptr;
  return c ? c->mFirstChar : Symbol();
}
}  // namespace

ShortcutNode* SongSortBySong::NewShortcutNode(SongSortNode* song) const {
  return new ShortcutNode(new SongCmp(kNoSortTitle, FirstOf(song)), FirstOf(song), false);
}

HeaderSortNode* SongSortBySong::NewHeaderNode(SongSortNode* song) const {
  return new HeaderSortNode(new SongCmp(kNoSortTitle, FirstOf(song)), FirstOf(song), false);
}

// ---- By album -------------------------------------------------------------------------------------

SongSortNode* SongSortByAlbum::NewSongNode(SongRecord* r) const {
  return new SongSortNode(r, new AlbumCmp(r->AlbumTrackNumber(), Title(r), r->DateReleased(), r->AlbumName()));
}

namespace {
// Makes a new comparator on each call, because the shortcut and the header each delete their own.
AlbumCmp* AlbumGroup(const SongSortNode* song) {
  const SongRecord* r = song->Record();
  return new AlbumCmp(r->AlbumTrackNumber(), kNoSortTitle, r->DateReleased(), r->AlbumName());
}
Symbol AlbumToken(const SongSortNode* song) {
  const SongRecord* r = song->Record();
  // Track number -1 marks a song that belongs to no album; all of these share one token.
  if (r->AlbumTrackNumber() == -1) return Symbol("all_singles");
  // The year is part of the token: an album "Blue" released in 1999 gives "Blue, 1999".
  return Symbol(MakeString("%s, %i", r->AlbumName(), r->DateReleased().Year()));
}
}  // namespace

ShortcutNode* SongSortByAlbum::NewShortcutNode(SongSortNode* song) const {
  Symbol token = AlbumToken(song);
  // Only all_singles is a token to translate; an album's name and year are already display text.
  return new ShortcutNode(AlbumGroup(song), token, token == Symbol("all_singles"));
}

HeaderSortNode* SongSortByAlbum::NewHeaderNode(SongSortNode* song) const {
  Symbol token = AlbumToken(song);
  return new HeaderSortNode(AlbumGroup(song), token, token == Symbol("all_singles"));
}

// ---- By vocal parts -------------------------------------------------------------------------------

SongSortNode* SongSortByVocalParts::NewSongNode(SongRecord* r) const {
  return new SongSortNode(r, new VocalPartsCmp(r->VocalParts(), Title(r)));
}

namespace {
// A song with 3 vocal parts gives vocal_parts_3, so each possible count needs its own localized
// text.
Symbol PartsToken(const SongSortNode* song) { return Symbol(MakeString("vocal_parts_%i", song->Record()->VocalParts())); }
}  // namespace

ShortcutNode* SongSortByVocalParts::NewShortcutNode(SongSortNode* song) const {
  return new ShortcutNode(new VocalPartsCmp(song->Record()->VocalParts(), kNoSortTitle), PartsToken(song), true);
}

HeaderSortNode* SongSortByVocalParts::NewHeaderNode(SongSortNode* song) const {
  return new HeaderSortNode(new VocalPartsCmp(song->Record()->VocalParts(), kNoSortTitle), PartsToken(song), true);
}

// ---- By venue -------------------------------------------------------------------------------------

VenueCmp* SongSortByVenue::MakeVenueCmp(const SongRecord* r, Symbol venue, const char* title) const {
  static const Symbol kVenues("venues");
  // Stays -1 when there is no venue configuration or the venue is not in it. Otherwise it is the
  // position in the array, counted from entry 0.
  int index = -1;
  if (DataArray* venues = SystemConfig(kVenues)) {
    for (int i = 0; i < venues->Size(); i++) {
      // The type is checked before the symbol is read. Entries of other types are passed over but
      // still count towards the index.
      if (venues->Node(i).Type() == kDataSymbol && venues->LiteralSym(i) == venue) {
        index = i;
        break;
      }
    }
  }
  // For a shortcut or header the release date is that of the song it was made from.
  return new VenueCmp(Localize(venue, nullptr), index, title, r->DateReleased());
}

namespace {
// Without a song manager every song has the empty venue and so the same token.
Symbol VenueOf(const SongRecord* r) { return TheSongMgr ? TheSongMgr->Venue(r->ShortName()) : Symbol(); }
}  // namespace

SongSortNode* SongSortByVenue::NewSongNode(SongRecord* r) const {
  return new SongSortNode(r, MakeVenueCmp(r, VenueOf(r), Title(r)));
}

ShortcutNode* SongSortByVenue::NewShortcutNode(SongSortNode* song) const {
  Symbol venue = VenueOf(song->Record());
  return new ShortcutNode(MakeVenueCmp(song->Record(), venue, kNoSortTitle), venue, true);
}

HeaderSortNode* SongSortByVenue::NewHeaderNode(SongSortNode* song) const {
  Symbol venue = VenueOf(song->Record());
  return new HeaderSortNode(MakeVenueCmp(song->Record(), venue, kNoSortTitle), venue, true);
}
