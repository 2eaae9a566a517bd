// CharDesc: a character description (a script array of gender, attitude, colours, height,
// weight, outfits with their colours and patches, tattoos) that configures a composite character
// when one of its prefabs loads.
#pragma once

#include <vector>

#include "script/Object.h"

class CompositeCharacter;
class PatchDir;

class CharDesc : public virtual Cvn::Object {
 public:
  struct Patch {
    Patch(Symbol n, PatchDir* d) : name(n), dir(d) {}
    ~Patch();
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;
    Symbol name;
    PatchDir* dir;
  };

  // The description is the caller's and must outlive this object; no reference is taken.
  explicit CharDesc(DataArray* description);
  DataNode Handle(DataArray* msg, bool warn) override;
  ~CharDesc() override;
  virtual void SetupPatches();
  virtual void AddRef() { mRefs++; }
  // Deletes the description when the count reaches 0.
  virtual void Release();
  virtual const char* DebugName() { return CharName(); }
  virtual const char* CharName() { return ""; }
  // Colour option which of the category's entry; 0 without one.
  virtual int OutfitColor(Symbol category, Symbol outfit, int which);
  virtual PatchDir* PatchProxy(Symbol category, Symbol outfit);
  virtual PatchDir* TattooPatchProxy(Symbol tattoo);
  virtual void ConfigureChar(CompositeCharacter* c);
  virtual void UpdatePref(CompositeCharacter* c, Symbol category, Symbol outfit);

  static PatchDir* FindPatchDir(const std::vector<Patch*>& list, Symbol name);

  // A key the description lacks reads as the empty symbol, 0 or 0.5 (height and weight).
  Symbol GetGender() const;
  int GetAttitude() const;
  int SkinColor() const;
  int EyeColor() const;
  int EyebrowColor() const;
  float Height() const;
  float Weight() const;
  // The category's outfit; the empty symbol for a category the description lacks.
  Symbol SelectedOutfit(Symbol category) const;

  DataArray* Description() const { return mDesc; }
  const std::vector<Patch*>& Patches() const { return mPatches; }
  const std::vector<Patch*>& TattooPatches() const { return mTattooPatches; }
  int RefCount() const { return mRefs; }

 private:
  // The entry (key value ...) of the description, or null.
  DataArray* Entry(Symbol key) const;
  DataArray* OutfitEntry(Symbol category) const;
  int IntAt(const char* key, int fallback) const;
  float FloatAt(const char* key, float fallback) const;

  std::vector<Patch*> mPatches;
  std::vector<Patch*> mTattooPatches;
  DataArray* mDesc;
  DataArray* mTattooDefs;
  int mRefs;
};
