// PropSync: the scalar and compound-value overloads and the path helpers.
#include "script/PropSync.h"

#include "math/Rot.h"
#include "platform/Paths.h"

namespace {
// Reads and writes single values reached by a property path: each overload is given a member, the
// path and the position reached in it, and answers there or refuses with false. Plain values
// demand that the path ends at them. Compound ones look the next element up in a table of names
// paired with float pointers, and float values pass through SyncFloat in either direction. The
// helpers at the end check a path's integer elements against an object before a property is
// fetched, and compare two paths.
struct Fields {
  Symbol x{"x"}, y{"y"}, z{"z"}, w{"w"}, h{"h"}, radius{"radius"}, min_x{"min_x"},
      max_x{"max_x"}, min_y{"min_y"}, max_y{"max_y"}, min_z{"min_z"}, max_z{"max_z"}, pitch{"pitch"}, roll{"roll"}, yaw{"yaw"}, x_scale{"x_scale"},
      y_scale{"y_scale"}, z_scale{"z_scale"};
};
// Built on the first call, so this file makes no Symbol in its own static initialization.
const Fields& F() {
  static const Fields sFields;
  return sFields;
}

// Anything but get is treated as a set, so callers check ScalarOp first; a remove let through
// would overwrite f.
bool SyncFloat(float& f, DataNode& val, PropOp op) {
  if (op == kPropGet) {
    val = DataNode(f);
  } else {
    f = val.LiteralFloat();
  }
  return true;
}

// The float field the path names at element i, which must be its last; null otherwise.
template <size_t N>
float* Field(DataArray* path, int i, const Symbol (&names)[N], float* const (&fields)[N]) {
  // A float has nothing beneath it: with i = 1 a path of size 2 passes and one of size 3 is
  // refused.
  if (i + 1 != path->Size()) return nullptr;
  Symbol s = Cvn::PathKey(path, i);
  for (size_t k = 0; k < N; k++) {
    if (s == names[k]) return fields[k];
  }
  return nullptr;
}

// One N is deduced from both arrays, so tables of different lengths do not compile. Names and
// pointers must still be listed in the same order.
template <size_t N>
bool SyncFields(DataNode& val, DataArray* path, int i, PropOp op, const Symbol (&names)[N],
                float* const (&fields)[N]) {
  // Counts as handled for every operation, get included, and val keeps what it held.
  if (i == path->Size()) return true;
  float* f = Field(path, i, names, fields);
  // The order matters: a null f stops the chain before it is dereferenced, and ScalarOp stops it
  // before SyncFloat can write.
  return f && ScalarOp(op) && SyncFloat(*f, val, op);
}
}  // namespace

bool PropSync(bool& member, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i != path->Size() || !ScalarOp(op)) return false;
  if (op == kPropGet) {
    val = DataNode(member ? 1 : 0);
  } else {
    // Any non-zero integer is true, so a member set with 5 reads back as 1.
    member = val.LiteralInt() != 0;
  }
  return true;
}

bool PropSync(int& member, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i != path->Size() || !ScalarOp(op)) return false;
  if (op == kPropGet) {
    val = DataNode(member);
  } else {
    member = val.LiteralInt();
  }
  return true;
}

bool PropSync(float& member, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i != path->Size() || !ScalarOp(op)) return false;
  return SyncFloat(member, val, op);
}

bool PropSync(Symbol& member, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i != path->Size() || !ScalarOp(op)) return false;
  if (op == kPropGet) {
    val = DataNode(member);
  } else {
    // A symbol node is taken as it is; other kinds go through their string text, from which a
    // Symbol is made.
    member = val.Type() == kDataSymbol ? val.LiteralSym() : Symbol(val.LiteralStr());
  }
  return true;
}

bool PropSync(String& member, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i != path->Size() || !ScalarOp(op)) return false;
  if (op == kPropGet) {
    val = DataNode(member);
  } else {
    member = val.LiteralStr();
  }
  return true;
}

bool PropSync(Cvn::Color& member, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i != path->Size() || !ScalarOp(op)) return false;
  if (op == kPropGet) {
    val = DataNode(PackColor(member));
  } else {
    // The packed integer carries no alpha, so three channels are copied from a temporary instead
    // of assigning the whole color over the member.
    Cvn::Color c = UnpackColor(val.LiteralInt());
    member.r = c.r;
    member.g = c.g;
    member.b = c.b;
  }
  return true;
}

bool PropSync(Vector2& v, DataNode& val, DataArray* path, int i, PropOp op) {
  const Fields& f = F();
  const Symbol names[] = {f.x, f.y};
  float* const fields[] = {&v.x, &v.y};
  return SyncFields(val, path, i, op, names, fields);
}

bool PropSync(Vector3& v, DataNode& val, DataArray* path, int i, PropOp op) {
  const Fields& f = F();
  const Symbol names[] = {f.x, f.y, f.z};
  float* const fields[] = {&v.x, &v.y, &v.z};
  return SyncFields(val, path, i, op, names, fields);
}

bool PropSync(Sphere& s, DataNode& val, DataArray* path, int i, PropOp op) {
  const Fields& f = F();
  // The center's coordinates sit on the same level as the radius: a path names x directly, with no
  // element for the center.
  const Symbol names[] = {f.x, f.y, f.z, f.radius};
  float* const fields[] = {&s.center.x, &s.center.y, &s.center.z, &s.radius};
  return SyncFields(val, path, i, op, names, fields);
}

