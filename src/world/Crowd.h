// WorldCrowd: a venue's audience. Each character definition names a template character and owns
// its placements, the instances of a multi-mesh of billboards. Every frame the template is
// rendered once into a shared impostor texture as the camera sees it, and all its billboards
// show that picture; a camera shot may promote chosen placements to the template drawn in full
// at each of them. Fullness thins the billboards (and the promoted ones) by moving list nodes
// aside, never copying them, so that restoring gives back the first order exactly.
#pragma once

#include <list>
#include <utility>
#include <vector>

#include "character/Character.h"
#include "math/Color.h"
#include "math/Mtx.h"
#include "render/Draw.h"
#include "render/Mat.h"
#include "render/MultiMesh.h"
#include "render/Poll.h"
#include "script/ObjPtr.h"
#include "script/ObjVector.h"

class RndCam;
class RndEnviron;
class RndMesh;
class RndTex;

class WorldCrowd : public RndDrawable, public RndPollable {
  OBJ_CLASS(WorldCrowd)

 public:
  static constexpr uint32_t kRev = 10;
  // (character definition, instance within its multi-mesh with every placement present).
  typedef std::vector<std::pair<int, int>> CharList;

  // What is stored of a definition.
  struct CharDef {
    explicit CharDef(Cvn::Object* owner);
    CharDef(const CharDef& o);
    CharDef& operator=(const CharDef& o);

    ObjPtr<Character> mChar;
    float mHeight;
    float mDensity;
    float mRadius;
    bool mUseRandomColor;
    // Found on entering: the template's "random1.pal", and its materials when that has colours.
    ObjPtr<Cvn::Object> mPalette;
    ObjPtrList<RndMat> mMats;
  };

  // A definition with what it draws. The billboard mesh and multi-mesh are the crowd's own and
  // belong to no directory: a copy of the record starts without them.
  struct CharData : CharDef {
    struct Char3D {
      Transform xfm;
      int index;
      Cvn::Color color;
    };
    explicit CharData(Cvn::Object* owner) : CharDef(owner) {}
    CharData(const CharData& o) : CharDef(o) {}
    CharData& operator=(const CharData& o) {
      CharDef::operator=(o);
      return *this;
    }
    ~CharData();
    // Deletes the billboard and multi-mesh and forgets what was hidden.
    void DeleteMeshes();

    RndMesh* mBillboard = nullptr;
    RndMultiMesh* mMMesh = nullptr;
    std::list<RndMultiMesh::Instance> mHidden;
    std::vector<Char3D> m3DShown;
    // Sorted by index.
    std::vector<Char3D> m3DChosen;
  };

  WorldCrowd();
  ~WorldCrowd() override;

  // Revision 10; every revision from 0 loads.
  void Save(BinStream& s) override;
  void Load(BinStream& s) override;
  void Copy(const Cvn::Object* from, CopyType type) override;
  void Highlight() override { RndDrawable::Highlight(); }

  void UpdateSphere() override;
  bool MakeWorldSphere(Sphere& s, bool total) override;
  void Mats(std::list<RndMat*>& mats, bool children) override;
  void DrawShowing() override;
  void ListDrawChildren(std::list<RndDrawable*>& children) override;
  void CollideList(const Segment& seg, std::list<Collision>& hits) override {}
  void ListPollChildren(std::list<RndPollable*>& children) const override;
  // The templates move only while the crowd shows.
  void Poll() override;
  void Enter() override;
  void Exit() override;

  // Applied at once; callers keep both in [0, 1].
  void SetFullness(float fullness, float fullness3D);
  // The placements drawn as 3-D characters; by is the shot that asks (unused). Pairs naming a
  // definition or an instance that is not there (a scene file's stale list) are skipped with a
  // notice. An empty list puts every promoted placement back.
  void Set3DCharList(const CharList& chars, Cvn::Object* by);
  // Every chosen placement as (definition, index), definition by definition.
  CharList Chars3D() const;
  void SetLod(int lod);
  int Lod() const { return mLod; }
  void CreateMeshes();
  // A quad a quarter of the height to each side and half of it up and down, facing the
  // impostor camera.
  static RndMesh* BuildBillboard(Character* c, float height);

  // Each material's colour-2 mode, and its second colour when one is given.
  static void SetMatColorFlags(ObjPtrList<RndMat>& mats, int mode, const Cvn::Color* color);

  int RotateMode() const { return mRotateMode; }
  void SetRotateMode(int mode) { mRotateMode = mode; }
  int ModifyStamp() const { return mModifyStamp; }
  void SetModifyStamp(int stamp) { mModifyStamp = stamp; }
  float Fullness() const { return mFullness; }
  float Fullness3D() const { return mFullness3D; }
  ObjList<CharData>& Chars() { return mCharacters; }
  const ObjList<CharData>& Chars() const { return mCharacters; }
  RndMesh* PlacementMesh() const { return mPlacementMesh; }
  // The definition whose multi-mesh mm is; -1 when none.
  int FindCharDef(const RndMultiMesh* mm) const;
  // The rotation a template is drawn with under the current camera.
  Cvn::Matrix3 TurnedRotation() const;

  // Shared by every crowd while one lives.
  static RndTex* ImpostorTex(int lod) { return sImpostorTextures[lod]; }
  static RndMat* ImpostorMat() { return sImpostorMat; }
  static RndCam* ImpostorCam() { return sImpostorCamera; }

 private:
  void SetMatAndCameraLod();
  void SetUseEnviron();
  bool Crowd3DExists() const;
  void Draw3DChars();
  void DrawImpostor(CharData& d);
  void ApplyFullness();
  void LoadCharDef(BinStream& s, CharData& d, int rev);
  DataNode OnIterateFrac(DataArray* msg);

  ObjPtr<RndMesh> mPlacementMesh;
  ObjList<CharData> mCharacters;
  int mNum;
  bool mShow3DOnly;
  float mFullness3D;
  float mFullness;
  int mLod;
  ObjPtr<RndEnviron> mEnviron;
  ObjPtr<RndEnviron> mEnviron3D;
  int mModifyStamp;
  int mRotateMode;
  Sphere mWorldSphere;

  static int sNumCrowd;
  static RndTex* sImpostorTextures[3];
  static RndMat* sImpostorMat;
  static RndCam* sImpostorCamera;
};

bool PropSync(WorldCrowd::CharData& d, DataNode& val, DataArray* path, int i, PropOp op);
