// The connection phase and the restart decisions of the transfer client
// against real FTP servers on 127.0.0.1: the anonymous user list, refused
// logins that ask for credentials and then fail for good, every mirror
// failing and being revived, and uploads whose remote copy is already
// whole or longer than the local file.
#include <fwsdk/Agent.h>
#include <fwsdk/File.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/client/client_fixture.h"
#include "engine/client/interop/transfer_peers.h"
#include "peers/real_peers.h"

namespace {

using fwengine_peers::random_content;
using fwengine_peers::read_file;

constexpr const char *kEmail = "tester@example.com";

class TransferStates : public fwclienttest::LoggedClientTest {
 protected:
  void SetUp() override {
    LoggedClientTest::SetUp();
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    String_CopyMax(kEmail, QRTPREFS_TEXT_SIZE, prefs->email);
    QRTPrefs_EndAccess();
  }

  QRTClient *Upload(const std::string &local, const std::string &url) {
    QRTClient *c = nullptr;
    EXPECT_EQ(Err_None, QRTClient_NewUpload(Sdk(local).c_str(), url.c_str(), &calls_,
                                            fwclienttest::Calls::methods(), &c));
    return Keep(c);
  }
};

std::string url_of(const fwpeers::ServerProcess &s, const std::string &login, const char *scheme,
                   const std::string &name) {
  return std::string(scheme) + "://" + login + "127.0.0.1:" + std::to_string(s.port()) + "/" + name;
}

// A server that refuses "ftp" and "anonymous" but takes "public" with the
// e-mail address as password.
TEST_F(TransferStates, AnonymousLoginWalksTheUserList) {
  fwpeers::PyFtpdOptions options;
  options.anonymous = false;
  options.python =
      "authorizer.add_user('public', '" + std::string(kEmail) + "', root, perm='elr')\n";
  auto server = fwpeers::start_pyftpdlib(options);
  server->write_file("root/small.bin", "hello\n");
  QRTClient *c = Download(url_of(*server, "", "ftp", "small.bin").c_str(),
                          Sdk(downloads_ + "/small.bin").c_str());
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages();
  EXPECT_EQ(1, Count("Can't log in as \"ftp\"")) << Messages();
  EXPECT_EQ(1, Count("Can't log in as \"anonymous\"")) << Messages();
  EXPECT_EQ(1, Count("Logging in as \"public\"...")) << Messages();
  EXPECT_EQ("hello\n", read_file(downloads_ + "/small.bin"));
}

// A server that refuses "ftp" and takes "anonymous" is asked for "ftp" once:
// a later session to it (the preserved one closed) starts with "anonymous".
TEST_F(TransferStates, AnonymousLoginStartsWithTheNameTheServerTook) {
  auto server = fwpeers::start_pyftpdlib();
  server->write_file("root/one.bin", "one\n");
  server->write_file("root/two.bin", "two\n");
  for (const char *name : {"one.bin", "two.bin"}) {
    QRTClient *c =
        Download(url_of(*server, "", "ftp", name).c_str(), Sdk(downloads_ + "/" + name).c_str());
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages();
    QRTClient_CloseAllPreservedConnections();
  }
  EXPECT_EQ(1, Count("Can't log in as \"ftp\"")) << Messages();
  EXPECT_EQ(2, Count("Logging in as \"anonymous\"...")) << Messages();
  EXPECT_EQ("two\n", read_file(downloads_ + "/two.bin"));
}

// A refused password first asks for credentials (reason 23) and waits at
// the login; the caller's new credentials are tried on the next step, and
// refused again right after, the client gives up with reason 5.
TEST_F(TransferStates, RefusedLoginAsksForCredentials) {
  struct Case {
    const char *password;
    int result;
    QRTClientReason reason;
  };
  const Case cases[] = {
      {fwpeers::kPassword, QRTClientIdleResult_Complete, QRTClientReason_None},
      {"still wrong", QRTClientIdleResult_Ended, QRTClientReason_LoginRefusedAgain},
  };
  auto server = fwpeers::start_pyftpdlib();
  server->write_file("root/small.bin", "hello\n");
  for (const Case &test : cases) {
    SCOPED_TRACE(test.password);
    std::string local = downloads_ + "/" + test.password + ".bin";
    QRTClient *c =
        Download(url_of(*server, "fwuser:wrong@", "ftp", "small.bin").c_str(), Sdk(local).c_str());
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(QRTClientIdleResult_Ended, Run(c)) << Messages();
    EXPECT_EQ(QRTClientReason_NeedCredentials, QRTClient_GetError(c));
    ASSERT_EQ(Err_None, QRTClient_SetUser(c, fwpeers::kUser, test.password));
    EXPECT_EQ(test.result, Run(c)) << Messages();
    EXPECT_EQ(test.reason, QRTClient_GetError(c));
    EXPECT_EQ(test.result == QRTClientIdleResult_Complete, read_file(local) == "hello\n");
  }
}

// A URL without credentials on servers that give no anonymous access: an
// FTP server that ends the session after a few refused logins (while the
// client walks its anonymous names) and a web page behind basic
// authentication both ask for credentials (reason 23). The credentials
// given then finish the download on the next steps, also when the caller
// stopped the client while it asked (as the program does); refused again,
// they fail for good (reason 5).
TEST_F(TransferStates, NoAnonymousAccessAsksForCredentials) {
  struct Server {
    const char *name;
    std::function<std::unique_ptr<fwpeers::ServerProcess>()> start;
    const char *scheme;
    const char *path;
  };
  const Server servers[] = {
      {"pyftpdlib",
       [] {
         fwpeers::PyFtpdOptions options;
         options.anonymous = false;
         // It still ends the session after three refused logins; it
         // waits less after each.
         options.python = "Handler.auth_failed_timeout = 0.2\n";
         return fwpeers::start_pyftpdlib(options);
       },
       "ftp", "small.bin"},
      {"nginx", [] { return fwpeers::start_nginx(); }, "http", "private/small.bin"},
  };
  struct Case {
    bool stopped_while_asking;
    const char *password;
    QRTClientIdleResult result;
    QRTClientReason reason;
  };
  const Case cases[] = {
      {false, fwpeers::kPassword, QRTClientIdleResult_Complete, QRTClientReason_None},
      {true, fwpeers::kPassword, QRTClientIdleResult_Complete, QRTClientReason_None},
      {true, "still wrong", QRTClientIdleResult_Ended, QRTClientReason_LoginRefusedAgain},
  };
  for (const Server &server_case : servers) {
    auto server = server_case.start();
    server->write_file(std::string("root/") + server_case.path, "hello\n");
    int run = 0;
    for (const Case &test : cases) {
      SCOPED_TRACE(std::string(server_case.name) + " " + test.password +
                   (test.stopped_while_asking ? " stopped" : ""));
      std::string local = downloads_ + "/" + server_case.name + std::to_string(++run) + ".bin";
      QRTClient *c = Download(url_of(*server, "", server_case.scheme, server_case.path).c_str(),
                              Sdk(local).c_str());
      ASSERT_NE(nullptr, c);
      ASSERT_EQ(QRTClientIdleResult_Ended, Run(c)) << Messages();
      ASSERT_EQ(QRTClientReason_NeedCredentials, QRTClient_GetError(c)) << Messages();
      if (test.stopped_while_asking) {
        QRTClient_Stop(c);
        QRTClient_Idle(c);
      }
      ASSERT_EQ(Err_None, QRTClient_SetUser(c, fwpeers::kUser, test.password));
      EXPECT_EQ(test.result, Run(c)) << Messages();
      EXPECT_EQ(test.reason, QRTClient_GetError(c)) << Messages();
      EXPECT_EQ(test.result == QRTClientIdleResult_Complete, read_file(local) == "hello\n");
    }
  }
}

// With its only mirror refusing connections, the client reports that no
// mirror is left (reason 8); the next step revives the mirrors and the one
// after starts again with the first.
TEST_F(TransferStates, EveryMirrorFailedThenRevived) {
  std::string url = "ftp://127.0.0.1:" + std::to_string(fwpeers::free_port()) + "/x.bin";
  QRTClient *c = Download(url.c_str(), Sdk(downloads_ + "/x.bin").c_str());
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(QRTClientIdleResult_Ended, Run(c)) << Messages();
  EXPECT_EQ(QRTClientReason_NoServer, QRTClient_GetError(c));
  EXPECT_EQ(1, Count("Connection failed.")) << Messages();
  EXPECT_EQ(1, Count("No server or mirror found.")) << Messages();
  QRTClient_Idle(c);
  EXPECT_EQ(1, Count("Reviving dead servers...")) << Messages();
  EXPECT_EQ(1, Count("Connection failed.")) << Messages();
  Run(c);
  EXPECT_EQ(2, Count("Connection failed.")) << Messages();
}

// Uploads to the maker's server: a remote copy that already equals the
// local file is confirmed by digest and nothing is sent; a remote copy
// longer than the local file is replaced from byte 0.
TEST_F(TransferStates, UploadRestartDependsOnTheRemoteCopy) {
  struct Case {
    const char *name;
    std::string remote;
    bool identical;
  };
  const std::string content = random_content().substr(0, 3 << 20);
  const std::vector<Case> cases = {
      {"same", content, true},
      {"longer", content + "more bytes at the end", false},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    calls_.messages.clear();
    auto server = fwengine_peers::start_maker_ftp();
    server->write_file(std::string("root/") + test.name + ".bin", test.remote);
    std::string local = fwtest::sandbox() + "/" + test.name + ".bin";
    std::ofstream(local, std::ios::binary) << content;
    QRTClient *c =
        Upload(local, url_of(*server, "fwuser:fwpass@", "ftpu", std::string(test.name) + ".bin"));
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages() << server->log();
    EXPECT_TRUE(read_file(server->root() + "/" + test.name + ".bin") == content);
    EXPECT_EQ(test.identical ? 1 : 0, Count("Files are identical.")) << Messages();
    // A file that is sent carries its whole digest ahead of the data.
    std::string sites = read_file(server->path("site.log"));
    EXPECT_EQ(!test.identical, sites.find("STCK md5 ") != std::string::npos) << sites;
    std::string log = server->log();
    EXPECT_EQ(!test.identical, log.find("STOR ") != std::string::npos) << log;
    EXPECT_EQ(std::string::npos, log.find("REST ")) << log;
  }
}

}  // namespace

