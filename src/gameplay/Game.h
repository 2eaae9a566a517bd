// Game: start-up of the game session.
#pragma once

// Registers the game's panel classes and gameplay network messages.
void GameInit();
