// Plug-in libraries: loading real ".axt" fixtures from a folder, the checks
// that keep foreign files out, unloading, and the software-update facade
// over the fixture's "SoftObject" class.
#include <dlfcn.h>
#include <fwsdk/Agent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/agent_fixture.h"

namespace {

namespace fs = std::filesystem;

// Tests copy compiled fixtures into folder_ with place(), let the agent system scan that folder
// through load(), and judge the outcome from the log the libraries write, the dynamic linker's
// view of the file and the classes the system then answers for. The log's path reaches the
// libraries through an environment variable, so it has to be set before load(). Tests that call
// AgentSystem_Exit() themselves start the system again before they end, because the inherited
// tear-down exits it too.
class Plugins : public AgentSystemTest {
 protected:
  void SetUp() override {
    AgentSystemTest::SetUp();
    folder_ = fwtest::sandbox() + "/program";
    fs::create_directories(folder_);
    ::chmod(folder_.c_str(), 0755);
    log_ = fwtest::sandbox() + "/plugins.log";
    ::setenv("FWTEST_PLUGIN_LOG", log_.c_str(), 1);
    // Drops the output collected so far, so a later take holds only what came after this point.
    fwtest::take_debug_output();
  }
  // The base class goes first: exiting the system unloads the libraries, and they still need the
  // variable to log their unloading.
  void TearDown() override {
    AgentSystemTest::TearDown();
    ::unsetenv("FWTEST_PLUGIN_LOG");
  }

  // Places a fixture in the folder under a name with the given mode.
  std::string place(const char *fixture, const std::string &name, mode_t mode = 0755) {
    std::string path = folder_ + "/" + name;
    // The mode is set after the copy because chmod, unlike file creation, ignores the umask: 0757
    // and 0775 arrive with their write bits intact.
    fs::copy_file(fixture, path, fs::copy_options::overwrite_existing);
    ::chmod(path.c_str(), mode);
    return path;
  }
  Err load() { return AgentSystem_Load(("/C|" + folder_).c_str()); }
  // If no library has written yet the file doesn't exist, the stream fails to open and the result
  // is an empty string.
  std::string plugin_log() {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // RTLD_NOLOAD yields a handle only for a library already in the process. That handle counts as a
  // reference, so it is closed again; otherwise the query itself would keep the library loaded.
  static bool still_loaded(const std::string &path) {
    void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) ::dlclose(handle);
    return handle != nullptr;
  }

