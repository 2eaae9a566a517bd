// Locale: the player's texts looked up by token, and numbers in the locale's form. No locale
// files are read yet: every token gives its own text and numbers use the default separators.
#pragma once

#include "util/Symbol.h"

// The token's text; found (when given) tells whether the locale held it.
const char* Localize(Symbol token, bool* found);
// The number with a thousands separator before every group of three digits from the right.
const char* LocalizeSeparatedInt(int n);
// The number formatted with fmt.
const char* LocalizeFloat(const char* fmt, float x);