namespace {

// A poll connects, logs in, gathers mirrors and the size, and stops before
// the data; the transfer that follows skips the mirror and size queries.
TEST_F(TransferStates, PollLearnsTheSizeThenTheTransferFollows) {
  auto server = fwengine_peers::start_maker_ftp();
  server->write_file("root/big.bin", random_content());
  std::string local = downloads_ + "/big.bin";
  QRTClient *c =
      Download(url_of(*server, "fwuser:fwpass@", "ftp", "big.bin").c_str(), Sdk(local).c_str());
  ASSERT_NE(nullptr, c);
  int result = QRTClientIdleResult_Nothing;
  for (int i = 0; i < 50 && result != QRTClientIdleResult_Complete; ++i) result = QRTClient_Poll(c);
  ASSERT_EQ(QRTClientIdleResult_Complete, result) << Messages();
  EXPECT_EQ(random_content().size(), QRTClient_GetSize64(c));
  EXPECT_FALSE(QRTClient_IsCompleted(c));
  EXPECT_FALSE(std::filesystem::exists(local));
  ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages();
  EXPECT_TRUE(QRTClient_IsCompleted(c));
  EXPECT_TRUE(read_file(local) == random_content());
  EXPECT_EQ(1, Count("Gathering mirror sites...")) << Messages();
  EXPECT_EQ(1, Count("File size is 16777216 bytes.")) << Messages();
}

}  // namespace

