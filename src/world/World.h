// World: start-up of the world scene, and the current venue (TheWorld, world/WorldDir.h), which
// also takes the game's messages for the show (the finale's swings, the vocals' ending energy).
#pragma once

#include "world/WorldDir.h"

// Registers the world classes.
void WorldInit();

// An object the world makes for itself (impostor textures, screen materials, mirror cameras):
// the class registered under the name, so the back-end's when it has one, else the plain class.
template <class T>
T* WorldNew(const char* cls) {
  const Symbol name(cls);
  if (!Cvn::Object::RegisteredFactory(name)) return new T;
  Cvn::Object* o = Cvn::Object::NewObject(name);
  if (T* t = dynamic_cast<T*>(o)) return t;
  delete o;
  return new T;
}
