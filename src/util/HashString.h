// HashString and NextHashPrime: the string hash and the prime sizes of the engine's hash tables.
#pragma once

#include <cstdint>

// h = (h * 127 + byte) % size over the unsigned bytes of s, from h = 0. 0 for a size below 1.
// `check`, when given, receives the same polynomial mod 2^32 (0 with the hash): a value that does
// not depend on the size, for telling texts apart without comparing them.
int HashString(const char* s, int size, uint32_t* check = nullptr);

// The first prime of the built-in size list that is at least n; n itself past the end of the list.
int NextHashPrime(int n);
