// Instarank, least form: the online service's instant rank of a finished song, as the sentence a
// label shows. Reading the service's reply into it comes with the results.
#pragma once

#include "script/Object.h"
#include "util/String.h"

class Instarank : public Cvn::Object {
  OBJ_CLASS(Instarank)

  Instarank() {}
  explicit Instarank(const char* sentence) : mSentence(sentence ? sentence : "") {}

  // The sentence; empty when there is none.
  const char* Str() const { return mSentence.c_str(); }

 private:
  String mSentence;
};
