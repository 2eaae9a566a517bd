// SceneClasses: the renderer's and the later subsystems' classes a scene description may name,
// registered as the program's start-up registers them. (The audio engine's come from its own
// header, whose resource typedef the renderer's utilities clash with: scenetool.cpp registers
// them, and this file is compiled on its own.)
#pragma once

void SceneToolClasses();
