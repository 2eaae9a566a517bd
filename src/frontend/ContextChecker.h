// ContextChecker: data-driven conditions on mode, song and players.
#pragma once

// Registers the context checker's script functions and seeds its random generator.
void ContextCheckerInit();
