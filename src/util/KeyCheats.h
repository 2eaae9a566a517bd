// KeyCheats: configured button sequences that run cheat commands.
#pragma once

void EnableKeyCheats(bool enable);
bool KeyCheatsEnabled();
