// TqSongPref: how one song's show is staged (venue, dreamscape mini-venues and scenes, outfits,
// each member's instruments and amplifier, mixer, tempo class, clip set, lyric font and part).
// Each song's scene directory holds one, named "TqSongPref"; the venue director reads it when the
// song's show loads. Data only: nothing runs per frame.
#pragma once

#include <list>
#include <vector>

#include "script/Object.h"
#include "util/Symbol.h"

class TqSongPref : public Cvn::Object {
  OBJ_CLASS(TqSongPref)

  // A named group of scene triggers.
  class SceneGroup {
   public:
    Symbol mName;
    std::list<Symbol> mSceneTriggers;
  };

  // Members by the band's index: 0 dorvil, 1 dunmo, 2 fenwy, 3 oskel; only the first three have
  // an amplifier.
  static constexpr int kNumMembers = 4;
  static constexpr int kNumAmps = 3;
  static constexpr int kMaxMiniVenues = 4;
  static constexpr int kMaxScenes = 8;

  TqSongPref();
  ~TqSongPref() override;

  void Save(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Load(BinStream& s) override;

  Symbol GetVenue() const { return mVenue; }
  Symbol GetTempo() const { return mTempo; }
  const std::list<Symbol>& GetMiniVenues() const { return mMiniVenues; }
  const std::list<Symbol>& GetScenes() const { return mScenes; }
  // member 0 to 3.
  const std::list<Symbol>& GetInstruments(int member) const { return mInstruments[member]; }
  Symbol GetSongClips() const { return mSongClips; }
  Symbol GetStudioOutfit() const { return mStudioOutfit; }
  Symbol GetDreamscapeOutfit() const { return mDreamscapeOutfit; }
  Symbol GetDreamscapeFont() const { return mDreamscapeFont; }
  Symbol GetLyricPart() const { return mLyricPart; }
  int GetDreamscapeCamera() const { return mDreamscapeCamera; }
  const std::vector<SceneGroup>& GetSceneGroups() const { return mSceneGroups; }

  // Sorted ("marrowgate01default" first, then by text), duplicates dropped, at most four kept.
  void SyncMiniVenues();
  // Sorted by symbol identity, duplicates dropped, at most eight kept.
  void SyncScenes();

 private:
  DataNode OnGetScenes(DataArray* msg);

  Symbol mVenue;
  std::list<Symbol> mMiniVenues;
  std::list<Symbol> mScenes;
  std::vector<SceneGroup> mSceneGroups;
  Symbol mDreamscapeOutfit;
  Symbol mStudioOutfit;
  std::list<Symbol> mInstruments[kNumMembers];
  Symbol mAmps[kNumAmps];
  Symbol mMixer;
  Symbol mTempo;
  Symbol mSongClips;
  Symbol mDreamscapeFont;
  Symbol mLyricPart;
  int mDreamscapeCamera;
};

// A group's keys: "name" and "scenetriggers".
bool PropSync(TqSongPref::SceneGroup& g, DataNode& val, DataArray* path, int i, PropOp op);
