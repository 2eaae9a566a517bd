// SongSortNode, least form: the nodes of song selection's sort trees, as far as a label shows
// one: a node's type, its token (localised or shown as written) and its date; a song node's
// record. The trees, their comparisons and selection come with song selection.
#pragma once

#include "script/Object.h"
#include "util/Symbol.h"

class DateTime;
class SongRecord;

// 1 shortcut, 2 header, 3 subheader, 4 song, 5 function row.
enum SongNodeType { kNodeShortcut = 1, kNodeHeader = 2, kNodeSubheader = 3, kNodeSong = 4, kNodeFunction = 5 };

class Node : public virtual Cvn::Object {
  OBJ_ABSTRACT_CLASS(Node)

  virtual SongNodeType GetType() const = 0;
  virtual Symbol GetToken() const = 0;
  virtual bool LocalizeToken() const { return true; }
  // A date to show in place of the token; none here.
  virtual const DateTime* GetDateTime() const { return nullptr; }
};

class SongSortNode : public Node {
  OBJ_CLASS_NAME(SongSortNode)

  explicit SongSortNode(SongRecord* record) : mRecord(record) {}

  SongNodeType GetType() const override { return kNodeSong; }
  // The record's short name; empty without one.
  Symbol GetToken() const override;
  SongRecord* Record() const { return mRecord; }

 private:
  SongRecord* mRecord;
};
