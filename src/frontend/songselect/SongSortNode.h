// SongSortNode: the nodes of song selection's sort trees. Shortcuts (the quick-jump targets) own
// their headers, headers their songs; beside the tree a sort keeps its function rows. A node
// orders itself against another through its comparator, fills the named slots of a list row,
// says whether the highlight may rest on it (active) and whether it is drawn enabled, and decides
// what selecting it does. Nodes have no name and live in no directory.
#pragma once

#include <list>
#include <vector>

#include "frontend/songselect/SongSortCmp.h"
#include "gameplay/GameplayTypes.h"
#include "script/Object.h"
#include "util/String.h"
#include "util/Symbol.h"

class DataArray;
class RndMat;
class SongRecord;
class SongSort;
class SortNode;
class SongSortNode;
class UILabel;
class UIListCustom;
class UIListLabel;
class UIListMesh;

class Node : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(Node)

  Node() {}
  explicit Node(SongSortCmp* cmp) : mCmp(cmp) {}
  ~Node() override { delete mCmp; }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  virtual SongNodeType GetType() const = 0;
  virtual Symbol GetToken() const = 0;
  virtual bool LocalizeToken() const { return true; }
  // A date to show in place of the token; none here.
  virtual const DateTime* GetDateTime() const { return nullptr; }

  // Negative when this orders before the other at the level; 0 without comparators.
  int Compare(const Node* other, SongNodeType level) const;
  // The identifier path from the shortcut down to this node, as symbols.
  void GetID(DataArray* out) const;

  SongSortCmp* Cmp() const { return mCmp; }
  Node* Parent() const { return mParent; }
  void SetParent(Node* p) { mParent = p; }

 private:
  SongSortCmp* mCmp = nullptr;
  Node* mParent = nullptr;
};

class ShortcutNode : public Node {
  OBJ_CLASS_NAME(ShortcutNode)

  ShortcutNode(SongSortCmp* cmp, Symbol token, bool localize) : Node(cmp), mToken(token), mLocalize(localize) {}
  ~ShortcutNode() override;

  SongNodeType GetType() const override { return kNodeShortcut; }
  Symbol GetToken() const override { return mToken; }
  bool LocalizeToken() const override { return mLocalize; }
  virtual void DeleteAll();

  void Insert(SongSortNode* song, SongSort* sort);
  void FinishSort(SongSort* sort);
  void Renumber(std::vector<SortNode*>& rows);
  // Some header is enabled.
  bool IsActive() const;
  SortNode* GetFirstActive() const;
  const std::vector<SortNode*>& Headers() const { return mHeaders; }

 private:
  Symbol mToken;
  bool mLocalize;
  std::vector<SortNode*> mHeaders;
};

class SortNode : public Node {
  OBJ_ABSTRACT_CLASS(SortNode)

  SortNode() {}
  explicit SortNode(SongSortCmp* cmp) : Node(cmp) {}
  ~SortNode() override;

  virtual void FinishSort(SongSort* sort);
  // The next screen for the screen's script, or empty.
  virtual Symbol OnSelect() = 0;
  // Puts the row's songs into the set list: empty on success, else a screen that explains.
  virtual Symbol Select() = 0;
  virtual void OnHighlight() = 0;
  virtual int GetSongCount() const = 0;
  virtual SortNode* GetFirstActive() = 0;
  virtual void OnContentMounted(const char* content, const char* root) {}
  virtual void Text(UIListLabel* slot, UILabel* label) const;
  virtual RndMat* Mat(UIListMesh* slot) const { return nullptr; }
  virtual void Custom(UIListCustom* slot, Cvn::Object* obj) const;
  virtual bool IsActive() const = 0;
  virtual bool IsEnabled() const = 0;
  virtual String GetAlbumArtPath() const = 0;
  virtual void DeleteAll();
  virtual void Renumber(std::vector<SortNode*>& rows);

  void SetShortcut(ShortcutNode* s) { mShortcut = s; }
  ShortcutNode* Shortcut() const { return mShortcut; }
  int Index() const { return mIndex; }
  std::vector<SortNode*>& Children() { return mChildren; }
  const std::vector<SortNode*>& Children() const { return mChildren; }

 private:
  std::vector<SortNode*> mChildren;
  ShortcutNode* mShortcut = nullptr;
  int mIndex = -1;
};

