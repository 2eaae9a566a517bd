/*
 * Checks how script commands run: how a command's head finds its object or function, how long a
 * result reference keeps its value, how variables and properties evaluate, and how a script body
 * binds its parameters. Commands are assembled node by node with Cmd, List and Var, so no script
 * text is parsed. The tests share process-wide state, namely script variables, registered
 * functions, gCounter and the current object, so they set up what they rely on. Those that need
 * objects create a MainDir first, then an Echo whose answers are predictable.
 */
#include <gtest/gtest.h>

#include "script/DataArray.h"
#include "script/DataContext.h"
#include "script/DataFunc.h"
#include "script/Dir.h"
#include "script/ScriptTestUtil.h"
#include "support/NoticeCatcher.h"
#include "util/String.h"

namespace {
// Answers every message with its element 1 and records the call.
class Echo : public Cvn::Object {
 public:
  DataNode Handle(DataArray* msg, bool warn) override {
    calls++;
    // Element 0 is the command's head, so {+ 5 6} sent here answers 5. A message with nothing
    // after its head is reported as unhandled.
    return msg->Size() > 1 ? msg->Evaluate(1) : DataNode(kDataUnhandled, 0);
  }
  bool SyncProperty(DataNode& val, DataArray* path, int i, PropOp op) override {
    // Only a read of score is answered here. Writes and other names fall to the base class, which
    // gives the tests a property that cannot be found.
    if (op == kPropGet && path->Sym(0) == Symbol("score")) {
      val = 99;
      return true;
    }
    return Cvn::Object::SyncProperty(val, path, i, op);
  }
  int calls = 0;
};

int gCounter = 0;
DataNode CountCall(DataArray* a) { return ++gCounter; }

// A main directory for the test's duration.
struct MainDir {
  ObjectDir dir;
  // Member initialisers run before the constructor body, so this keeps the earlier directory
  // before the body replaces it.
  ObjectDir* old = ObjectDir::sMainDir;
  MainDir() {
    ObjectDir::sMainDir = &dir;
    DataSetThis(nullptr);
    gDataDir = &dir;
  }
  ~MainDir() {
    ObjectDir::sMainDir = old;
    gDataDir = old;
  }
};
}  // namespace

// One float operand makes the whole sum a float: 1 + 0.5 + 2 is 3.5. Integers stay integers and
// wrap, so 2147483647 + 1 is -2147483648, a value a float holds exactly.
TEST(DataExecute, AddFollowsTheIntegerThenFloatRule) {
  *DataVariable("a") = 4;
  struct Case {
    DataNode cmd;
    DataType type;
    float value;
  };
  const Case cases[] = {
      {Cmd({DataNode(Symbol("+")), Var("a"), DataNode(1)}), kDataInt, 5},
      {Cmd({DataNode(Symbol("+"))}), kDataInt, 0},
      {Cmd({DataNode(Symbol("+")), DataNode(1), DataNode(0.5f), DataNode(2)}), kDataFloat, 3.5f},
      {Cmd({DataNode(Symbol("+")), DataNode(1),
            Cmd({DataNode(Symbol("+")), DataNode(2), DataNode(3)})}),
       kDataInt, 6},
      {Cmd({DataNode(Symbol("+")), DataNode(2147483647), DataNode(1)}), kDataInt, -2147483648.0f},
  };
  for (const Case& c : cases) {
    const DataNode& r = c.cmd.Evaluate();
    EXPECT_EQ(r.Type(), c.type);
    EXPECT_FLOAT_EQ(r.LiteralFloat(), c.value);
  }
}

