// Fuzz target: texture renderers read from damaged bytes of every revision, naming their drawn
// object, camera and output texture in a directory of their own; then copied, their properties
// written, saved and read back. Nothing may crash or hang, and the current form must read back to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/System.h"
#include "render/Cam.h"
#include "render/Group.h"
#include "render/Tex.h"
#include "render/TexRenderer.h"
#include "script/DataRead.h"
#include "script/Dir.h"
#include "support/FuzzEnv.h"

namespace {
ObjectDir* Root() {
  static ObjectDir* sRoot = [] {
    FuzzConfig("(objects (Object (types)) (ObjectDir (types)) (TexRenderer (types)) (Tex (types)) (Cam (types))"
               " (Group (types)))");
    RndTex::Init();
    auto* root = new ObjectDir;
    root->SetName("root", root);
    auto* target = new RndTex;
    target->SetBitmap(32, 32, 32, RndTex::kRendered, false, nullptr);
    target->SetName("target.tex", root);
    (new RndCam)->SetName("render.cam", root);
    (new RndGroup)->SetName("drawn.grp", root);
    return root;
  }();
  return sRoot;
}

}  // namespace

// The seeds are renderers of revision 9 and older, as Save writes them with the revision word
// changed; the first byte picks the byte order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  ObjectDir* root = Root();
  if (size == 0 || size > (1 << 16)) return 0;
  FuzzStream s(data, size);
  auto* r = new RndTexRenderer;
  r->SetName("r.trend", root);
  r->Load(s);
  RndTexRenderer copy;
  copy.Copy(r, Cvn::Object::kCopyShared);
  r->SetProperty(Symbol("force"), DataNode(1));
  r->SetProperty(Symbol("imposter_height"), DataNode(2.0f));
  r->SetFrame(1, 1);
  FuzzCheckReadsBack(r);
  delete r;
  return 0;
}
