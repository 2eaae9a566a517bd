// BandUserMgr: the users in the band's slots.
#pragma once

// Creates the band-user manager (4 local and 3 remote users) and installs it as the user manager.
void BandUserMgrInit();
