// BlockMgr, least form.
#include "platform/BlockMgr.h"

BlockMgr TheBlockMgr;
