// SongRecord: the record's messages.
#include "frontend/songselect/SongRecord.h"

#include "script/PropSync.h"

BEGIN_HANDLERS(SongRecord)
  HANDLE_EXPR(get_symbol, mShortName)
  HANDLE_EXPR(album_name, mAlbumName.c_str())
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(SongRecord)
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
