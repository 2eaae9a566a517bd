// StoryFixture: a story of three chapters and an encore over a small song library, every kind of
// memorabilia, three prizes and two hints, with the profile owner and the accomplishments the
// story's records reach recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/AccomplishmentManager.h"
#include "frontend/Achievements.h"
#include "frontend/ProfileMgr.h"
#include "frontend/Story.h"
#include "frontend/StoryPerformer.h"
#include "gameplay/BandUser.h"
#include "gameplay/BandUserMgr.h"
#include "gameplay/SongMgr.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "support/ScopedConfig.h"
#include "util/MemStream.h"

// Chapter c1 (s1 s2 s3), c2 (s4 s5 s6 s7), c3 (s8 s1 s2); the encore plays b1, unlocked with c2.
// Photos: kinds 0 and 1 under s1, 0 under s4, 2 under each chapter, 3 and 4 under c1, 5 under b1;
// 9 photos, 8 of them not bonus. Prizes after 2 photos (a film), 4 (the bonus song b2) and never.
inline const char* const kStoryConfig = R"(
(song_mgr)
(story
   (default_difficulty 1)
   (max_stars_per_song 5)
   (chapter_data
      (chapters
         (c1 (id 101) (songs s1 s2 s3) (video c1_video) (loading_screen "c1_loading")
            (accomplishment_for_playing acc_c1_played) (accomplishment_for_completing acc_c1_done))
         (c2 (id 102) (songs s4 s5 s6 s7) (bonus_songs b1) (bonus_media c2_film))
         (c3 (id 103) (songs s8 s1 s2)))
      (bonus_chapter (id 104) (songs b1))
      (free_videos intro_movie))
   (bonuses
      (memorabilia
         (m_s1_three (unlock_info (unlock_type 0) (unlock_source s1)))
         (m_s1_master (unlock_info (unlock_type 1) (unlock_source s1)))
         (m_s4_three (unlock_info (unlock_type 0) (unlock_source s4)))
         (m_c1_done (unlock_info (unlock_type 2) (unlock_source c1)))
         (m_c1_challenge (unlock_info (unlock_type 3) (unlock_source c1)))
         (m_c1_mastered (unlock_info (unlock_type 4) (unlock_source c1)))
         (m_c2_done (unlock_info (unlock_type 2) (unlock_source c2)))
         (m_c3_done (unlock_info (unlock_type 2) (unlock_source c3)))
         (m_b1_bonus (unlock_info (unlock_type 5) (unlock_source b1))))
      (prizes
         (p_two (prize_type 1) (prize_symbol p_two_film) (required_memo_count 2))
         (p_four (prize_type 0) (prize_symbol b2) (required_memo_count 4))
         (p_never (prize_type 2) (required_memo_count 0))))
   (hints
      (h_always (description h_always_desc) (cond {== 1 1}))
      (h_flag (description h_flag_desc) (cond {!= $story_hint_flag 0}))))
)";

// A profile that holds every record the test gives it.
class FakeProfile : public Profile {
 public:
  SongStatusMgr* GetSongStatusMgr() const override { return nullptr; }
  int GetHardcoreIconLevel() const override { return 0; }
  int NumProgressSaves() const override { return int(mProgress.size()); }
  LocalBandUser* GetAssociatedLocalBandUser() const override { return mUser; }
  void UnlockSong(Symbol song) override { mUnlockedSongs.push_back(song.Str()); }
  void UnlockBonusOutfit(Symbol venue) override { mOutfits.push_back(venue.Str()); }
  bool AddNewProgress(StoryProgress* progress, int id) override {
    mProgress.push_back(progress);
    mIds.push_back(id);
    return true;
  }

  LocalBandUser* mUser = nullptr;
  std::vector<StoryProgress*> mProgress;
  std::vector<int> mIds;
  std::vector<std::string> mUnlockedSongs;
  std::vector<std::string> mOutfits;
};

class FakeProfileMgr : public FrontEndProfileMgr {
 public:
  Profile* GetSaveData(LocalBandUser* user) override { return mSaving ? &mProfile : nullptr; }
  Profile* FindStoryProgressOwner(const StoryProgress* progress) const override {
    for (const StoryProgress* p : mOwned) {
      if (p == progress) return const_cast<FakeProfile*>(&mProfile);
    }
    return nullptr;
  }

