// SongSortMgr: the controller of song selection (TheSongSortMgr, "song_offer_provider" in the main
// directory). It holds the song records of the current visit, the five sorts and which is
// current, and is the song list's provider (the current sort's rows). The screen's scripts drive
// it by messages; it tells the screen of changes by messages to the UI manager; it keeps the other
// consoles of a session in step with three network messages (the sort, the highlighted row's
// path, set-list mode); and it hands the mounting of downloaded content to the highlighted row.
// The records are kept in the order of their short names' text, so every console builds the same
// trees and rows.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend/songselect/SongRecord.h"
#include "gameplay/GameplayTypes.h"
#include "gameplay/NetMessage.h"
#include "platform/ContentMgr.h"
#include "script/Object.h"
#include "ui/UIListProvider.h"
#include "util/SymbolOrder.h"

class DataArray;
class SetlistProvider;
class SongSort;
class SortNode;

class SongSortMgr : public UIListProvider, public Cvn::Object, public ContentMgr::Callback {
  OBJ_CLASS_NAME(SongSortMgr)

  SongSortMgr();
  ~SongSortMgr() override;

  // Makes TheSongSortMgr, registers the three messages (codes 16 to 18) and the content callback.
  static void Init();
  static void Terminate();

  // The song list.
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(int showing, int data, UIListMesh* slot) const override;
  void Custom(int showing, int data, UIListCustom* slot, Cvn::Object* obj) const override;
  int DataIndex(Symbol token) const override;
  int NumData() const override;
  bool IsActive(int data) const override;
  void InitData(RndDir* dir) override;
  UIComponent::State ComponentStateOverride(int showing, int data, UIComponent::State state) const override;
  bool IsEnabled(int data) const;

  void ContentMounted(const char* content, const char* root) override;

  SongSort* GetCurrentSort() const;
  int CurrentSortIndex() const { return mCurrentSort; }
  const std::vector<SongSort*>& Sorts() const { return mSorts; }
  void SetSort(int index);
  void SetSort(Symbol name);
  void NextSort();
  void SetHighlightedIx(int ix);
  SortNode* GetHighlightItem() const;
  void OnHighlightChanged();
  bool SelectionIs(Symbol what) const;
  bool HeadersSelectable() const;
  bool GetSetlistMode() const;
  void SetSetlistMode(bool on);
  void OnSetlistModeChanged();
  void OnSetlistChanged();
  void OnSonglistChanged();
  Symbol FindRelevantPart() const;
  bool IsUserLocal() const;
  Symbol MoveOn();
  void MoveBack();
  DataNode OnCancel();
  void OnEnter();
  void OnExit();
  void OnUnload();

  bool IsLeaderboards() const { return mLeaderboardMode; }
  void SetLeaderboards(bool on) { mLeaderboardMode = on; }
  const std::map<Symbol, std::unique_ptr<SongRecord>, SymbolTextLess>& Songs() const { return mSongs; }
  // The song map of the visit without entering (the benchmarks and the tests of the trees).
  void BuildSongMap();
  SetlistProvider* GetSetlistProvider() const { return mSetlistProvider; }
  bool RestoreHighlight() const { return mRestoreHighlight; }

  // The leaderboards' score type and highlighted row, which the leaderboards screen reads; until
  // the online leaderboards take them, song selection keeps them here.
  static ScoreType sLeaderboardScoreType;
  static Symbol sLeaderboardHighlight;

 private:
  std::map<Symbol, std::unique_ptr<SongRecord>, SymbolTextLess> mSongs;
  std::vector<SongSort*> mSorts;
  int mCurrentSort = 0;
  DataArray* mSavedPath;
  bool mRestoreHighlight = false;
  bool mLeaderboardMode = false;
  SetlistProvider* mSetlistProvider;
};

extern SongSortMgr* TheSongSortMgr;

// The current sort's name, so every console shows the same.
class SyncSortMsg : public NetMessage {
  NET_MESSAGE(SyncSortMsg)
  SyncSortMsg();
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  void Dispatch() override;
  String mSort;
};

// The highlighted row's path (shortcut, header, song): a symbol array of at most four elements,
// written in the engine's binary array form behind a presence byte.
class SyncHighlightMsg : public NetMessage {
  NET_MESSAGE(SyncHighlightMsg)
  SyncHighlightMsg() {}
  explicit SyncHighlightMsg(const DataArray* path);
  void Save(BinStream& s) const override;
  void Load(BinStream& s) override;
  void Dispatch() override;
  // The path's texts, read without interning a symbol; false when the bytes hold no path or
  // anything but an array of at most four symbols.
  bool PathTexts(std::vector<std::string>& out) const;
  std::vector<char> mBytes;
};

class SyncSetlistModeMsg : public NetMessage {
  NET_MESSAGE(SyncSetlistModeMsg)
  void Save(BinStream& s) const override {}
  void Load(BinStream& s) override {}
  void Dispatch() override;
};

// A highlight path's bytes are at most this many.
inline constexpr uint32_t kMaxHighlightPathBytes = 1024;
