// World: start-up of the world scene.
#pragma once

// Registers the world classes.
void WorldInit();
