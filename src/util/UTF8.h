// UTF8: conversions between UTF-8 texts, 8-bit texts and 16-bit code units (code points up to
// 0xFFFF: one to three bytes).
#pragma once

#include <vector>

class String;

// Decodes one code point at p and returns the bytes it used. A lead byte of 0xF0 and above, a
// stray continuation byte, a missing or wrong continuation byte (the terminator included) and an
// overlong form give '*' and use 1 byte, so decoding never reads past a terminator.
int DecodeUTF8(unsigned short& out, const char* p);
// out becomes the UTF-8 of the code point; above 0xFFFF "*". Returns the byte count.
int EncodeUTF8(String& out, unsigned int code);
// The number of code points.
int UTF8StrLen(const char* s);
// At most size - 1 code points: below 256 as one byte, others as replacement; terminated.
void UTF8toASCIIs(char* dst, int size, const char* src, char replacement);
// The UTF-8 of every byte of src (as a code point 0 to 255), while it fits in size bytes.
void ASCIItoUTF8(char* dst, int size, const char* src);
// Every code point as a 16-bit unit, terminated by 0: dst needs strlen(src) + 1 units.
void UTF8toUTF16(unsigned short* dst, const char* src);
// The same, storing at most size - 1 units and the terminator.
void UTF8toUTF16(unsigned short* dst, int size, const char* src);
void UTF8toWChar_t(wchar_t* dst, const char* src);
// An 8-bit copy (units of 256 and above as '*') in a buffer shared by all calls, cut to 1023
// characters; null for null.
const char* WideCharToChar(const unsigned short* src);
void ASCIItoWideVector(std::vector<unsigned short>& out, const char* src);
void WideVectorToASCII(String& out, const std::vector<unsigned short>& src);
// The UTF-8 of all units; returns its byte count.
int WideVectorToUTF8(const std::vector<unsigned short>& src, String& out);
// The UTF-8 (1 to 3 bytes, no terminator) of the code point with its case changed: A to Z and
// 0xC0 to 0xDD lower by adding 32, a to z and 0xE0 to 0xFD upper by subtracting 32. Returns the
// byte count.
int UTF8ToLower(unsigned short code, char* out);
int UTF8ToUpper(unsigned short code, char* out);
// src without leading spaces, each run of spaces as one and one trailing space dropped,
// stopping while fewer than 4 bytes of dst remain; terminated.
void UTF8RemoveSpaces(char* dst, int size, const char* src);
