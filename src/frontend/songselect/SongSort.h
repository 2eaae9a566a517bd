// SongSort: the base of song selection's five sorts. A sort owns one tree (shortcuts, their
// headers, the headers' songs) built from the manager's song records, its function rows, the
// flat rows the song list shows (the function rows, then every header followed by its songs) and
// the highlighted row. As a list provider it is the quick-jump list: its data are the shortcuts.
#pragma once

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "frontend/songselect/SongSortNode.h"
#include "script/Object.h"
#include "ui/UIListProvider.h"

class SongRecord;

class SongSort : public UIListProvider, public Cvn::Object {
  OBJ_CLASS_NAME(SongSort)

  SongSort() {}
  ~SongSort() override;
  SongSort(const SongSort&) = delete;
  SongSort& operator=(const SongSort&) = delete;

  // The quick-jump list.
  void Text(int showing, int data, UIListLabel* slot, UILabel* label) const override;
  int NumData() const override { return int(mShortcuts.size()); }
  bool IsActive(int data) const override;

  virtual void Init() {}
  virtual SongSortNode* NewSongNode(SongRecord* record) const = 0;
  virtual ShortcutNode* NewShortcutNode(SongSortNode* song) const = 0;
  virtual HeaderSortNode* NewHeaderNode(SongSortNode* song) const = 0;
  virtual HeaderSortNode* NewSubheaderNode(SongSortNode* song) const { return nullptr; }
  virtual void ConfirmSubheaders(HeaderSortNode* header) {}

  void BuildTree();
  void DeleteTree();
  void BuildSongList();
  void DeleteSongList();

  int GetDataCount() const { return int(mRows.size()); }
  SortNode* Row(int i) const { return i >= 0 && i < int(mRows.size()) ? mRows[size_t(i)] : nullptr; }
  const std::vector<SortNode*>& Rows() const { return mRows; }
  const std::vector<ShortcutNode*>& Shortcuts() const { return mShortcuts; }
  SortNode* GetNode(Symbol token) const;
  SortNode* Highlight() const { return mHighlight; }
  void SetHighlightedIx(int ix);
  void SetHighlightItem(const SortNode* node);
  bool SetHighlightID(const DataArray* path);
  // The same for a path of texts (a peer's, whose symbols are not interned for it); a path that
  // names no row leaves the highlight where it was.
  bool SetHighlightTexts(const std::vector<std::string>& path);
  void UpdateHighlight();

  int GetCurrentShortcut() const;
  void OnSelectShortcut(int ix);
  void ChangeHighlightHeader(int direction);
  String HighlightTokenStr() const;
  static Symbol FirstChar(const char* title, bool skip);

  Symbol Name() const { return mName; }

 protected:
  void SetSortName(const char* name) { mName = Symbol(name); }
  std::vector<ShortcutNode*> mShortcuts;

 private:
  // The walk of both: element i of n matching a node's token.
  bool SetHighlightPath(int n, const std::function<bool(int, Symbol)>& matches);
  std::list<SortNode*> mFunctionRows;
  std::vector<SortNode*> mRows;
  SortNode* mHighlight = nullptr;
  Symbol mName;
};
