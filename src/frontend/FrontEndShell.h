// The front-end shell's small services that gameplay calls: the user name a label shows
// (shell/TqLabel.h), and the passive messages that tell of players joining and leaving
// (shell/PassiveMessenger.h). FrontEndShellInit hands them down to gameplay with the instrument
// icons (shell/FrontEndUtl.h).
#pragma once

// Hands the services above down to gameplay (FrontEndServices).
void FrontEndShellInit();