namespace {

// The session a finished download leaves is taken over by the next
// download from the same server with the same login: one login in all.
TEST_F(TransferStates, NextDownloadTakesOverThePreservedSession) {
  auto server = fwpeers::start_pyftpdlib();
  server->write_file("root/one.bin", random_content().substr(0, 100000));
  server->write_file("root/two.bin", random_content().substr(100000, 100000));
  for (const char *name : {"one.bin", "two.bin"}) {
    SCOPED_TRACE(name);
    calls_.messages.clear();
    QRTClient *c = Download(url_of(*server, "fwuser:fwpass@", "ftp", name).c_str(),
                            Sdk(downloads_ + "/" + name).c_str());
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages();
    EXPECT_EQ(std::string(name) == "two.bin", Count("Logged in as \"fwuser\"...") == 1)
        << Messages();
  }
  EXPECT_TRUE(read_file(downloads_ + "/two.bin") == random_content().substr(100000, 100000));
  std::string log = server->log();
  size_t logins = 0;
  for (size_t at = log.find("logged in."); at != std::string::npos;
       at = log.find("logged in.", at + 1))
    ++logins;
  EXPECT_EQ(1u, logins) << log;
}

}  // namespace

namespace {

std::string lf_lines() {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Names with a text extension move in text mode (TYPE A): a download
// arrives with the LF line ends of text files here, whatever the server
// sends (CR LF on the wire); an upload of a file with lone LF ends is sent
// through the line-end filter and stored by the server with its own line
// ends.
TEST_F(TransferStates, TextExtensionsMoveInTextMode) {
  struct Case {
    const char *name;
    std::string text;
  };
  const Case cases[] = {
      {"one line", "space\n"},
      {"lines", lf_lines()},
  };
  auto server = fwpeers::start_pyftpdlib();
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    calls_.messages.clear();
    std::string name = std::string(test.name) + ".txt";
    server->write_file("root/" + name, test.text);
    QRTClient *down = Download(url_of(*server, "fwuser:fwpass@", "ftp", name).c_str(),
                               Sdk(downloads_ + "/" + name).c_str());
    ASSERT_NE(nullptr, down);
    ASSERT_EQ(QRTClientIdleResult_Complete, Run(down)) << Messages();
    EXPECT_TRUE(Count("Matched extension \".txt\", using text (ASCII) mode for transfer...") == 1)
        << Messages();
    EXPECT_EQ(test.text.size(), std::filesystem::file_size(downloads_ + "/" + name));
    EXPECT_TRUE(read_file(downloads_ + "/" + name) == test.text);
  }

  std::string local = fwtest::sandbox() + "/sent.txt";
  std::ofstream(local, std::ios::binary) << lf_lines();
  QRTClient *up = Upload(local, url_of(*server, "fwuser:fwpass@", "ftpu", "sent.txt"));
  ASSERT_NE(nullptr, up);
  ASSERT_EQ(QRTClientIdleResult_Complete, Run(up)) << Messages();
  EXPECT_TRUE(read_file(server->root() + "/sent.txt") == lf_lines());
}

}  // namespace

