// The directory synchronizer over local folders and scripted FTP servers:
// first runs and reruns, the direction and conflict rules, deletions that
// must not happen, temporary files, refused listing names and stopping.
#include <fwsdk/Synchro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/synchro_fixture.h"
#include "peers/scripted_server.h"

namespace {

using fwpeers::ScriptedServer;
using namespace std::chrono_literals;

constexpr time_t kOld = 1700000000;
constexpr time_t kNewer = 1700003600;
constexpr time_t kNewest = 1700007200;

TEST_F(SynchroTest, NewRefusesBadArguments) {
  std::string a = Url(Folder("a"));
  struct Case {
    const char *name;
    SynchroFlags flags;
    std::string source;
    Err expected;
  } cases[] = {
      {"s", SynchroFlag_PreferDestination, a, Err_NotFound},  // no direction
      {"../up", SynchroFlag_ToDestination, a, Err_Invalid},
      {"", SynchroFlag_ToDestination, a, Err_Invalid},
      {"s", SynchroFlag_ToDestination, "no url", Err_Invalid},
  };
  for (const Case &c : cases) {
    Synchro *synchro = reinterpret_cast<Synchro *>(1);
    EXPECT_EQ(c.expected, Synchro_New(c.name, c.flags, c.source.c_str(), a.c_str(), &synchro))
        << c.name;
    EXPECT_EQ(nullptr, synchro);
  }
}

TEST_F(SynchroTest, FirstRunCopiesTheDifferencesAndARerunCopiesNothing) {
  std::string source = Folder("src");
  std::string destination = fwtest::sandbox() + "/dst";  // made by the run
  Write(source + "/a.txt", "alpha", kOld);
  Write(source + "/b.txt", "bravo", kOld);
  Write(source + "/with blank.txt", "blank", kOld);

  Run first = Sync("job", SynchroFlag_ToDestination, Url(source), Url(destination));
  EXPECT_EQ(SynchroState_Done, first.state);
  EXPECT_EQ(3u, first.counters.copied_to_destination);
  EXPECT_EQ(3, first.Count("file > file: "));
  EXPECT_TRUE(first.Has("file > file:  a.txt  -> None"));
  EXPECT_EQ("############ Done...", first.lines.back());
  EXPECT_EQ("alpha", Read(destination + "/a.txt"));
  EXPECT_EQ("blank", Read(destination + "/with blank.txt"));
  std::vector<std::string> cache = Names(cache_);
  EXPECT_NE(cache.end(), std::find(cache.begin(), cache.end(), "job.sync"));
  EXPECT_EQ(1, std::count_if(cache.begin(), cache.end(),
                             [](const std::string &n) { return n.rfind("syncentry", 0) == 0; }));
  EXPECT_EQ(Names(source), Names(destination));  // no temporary file left

  Run again = Sync("job", SynchroFlag_ToDestination, Url(source), Url(destination));
  EXPECT_EQ(SynchroState_Done, again.state);
  EXPECT_EQ(0u, again.counters.copied_to_destination);
  EXPECT_EQ(0, again.Count("file > file"));
  EXPECT_EQ("############ Done...", again.lines.back());

  Write(source + "/b.txt", "bravo 2", kNewer);
  Run changed = Sync("job", SynchroFlag_ToDestination, Url(source), Url(destination));
  EXPECT_EQ(1u, changed.counters.copied_to_destination);
  EXPECT_EQ("bravo 2", Read(destination + "/b.txt"));
}

// Each case: a file both sides had, then changed or deleted on one side or
// both, and what the next run makes of it.
struct RuleCase {
  const char *what;
  SynchroFlags flags;
  const char *source_after;       // nullptr: deleted on the source
  const char *destination_after;  // nullptr: deleted on the destination
  char direction;
  const char *source_result;  // nullptr: the file is gone
  const char *destination_result;
};

const RuleCase kRules[] = {
    {"changed on both, no preference", 3, "S", "D", '!', "S", "D"},
    {"changed on both, destination preferred", 3 | 4, "S", "D", '<', "D", "D"},
    {"changed on both, source preferred", 3 | 8, "S", "D", '>', "S", "S"},
    {"changed on both, source wins over destination", 3 | 4 | 8, "S", "D", '>', "S", "S"},
    {"changed on the source only, destination preferred", 1 | 4, "S", "base", '>', "S", "S"},
    {"changed on the destination only, both ways", 3, "base", "D", '<', "D", "D"},
    {"deleted on the source, source preferred", 1 | 8, nullptr, "base", '>', nullptr, nullptr},
    {"deleted on the source, one way", 1, nullptr, "base", '=', nullptr, "base"},
    {"deleted on the destination, copied again", 1, "base", nullptr, '>', "base", "base"},
    {"deleted on the destination, destination preferred", 1 | 4, "base", nullptr, '<', nullptr,
     nullptr},
};

TEST_F(SynchroTest, DirectionAndConflictRules) {
  int n = 0;
  for (const RuleCase &c : kRules) {
    std::string name = "rule" + std::to_string(n++);
    std::string source = Folder(name + "/src");
    std::string destination = Folder(name + "/dst");
    Write(source + "/f", "base", kOld);
    Write(destination + "/f", "base", kOld);
    Run baseline = Sync(name, c.flags, Url(source), Url(destination));
    ASSERT_EQ(SynchroState_Done, baseline.state) << c.what;
    auto apply = [](const std::string &path, const char *after, time_t when) {
      if (after == nullptr) {
        std::filesystem::remove(path);
      } else if (std::string(after) != "base") {
        Write(path, after, when);
      }
    };
    apply(source + "/f", c.source_after, kNewer);
    apply(destination + "/f", c.destination_after, kNewest);
    Run run = Sync(name, c.flags, Url(source), Url(destination));
    EXPECT_EQ(SynchroState_Done, run.state) << c.what;
    std::string line = std::string("file ") + c.direction + " file:  f ";
    EXPECT_TRUE(run.Has(line)) << c.what << ": no line \"" << line << "\"";
    for (const auto &[path, expected] :
         {std::pair{source + "/f", c.source_result}, {destination + "/f", c.destination_result}}) {
      if (expected == nullptr) {
        EXPECT_FALSE(Exists(path)) << c.what << ": " << path;
      } else {
        EXPECT_EQ(expected, Read(path)) << c.what << ": " << path;
      }
    }
  }
}

TEST_F(SynchroTest, NewFilesAreCopiedEvenWhenDeletionsWouldWin) {
  // The destination's version is preferred, but a file the destination
  // never had is new on the source, not deleted on the destination.
  std::string source = Folder("src");
  std::string destination = Folder("dst");
  Write(source + "/new.txt", "fresh", kOld);
  Run run = Sync("prefer", SynchroFlag_ToDestination | SynchroFlag_PreferDestination, Url(source),
                 Url(destination));
  EXPECT_EQ(SynchroState_Done, run.state);
  EXPECT_EQ("fresh", Read(source + "/new.txt"));
  EXPECT_EQ("fresh", Read(destination + "/new.txt"));
}

TEST_F(SynchroTest, AVanishedFolderIsNeverReadAsEmpty) {
  std::string source = Folder("src");
  std::string destination = Folder("dst");
  Write(source + "/a", "a", kOld);
  Write(source + "/sub/b", "b", kOld);
  SynchroFlags flags = SynchroFlag_ToDestination | SynchroFlag_ToSource | SynchroFlag_PreferSource |
                       SynchroFlag_Recursive;
  ASSERT_EQ(SynchroState_Done, Sync("gone", flags, Url(source), Url(destination)).state);
  ASSERT_EQ("b", Read(destination + "/sub/b"));

  // The source disappears whole (an unmounted drive, a moved folder): with
  // the source preferred, reading it as empty would delete everything.
  std::filesystem::rename(source, fwtest::sandbox() + "/moved");
  Run run = Sync("gone", flags, Url(source), Url(destination));
  EXPECT_EQ(SynchroState_Failed, run.state);
  EXPECT_EQ(static_cast<uint32_t>(Err_NotFound), run.counters.error);
  EXPECT_TRUE(run.Has("* Retrieval failed: "));
  EXPECT_EQ("a", Read(destination + "/a"));
  EXPECT_EQ("b", Read(destination + "/sub/b"));
  EXPECT_FALSE(Exists(source));  // not made again empty
}

TEST_F(SynchroTest, LeftoverTemporaryFilesAreNeverSynchronized) {
  std::string source = Folder("src");
  std::string destination = Folder("dst");
  Write(source + "/a", "a", kOld);
  // What a copy cut short by a crash leaves in the target folder.
  Write(destination + "/.xfer12345.part", "partial", kNewer);
  Run run =
      Sync("tmp", SynchroFlag_ToDestination | SynchroFlag_ToSource, Url(source), Url(destination));
  EXPECT_EQ(SynchroState_Done, run.state);
  EXPECT_EQ(1u, run.counters.copied_to_destination);
  EXPECT_EQ(0u, run.counters.copied_to_source);
  EXPECT_EQ((std::vector<std::string>{"a"}), Names(source));
}

TEST_F(SynchroTest, AnHttpDestinationCannotBeListed) {
  std::string source = Folder("src");
  Write(source + "/a", "a", kOld);
  Run run = Sync("web", SynchroFlag_ToDestination, Url(source), "http://127.0.0.1:9/folder");
  // The connection to the discard port fails first, or the listing does.
  EXPECT_EQ(SynchroState_Failed, run.state);
  EXPECT_NE(0u, run.counters.error);
}

// ---- Scripted FTP servers ----

std::string PassiveReply(uint16_t port) {
  return "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
         std::to_string(port % 256) + ")\r\n";
}

// The anonymous login and binary type every FTP side starts with.
std::vector<ScriptedServer::Step> AnonymousLogin() {
  return {ScriptedServer::send("220 ready\r\n"),
          ScriptedServer::expect_line("USER ftp"),
          ScriptedServer::send("331 password\r\n"),
          ScriptedServer::expect_line("PASS anonymous@example.com"),
          ScriptedServer::send("230 in\r\n"),
          ScriptedServer::expect_line("TYPE I"),
          ScriptedServer::send("200 binary\r\n")};
}

TEST_F(SynchroTest, HostileListingNamesAreRefused) {
  std::string destination = Folder("dst");
  ScriptedServer data({ScriptedServer::send("-rw-r--r--   1 u g 5 Dec 14 10:30 ../x\r\n"
                                            "-rw-r--r--   1 u g 5 Dec 14 10:30 a\\b\r\n"
                                            "drwxr-xr-x   2 u g 4096 Dec 14 10:30 ./\r\n"
                                            "-rw-r--r--   1 u g 5 Dec 14 10:30 ..\r\n"),
                       ScriptedServer::close()});
  std::vector<ScriptedServer::Step> script = AnonymousLogin();
  for (const ScriptedServer::Step &step :
       {ScriptedServer::expect_line("CWD /pub"), ScriptedServer::send("250 ok\r\n"),
        ScriptedServer::expect_line("PASV"), ScriptedServer::send(PassiveReply(data.port())),
        ScriptedServer::expect_line("LIST -la"), ScriptedServer::send("150 here\r\n"),
        ScriptedServer::send("226 done\r\n"), ScriptedServer::expect_line("QUIT"),
        ScriptedServer::send("221 bye\r\n")})
    script.push_back(step);
  ScriptedServer server(script);
  std::string url = "ftp://127.0.0.1:" + std::to_string(server.port()) + "/pub";
  Run run = Sync("hostile", SynchroFlag_ToDestination, url, Url(destination));
  EXPECT_TRUE(server.finished());
  EXPECT_EQ(SynchroState_Done, run.state);
  EXPECT_TRUE(run.Has("* Refused listing name \"../x\""));
  EXPECT_TRUE(run.Has("* Refused listing name \"a\\b\""));
  EXPECT_EQ(0u, run.counters.copied_to_destination);
  EXPECT_TRUE(Names(destination).empty());
  EXPECT_FALSE(Exists(fwtest::sandbox() + "/x"));
}

TEST_F(SynchroTest, DeletingARunningSynchronizerStopsAndJoinsItsWorker) {
  std::string destination = Folder("dst");
  std::vector<ScriptedServer::Step> script = AnonymousLogin();
  script.push_back(ScriptedServer::expect_line("CWD /pub"));
  // The listing never comes: the server only takes what the client still
  // sends, until the client lets the connection go.
  script.push_back(ScriptedServer::expect_bytes(1u << 20));
  ScriptedServer server(script, 150s);
  std::string url = "ftp://127.0.0.1:" + std::to_string(server.port()) + "/pub";
  Run run;
  Synchro *synchro = nullptr;
  ASSERT_EQ(Err_None, Synchro_New("stop", SynchroFlag_ToDestination, url.c_str(),
                                  Url(destination).c_str(), &synchro));
  Synchro_SetStatusMethod(synchro, Collect, &run);
  ASSERT_EQ(Err_None, Synchro_Go(synchro));
  // Stopped once the worker waits inside the CWD, whose answer never comes.
  auto waited = std::chrono::steady_clock::now() + 120s;
  while (server.received().find("CWD /pub\r\n") == std::string::npos &&
         std::chrono::steady_clock::now() < waited)
    std::this_thread::sleep_for(5ms);
  ASSERT_NE(server.received().find("CWD /pub\r\n"), std::string::npos);
  EXPECT_TRUE(run.Has("Retrieving source listing"));
  EXPECT_EQ(SynchroState_Running, Synchro_Status(synchro, nullptr));
  auto start = std::chrono::steady_clock::now();
  Synchro_Delete(synchro);  // the status method must not be called after this
  // Ended by the stop, long before the server would have listed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  size_t lines = run.lines.size();
  // Nothing more once the worker has let its connection go: whatever it
  // still had to do was done by then.
  EXPECT_TRUE(server.wait(120s)) << "the connection stayed open";
  EXPECT_EQ(lines, run.lines.size());
}

}  // namespace
