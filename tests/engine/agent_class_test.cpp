// Agent classes and agents: signatures, dispatch of named arguments, the
// per-level construction and destruction, class iteration, the built-in
// "QRTx" class and agents through the serializer.
#include <fwsdk/Agent.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/agent_fixture.h"

namespace {

// ---- Signatures ----

struct SignatureCase {
  const char *signature;
  Err expected;
};

class Signatures : public AgentSystemTest, public ::testing::WithParamInterface<SignatureCase> {};

// The same name "Probe" is used for each row. For a refused signature the second registration
// shows that the failed one did not keep the name.
TEST_P(Signatures, ParseOrRefuseWithoutTrace) {
  const SignatureCase &c = GetParam();
  EXPECT_EQ(c.expected, AgentClass_Register(nullptr, "Probe", c.signature, nullptr, 0, 0))
      << c.signature;
  // With a null method name the question is whether the class itself exists.
  EXPECT_EQ(c.expected == Err_None ? 1 : 0, AgentClass_MethodExists("Probe", nullptr));
  if (c.expected != Err_None) {  // a refused class leaves its name free
    EXPECT_EQ(Err_None, AgentClass_Register(nullptr, "Probe", "ok();", nullptr, 0, 0));
  }
}

// Empty declarations between semicolons and a leading dot are accepted, and type names match in
// any case. A type is a built-in one or a registered class, so "qrtx*" passes while "widget" is
// refused. The last row shows that one bad declaration refuses the whole class, even after a good
// one.
INSTANTIATE_TEST_SUITE_P(
    Table, Signatures,
    ::testing::Values(
        SignatureCase{"a()", Err_None}, SignatureCase{";;a();; ;.b() ;", Err_None},
        SignatureCase{"a(x=BOOL,y=String*)", Err_None}, SignatureCase{"a(x=qrtx*)", Err_None},
        SignatureCase{"a1(x2=float)", Err_None}, SignatureCase{"a(x=widget)", Err_Invalid},
        SignatureCase{"a(x=integer**)", Err_Invalid}, SignatureCase{"a", Err_Invalid},
        SignatureCase{"a(x=string", Err_Invalid}, SignatureCase{"a(x=integer,)", Err_Invalid},
        SignatureCase{"a(,x=integer)", Err_Invalid}, SignatureCase{"a(x)", Err_Invalid},
        SignatureCase{"1a()", Err_Invalid}, SignatureCase{"a_b()", Err_Invalid},
        SignatureCase{"a(1x=bool)", Err_Invalid}, SignatureCase{"a()b", Err_Invalid},
        SignatureCase{"ok();(x=bool)", Err_Invalid}));

// ---- Dispatch ----

// What the last probe call saw.
struct Seen {
  int calls = 0;
  void *class_data = nullptr;
  void *instance = nullptr;
  Agent *agent = nullptr;
  // Names are copied into strings, so they can be compared after the call has returned.
  std::vector<std::pair<std::string, AgentParamType>> arguments;
};
// Dispatch::SetUp resets it before each of its tests. Its address also serves as the object
// argument of "readall".
Seen g_seen;

// Stands behind both "probe" and "act". AgentParam_This gives null when the method was called
// through the class and the agent when it was called on one, which the tests tell apart through
// g_seen.agent.
int record_call(void *class_data, void *instance, AgentParam *param) {
  ++g_seen.calls;
  g_seen.class_data = class_data;
  g_seen.instance = instance;
  g_seen.agent = AgentParam_This(param);
  // Cleared so that the list holds the arguments of the last call alone.
  g_seen.arguments.clear();
  for (int i = 0; i < param->count; ++i)
    g_seen.arguments.emplace_back(param->argument[i].name, param->argument[i].type);
  return Err_None;
}

// Reads every argument kind and writes the out parameters.
int read_all(void *, void *, AgentParam *param) {
  int flag = 0;
  const char *text = nullptr;
  int32_t number = 0;
  float real = 0;
  void *object = nullptr;
  Agent *agent = nullptr;
  int *flag_out = nullptr;
  const char **text_out = nullptr;
  int32_t *number_out = nullptr;
  float *real_out = nullptr;
  void **object_out = nullptr;
  Agent **agent_out = nullptr;
  // Each check has its own code from 101 to 108. The test expects Err_None, so a failure prints
  // the code of the check that stopped the routine.
  if (!AgentParam_Bool(param, "b", &flag) || !flag) return 101;
  if (!AgentParam_String(param, "s", &text) || std::strcmp(text, "text") != 0) return 102;
  if (!AgentParam_Integer(param, "i", &number) || number != -7) return 103;
  if (!AgentParam_Float(param, "f", &real) || real != 2.5f) return 104;
  if (!AgentParam_Object(param, "o", &object) || object != &g_seen) return 105;
  // The signature declares this argument as Sub, and it is read here as its base class QRTx: an
  // agent of a derived class is accepted where the base is asked for.
  if (!AgentParam_Agent(param, "a", "QRTx", &agent)) return 106;
  // These readers hand over the addresses the caller passed. All six are fetched before anything
  // is written through them, so a failed read leaves the caller's variables as they were.
  if (!AgentParam_BoolPtr(param, "bp", &flag_out) ||
      !AgentParam_StringPtr(param, "sp", &text_out) ||
      !AgentParam_IntegerPtr(param, "ip", &number_out) ||
      !AgentParam_FloatPtr(param, "fp", &real_out) ||
      !AgentParam_ObjectPtr(param, "op", &object_out) ||
      !AgentParam_AgentPtr(param, "ap", "QRTx", &agent_out))
    return 107;
  // A reader of another type, an unknown name or an unrelated class says 0.
  if (AgentParam_String(param, "i", &text) || AgentParam_Integer(param, "nothere", &number) ||
      AgentParam_Agent(param, "a", "Unrelated", &agent))
    return 108;
  *flag_out = 1;
  *text_out = "out";
  *number_out = number * 2;
  *real_out = real * 2;
  *object_out = object;
  *agent_out = agent;
  // The refused reads above must leave their targets alone: the test expects -14, twice the -7
  // read earlier, and the same agent back, although number and agent were both passed to a failing
  // reader in between.
  return Err_None;
}

// A leading dot declares a method that can be called on the class; "act" has none and needs an
// agent. "declared" is left out of the method table on purpose, so calling it shows what a
// declaration without a routine answers.
constexpr const char *kProbeSignature =
    ".probe(b=bool,s=string,i=integer,f=float,o=object,a=QRTx,bp=bool*,sp=string*,ip=integer*,"
    "fp=float*,op=object*,ap=QRTx*);.declared();act(x=integer);.readall(b=bool,s=string,"
    "i=integer,f=float,o=object,a=Sub,bp=bool*,sp=string*,ip=integer*,fp=float*,op=object*,"
    "ap=Sub*)";

class Dispatch : public AgentSystemTest {
 protected:
  void SetUp() override {
    AgentSystemTest::SetUp();
    g_seen = Seen();
    static const AgentMethod kSub[] = {{nullptr, nullptr}};
    // Sub has to be registered before Probe, whose signature names it as a type: an unknown type
    // name would refuse Probe as a whole. This table holds only its terminator, while Unrelated
    // passes no table, and both are accepted.
    ASSERT_EQ(Err_None, AgentClass_Register("QRTx", "Sub", nullptr, kSub, 0, 0));
    ASSERT_EQ(Err_None, AgentClass_Register(nullptr, "Unrelated", nullptr, nullptr, 0, 0));
    // The entries are matched to the signature without regard to case, and with or without the
    // dot: ".PROBE" serves ".probe" and "readAll" serves ".readall". A null name ends the table.
    static const AgentMethod kMethods[] = {
        {".PROBE", record_call}, {"act", record_call}, {"readAll", read_all}, {nullptr, nullptr}};
    ASSERT_EQ(Err_None, AgentClass_Register(nullptr, "Probe", kProbeSignature, kMethods, 0, 0));
  }
};

// Arguments arrive in the order of the call, not of the signature, and under the declared
// spelling, so "B" is seen as "b". The name "undeclared" is dropped together with its value, which
// leaves five of the six arguments passed.
TEST_F(Dispatch, DeclaredTypesBindByNameWithoutCase) {
  EXPECT_EQ(Err_None, AgentClass_Method("probe", "Probe", "B", AGENT_VALUE(1), "ip", AGENT_VALUE(0),
                                        "a", AGENT_VALUE(0), "undeclared", AGENT_VALUE(5), "AP",
                                        AGENT_VALUE(0), "fp", AGENT_VALUE(0), AGENT_ARGS_END));
  std::vector<std::pair<std::string, AgentParamType>> expected = {{"b", AgentParamType_Bool},
                                                                  {"ip", AgentParamType_IntegerPtr},
                                                                  {"a", AgentParamType_Agent},
                                                                  {"ap", AgentParamType_AgentPtr},
                                                                  {"fp", AgentParamType_FloatPtr}};
  EXPECT_EQ(expected, g_seen.arguments);
  // The call went through the class, so there is neither an agent nor instance data.
  EXPECT_EQ(nullptr, g_seen.agent);
  EXPECT_EQ(nullptr, g_seen.instance);
}

TEST_F(Dispatch, EveryTypeReadsBackAndOutParametersWrite) {
  int flag = 0;
  const char *text = nullptr;
  int32_t number = 0;
  float real = 0;
  void *object = nullptr;
  Agent *sub = nullptr;
  ASSERT_EQ(Err_None, Agent_New(&sub, "Sub", AGENT_ARGS_END));
  Agent *agent_out = nullptr;
  // The pointer arguments are the addresses of the variables above, so what read_all writes shows
  // up in them: -7 comes back as -14 and 2.5 as 5.
  EXPECT_EQ(Err_None, AgentClass_Method(
                          "Probe", "readall", "b", AGENT_VALUE(1), "s", AGENT_VALUE("text"), "i",
                          AGENT_VALUE(-7), "f", AgentValue_Float(2.5f), "o", AGENT_VALUE(&g_seen),
                          "a", AGENT_VALUE(sub), "bp", AGENT_VALUE(&flag), "sp", AGENT_VALUE(&text),
                          "ip", AGENT_VALUE(&number), "fp", AGENT_VALUE(&real), "op",
                          AGENT_VALUE(&object), "ap", AGENT_VALUE(&agent_out), AGENT_ARGS_END));
  EXPECT_EQ(1, flag);
  EXPECT_STREQ("out", text);
  EXPECT_EQ(-14, number);
  EXPECT_EQ(5.0f, real);
  EXPECT_EQ(&g_seen, object);
  // The pointer that comes back is sub itself, not a second agent, so one Agent_Delete is enough.
  EXPECT_EQ(sub, agent_out);
  Agent_Delete(sub, AGENT_ARGS_END);
}

// Each way a call can go wrong before a routine runs has its own answer: no such class, no such
// method, a method that needs an agent, and a method declared without a routine.
TEST_F(Dispatch, SystemResults) {
  EXPECT_EQ(Err_NotFound, AgentClass_Method("Nobody", "probe", AGENT_ARGS_END));
  EXPECT_EQ(AgentResult_NoMethod, AgentClass_Method("Probe", "nosuch", AGENT_ARGS_END));
  EXPECT_EQ(AgentResult_NoAgent, AgentClass_Method("Probe", "act", AGENT_ARGS_END));
  EXPECT_EQ(Err_Unimplemented, AgentClass_Method("Probe", "declared", AGENT_ARGS_END));
  // Inherited declarations exist; implementations are each class's own.
  EXPECT_EQ(1, AgentClass_MethodExists("Sub", "checkurl"));
  EXPECT_EQ(1, AgentClass_MethodExists("Sub", "register"));
  EXPECT_EQ(0, AgentClass_MethodExists("Sub", "probe"));
  // "classinfo" has a routine in QRTx, and Sub inherits the declaration only. Calling it on Sub
  // does not fall back to the routine of the base.
  EXPECT_EQ(Err_Unimplemented, AgentClass_Method("Sub", "classinfo", AGENT_ARGS_END));

  Agent *agent = nullptr;
  ASSERT_EQ(Err_None, Agent_New(&agent, "PROBE", AGENT_ARGS_END));
  // The agent was asked for as "PROBE", but its class is reported in the spelling it was
  // registered with.
  EXPECT_STREQ("Probe", Agent_Class(agent));
  EXPECT_EQ(Err_None, Agent_Method(agent, "act", "x", AGENT_VALUE(3), AGENT_ARGS_END));
  EXPECT_EQ(agent, g_seen.agent);
  EXPECT_EQ(AgentResult_NoMethod, Agent_Method(agent, "nosuch", AGENT_ARGS_END));
  EXPECT_EQ(1, Agent_MethodExists(agent, "ACT"));
  EXPECT_EQ(0, Agent_MethodExists(agent, "nosuch"));
  Agent_Delete(agent, AGENT_ARGS_END);
}

// Names clash without regard to case, so "qrtX" collides with the built-in class. The longest name
// accepted has 127 characters; an empty or null name is refused.
TEST_F(AgentSystemTest, RegistrationRefusals) {
  EXPECT_EQ(Err_Exists, AgentClass_Register(nullptr, "qrtX", nullptr, nullptr, 0, 0));
  EXPECT_EQ(Err_NotFound, AgentClass_Register("Missing", "Child", nullptr, nullptr, 0, 0));
  EXPECT_EQ(Err_Invalid, AgentClass_Register(nullptr, "", nullptr, nullptr, 0, 0));
  EXPECT_EQ(Err_Invalid,
            AgentClass_Register(nullptr, std::string(128, 'n').c_str(), nullptr, nullptr, 0, 0));
  EXPECT_EQ(Err_None,
            AgentClass_Register(nullptr, std::string(127, 'n').c_str(), nullptr, nullptr, 0, 0));
  EXPECT_EQ(Err_Invalid, AgentClass_Register(nullptr, nullptr, nullptr, nullptr, 0, 0));
  // The system is already running during a test, so a second start is answered with Err_Inited.
  EXPECT_EQ(Err_Inited, AgentSystem_Init());
}

// ---- Levels ----

std::vector<std::string> g_log;
// -1 matches no level, so no "new" fails until a test sets it.
int g_fail_new_at = -1;  // the level whose "new" fails
// When not 0, level_register<2>, the routine of Leaf, answers 77.
int g_fail_register = 0;

// Turns class data into text for the log: the "cd" string that level_register stored there, or "-"
// for a level that has no class data.
struct LevelNames {
  static const char *of(void *class_data) {
    return class_data == nullptr ? "-" : static_cast<const char *>(class_data);
  }
};

// The number is a label for the log, not a depth: Leaf uses 2 for "register" and "unregister" but
// 3 for "new" and "delete".
template <int Level> int level_register(void *class_data, void *, AgentParam *) {
  std::string name = "reg" + std::to_string(Level);
  g_log.push_back(name);
  // Leaves a mark such as "cd1" in the class data, by which later calls show whose data they were
  // given. The 8 is the size that Base and Leaf ask for when they register.
  if (class_data != nullptr) std::snprintf(static_cast<char *>(class_data), 8, "cd%d", Level);
  // The failure comes after the log entry, so the failing call itself shows up as "reg2".
  return Level == 2 && g_fail_register ? 77 : Err_None;
}
template <int Level> int level_unregister(void *, void *, AgentParam *) {
  g_log.push_back("unreg" + std::to_string(Level));
  return 1;  // ignored
}
template <int Level> int level_new(void *class_data, void *instance, AgentParam *param) {
  int32_t size = 0;
  // When the caller passes no "size", the 0 set above stays and is logged.
  AgentParam_Integer(param, "size", &size);
  g_log.push_back("new" + std::to_string(Level) + ":" + LevelNames::of(class_data) + ":" +
                  std::to_string(size));
  // Marks the instance data of this level, 101 for Base and 103 for Leaf, so that "delete" and
  // "peek" can show which level's data they received. The mark is set even when this level is
  // about to fail.
  if (instance != nullptr) *static_cast<int *>(instance) = 100 + Level;
  return Level == g_fail_new_at ? 55 : Err_None;
}
// Logs the mark that level_new left in the instance data, so the log proves both the order of
// deletion and that each level gets its own data back.
template <int Level> int level_delete(void *, void *instance, AgentParam *param) {
  int forever = 0;
  AgentParam_Bool(param, "forever", &forever);
  g_log.push_back("del" + std::to_string(Level) + ":" +
                  std::to_string(instance ? *static_cast<int *>(instance) : 0) + ":" +
                  std::to_string(forever));
  return 1;  // ignored
}
// Reads instance without a null check, so it needs a class with instance data; register_leaf gives
// Leaf an int by default.
int leaf_peek(void *class_data, void *instance, AgentParam *) {
  g_log.push_back(std::string("peek:") + LevelNames::of(class_data) + ":" +
                  std::to_string(*static_cast<int *>(instance)));
  return Err_None;
}

class Levels : public AgentSystemTest {
 protected:
  void SetUp() override {
    AgentSystemTest::SetUp();
    // The log and the failure switches are globals that outlive a test, so they are reset before
    // Base is registered and begins to log.
    g_log.clear();
    g_fail_new_at = -1;
    g_fail_register = 0;
    static const AgentMethod kBase[] = {{"register", level_register<1>},
                                        {"unregister", level_unregister<1>},
                                        {"new", level_new<1>},
                                        {"delete", level_delete<1>},
                                        {nullptr, nullptr}};
    // "peek" is declared here without a routine; Leaf supplies one. The sizes ask for 8 bytes of
    // class data and one int of instance data per agent.
    ASSERT_EQ(Err_None,
              AgentClass_Register(nullptr, "Base", "new(size=integer);delete(forever=bool);peek();",
                                  kBase, 8, sizeof(int)));
    ASSERT_EQ(Err_None, AgentClass_Register("Base", "Mid", nullptr, nullptr, 0, 0));
    // Mid's copy of Base's class data is set up by Base's routine too.
    EXPECT_EQ((std::vector<std::string>{"reg1", "reg1"}), g_log);
    // Drops the entries made by this setup, so a test's log starts with its own calls.
    g_log.clear();
  }
  // Hands back the result instead of checking it, because one test expects the registration to
  // fail. Leaf needs no signature: the methods in its table are declared by its bases.
  Err register_leaf(size_t instance_size = sizeof(int)) {
    static const AgentMethod kLeaf[] = {{"register", level_register<2>},
                                        {"unregister", level_unregister<2>},
                                        {"new", level_new<3>},
                                        {"delete", level_delete<3>},
                                        {"peek", leaf_peek},
                                        {nullptr, nullptr}};
    return AgentClass_Register("Mid", "Leaf", nullptr, kLeaf, 8, instance_size);
  }
};

TEST_F(Levels, RegisterRunsEveryLevelBaseFirstWithItsOwnClassData) {
  ASSERT_EQ(Err_None, register_leaf());
  // Level 1 runs Base's routine on Leaf's copy of Base's class data, level 3
  // Leaf's; the root and Mid give none and have no class data.
  EXPECT_EQ((std::vector<std::string>{"reg1", "reg2"}), g_log);
  g_log.clear();
  // Exit is what drives the unregistering checked below; the system is started again before the
  // test ends.
  AgentSystem_Exit();
  ASSERT_EQ(Err_None, AgentSystem_Init());
  // Leaf unregisters most derived first; the bases follow as they go.
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ("unreg2", g_log.front());
  // Mid and Leaf each ran Base's level once more for their copies.
  EXPECT_EQ(1, std::count(g_log.begin(), g_log.end(), "unreg2"));
  EXPECT_EQ(3, std::count(g_log.begin(), g_log.end(), "unreg1"));
}

TEST_F(Levels, FailedRegisterUndoesTheDoneLevels) {
  g_fail_register = 1;
  EXPECT_EQ(77, register_leaf());
  // The level that failed is not undone itself: there is no "unreg2", only "unreg1" for the Base
  // level that had succeeded.
  EXPECT_EQ((std::vector<std::string>{"reg1", "reg2", "unreg1"}), g_log);
  EXPECT_EQ(0, AgentClass_MethodExists("Leaf", nullptr));
  char name[32] = "";
  // An empty name asks for the first subclass and comes back empty when there is none, so Leaf has
  // left no trace under Mid.
  ASSERT_EQ(Err_None, AgentClass_Iterate("Mid", sizeof name, name));
  EXPECT_STREQ("", name);
  // Class data without "register" cannot be set up.
  EXPECT_EQ(Err_NotInited, AgentClass_Register(nullptr, "Bare", nullptr, nullptr, 4, 0));
}

TEST_F(Levels, AgentsBuildBaseFirstAndDeleteMostDerivedFirst) {
  ASSERT_EQ(Err_None, register_leaf());
  g_log.clear();
  Agent *agent = nullptr;
  ASSERT_EQ(Err_None, Agent_New(&agent, "Leaf", "size", AGENT_VALUE(9), AGENT_ARGS_END));
  // Each level runs its own class's routine with Leaf's class data of that
  // level (Mid gives no "new" and has no instance data).
  EXPECT_EQ((std::vector<std::string>{"new1:cd1:9", "new3:cd2:9"}), g_log);
  g_log.clear();
  EXPECT_EQ(Err_None, Agent_Method(agent, "peek", AGENT_ARGS_END));
  // The method works on the instance data of its own level: 103 is 100 + 3, set by Leaf's "new",
  // not the 101 of Base.
  EXPECT_EQ((std::vector<std::string>{"peek:cd2:103"}), g_log);
  g_log.clear();
  Agent_Delete(agent, "forever", AGENT_VALUE(1), AGENT_ARGS_END);
  EXPECT_EQ((std::vector<std::string>{"del3:103:1", "del1:101:1"}), g_log);
}

TEST_F(Levels, FailedConstructionDeletesTheBaseLevels) {
  ASSERT_EQ(Err_None, register_leaf());
  g_log.clear();
  g_fail_new_at = 3;
  // Starts as a pointer that is not null, so the null found afterwards must have been stored by
  // the failed Agent_New.
  Agent *agent = reinterpret_cast<Agent *>(&g_log);
  EXPECT_EQ(55, Agent_New(&agent, "Leaf", AGENT_ARGS_END));
  EXPECT_EQ(nullptr, agent);
  // Level 3 logged its "new" and then failed, so only level 1 is deleted, with its mark 101. No
  // arguments were passed, hence the zeros for "size" and "forever".
  EXPECT_EQ((std::vector<std::string>{"new1:cd1:0", "new3:cd2:0", "del1:101:0"}), g_log);
  EXPECT_EQ(Err_NotFound, Agent_New(&agent, "Nobody", AGENT_ARGS_END));
  // Instance data at a level without "new" cannot be set up.
  ASSERT_EQ(Err_None, AgentClass_Register("Mid", "NoNew", nullptr, nullptr, 0, 4));
  EXPECT_EQ(Err_NotInited, Agent_New(&agent, "NoNew", AGENT_ARGS_END));
}

// ---- Iteration and the built-in class ----

int accept_prefix(const char *prefix, AgentParam *param) {
  const char *url = nullptr;
  if (!AgentParam_String(param, "url", &url)) return Err_Parameter;
  // Err_None means that the URL is taken and Err_Cancel that it belongs to someone else, which
  // lets the caller go on to the next class.
  return std::strncmp(url, prefix, std::strlen(prefix)) == 0 ? Err_None : Err_Cancel;
}
int check_a(void *, void *, AgentParam *param) { return accept_prefix("a:", param); }
int check_b(void *, void *, AgentParam *param) { return accept_prefix("b:", param); }
// Only the addresses of these two matter: they stand for the clients that the handlers hand out.
int g_client_a;
int g_client_b;
// Takes "a:" URLs; answers 0 for "x:" without making a client.
int handle_a(void *, void *, AgentParam *param) {
  void **qrtc = nullptr;
  AgentParam_ObjectPtr(param, "qrtc", &qrtc);
  if (accept_prefix("x:", param) == Err_None) return Err_None;
  if (accept_prefix("a:", param) != Err_None) return Err_Cancel;
  *qrtc = &g_client_a;
  return Err_None;
}
int handle_b(void *, void *, AgentParam *param) {
  void **qrtc = nullptr;
  AgentParam_ObjectPtr(param, "qrtc", &qrtc);
  // TakesB is newer than TakesA and is asked first, so for "a:" and "x:" it leaves a client behind
  // and then fails. The base must not keep that client.
  if (accept_prefix("a:", param) == Err_None || accept_prefix("x:", param) == Err_None) {
    *qrtc = &g_client_b;  // set, but the answer is a failure
    return Err_Fail;
  }
  if (accept_prefix("b:", param) != Err_None) return Err_Cancel;
  *qrtc = &g_client_b;
  return Err_None;
}

class BuiltIn : public AgentSystemTest {
 protected:
  void SetUp() override {
    AgentSystemTest::SetUp();
    static const AgentMethod kA[] = {
        {"checkURL", check_a}, {"handleURL", handle_a}, {nullptr, nullptr}};
    static const AgentMethod kB[] = {
        {"checkURL", check_b}, {"handleURL", handle_b}, {nullptr, nullptr}};
    ASSERT_EQ(Err_None, AgentClass_Register("QRTx", "TakesA", nullptr, kA, 0, 0));
    ASSERT_EQ(Err_None, AgentClass_Register("QRTx", "TakesB", nullptr, kB, 0, 0));
    // Derived from TakesA, not directly from QRTx, so neither the iteration nor the URL calls on
    // QRTx should reach it.
    ASSERT_EQ(Err_None, AgentClass_Register("TakesA", "Grandchild", nullptr, kB, 0, 0));
  }
};

TEST_F(BuiltIn, IterateNewestFirst) {
  char name[16] = "";
  std::vector<std::string> seen;
  for (;;) {
    // The buffer is both input and output: it holds the previous name, is overwritten with the
    // next one, and comes back empty after the last. The loop must therefore leave it unchanged
    // between calls.
    ASSERT_EQ(Err_None, AgentClass_Iterate("qrtx", sizeof name, name));
    if (name[0] == '\0') break;
    seen.push_back(name);
  }
  EXPECT_EQ((std::vector<std::string>{"TakesB", "TakesA"}), seen);
  std::strcpy(name, "Grandchild");
  // Grandchild exists but is no direct subclass of QRTx, which gives Err_Invalid; a name that no
  // class has gives Err_NotFound.
  EXPECT_EQ(Err_Invalid, AgentClass_Iterate("QRTx", sizeof name, name));
  EXPECT_EQ(Err_NotFound, AgentClass_Iterate("Nobody", sizeof name, name));
  std::strcpy(name, "Nobody");
  EXPECT_EQ(Err_NotFound, AgentClass_Iterate("QRTx", sizeof name, name));
  char tiny[4] = "";
  // "TakesB" needs 7 bytes with its NUL and the buffer has 4. The name is not cut short: the call
  // fails and the buffer stays empty.
  EXPECT_EQ(Err_Exceed, AgentClass_Iterate("QRTx", sizeof tiny, tiny));
  EXPECT_STREQ("", tiny);
}

// For "a:1" TakesB answers Err_Cancel first and TakesA then accepts. For "c:1" both decline, and
// their Err_Cancel becomes the answer.
TEST_F(BuiltIn, CheckURLAsksTheDirectSubclasses) {
  EXPECT_EQ(Err_None,
            AgentClass_Method("QRTx", "checkURL", "url", AGENT_VALUE("a:1"), AGENT_ARGS_END));
  EXPECT_EQ(Err_None,
            AgentClass_Method("QRTx", "checkURL", "url", AGENT_VALUE("b:1"), AGENT_ARGS_END));
  EXPECT_EQ(Err_Cancel,
            AgentClass_Method("QRTx", "checkURL", "url", AGENT_VALUE("c:1"), AGENT_ARGS_END));
  EXPECT_EQ(Err_Parameter, AgentClass_Method("QRTx", "checkURL", AGENT_ARGS_END));
}

TEST_F(BuiltIn, HandleURLTakesTheFirstThatMakesAClient) {
  // Set to the client that TakesB would leave behind, so the first check passes only if TakesA's
  // client replaced it.
  void *client = &g_client_b;
  EXPECT_EQ(Err_None, AgentClass_Method("QRTx", "handleURL", "url", AGENT_VALUE("a:1"), "qrtc",
                                        AGENT_VALUE(&client), AGENT_ARGS_END));
  EXPECT_EQ(&g_client_a, client);  // TakesB set one but failed; TakesA took it
  EXPECT_EQ(Err_None, AgentClass_Method("QRTx", "handleURL", "url", AGENT_VALUE("b:1"), "qrtc",
                                        AGENT_VALUE(&client), AGENT_ARGS_END));
  EXPECT_EQ(&g_client_b, client);
  // A failure that set a client, then a success without one: not taken.
  EXPECT_EQ(Err_None, AgentClass_Method("QRTx", "handleURL", "url", AGENT_VALUE("x:1"), "qrtc",
                                        AGENT_VALUE(&client), AGENT_ARGS_END));
  // The call succeeds although nobody made a client, so a caller has to look at the pointer to
  // learn whether the URL was taken. The client that TakesB set before failing is gone.
  EXPECT_EQ(nullptr, client);
  EXPECT_EQ(Err_Parameter,
            AgentClass_Method("QRTx", "handleURL", "url", AGENT_VALUE("a:1"), AGENT_ARGS_END));
}

TEST_F(BuiltIn, ClassInfo) {
  const char *description = nullptr;
  const char *menu = nullptr;
  const char *update = nullptr;
  int32_t version = 0;
  // The leading dot is accepted in a call too, not only in a signature or a method table.
  EXPECT_EQ(Err_None,
            AgentClass_Method("QRTx", ".classinfo", "description", AGENT_VALUE(&description),
                              "menu", AGENT_VALUE(&menu), "version", AGENT_VALUE(&version),
                              "updateURL", AGENT_VALUE(&update), AGENT_ARGS_END));
  EXPECT_STREQ("Serves as a virtual class for extending the behavior of QRT clients.", description);
  EXPECT_STREQ("Guaranteed Transfer Protocol Extension", menu);
  EXPECT_EQ(1, version);
  EXPECT_NE(nullptr, update);
}

// ---- Agents through the serializer ----

struct Counter {
  int32_t value;
};

int counter_new(void *, void *instance, AgentParam *param) {
  AgentParam_Integer(param, "start", &static_cast<Counter *>(instance)->value);
  return Err_None;
}
// The stream arrives as the object argument "traverse", next to the version of the stored data. A
// version other than 1 is refused before any field is touched.
int counter_traverse(void *, void *instance, AgentParam *param) {
  void *object = nullptr;
  int32_t version = 0;
  if (!AgentParam_Object(param, "traverse", &object) ||
      !AgentParam_Integer(param, "version", &version))
    return Err_Parameter;
  if (version != 1) return Err_Invalid;
  // One routine serves writing and reading, since Traverse_Int32 follows the mode of the traverse.
  return Traverse_Int32(static_cast<Traverse *>(object), &static_cast<Counter *>(instance)->value);
}

struct AgentPair {
  Agent *first;
  Agent *none;
};
// The order of the two calls is the layout of the record, so reading and writing share this
// routine. The second member stays null to cover an absent agent, which is stored as an empty
// class name.
int traverse_pair(Traverse *traverse, void *data) {
  auto *pair = static_cast<AgentPair *>(data);
  Agent_Traverse(traverse, &pair->first);
  return Agent_Traverse(traverse, &pair->none);
}

TEST_F(AgentSystemTest, TraverseRoundTrip) {
  static const AgentMethod kCounter[] = {
      {"new", counter_new}, {"traverse", counter_traverse}, {nullptr, nullptr}};
  ASSERT_EQ(Err_None, AgentClass_Register("QRTx", "Counter", "new(start=integer);", kCounter, 0,
                                          sizeof(Counter)));
  AgentPair written = {nullptr, nullptr};
  ASSERT_EQ(Err_None,
            Agent_New(&written.first, "Counter", "start", AGENT_VALUE(41), AGENT_ARGS_END));

  Stream *memory = MemoryStream_New(0, nullptr);
  Traverse *traverse = Traverse_New(TraverseOrder_Native, Stream_Reference(memory));
  ASSERT_EQ(Err_None, Traverse_DataWrite(traverse, traverse_pair, &written));
  uint32_t size = 0;
  // With a null data pointer only the size is asked for, and no copy is made that would need
  // freeing.
  MemoryStream_Get(memory, &size, nullptr);
  // "Counter" (4 + 8), version (4), the value (4), then "" (4 + 1).
  EXPECT_EQ(12u + 4u + 4u + 5u, size);

  // The second member starts with a live agent, so the null found after reading shows that an
  // empty class name clears the pointer.
  AgentPair read = {nullptr, written.first};
  ASSERT_EQ(Err_None, Traverse_DataRead(traverse, traverse_pair, &read));
  ASSERT_NE(nullptr, read.first);
  EXPECT_EQ(nullptr, read.none);
  EXPECT_STREQ("Counter", Agent_Class(read.first));
  // The read agent is a full agent: it writes the same bytes again.
  AgentPair again = {read.first, nullptr};
  ASSERT_EQ(Err_None, Traverse_DataWrite(traverse, traverse_pair, &again));
  void *bytes = nullptr;
  MemoryStream_Get(memory, &size, &bytes);
  // 25 again and not 50: the read before had used up the first 25 bytes.
  ASSERT_EQ(25u, size);
  int32_t value = 0;
  // The value lies behind the class name (12 bytes) and the version (4 bytes), so it starts at
  // byte 16.
  std::memcpy(&value, static_cast<char *>(bytes) + 16, sizeof value);
  EXPECT_EQ(41, value);
  // The data handed out is a copy that belongs to the caller.
  Memory_Delete(bytes);
  MemoryStream_Empty(memory);

  // Deletes the agent made by the read and clears the pointer. The variable again still holds that
  // same agent and must not be used from here on; the agent in written is a separate one and is
  // deleted on its own.
  ASSERT_EQ(Err_None, Traverse_DataDelete(traverse, traverse_pair, &read));
  EXPECT_EQ(nullptr, read.first);
  Agent_Delete(written.first, AGENT_ARGS_END);
  Traverse_Delete(traverse);
  Stream_Delete(memory);
}

TEST_F(AgentSystemTest, TraverseReadOfAnUnknownClassFails) {
  Stream *memory = MemoryStream_New(0, nullptr);
  Traverse *traverse = Traverse_New(TraverseOrder_Native, Stream_Reference(memory));
  char name[16] = "Vanished";
  int32_t version = 1;
  int32_t value = 3;
  // The record is written by hand in the layout of an agent: class name, version, value. The mode
  // is set directly because no Traverse_DataWrite or Traverse_DataRead surrounds these calls.
  Traverse_SetMode(traverse, TraverseMode_Write);
  Traverse_String(traverse, sizeof name, name);
  Traverse_Int32(traverse, &version);
  Traverse_Int32(traverse, &value);
  // Not null to begin with, so the check below shows that a failed read clears the pointer instead
  // of leaving the old value.
  Agent *agent = reinterpret_cast<Agent *>(&value);
  Traverse_SetMode(traverse, TraverseMode_Read);
  EXPECT_EQ(Err_NotFound, Agent_Traverse(traverse, &agent));
  EXPECT_EQ(nullptr, agent);
  Traverse_Delete(traverse);
  Stream_Delete(memory);
}

}  // namespace
