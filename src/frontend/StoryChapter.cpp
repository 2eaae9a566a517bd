// StoryChapter: reading a chapter from the story's configuration, its queries and messages.
#include "frontend/StoryChapter.h"

#include "gameplay/SongMgr.h"
#include "platform/Debug.h"
#include "ui/UILabel.h"
#include "util/Locale.h"

// Builds a story chapter from its configuration array and answers questions about it. The
// constructor copies the song and media lists and the optional fields once; the queries, the label
// call and the script handlers then read those members, and the venue comes from the song library.
// ChapterData owns the chapter objects and frees them at its end.
int StoryChapter::s_iMaxStarsPerSong = 5;

namespace {
// Every element from 1 of the keyed list, as symbols.
void ReadSymbols(DataArray* config, Symbol key, std::vector<Symbol>& out) {
  DataArray* list = config->FindArray(key, false);
  // A missing list adds nothing. Element 0 is the key itself, so (songs a b) gives a and b.
  if (!list) return;
  for (int i = 1; i < list->Size(); i++) out.push_back(list->ForceSym(i));
}
}  // namespace

StoryChapter::StoryChapter(int chapterNumber, SongMgr& songs, DataArray* config, bool bonus)
    : mSongMgr(songs), mChapterNumber(chapterNumber), mBonus(bonus) {
  if (!config) return;
  static const Symbol kSongs("songs"), kBonusSongs("bonus_songs"), kBonusMedia("bonus_media"), kId("id"),
      kContext("context"), kLoadingScreen("loading_screen"), kVideo("video"),
      kForPlaying("accomplishment_for_playing"), kForCompleting("accomplishment_for_completing"),
      kBackArt("back_art");
  ReadSymbols(config, kSongs, mSongs);
  ReadSymbols(config, kBonusSongs, mBonusSongs);
  ReadSymbols(config, kBonusMedia, mBonusMedia);
  mName = config->ForceSym(0);
  int id = 0;
  // The name has to be read before this, since the id is registered under it. A bonus chapter
  // without an id passes without a notice.
  if (config->FindData(kId, id, false)) {
    songs.TakeSongID(mName, id);
  } else if (!bonus) {
    // Without an id the challenge's results are stored under song id 0.
    TheDebug.Notify(kNoticeStory, "chapter %s has no id%s", mName.Str(), DataWhere(config));
  }
  // The remaining keys are optional: one that is absent leaves its member at the default, such as
  // 0 for the context or null for the loading screen.
  config->FindData(kContext, mContext, false);
  config->FindData(kLoadingScreen, mLoadingScreen, false);
  config->FindData(kVideo, mVideo, false);
  config->FindData(kForPlaying, mAccomplishmentForPlaying, false);
  config->FindData(kForCompleting, mAccomplishmentForCompleting, false);
  config->FindData(kBackArt, mBackArt, false);
}

const char* StoryChapter::DisplayName() const { return Localize(mName, nullptr); }

bool StoryChapter::HasSong(Symbol song) const {
  for (Symbol s : mSongs) {
    if (s == song) return true;
  }
  return false;
}

// The empty check comes first because front() on an empty vector is undefined.
Symbol StoryChapter::GetVenue() const { return mSongs.empty() ? Symbol() : mSongMgr.Venue(mSongs.front()); }

void StoryChapter::ApplyChapterName(UILabel* label) const {
  if (label) label->SetTextToken(mName);
}

BEGIN_HANDLERS(StoryChapter)
  HANDLE_EXPR(display_name, DisplayName())
  HANDLE_EXPR(chapter_name, mName)
  HANDLE_EXPR(first_song, GetSong(0))
  HANDLE_EXPR(is_bonus_chapter, mBonus ? 1 : 0)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(StoryChapter)
  SYNC_PROP_SET(chapter_name, mName, mName = Symbol(_val.Str()))
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS

ChapterData::~ChapterData() {
  for (StoryChapter* c : mChapters) delete c;
  // Deleting a null bonus chapter does nothing.
  delete mBonusChapter;
}