class HeaderSortNode : public SortNode {
  OBJ_CLASS_NAME(HeaderSortNode)

  HeaderSortNode(SongSortCmp* cmp, Symbol token, bool localize) : SortNode(cmp), mToken(token), mLocalize(localize) {}

  SongNodeType GetType() const override { return kNodeHeader; }
  Symbol GetToken() const override { return mToken; }
  bool LocalizeToken() const override { return mLocalize; }
  void FinishSort(SongSort* sort) override;
  Symbol OnSelect() override;
  Symbol Select() override;
  void OnHighlight() override;
  int GetSongCount() const override { return mDiscCount + mDownloadCount; }
  SortNode* GetFirstActive() override;
  void Text(UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(UIListMesh* slot) const override;
  bool IsActive() const override;
  bool IsEnabled() const override;
  String GetAlbumArtPath() const override;
  virtual void Insert(SongSortNode* song, SongSort* sort);

  Symbol SelectChildren(const std::list<SortNode*>& nodes, int count);
  void SetSongCountString(UILabel* label) const;
  int DiscCount() const { return mDiscCount; }
  int DownloadCount() const { return mDownloadCount; }

  static RndMat* sMat;

 private:
  int mDiscCount = 0;
  int mDownloadCount = 0;
  Symbol mToken;
  bool mLocalize;
};

// The subheader level's material; no row of this system uses it.
struct SubheaderSortNode {
  static RndMat* sMat;
};

class SongSortNode : public SortNode {
  OBJ_CLASS_NAME(SongSortNode)

  // A node made only to show a record (the labels' tests); the sorts give it its comparator.
  explicit SongSortNode(SongRecord* record, SongSortCmp* cmp = nullptr) : SortNode(cmp), mRecord(record) {}

  SongNodeType GetType() const override { return kNodeSong; }
  // The record's short name; empty without one.
  Symbol GetToken() const override;
  void FinishSort(SongSort* sort) override;
  Symbol OnSelect() override;
  Symbol Select() override;
  void OnHighlight() override;
  int GetSongCount() const override { return 1; }
  SortNode* GetFirstActive() override { return IsActive() ? this : nullptr; }
  void OnContentMounted(const char* content, const char* root) override;
  void Text(UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(UIListMesh* slot) const override;
  void Custom(UIListCustom* slot, Cvn::Object* obj) const override;
  bool IsActive() const override;
  bool IsEnabled() const override;
  String GetAlbumArtPath() const override;
  virtual int GetTier(Symbol part) const;

  // The board whose scores the row shows for the players present.
  ScoreType ScoreTypeToShow() const;
  static bool UseQuickplayPerformer();
  SongRecord* Record() const { return mRecord; }

  static RndMat* sMat;
  static RndMat* sMatDownload;

 private:
  // The best score among the local participants, with its difficulty and stars.
  int BestResult(int& difficulty, int& stars) const;

  SongRecord* mRecord;
};

class FunctionSortNode : public SortNode {
  OBJ_CLASS_NAME(FunctionSortNode)

  FunctionSortNode(Symbol token, const char* art) : mArt(art), mToken(token) {}

  SongNodeType GetType() const override { return kNodeFunction; }
  Symbol GetToken() const override { return mToken; }
  Symbol OnSelect() override;
  Symbol Select() override { return Symbol(); }
  void OnHighlight() override;
  int GetSongCount() const override { return 0; }
  SortNode* GetFirstActive() override { return nullptr; }
  void Text(UIListLabel* slot, UILabel* label) const override;
  RndMat* Mat(UIListMesh* slot) const override;
  bool IsActive() const override;
  bool IsEnabled() const override { return IsActive(); }
  String GetAlbumArtPath() const override { return mArt; }
  virtual int GetTier() const { return -1; }
  virtual String GetShortcutStr() const { return String(); }

  static RndMat* sMat;

 private:
  String mArt;
  Symbol mToken;
};

// Pushes the explanation screen of that name (the network UI sync off); nothing for a name that
// names no screen.
void PushSongSelectScreen(Symbol screen);

// The game mode's song selection mode (song_select_quickplay and the like) and the parts a song
// may lack to be playable; nothing and none without a game mode.
Symbol SongSelectMode();
int SongSelectMissingParts();