  FakeProfile mProfile;
  std::vector<const StoryProgress*> mOwned;
  bool mSaving = true;
};

// Every earn call, as "user:key", "all:key" or "remote:key" (user "-" for none).
class RecordingAccomplishments : public AccomplishmentManager {
 public:
  void EarnAccomplishment(LocalBandUser* user, Symbol key) override {
    mEarned.push_back(std::string(user ? "user:" : "-:") + key.Str());
  }
  void EarnAccomplishmentForAllParticipants(Symbol key) override { mEarned.push_back(std::string("all:") + key.Str()); }
  void EarnAccomplishmentForAllRemoteParticipants(Symbol key) override {
    mEarned.push_back(std::string("remote:") + key.Str());
  }
  // The keys earned for the owner, in order.
  std::vector<std::string> OwnerKeys() const {
    std::vector<std::string> keys;
    for (const std::string& e : mEarned) {
      if (e.rfind("user:", 0) == 0) keys.push_back(e.substr(5));
    }
    return keys;
  }
  std::vector<std::string> mEarned;
};

class StoryFixture : public testing::Test {
 public:
  explicit StoryFixture(const char* config = kStoryConfig) : mConfig(config) {
    TheSongMgr->Init();
    DataArray* songs = DataReadString(
        "(s1 (song_id 1)) (s2 (song_id 2)) (s3 (song_id 3)) (s4 (song_id 4)) (s5 (song_id 5)) (s6 (song_id 6))"
        "(s7 (song_id 7)) (s8 (song_id 8)) (b1 (song_id 9) (bonus 1)) (b2 (song_id 10) (bonus 1))");
    TheSongMgr->AddSongData(songs, ".", kContentLocRoot);
    songs->Release();
    mOldProfileMgr = TheProfileMgr;
    TheProfileMgr = &mProfiles;
    mOldAccomplishments = TheAccomplishmentMgr;
    TheAccomplishmentMgr = &mEarned;
    mProfiles.mProfile.mUser = mUsers.GetLocalBandUsers().front();
    mStory = new Story(SystemConfig("story"), *TheSongMgr, mUsers, true);
  }
  ~StoryFixture() override {
    delete mStory;
    TheAccomplishmentMgr = mOldAccomplishments;
    TheProfileMgr = mOldProfileMgr;
    TheAchievements->SetAllowAchievements(true);
    StoryChapter::SetMaxStarsPerSong(5);
    TheSongMgr->Terminate();
  }

  StoryChapter* Chapter(const char* name) { return mStory->FindChapter(Symbol(name)); }
  // A new band's record; owned by the profile unless told otherwise.
  StoryProgress* NewProgress(bool owned = true) {
    mRecords.emplace_back(new StoryProgress(mStory->GetChapterData(), mStory->GetMemorabiliaMap(),
                                            mStory->GetSymbolToMemosMap(), mStory->GetPrizesMap(), mUsers,
                                            *TheSongMgr));
    if (owned) mProfiles.mOwned.push_back(mRecords.back().get());
    return mRecords.back().get();
  }
  // A set completed by one expert player.
  static void Complete(StoryProgress* p, StoryChapter* chapter, const char* set, int stars) {
    p->HandleCompleteSongSet(chapter, Symbol(set), stars, 1000, kDifficultyExpert, 1,
                             Symbol(set) == chapter->ChapterName() ? chapter->NumSongs() : 1, false);
  }
  // The last set's unlocks as "type:symbol".
  static std::vector<std::string> Unlocks(const StoryProgress* p) {
    std::vector<std::string> out;
    for (const ChapterUnlock& u : p->GetLastSetUnlockList()) {
      out.push_back(std::to_string(int(u.mType)) + ":" + u.mSymbol.Str());
    }
    return out;
  }
  static std::string Saved(const StoryProgress* p) {
    MemStream s(true);
    p->Save(s);
    return std::string(s.Buffer(), size_t(s.BufferSize()));
  }

  ScopedConfig mConfig;
  BandUserMgr mUsers;
  FakeProfileMgr mProfiles;
  RecordingAccomplishments mEarned;
  ProfileMgr* mOldProfileMgr;
  AccomplishmentManager* mOldAccomplishments;
  Story* mStory;
  std::vector<std::unique_ptr<StoryProgress>> mRecords;
};
