// Char: start-up of character animation.
#pragma once

// Registers the character classes.
void CharInit();