  // Native path; load() adds the "/C|" prefix, while file operations use it as it is.
  std::string folder_;
  std::string log_;
};

TEST_F(Plugins, ARealPluginRegistersClassesThatCallsReach) {
  std::string path = place(TEST_PLUGIN_PATH, "TestAgent.AXT");
  ASSERT_EQ(Err_None, load());
  EXPECT_EQ("load test\n", plugin_log());
  EXPECT_TRUE(still_loaded(path));

  // By signature: the plug-in's own method on an agent of its class.
  Agent *agent = nullptr;
  ASSERT_EQ(Err_None, Agent_New(&agent, "TestAgent", "file", AGENT_VALUE("/C|/f"), "url",
                                AGENT_VALUE("test:one"), AGENT_ARGS_END));
  const char *text = nullptr;
  EXPECT_EQ(Err_None, Agent_Method(agent, "describe", "text", AGENT_VALUE(&text), AGENT_ARGS_END));
  EXPECT_STREQ("test:one", text);
  Agent_Delete(agent, "forever", AGENT_VALUE(0), AGENT_ARGS_END);

  // Through the built-in class: its subclasses, newest first.
  char name[64] = "";
  // The buffer is also the cursor: an empty name starts the walk, each call replaces it with the
  // next class, and an empty name comes back at the end.
  ASSERT_EQ(Err_None, AgentClass_Iterate("QRTx", sizeof name, name));
  EXPECT_STREQ("OtherAgent", name);
  ASSERT_EQ(Err_None, AgentClass_Iterate("QRTx", sizeof name, name));
  EXPECT_STREQ("TestAgent", name);
  ASSERT_EQ(Err_None, AgentClass_Iterate("QRTx", sizeof name, name));
  EXPECT_STREQ("", name);
  EXPECT_EQ(Err_None,
            AgentClass_Method("QRTx", "checkURL", "url", AGENT_VALUE("other:x"), AGENT_ARGS_END));
  void *client = nullptr;
  EXPECT_EQ(Err_None, AgentClass_Method("QRTx", "handleURL", "url", AGENT_VALUE("test:x"), "qrtc",
                                        AGENT_VALUE(&client), AGENT_ARGS_END));
  EXPECT_NE(nullptr, client);

  // Exits here rather than in the tear-down, so that the unload line and the released library can
  // still be checked.
  AgentSystem_Exit();
  EXPECT_EQ("load test\nunload test\n", plugin_log());
  EXPECT_FALSE(still_loaded(path));
  ASSERT_EQ(Err_None, AgentSystem_Init());
}

TEST_F(Plugins, APluginThatRegistersNothingIsUnloaded) {
  std::string path = place(EMPTY_PLUGIN_PATH, "empty.axt");
  place(TEST_PLUGIN_PATH, "notaplugin.so");  // not the plug-in extension
  ASSERT_EQ(Err_None, load());
  // The exact match also covers notaplugin.so: had it been loaded, "load test" would appear here.
  EXPECT_EQ("load empty\nunload empty\n", plugin_log());
  EXPECT_FALSE(still_loaded(path));
  // With a null method name the call asks about the class itself: 0 here, 1 once test.axt is
  // loaded.
  EXPECT_EQ(0, AgentClass_MethodExists("TestAgent", nullptr));
  // The next library still loads and keeps its classes.
  place(TEST_PLUGIN_PATH, "test.axt");
  ASSERT_EQ(Err_None, load());
  EXPECT_EQ(1, AgentClass_MethodExists("TestAgent", nullptr));
}

TEST_F(Plugins, ForeignFilesAreSkippedWithAReport) {
  struct Case {
    const char *name;
    const char *reason;
  };
  const Case cases[] = {{"world.axt", "writable by group or others"},
                        {"group.axt", "writable by group or others"},
                        {"other.axt", "owned by another user"},
                        {"link.axt", "not a regular file"},
                        {"folder.axt", "not a regular file"}};
  // In 0757 only others gain write access, in 0775 only the group, so each file trips one half of
  // the check.
  place(TEST_PLUGIN_PATH, "world.axt", 0757);
  place(TEST_PLUGIN_PATH, "group.axt", 0775);
  std::string other = place(TEST_PLUGIN_PATH, "other.axt");
  bool can_chown = ::geteuid() == 0 && ::chown(other.c_str(), 65534, 65534) == 0;
  std::string outside = fwtest::sandbox() + "/outside.so";
  fs::copy_file(TEST_PLUGIN_PATH, outside);
  ::chmod(outside.c_str(), 0755);
  // The target is a regular file with mode 0755, which leaves the link itself as the reason to
  // skip it.
  fs::create_symlink(outside, folder_ + "/link.axt");
  fs::create_directory(folder_ + "/folder.axt");

  ASSERT_EQ(Err_None, load());
  EXPECT_EQ("", plugin_log());
  EXPECT_EQ(0, AgentClass_MethodExists("TestAgent", nullptr));
  std::string report = fwtest::take_debug_output();
  for (const Case &c : cases) {
    if (!can_chown && std::strcmp(c.name, "other.axt") == 0) continue;
    // Searched for anywhere in the report, so the order in which the folder is listed doesn't
    // matter.
    std::string line = "Plug-in " + folder_ + "/" + c.name + " skipped: " + c.reason;
    EXPECT_NE(std::string::npos, report.find(line)) << line << "\n" << report;
  }
  if (!can_chown) GTEST_SKIP() << "changing a file's owner needs root";
}

TEST_F(Plugins, LoadNeedsAStartedSystemAndAnAbsoluteFolder) {
  EXPECT_EQ(Err_Invalid, AgentSystem_Load("program"));
  EXPECT_EQ(Err_Invalid, AgentSystem_Load(nullptr));
  AgentSystem_Exit();
  // The path is well formed, so the error can only come from the stopped system.
  EXPECT_EQ(Err_NotInited, AgentSystem_Load(("/C|" + folder_).c_str()));
  ASSERT_EQ(Err_None, AgentSystem_Init());
}

// ---- The software-update facade ----

TEST_F(Plugins, SoftObjectWithoutThePluginIsMissing) {
  // A non-null start value, never dereferenced here, so the null check below proves that the
  // failing call clears the pointer.
  Agent *agent = reinterpret_cast<Agent *>(this);
  EXPECT_EQ(Err_NotInited, SoftObject_New("FwSO", "file:///c|/dev/x", &agent));
  EXPECT_EQ(nullptr, agent);
}

TEST_F(Plugins, SoftObjectDrivesThePluginClass) {
  place(TEST_PLUGIN_PATH, "testagent.axt");
  ASSERT_EQ(Err_None, load());
  Agent *agent = nullptr;
  ASSERT_EQ(Err_None, SoftObject_New("FwSO", "file:///c|/dev/SoftObjectConfig", &agent));
  EXPECT_STREQ("SoftObject", Agent_Class(agent));
  EXPECT_EQ(Err_None, SoftObject_Update(agent));

  void *qrtc = nullptr;
  // The 16 extra bytes, filled with 'x', act as a guard behind the size the callee may use. After
  // the cut the terminator sits at index SOFTOBJECT_MESSAGE_SIZE - 1, and the byte after it must
  // still be 'x'.
  char message[SOFTOBJECT_MESSAGE_SIZE + 16];
  std::memset(message, 'x', sizeof message);
  int iswebsite = 7;
  // The plug-in answers 8 with a 599-byte message: 0 and the message cut.
  EXPECT_EQ(Err_None, SoftObject_Check(agent, &qrtc, message, &iswebsite));
  EXPECT_NE(nullptr, qrtc);
  EXPECT_EQ(1, iswebsite);  // one update ran
  EXPECT_EQ(size_t{SOFTOBJECT_MESSAGE_SIZE - 1}, std::strlen(message));
  EXPECT_EQ(0, std::strncmp(message, "FwSOmmm", 7));
  EXPECT_EQ('x', message[SOFTOBJECT_MESSAGE_SIZE]);

  EXPECT_EQ(Err_None, SoftObject_Reject(agent, qrtc));
  EXPECT_EQ(Err_Invalid, SoftObject_Reject(agent, nullptr));
  SoftObject_Delete(agent);
}

}  // namespace
