// HashString and NextHashPrime: the string hash and the prime sizes of the engine's hash tables.
#pragma once

// h = (h * 127 + byte) % size over the unsigned bytes of s, from h = 0. 0 for a size below 1.
int HashString(const char* s, int size);

// The first prime of the built-in size list that is at least n; n itself past the end of the list.
int NextHashPrime(int n);
