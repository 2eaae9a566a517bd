// WiiContentMgr, least form.
#include "platform/WiiContentMgr.h"

WiiContentMgr TheWiiContentMgr;
