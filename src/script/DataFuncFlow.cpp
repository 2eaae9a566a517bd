// Built-in script functions: flow control, scopes, variables, quoting and evaluation.
#include "platform/Debug.h"
#include "platform/Timer.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"

namespace {
// Quasiquoted templates deeper than this are copied as they stand.
const int kMaxQuasiDepth = 200;

// Executes the commands among elements from to end; other elements have no effect.
void RunCommands(DataArray* a, int from) {
  // The size is read again on each pass, because a command may change the array it stands in.
  for (int i = from; i < a->Size(); i++) {
    const DataNode& n = a->Node(i);
    if (n.Type() == kDataCommand) n.LiteralArray()->Execute();
  }
}

// Answers 0 whether or not the body ran, as the body's results are dropped; DataIfElse is the form
// that gives a value.
DataNode DataIf(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  if (a->Node(1).NotNull()) RunCommands(a, 2);
  return 0;
}

DataNode DataUnless(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  if (!a->Node(1).NotNull()) RunCommands(a, 2);
  return 0;
}

DataNode DataIfElse(DataArray* a) {
  if (!DataHasArgs(a, 3)) return 0;
  // The branch not chosen is never evaluated, so its side effects do not happen.
  return a->Node(1).NotNull() ? a->Evaluate(2) : a->Evaluate(3);
}

// The condition is tested before each pass, so a body may run no times at all. The loop has no
// limit of its own: something in the condition or the body has to make the condition null.
DataNode DataWhile(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  while (a->Node(1).NotNull()) RunCommands(a, 2);
  return 0;
}

// Leading arrays declare local variables, the elements after them are the body, and the last
// element's value is the result. In {do ($x 1) ($y 2) {print $x} {+ $x $y}} two variables are
// pushed, element 3 is executed for its effect and element 4 gives 3.
DataNode DataDo(DataArray* a) {
  int i = 1;
  int pushed = 0;
  bool bound = true;
  // The first element that is not an array ends the declarations, so a plain array cannot be the
  // body's first element: it would be taken for one more declaration.
  for (; i < a->Size() && a->Type(i) == kDataArray; i++) {
    DataArrayPtr decl(a->Node(i).LiteralArray());
    if (decl->Size() < 1 || decl->Type(0) != kDataVar) {
      DataFuncNotify(a, "declaration %d does not begin with a variable", i);
      // Skipped before anything is pushed, so the count of pushes still matches the pops at the
      // end.
      continue;
    }
    DataNode* var = decl->Var(0);
    if (!DataPushVar(var)) {
      // When a variable cannot be pushed the body does not run, but the variables pushed so far
      // are still popped below.
      bound = false;
      break;
    }
    pushed++;
    if (decl->Size() > 1) {
      // Each variable gets its value before the next declaration is looked at, so a later initial
      // value can use an earlier variable: ($x 2) ($y {* $x 3}) gives y 6.
      DataNode v = decl->Evaluate(1);
      *var = std::move(v);
    }
  }
  DataNode result;
  if (bound) {
    if (i >= a->Size()) {
      DataFuncNotify(a, "has no body");
    } else {
      for (; i < a->Size() - 1; i++) {
        const DataNode& n = a->Node(i);
        if (n.Type() == kDataCommand) n.LiteralArray()->Execute();
      }
      // Evaluated before the pops, while the locals still have their values, and kept in a node of
      // its own so that it outlasts them.
      result = a->Evaluate(a->Size() - 1);
    }
  }
  while (pushed-- > 0) DataPopVar();
  return result;
}

DataNode DataForEach(DataArray* a) {
  DataNode* var = DataArgVar(a, 1);
  if (!var) return 0;
  DataArrayArg list(a, 2);
  if (!list) return 0;
  // The variable's earlier value is put back after the loop, so nested loops over the same
  // variable do not disturb each other.
  DataNode saved = *var;
  // The size is read on each pass, so elements the body appends are visited too and a shortened
  // list ends the loop early.
  for (int i = 0; i < list->Size(); i++) {
    *var = list->Node(i).Evaluate();
    RunCommands(a, 3);
  }
  *var = std::move(saved);
  return 0;
}

// Counts from argument 2 up to but not including argument 3: 0 and 3 give 0, 1, 2, and a start at
// or past the end runs nothing. The next value comes from the variable itself, so a body that sets
// it to 5 is followed by 6.
DataNode DataForEachInt(DataArray* a) {
  DataNode* var = DataArgVar(a, 1);
  if (!var || !DataHasArgs(a, 3)) return 0;
  // Both bounds are evaluated once, before the loop; changing what they were computed from does
  // not move the end.
  int from = a->Int(2);
  int to = a->Int(3);
  DataNode saved = *var;
  // Wide, so that a body that moves the counter to the largest integer still ends the loop.
  for (int64_t i = from; i < to; i = int64_t(var->LiteralInt(a)) + 1) {
    *var = DataNode(int(i));
    RunCommands(a, 4);
  }
  *var = std::move(saved);
  return 0;
}

// The first clause whose head is not null runs, from its element 1 on, and gives the result. An
// element that is not an array starts the default: everything from there to the end runs as one
// script, so clauses placed after it are never tested.
DataNode DataCond(DataArray* a) {
  for (int i = 1; i < a->Size(); i++) {
    const DataNode& n = a->Node(i);
    if (n.Type() != kDataArray) return a->ExecuteScript(i, DataThis(), nullptr, 0);
    DataArrayPtr clause(n.LiteralArray());
    if (clause->Size() > 0 && clause->Node(0).NotNull()) {
      return clause->ExecuteScript(1, DataThis(), nullptr, 0);
    }
  }
  return 0;
}

// Finds the first clause whose key equals the value; an array as key stands for several. With the
// value 3 and the clauses (1 ...) and ((2 3) ...), the key 1 fails, then the second key's elements
// are tried, 2 fails and 3 matches. As in DataCond, the first element that is not an array starts
// the default.
DataNode DataSwitch(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  DataNode value = a->Evaluate(1);
  for (int i = 2; i < a->Size(); i++) {
    const DataNode& n = a->Node(i);
    if (n.Type() != kDataArray) return a->ExecuteScript(i, DataThis(), nullptr, 0);
    DataArrayPtr clause(n.LiteralArray());
    if (clause->Size() == 0) continue;
    const DataNode& key = clause->Node(0);
    // The key is compared as a whole and as it is written, not evaluated; its elements are tried
    // only when that fails.
    bool match = key == value;
    if (!match && key.Type() == kDataArray) {
      const DataArray* keys = key.LiteralArray();
      for (int k = 0; k < keys->Size() && !match; k++) match = keys->Node(k) == value;
    }
    if (match) return clause->ExecuteScript(1, DataThis(), nullptr, 0);
  }
  return 0;
}

DataNode DataSet(DataArray* a) {
  if (!DataHasArgs(a, 2)) return 0;
  DataNode v = a->Evaluate(2);
  DataSetTarget(a, 1, v);
  // Giving the value back lets one set stand as the value of another.
  return v;
}

DataNode DataVar(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  Symbol name = a->Sym(1);
  if (name.Null()) return DataArgError(a, 0, "needs a variable name");
  // The node refers to the variable itself, not its value, which is what lets DataSetTarget write
  // through {set {var x} 3}.
  return DataNode(DataVariable(name));
}

DataNode DataTime(DataArray* a) {
  int i = 1;
  // The elements before the first command are a label. They are printed before the timer starts,
  // so the printing is not part of the measured time.
  for (; i < a->Size() && a->Type(i) != kDataCommand; i++) a->Evaluate(i).Print(TheDebug, true);
  Timer timer;
  timer.Start();
  RunCommands(a, i);
  timer.Stop();
  return timer.Ms();
}

// Evaluates twice: for {eval {quote {+ 1 2}}} the first pass gives the command {+ 1 2} and the
// second gives 3. The first result is held in a copy while the second evaluation runs.
DataNode DataEval(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  DataNode once = a->Evaluate(1);
  return once.Evaluate();
}

DataNode DataQuote(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  return a->Node(1);
}

DataNode DataUnquote(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  return a->Evaluate(1);
}

bool IsUnquote(const DataArray* cmd) {
  if (cmd->Size() < 1) return false;
  const DataNode& head = cmd->Node(0);
  // The head may be the function itself or still its name as a symbol, so both forms are
  // recognised.
  if (head.Type() == kDataFunc) return head.Func() == DataUnquote;
  if (head.Type() != kDataSymbol) return false;
  Symbol s = head.LiteralSym();
  return s == "unquote" || s == ",";
}

// Copies a template, replacing each unquote command by its value: (a {, {+ 1 2}} b) becomes (a 3
// b). The recursion builds new arrays on the way down, so the template stays unchanged and can be
// used again.
DataNode Quasiquote(const DataNode& n, int depth) {
  if (n.Type() != kDataArray && n.Type() != kDataCommand) return n;
  DataArrayPtr src(n.LiteralArray());
  // Only a command counts as an unquote; a plain array that begins with "," is copied like any
  // other.
  if (n.Type() == kDataCommand && IsUnquote(src.Ptr())) {
    return src->Size() > 1 ? DataNode(src->Evaluate(1)) : DataNode();
  }
  if (depth >= kMaxQuasiDepth) {
    TheDebug.Notify(kNoticeScript, "quasiquote copies lists nested deeper than %d as they "
                               "stand (%s, line %d)", kMaxQuasiDepth, src->File(), src->Line());
    return n;
  }
  DataArray* out = new DataArray(src->Size());
  for (int i = 0; i < src->Size() && i < out->Size(); i++) {
    out->Node(i) = Quasiquote(src->Node(i), depth + 1);
  }
  // The copy takes the template's place in its file, so that notices about it point to the script
  // text it came from.
  out->SetFileLine(src->File(), src->Line());
  // Keeping the type makes a copied command a command again rather than a plain array.
  DataNode r(out, n.Type());
  out->Release();
  return r;
}

DataNode DataQuasiquote(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  return Quasiquote(a->Node(1), 0);
}

DataNode DataExit(DataArray* a) {
  TheDebug.Exit(0, true);
  return 0;
}

// Registered so that scripts calling it get 0; its arguments are not evaluated, so commands among
// them do not run. DataFail works the same way.
DataNode DataNotify(DataArray* a) { return 0; }

DataNode DataFail(DataArray* a) { return 0; }

DataNode DataGetType(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  return int(a->Evaluate(1).Type());
}

DataNode DataMacroElem(DataArray* a) {
  if (!DataHasArgs(a, 1)) return 0;
  Symbol name = a->Sym(1);
  // Without an index the macro's first element is given, as the macro holds it and not evaluated.
  int i = a->Size() > 2 ? a->Int(2) : 0;
  DataArray* body = DataGetMacro(name);
  if (!body) return DataArgError(a, 0, "no macro %s", name);
  if (i < 0 || i >= body->Size()) return DataArgError(a, 0, "macro %s has no element %d", name, i);
  return body->Node(i);
}

const DataFuncEntry kFlowFuncs[] = {
    {"if", DataIf},
    {"unless", DataUnless},
    {"if_else", DataIfElse},
    {"while", DataWhile},
    {"do", DataDo},
    {"foreach", DataForEach},
    {"foreach_int", DataForEachInt},
    {"cond", DataCond},
    {"switch", DataSwitch},
    {"set", DataSet},
    {"var", DataVar},
    {"time", DataTime},
    {"eval", DataEval},
    {"quote", DataQuote},
    {"'", DataQuote},
    {"quasiquote", DataQuasiquote},
    {"`", DataQuasiquote},
    {"unquote", DataUnquote},
    {",", DataUnquote},
    {"exit", DataExit},
    {"notify", DataNotify},
    {"fail", DataFail},
    {"type", DataGetType},
    {"macro_elem", DataMacroElem},
};
}  // namespace

void DataInitFlowFuncs() { DataRegisterFuncs(kFlowFuncs); }
