// MoviePanel: the flag by which a disc error during a movie reaches the movie panel.
#pragma once

// Raised by the platform manager while a movie plays and online play is required.
extern bool gNetworkDiscError;
