// StoryChapter and ChapterData: a chapter of the story (its songs, what completing it brings and
// what the story screens show for it) and the container of the story's numbered chapters, its
// bonus chapter and the videos free from the start. A chapter's name is also the symbol of its
// chapter challenge, all of its songs played in a row, which the song library knows by an id
// like a song.
#pragma once

#include <vector>

#include "platform/Debug.h"
#include "script/Object.h"
#include "util/String.h"

class SongMgr;
class UILabel;

// Story mode's notices: its configuration, a band's record, a peer's copy of it.
inline constexpr NoticeArea kNoticeStory{"story"};

class StoryChapter : public virtual Cvn::Object {
  OBJ_CLASS_NAME(StoryChapter)

  // With a null configuration only the defaults, the number and the bonus flag are set.
  StoryChapter(int chapterNumber, SongMgr& songs, DataArray* config, bool bonus);
  ~StoryChapter() override {}

  Symbol ChapterName() const { return mName; }
  // The localized text of the name.
  const char* DisplayName() const;
  const char* BackArt() const { return mBackArt.c_str(); }
  Symbol Video() const { return mVideo; }
  bool IsBonusChapter() const { return mBonus; }
  // 1 to n in configuration order, 0 for the bonus chapter.
  int ChapterNumber() const { return mChapterNumber; }
  int Context() const { return mContext; }
  // Null when the chapter has none.
  const char* LoadingScreen() const { return mLoadingScreen; }

  int NumSongs() const { return int(mSongs.size()); }
  // The empty symbol for an index out of range.
  Symbol GetSong(int i) const { return At(mSongs, i); }
  const std::vector<Symbol>& Songs() const { return mSongs; }
  bool HasSong(Symbol song) const;
  int NumBonusSongs() const { return int(mBonusSongs.size()); }
  Symbol GetBonusSong(int i) const { return At(mBonusSongs, i); }
  int NumBonusMedia() const { return int(mBonusMedia.size()); }
  Symbol GetBonusMedia(int i) const { return At(mBonusMedia, i); }
  // The venue of the chapter's first song.
  Symbol GetVenue() const;

  bool HasAccomplishmentForPlaying() const { return !mAccomplishmentForPlaying.Null(); }
  bool HasAccomplishmentForCompleting() const { return !mAccomplishmentForCompleting.Null(); }
  Symbol GetAccomplishmentForPlaying() const { return mAccomplishmentForPlaying; }
  Symbol GetAccomplishmentForCompleting() const { return mAccomplishmentForCompleting; }

  // The gameplay rules a chapter could change; no chapter changes them.
  bool GetNoSurge() const { return mNoSurge; }
  bool GetNoCrowdMeter() const { return mNoCrowdMeter; }
  bool GetNoBackFromBrink() const { return mNoBackFromBrink; }
  int GetWinMetric() const { return mWinMetric; }

  // The most stars a chapter song can earn; 5 until the story's configuration sets it.
  static int MaxStarsPerSong() { return s_iMaxStarsPerSong; }
  static void SetMaxStarsPerSong(int stars) { s_iMaxStarsPerSong = stars; }

  // The label shows the name as a token.
  void ApplyChapterName(UILabel* label) const;

 private:
  static Symbol At(const std::vector<Symbol>& list, int i) {
    return i >= 0 && i < int(list.size()) ? list[size_t(i)] : Symbol();
  }

  Symbol mName;
  std::vector<Symbol> mSongs;
  String mBackArt;
  Symbol mVideo;
  Symbol mAccomplishmentForPlaying;
  Symbol mAccomplishmentForCompleting;
  SongMgr& mSongMgr;
  const char* mLoadingScreen = nullptr;  // the configuration's text
  int mChapterNumber;
  bool mBonus;
  bool mNoSurge = false;
  bool mNoCrowdMeter = false;
  bool mNoBackFromBrink = false;
  int mWinMetric = 0;
  int mContext = 0;
  std::vector<Symbol> mBonusSongs;
  std::vector<Symbol> mBonusMedia;

  static int s_iMaxStarsPerSong;
};

class ChapterData {
 public:
  ChapterData() {}
  virtual ~ChapterData();
  ChapterData(const ChapterData&) = delete;
  ChapterData& operator=(const ChapterData&) = delete;

  // Owned, in configuration order: the chapter at position i has number i + 1.
  std::vector<StoryChapter*> mChapters;
  // Owned; number 0. Null only before the story has read its configuration.
  StoryChapter* mBonusChapter = nullptr;
  std::vector<Symbol> mFreeVideos;
};
