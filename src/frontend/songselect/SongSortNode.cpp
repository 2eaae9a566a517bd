// SongSortNode: the song node's token.
#include "frontend/songselect/SongSortNode.h"

#include "frontend/songselect/SongRecord.h"
#include "script/PropSync.h"

Symbol SongSortNode::GetToken() const { return mRecord ? mRecord->ShortName() : Symbol(); }

BEGIN_HANDLERS(Node)
END_HANDLERS

BEGIN_PROPSYNCS(Node)
END_PROPSYNCS

BEGIN_HANDLERS(SongSortNode)
  HANDLE_SUPERCLASS(Node)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(SongSortNode)
  SYNC_SUPERCLASS(Node)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