TEST(DataExecute, FunctionHeadIsResolvedOnceAndPrintsByName) {
  DataNode cmd = Cmd({DataNode(Symbol("+")), DataNode(1), DataNode(2)});
  EXPECT_EQ(cmd.LiteralArray()->Type(0), kDataSymbol);
  // This first run replaces the symbol in the command's own array with the function it found. The
  // second run starts from that function, and printing turns it back into its name.
  EXPECT_EQ(cmd.Int(), 3);
  EXPECT_EQ(cmd.LiteralArray()->Type(0), kDataFunc);
  EXPECT_EQ(cmd.Int(), 3);
  String s;
  cmd.Print(s, false);
  EXPECT_EQ(s, "{+ 1 2}");
  EXPECT_EQ(DataFuncName(DataAdd), Symbol("+"));
  EXPECT_EQ(DataFuncName(CountCall), Symbol());
}

TEST(DataExecute, ObjectNamesComeBeforeFunctions) {
  // Declared before echo and so destroyed after it: the directory outlives the object named in it.
  MainDir main;
  Echo echo;
  echo.SetName("+", &main.dir);
  DataNode cmd = Cmd({DataNode(Symbol("+")), DataNode(5), DataNode(6)});
  EXPECT_EQ(cmd.Int(), 5);
  EXPECT_EQ(echo.calls, 1);
  EXPECT_EQ(cmd.LiteralArray()->Type(0), kDataSymbol);  // not replaced by the function

  DataNode byObj = Cmd({DataNode(&echo), DataNode(7)});
  EXPECT_EQ(byObj.Int(), 7);
  DataNode byString = Cmd({DataNode("+"), DataNode(8)});
  EXPECT_EQ(byString.Int(), 8);
  DataNode unknown = Cmd({DataNode(Symbol("no_such_thing")), DataNode(8)});
  EXPECT_EQ(unknown.Evaluate().Type(), kDataInt);
  EXPECT_EQ(unknown.Int(), 0);
  DataNode nullObj = Cmd({DataNode(static_cast<Cvn::Object*>(nullptr))});
  EXPECT_EQ(nullObj.Int(), 0);
}

TEST(DataExecute, TheNinthResultOverwritesTheFirst) {
  DataRegisterFunc("count_call", CountCall);
  gCounter = 0;
  DataNode cmd = Cmd({DataNode(Symbol("count_call"))});
  // Results live in eight slots used in turn, and Evaluate returns a reference to one. Calls 2 to
  // 8 fill the other seven, so the first still reads 1; call 9 lands in its slot and it reads 9.
  // Code that needs a result for longer must copy it.
  const DataNode* first = &cmd.Evaluate();
  EXPECT_EQ(first->LiteralInt(), 1);
  for (int i = 0; i < 7; i++) cmd.Evaluate();
  EXPECT_EQ(first->LiteralInt(), 1);
  const DataNode* ninth = &cmd.Evaluate();
  EXPECT_EQ(ninth, first);
  EXPECT_EQ(first->LiteralInt(), 9);
}

TEST(DataExecute, VariablesAndPropertiesEvaluate) {
  DataNode* v = DataVariable("exec_test_var");
  *v = Symbol("val");
  EXPECT_TRUE(DataVarExists("exec_test_var"));
  EXPECT_FALSE(DataVarExists("exec_test_never"));
  // A variable node evaluates to the variable's own node, not to a copy, so the address outlives
  // the temporary made here.
  EXPECT_EQ(&DataNode(v).Evaluate(), v);
  EXPECT_STREQ(DataVarName(v), "exec_test_var");
  EXPECT_STREQ(DataVarName(nullptr), "<null>");

  MainDir main;
  Echo echo;
  DataNode prop(List({DataNode(Symbol("score"))}).Ptr(), kDataProperty);
  NoticeCatcher notices;
  EXPECT_EQ(prop.Int(), 0);  // no current object
  EXPECT_EQ(notices.Count(), 1);
  Cvn::Object* prev = DataSetThis(&echo);
  EXPECT_EQ(DataThis(), &echo);
  EXPECT_EQ(DataVariable("this")->GetObj(), &echo);
  EXPECT_EQ(prop.Int(), 99);
  DataNode other(List({DataNode(Symbol("other"))}).Ptr(), kDataProperty);
  // Echo passes this name to its base class, so the read gives 0 and the second notice. The read
  // of score added none.
  EXPECT_EQ(other.Int(), 0);
  EXPECT_EQ(notices.Count(), 2);
  EXPECT_EQ(DataSetThis(prev), &echo);
}