namespace {

// An agent class registered by the test: it attaches to every transfer,
// filters uploads into a copy with a prefix under another name, and asks to
// be told of the completion once more before it lets itself be deleted.
int g_completed_calls = 0;

int filter_check(void *, void *, AgentParam *) { return Err_None; }

int filter_startcache(void *, void *, AgentParam *param) {
  const char *source = nullptr;
  const char *cache = nullptr;
  const char *server_name = nullptr;
  if (!AgentParam_String(param, "source", &source) || !AgentParam_String(param, "cache", &cache) ||
      !AgentParam_String(param, "serverfilename", &server_name))
    return Err_Parameter;
  char from[OS_TEXT_BUFFER_SIZE];
  char to[OS_TEXT_BUFFER_SIZE];
  WinOSFile_FileNameToDOSName(source, from);
  WinOSFile_FileNameToDOSName(cache, to);
  std::ofstream(to, std::ios::binary) << "filtered:" << read_file(from);
  std::strcpy(const_cast<char *>(server_name), "filtered.bin");
  return Err_None;
}

int filter_completed(void *, void *, AgentParam *param) {
  int *remove = nullptr;
  if (!AgentParam_BoolPtr(param, "delete", &remove)) return Err_Parameter;
  if (++g_completed_calls == 1) return Err_Retry;
  *remove = 1;
  return Err_None;
}

const AgentMethod kFilterMethods[] = {{"check", filter_check},
                                      {"startcache", filter_startcache},
                                      {"completed", filter_completed},
                                      {nullptr, nullptr}};

TEST_F(TransferStates, AgentsFilterUploadsAndHearOfTheCompletion) {
  g_completed_calls = 0;
  ASSERT_EQ(Err_None, AgentClass_Register("QRTx", "FilterAgent", nullptr, kFilterMethods, 0, 0));
  auto server = fwpeers::start_pyftpdlib();
  std::string local = fwtest::sandbox() + "/raw.bin";
  const std::string content = random_content().substr(0, 200000);
  std::ofstream(local, std::ios::binary) << content;
  QRTClient *c = Upload(local, url_of(*server, "fwuser:fwpass@", "ftpu", "raw.bin"));
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages();
  EXPECT_EQ(1, Count("Agent \"FilterAgent\" invoked for upload filter. Server file name is "
                     "\"filtered.bin\""))
      << Messages();
  EXPECT_TRUE(read_file(server->root() + "/filtered.bin") == "filtered:" + content);
  EXPECT_FALSE(std::filesystem::exists(server->root() + "/raw.bin"));
  EXPECT_EQ(2, g_completed_calls);
  EXPECT_EQ(nullptr, QRTClient_GetAgent(c, "FilterAgent"));
  EXPECT_TRUE(read_file(local) == content) << "the source was changed";
}

}  // namespace

