// Built-in script functions: arithmetic, comparison, logic and bit operations.
#include <cmath>
#include <cstdint>

#include "script/DataFunc.h"
#include "script/Object.h"

namespace {
// An evaluated operand: an integer or a float. A value of another kind reads as the integer 0
// (with the accessor's notice).
struct Num {
  bool isFloat;
  // Meaningful only when isFloat is false; a float operand leaves it 0.
  int i;
  // Set for integers as well, so mixed arithmetic and comparisons can use f without asking which
  // kind each operand is.
  float f;
};

// Returns plain numbers, so an operand stays good when evaluating the next one reuses the node it
// came from.
Num Operand(const DataArray* a, int idx) {
  const DataNode& n = a->Evaluate(idx);
  if (n.Type() == kDataFloat) return {true, 0, n.LiteralFloat()};
  if (n.Type() == kDataInt) return {false, n.LiteralInt(), float(n.LiteralInt())};
  n.LiteralFloat(a);  // reports the kind
  return {false, 0, 0.0f};
}

// Integer arithmetic wraps like the console's.
int Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Decimal text to integer as C's atoi reads it, saturating instead of overflowing.
int TextToInt(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') s++;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) {
    v = v * 10 + (*s - '0');
    // The bound is one above the largest integer, because that is the magnitude of the smallest:
    // "-2147483648" passes and is negated exactly. Stopping at the first larger value keeps v far
    // from its own limit, however many digits follow, and still leaves it large enough to saturate
    // below.
    if (v > int64_t(INT32_MAX) + 1) break;
  }
  if (negative) v = -v;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int(v);
}

DataNode DataSub(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  Num x = Operand(a, 1);
  // One argument is negated. Widening first keeps the smallest integer defined: -2147483648
  // becomes 2147483648, which wraps back to itself.
  if (a->Size() == 2) return x.isFloat ? DataNode(-x.f) : DataNode(Wrap(-int64_t(x.i)));
  Num y = Operand(a, 2);
  if (x.isFloat || y.isFloat) return x.f - y.f;
  return Wrap(int64_t(x.i) - y.i);
}

DataNode DataMultiply(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  Num x = Operand(a, 1), y = Operand(a, 2);
  if (x.isFloat || y.isFloat) return x.f * y.f;
  // The product is formed in 64 bits, where it cannot overflow, and then cut: 65536 * 65536 gives
  // 0.
  return Wrap(int64_t(x.i) * y.i);
}

// The result is a float even for two integers: 7 and 2 give 3.5.
DataNode DataDivide(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0.0f;
  // By zero: an infinity or NaN, as the float division gives it.
  float x = a->Float(1), y = a->Float(2);
  return x / y;
}

DataNode DataMod(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  Num x = Operand(a, 1), y = Operand(a, 2);
  if (x.isFloat || y.isFloat) {
    if (y.f == 0.0f) return DataArgError(a, 0.0f, "mod by zero gives 0");
    float r = std::fmod(x.f, y.f);
    // fmod takes the dividend's sign; adding the divisor moves a negative remainder up, so with a
    // positive divisor the result lies at or above 0: -0.5 mod 2 is 1.5.
    return r < 0 ? r + y.f : r;
  }
  if (y.i == 0) return DataArgError(a, 0, "mod by zero gives 0");
  if (y.i == -1) return 0;  // the one quotient that overflows
  int r = x.i % y.i;
  // As in the float case: -7 mod 3 leaves -1 in C++, and adding 3 gives 2.
  return r < 0 ? Wrap(int64_t(r) + y.i) : r;
}

DataNode DataMean(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0.0f;
  float sum = 0;
  for (int i = 1; i < a->Size(); i++) sum += a->Float(i);
  // The check above makes sure there is an argument, so the count is at least 1.
  return sum / float(a->Size() - 1);
}

DataNode DataMin(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  Num x = Operand(a, 1), y = Operand(a, 2);
  Num r = y.f < x.f ? y : x;
  // One float operand makes the result a float even when the integer is chosen: the lesser of 1
  // and 2.5 is 1.0. DataMax and DataClamp follow the same rule.
  if (x.isFloat || y.isFloat) return r.f;
  return r.i;
}

DataNode DataMax(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  Num x = Operand(a, 1), y = Operand(a, 2);
  Num r = y.f > x.f ? y : x;
  if (x.isFloat || y.isFloat) return r.f;
  return r.i;
}

DataNode DataAbs(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  Num x = Operand(a, 1);
  if (x.isFloat) return std::fabs(x.f);
  // The smallest integer has no positive counterpart and stays -2147483648.
  return x.i < 0 ? Wrap(-int64_t(x.i)) : x.i;
}