TEST(DataExecute, ExecuteScriptBindsAndRestoresParameters) {
  MainDir main;
  Echo self;
  *DataVariable("p1") = Symbol("before");
  *DataVariable("p2") = 2;
  gCounter = 0;
  DataRegisterFunc("count_call", CountCall);
  // ($p1 $p2) {count_call} {count_call} {+ $p1 $p2}
  DataArrayPtr body = List({ListNode({Var("p1"), Var("p2")}), Cmd({DataNode(Symbol("count_call"))}),
                            Cmd({DataNode(Symbol("count_call"))}),
                            Cmd({DataNode(Symbol("+")), Var("p1"), Var("p2")})});
  DataArrayPtr args = List({DataNode(Symbol("msg")), DataNode(10), DataNode(20)});
  // Starting at argument 1 skips the message name, so $p1 is 10 and $p2 is 20. The result is that
  // of the last command, 10 + 20; the two before it run only for their count.
  DataNode r = body->ExecuteScript(0, &self, args.Ptr(), 1);
  EXPECT_EQ(r.LiteralInt(), 30);
  EXPECT_EQ(gCounter, 2);
  EXPECT_EQ(DataVariable("p1")->Sym(), Symbol("before"));
  EXPECT_EQ(DataVariable("p2")->Int(), 2);
  EXPECT_EQ(DataThis(), nullptr);

  DataArrayPtr empty = List({});
  EXPECT_EQ(empty->ExecuteScript(0, &self, nullptr, 0).LiteralInt(), 0);
  DataArrayPtr value = List({DataNode(Symbol("just_a_value"))});
  EXPECT_EQ(value->ExecuteScript(0, &self, nullptr, 0).LiteralSym(), Symbol("just_a_value"));
}

TEST(DataExecute, RecursionIsBounded) {
  // {deep} runs itself through a variable until the nesting limit refuses.
  DataArrayPtr cmd = List({DataNode(Symbol("+")), DataNode(1), DataNode(0)});
  cmd->Node(2) = DataNode(cmd.Ptr(), kDataCommand);  // {+ 1 {+ 1 {+ 1 ...}}}
  NoticeCatcher notices;
  int r = cmd->Execute().LiteralInt();
  // Each level adds 1 to the result of the level inside it, and the refused one gives 0, so the
  // sum equals the number of levels that ran.
  EXPECT_EQ(r, 1000);
  EXPECT_EQ(notices.Count(), 1);
  cmd->Node(2) = 0;  // break the cycle
}

TEST(DataExecute, VariableStackOverflowIsRefused) {
  // A handler whose body calls itself through a registered function: each level saves $n.
  static DataArray* sBody;
  DataRegisterFunc("recurse_handler", [](DataArray* a) -> DataNode {
    return sBody->ExecuteScript(0, nullptr, a, 1);
  });
  *DataVariable("n") = -1;
  DataArrayPtr body = List({ListNode({Var("n")}),
                            Cmd({DataNode(Symbol("recurse_handler")),
                                 Cmd({DataNode(Symbol("+")), Var("n"), DataNode(1)})})});
  sBody = body.Ptr();
  NoticeCatcher notices;
  DataArrayPtr start = List({DataNode(Symbol("recurse_handler")), DataNode(0)});
  start->Execute();
  EXPECT_GE(notices.Count(), 1);
  // However deep the calls went, unwinding has put back each saved $n, down to the -1 set before
  // the first call.
  EXPECT_EQ(DataVariable("n")->Int(), -1);
  DataPopVar();  // nothing saved: a notice, no harm
}