namespace {

// A download URL that names a folder ends the attempt with reason 12 and
// the URL in use gains its trailing '/'.
TEST_F(TransferStates, FolderUrlEndsWithItsReason) {
  auto server = fwpeers::start_pyftpdlib();
  server->make_folder("root/pub");
  QRTClient *c = Download(url_of(*server, "fwuser:fwpass@", "ftp", "pub").c_str(),
                          Sdk(downloads_ + "/pub.bin").c_str());
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(QRTClientIdleResult_Ended, Run(c)) << Messages();
  EXPECT_EQ(QRTClientReason_IsFolder, QRTClient_GetError(c));
  EXPECT_EQ(1, Count("This item is a directory, not a file.")) << Messages();
  char url[QRTCLIENT_TEXT_SIZE];
  ASSERT_EQ(Err_None, QRTClient_GetSourceURL(c, url));
  EXPECT_TRUE(std::string(url).ends_with("/pub/")) << url;
}

}  // namespace

namespace {

// A download larger than the free space of the working file's volume ends
// before any data moves, with reason 20, and leaves no file behind.
TEST_F(TransferStates, DownloadLargerThanTheFreeSpaceEndsWithItsReason) {
  auto server = fwengine_peers::start_maker_ftp();
  std::string huge = server->write_file("root/huge.bin", "");
  std::filesystem::resize_file(huge, uint64_t{8} << 40);  // sparse: 8 TiB
  std::string local = downloads_ + "/huge.bin";
  QRTClient *c =
      Download(url_of(*server, "fwuser:fwpass@", "ftp", "huge.bin").c_str(), Sdk(local).c_str());
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(QRTClientIdleResult_Ended, Run(c)) << Messages();
  EXPECT_EQ(QRTClientReason_DiskFull, QRTClient_GetError(c));
  EXPECT_EQ(1, Count("Not enough disk space to complete download.")) << Messages();
  EXPECT_FALSE(std::filesystem::exists(local + ".qrtData"));
  EXPECT_FALSE(std::filesystem::exists(local));
}

}  // namespace