DataNode DataClamp(DataArray* a) {
  if (!DataHasArgs(a, 3)) return 0;
  Num x = Operand(a, 1), lo = Operand(a, 2), hi = Operand(a, 3);
  // The upper bound is tested first, so if the bounds cross, a value above hi gives hi: 5 with lo
  // 10 and hi 3 becomes 3.
  Num r = x.f > hi.f ? hi : x.f < lo.f ? lo : x;
  if (x.isFloat || lo.isFloat || hi.isFloat) return r.f;
  return r.i;
}

// Arguments 1 to 3 are one point and 4 to 6 the other: (0 0 0) and (3 4 0) are 5 apart.
DataNode DataDist(DataArray* a) {
  if (!DataHasArgs(a, 6)) return 0.0f;
  float dx = a->Float(4) - a->Float(1);
  float dy = a->Float(5) - a->Float(2);
  float dz = a->Float(6) - a->Float(3);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

DataNode DataInt(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  const DataNode& n = a->Evaluate(1);
  switch (n.Type()) {
    case kDataInt:
      return n.LiteralInt();
    case kDataObject:
      return n.GetObj() ? 1 : 0;
    case kDataSymbol:
      // A symbol is read as decimal text, as far as its digits go: 12ab gives 12, and text without
      // leading digits gives 0.
      return TextToInt(n.LiteralStr());
    default:
      return TruncateToInt(n.LiteralFloat(a));
  }
}

DataNode DataFloor(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0.0f;
  return std::floor(a->Float(1));
}

DataNode DataCeil(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0.0f;
  return std::ceil(a->Float(1));
}

DataNode DataInterp(DataArray* a) {
  if (!DataHasArgs(a, 3)) return 0.0f;
  float x = a->Float(1), y = a->Float(2), t = a->Float(3);
  // t is not limited to 0..1, so values outside it extrapolate: 10, 20 and 1.5 give 25.
  return x + t * (y - x);
}

// The inverse of DataInterp, but held to 0..1: 15 between 10 and 20 gives 0.5, and 30 gives 1.
// Falling ranges work too, as both differences change sign.
DataNode DataReverseInterp(DataArray* a) {
  if (!DataHasArgs(a, 3)) return 0.0f;
  float x = a->Float(1), y = a->Float(2), v = a->Float(3);
  // Equal ends would divide by zero; they count as the range's end being reached.
  if (x == y) return 1.0f;
  float t = (v - x) / (y - x);
  return t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
}

// The operator over the same arguments, the target's value being the first operand; the result
// is written to the target.
template <DataFunc* Op>
DataNode AssignOp(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  // Op reads argument 1 as its first operand and may take as many more as it knows: with x at 3,
  // {+= $x 4 5} stores 12. A target written as a command is evaluated here and again by
  // DataSetTarget.
  DataNode r = Op(a);
  DataSetTarget(a, 1, r);
  return r;
}

DataNode DataInc(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  // Added in 64 bits and wrapped, so 2147483647 is followed by -2147483648. The new value is both
  // stored and returned, as in DataDec.
  int v = Wrap(int64_t(a->Int(1)) + 1);
  DataSetTarget(a, 1, v);
  return v;
}

DataNode DataDec(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  int v = Wrap(int64_t(a->Int(1)) - 1);
  DataSetTarget(a, 1, v);
  return v;
}

DataNode DataEq(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  DataNode x = a->Evaluate(1);  // a copy: evaluating the second may reuse the result ring
  return int(x == a->Evaluate(2));
}

DataNode DataNe(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  DataNode x = a->Evaluate(1);
  return int(x != a->Evaluate(2));
}

DataNode DataLt(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  // Taken as a plain number before the second argument is evaluated, so that evaluation cannot
  // change it; the other orderings do the same.
  float x = a->Float(1);
  return int(x < a->Float(2));
}

DataNode DataLe(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  float x = a->Float(1);
  return int(x <= a->Float(2));
}

DataNode DataGt(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  float x = a->Float(1);
  return int(x > a->Float(2));
}

DataNode DataGe(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  float x = a->Float(1);
  return int(x >= a->Float(2));
}

DataNode DataNot(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  return int(!a->Node(1).NotNull());
}

// Stops at the first null argument and leaves the later ones untouched, so a test can guard those
// after it. The answer is 1 or 0, not the deciding argument, and 1 when there are no arguments.
DataNode DataAnd(DataArray* a) {
  for (int i = 1; i < a->Size(); i++) {
    if (!a->Node(i).NotNull()) return 0;
  }
  return 1;
}

// The mirror of DataAnd: the first argument that is not null ends the search, and no arguments
// give 0.
DataNode DataOr(DataArray* a) {
  for (int i = 1; i < a->Size(); i++) {
    if (a->Node(i).NotNull()) return 1;
  }
  return 0;
}

DataNode DataXor(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  // Both arguments are needed for the answer, so unlike DataAnd and DataOr this one never stops
  // early.
  bool x = a->Node(1).NotNull();
  return int(x != a->Node(2).NotNull());
}

DataNode DataBitAnd(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  int v = a->Int(1);
  // Further arguments are folded in from left to right; a single argument comes back unchanged.
  for (int i = 2; i < a->Size(); i++) v &= a->Int(i);
  return v;
}

DataNode DataBitOr(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  int v = a->Int(1);
  for (int i = 2; i < a->Size(); i++) v |= a->Int(i);
  return v;
}

DataNode DataBitXor(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  int v = a->Int(1);
  return v ^ a->Int(2);
}

DataNode DataBitNot(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  return ~a->Int(1);
}

DataNode DataLowestBit(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  uint32_t v = uint32_t(a->Int(1));
  // ~v + 1 is the two's complement negative, which shares just the lowest set bit with v: 12
  // (1100) gives 4, and 0 gives 0. Unsigned arithmetic keeps this defined for the smallest
  // integer.
  return int32_t(v & (~v + 1));
}

DataNode DataAndEqual(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  int v = a->Int(1);
  // Takes a single mask and ignores further arguments, where DataBitAnd folds in as many as it is
  // given.
  v &= a->Int(2);
  DataSetTarget(a, 1, v);
  return v;
}

DataNode DataMaskEqual(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  int v = a->Int(1);
  // Clears the bits that are set in the mask: 7 with mask 2 leaves 5.
  v &= ~a->Int(2);
  DataSetTarget(a, 1, v);
  return v;
}

DataNode DataOrEqual(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  int v = a->Int(1);
  v |= a->Int(2);
  DataSetTarget(a, 1, v);
  return v;
}
}  // namespace

