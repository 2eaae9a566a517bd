// BinkReader: no stream readers exist until the audio streams are built.
#include "audio/BinkReader.h"

int BinkReader::mPlaying = 0;
bool BinkReader::mSendDiskEjectMessage = false;