bool PropSync(Cvn::Rect& r, DataNode& val, DataArray* path, int i, PropOp op) {
  const Fields& f = F();
  const Symbol names[] = {f.x, f.y, f.w, f.h};
  float* const fields[] = {&r.x, &r.y, &r.w, &r.h};
  return SyncFields(val, path, i, op, names, fields);
}

bool PropSync(Box& b, DataNode& val, DataArray* path, int i, PropOp op) {
  const Fields& f = F();
  const Symbol names[] = {f.min_x, f.max_x, f.min_y, f.max_y, f.min_z, f.max_z};
  float* const fields[] = {&b.min.x, &b.max.x, &b.min.y, &b.max.y, &b.min.z, &b.max.z};
  return SyncFields(val, path, i, op, names, fields);
}

bool PropSync(FilePath& member, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i != path->Size() || !ScalarOp(op)) return false;
  if (op == kPropGet) {
    // Get and set use the same root, so text read here can be set back while sRoot stays the same.
    val = DataNode(FileRelativePath(FilePath::sRoot.c_str(), member.c_str()));
  } else {
    member.Set(FilePath::sRoot.c_str(), val.LiteralStr());
  }
  return true;
}

bool PropSync(Cvn::Matrix3& m, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  if (!ScalarOp(op)) return false;
  const float kToDegrees = 57.29578f, kToRadians = 0.017453292f;
  Vector3 euler, scale;
  // The matrix stores neither angles nor scales, so they are worked out on each call, one of the
  // six is read or altered, and a set builds the matrix again. Setting yaw to 90 puts 90 in
  // euler.z, which goes back as about 1.5708 radians.
  MakeEulerScale(m, euler, scale);
  euler *= kToDegrees;
  const Fields& f = F();
  const Symbol names[] = {f.pitch, f.roll, f.yaw, f.x_scale, f.y_scale, f.z_scale};
  float* const fields[] = {&euler.x, &euler.y, &euler.z, &scale.x, &scale.y, &scale.z};
  float* field = Field(path, i, names, fields);
  // Leaves before the rebuild, so an unknown name does not disturb the matrix.
  if (!field) return false;
  SyncFloat(*field, val, op);
  // A get must skip this: rebuilding on a read would pass the matrix through the conversions and
  // let rounding creep in.
  if (op != kPropGet) {
    MakeRotMatrix(euler * kToRadians, m, false);
    // The rotation is made from the angles alone, so the row lengths have to be put back after it.
    m.x *= scale.x;
    m.y *= scale.y;
    m.z *= scale.z;
  }
  return true;
}

bool PropSync(Transform& t, DataNode& val, DataArray* path, int i, PropOp op) {
  if (i == path->Size()) return true;
  const Fields& f = F();
  const Symbol names[] = {f.x, f.y, f.z};
  float* const fields[] = {&t.v.x, &t.v.y, &t.v.z};
  // A translation field is settled here, even when the operation is refused. Field gives null for
  // other names, such as pitch, and these go on to the matrix with the same i, since no element
  // has been used up.
  if (float* field = Field(path, i, names, fields)) return ScalarOp(op) && SyncFloat(*field, val, op);
  return PropSync(t.m, val, path, i, op);
}

// ---- Path helpers ---------------------------------------------------------------------------

int GetPropSize(Cvn::Object* obj, DataArray* path, int n) {
  // Bad arguments give 0, which IsPropPathValid reads as an empty container.
  if (!obj || !path || n < 1 || n > path->Size()) return 0;
  DataArrayPtr head(nullptr);
  head->Resize(n);
  for (int k = 0; k < n; k++) head->Node(k) = path->Node(k);
  return obj->PropertySize(head.Ptr());
}

bool IsPropPathValid(Cvn::Object* obj, DataArray* path) {
  if (!obj || !path) return false;
  // Starts at 1 because an index needs a path before it to name the container. For (items 2 subs
  // 5) the size of (items) must exceed 2 and that of (items 2 subs) must exceed 5. An index equal
  // to the size is refused, so the position for appending is not valid here.
  for (int k = 1; k < path->Size(); k++) {
    if (path->Type(k) != kDataInt) continue;
    if (GetPropSize(obj, path, k) <= path->Node(k).LiteralInt()) return false;
  }
  return true;
}

const DataNode* GetPropertyVal(Cvn::Object* obj, DataArray* path, bool fail) {
  // An invalid path gives null without reaching Property, whatever fail says.
  return IsPropPathValid(obj, path) ? obj->Property(path, fail) : nullptr;
}

bool PathCompare(DataArray* a, DataArray* b) {
  if (a == b) return true;
  if (!a || !b || a->Size() != b->Size()) return false;
  for (int k = 0; k < a->Size(); k++) {
    const DataNode& x = a->Node(k);
    const DataNode& y = b->Node(k);
    // Checked before the values, so a symbol and a string with the same text differ, and the reads
    // below suit both nodes.
    if (x.Type() != y.Type()) return false;
    switch (x.Type()) {
      case kDataInt:
        if (x.LiteralInt() != y.LiteralInt()) return false;
        break;
      case kDataSymbol:
      case kDataString:
        if (x.LiteralStr() != y.LiteralStr()) return false;
        break;
      default:
        break;
    }
  }
  return true;
}