// Sums integers until the first operand of another kind, then goes on in float: 1, 2, 0.5 and 3
// make the integer 3, then 3.5, then 6.5. Without arguments the sum is 0, with no notice. It
// stands outside the unnamed namespace because the header declares it for other callers.
DataNode DataAdd(DataArray* a) {
  int n = a->Size();
  uint32_t isum = 0;  // wraps like the console's integers
  int i = 1;
  for (; i < n; i++) {
    const DataNode& v = a->Evaluate(i);
    if (v.Type() != kDataInt) {
      // The running sum is turned back to signed before it becomes a float; without that a sum of
      // -5 would enter as about 4.29 billion.
      float fsum = float(int32_t(isum)) + v.LiteralFloat(a);
      for (i++; i < n; i++) fsum += a->Float(i);
      return fsum;
    }
    isum += uint32_t(v.LiteralInt());
  }
  return int32_t(isum);
}

namespace {
// The assigning forms made from AssignOp share the plain operators' functions, so a change to
// DataAdd also changes "+=". "&=", "|=" and "mask_eq" have functions of their own.
const DataFuncEntry kMathFuncs[] = {
    {"+", DataAdd},
    {"-", DataSub},
    {"*", DataMultiply},
    {"/", DataDivide},
    {"mod", DataMod},
    {"mean", DataMean},
    {"min", DataMin},
    {"max", DataMax},
    {"abs", DataAbs},
    {"clamp", DataClamp},
    {"dist", DataDist},
    {"int", DataInt},
    {"floor", DataFloor},
    {"ceil", DataCeil},
    {"interp", DataInterp},
    {"reverse_interp", DataReverseInterp},
    {"+=", AssignOp<DataAdd>},
    {"-=", AssignOp<DataSub>},
    {"*=", AssignOp<DataMultiply>},
    {"/=", AssignOp<DataDivide>},
    {"clamp_eq", AssignOp<DataClamp>},
    {"++", DataInc},
    {"--", DataDec},
    {"==", DataEq},
    {"!=", DataNe},
    {"<", DataLt},
    {"<=", DataLe},
    {">", DataGt},
    {">=", DataGe},
    {"!", DataNot},
    {"&&", DataAnd},
    {"||", DataOr},
    {"^^", DataXor},
    {"&", DataBitAnd},
    {"|", DataBitOr},
    {"^", DataBitXor},
    {"~", DataBitNot},
    {"lowest_bit", DataLowestBit},
    {"&=", DataAndEqual},
    {"mask_eq", DataMaskEqual},
    {"|=", DataOrEqual},
};
}  // namespace

void DataInitMathFuncs() { DataRegisterFuncs(kMathFuncs); }
