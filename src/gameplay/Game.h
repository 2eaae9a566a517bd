// Game: start-up of the game session.
#pragma once

// Creates the game configuration and mode and hands the song database what it needs of them.
void GameInit();
void GameTerminate();
