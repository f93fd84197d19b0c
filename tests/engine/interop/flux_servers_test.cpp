// The folder browser against real servers on 127.0.0.1: listings of
// pyftpdlib, vsftpd, pure-ftpd and proftpd; two folders of one server on
// one login; a server that drops the connection reconnected silently; a
// stalled server disconnected within a bound, and one that never greets;
// the FTP connection's anonymous fallbacks, login refusals and data-mode
// reversal; listed names refused and left out; a listing the server
// refuses, in both modes; nginx as a plain web server, the HTTP
// connection's redirect budget and names holding '%', '#' and blanks; and,
// where no real server exists, the maker's HTTP server played by a
// scripted one, with the object URLs of such names.
#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>
#include <fwsdk/FluxBrowser.h>
#include <fwsdk/FluxOptions.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/browser/flux_connection.h"
#include "engine/flux_fixture.h"
#include "peers/real_peers.h"
#include "peers/scripted_server.h"

namespace {

using fluxtest::FluxSystemTest;
using fluxtest::sync_until_done;
using fwpeers::ServerProcess;

void fill_root(ServerProcess &server) {
  server.write_file("root/alpha.txt", "alpha\n");
  server.write_file("root/space name.bin", "x");
  server.write_file("root/folder/inner.txt", "inner\n");
}

std::string ftp_url(const ServerProcess &server, const char *user, const char *password,
                    const std::string &path = "/") {
  std::string url = "ftp://";
  if (user != nullptr) url += std::string(user) + ":" + password + "@";
  return url + "127.0.0.1:" + std::to_string(server.port()) + path;
}

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Waits for a condition with a deadline.
bool eventually(const std::function<bool()> &condition,
                std::chrono::milliseconds limit = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct ServerCase {
  const char *name;
  std::function<std::unique_ptr<ServerProcess>()> launch;
  const char *user;  // NULL: anonymous, the connection's own fallbacks
  const char *password;
};
void PrintTo(const ServerCase &c, std::ostream *out) { *out << c.name; }

class FluxFtpServers : public FluxSystemTest, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(FluxFtpServers, TwoFoldersOfOneServerAreListedOnOneSession) {
  const ServerCase &c = GetParam();
  std::unique_ptr<ServerProcess> server = c.launch();
  fill_root(*server);
  server->write_file("root/  lead.txt", "lead\n");

  FluxBrowser *root = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(ftp_url(*server, c.user, c.password).c_str(),
                                      FluxBrowserOpen_Refresh, nullptr, &root));
  FluxBrowser *folder = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(ftp_url(*server, c.user, c.password, "/folder/").c_str(),
                                      FluxBrowserOpen_Refresh, nullptr, &folder));
  ASSERT_EQ(Err_None, sync_until_done(root)) << server->log();
  ASSERT_EQ(Err_None, sync_until_done(folder)) << server->log();

  const auto listed = fluxtest::objects(root);
  const fluxtest::Listed *alpha = fluxtest::find(listed, "alpha.txt");
  ASSERT_NE(nullptr, alpha);
  EXPECT_EQ(FluxObjectType_File, alpha->type);
  EXPECT_EQ(6u, alpha->size);
  EXPECT_NE(0u, alpha->modified.seconds);
  ASSERT_NE(nullptr, fluxtest::find(listed, "space name.bin"));
  // Blanks that begin a name are part of it.
  ASSERT_NE(nullptr, fluxtest::find(listed, "  lead.txt"));
  EXPECT_EQ(5u, fluxtest::find(listed, "  lead.txt")->size);
  ASSERT_NE(nullptr, fluxtest::find(listed, "folder"));
  EXPECT_EQ(FluxObjectType_Folder, fluxtest::find(listed, "folder")->type);
  EXPECT_EQ(nullptr, fluxtest::find(listed, ".."));
  const auto inside = fluxtest::objects(folder);
  ASSERT_EQ(1u, inside.size());
  EXPECT_EQ("inner.txt", inside[0].name);

  char initial[OS_TEXT_BUFFER_SIZE];
  EXPECT_EQ(Err_None, FluxBrowser_GetInitialDirectory(root, initial));
  FluxBrowser_Delete(root);
  FluxBrowser_Delete(folder);
  if (std::string(c.name) == "pyftpdlib") {
    EXPECT_EQ(1u, count_of(server->log(), "logged in"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FluxFtpServers,
    ::testing::Values(ServerCase{"pyftpdlib", [] { return fwpeers::start_pyftpdlib(); },
                                 fwpeers::kUser, fwpeers::kPassword},
                      ServerCase{"vsftpd", [] { return fwpeers::start_vsftpd(); }, nullptr,
                                 nullptr},
                      ServerCase{"pure_ftpd", [] { return fwpeers::start_pure_ftpd(); },
                                 fwpeers::kUser, fwpeers::kPassword},
                      ServerCase{"proftpd", [] { return fwpeers::start_proftpd(); }, fwpeers::kUser,
                                 fwpeers::kPassword}),
    [](const ::testing::TestParamInfo<ServerCase> &info) { return info.param.name; });

// The first connection is dropped at the first command after its first
// listing; the next listing reconnects and succeeds without an error.
TEST_F(FluxSystemTest, AServerThatDropsTheConnectionIsReconnectedSilently) {
  fwpeers::PyFtpdOptions options;
  options.python =
      "class Handler(FTPHandler):\n"
      "    drops = 0\n"
      "    listed = False\n"
      "    def ftp_LIST(self, path):\n"
      "        self.listed = True\n"
      "        return FTPHandler.ftp_LIST(self, path)\n"
      "    def ftp_CWD(self, path):\n"
      "        if self.listed and Handler.drops == 0:\n"
      "            Handler.drops = 1\n"
      "            self.close()\n"
      "            return\n"
      "        return FTPHandler.ftp_CWD(self, path)\n";
  auto server = fwpeers::start_pyftpdlib(options);
  fill_root(*server);
  FluxBrowser *root = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(ftp_url(*server, fwpeers::kUser, fwpeers::kPassword).c_str(),
                                      FluxBrowserOpen_Refresh, nullptr, &root));
  ASSERT_EQ(Err_None, sync_until_done(root)) << server->log();
  FluxBrowser *folder = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(
                          ftp_url(*server, fwpeers::kUser, fwpeers::kPassword, "/folder/").c_str(),
                          FluxBrowserOpen_Refresh, nullptr, &folder));
  ASSERT_EQ(Err_None, sync_until_done(folder)) << server->log();
  const auto inside = fluxtest::objects(folder);
  ASSERT_EQ(1u, inside.size());
  EXPECT_EQ("inner.txt", inside[0].name);
  EXPECT_EQ(2u, count_of(server->log(), "logged in"));
  FluxBrowser_Delete(root);
  FluxBrowser_Delete(folder);
}

// The server never answers LIST: the disconnect interrupts the blocked
// call instead of waiting out the reply time-out.
TEST_F(FluxSystemTest, DisconnectOnAStalledServerReturnsWithinABound) {
  fwpeers::PyFtpdOptions options;
  options.python =
      "import os\n"
      "class Handler(FTPHandler):\n"
      "    def ftp_LIST(self, path):\n"
      "        open(os.path.join(self.authorizer.get_home_dir(self.username), 'stalled'),"
      " 'w').close()\n";
  auto server = fwpeers::start_pyftpdlib(options);
  fill_root(*server);
  const std::string url = ftp_url(*server, fwpeers::kUser, fwpeers::kPassword);
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url.c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(server->root() + "/stalled"); }))
      << server->log();
  EXPECT_EQ(Err_Block, FluxBrowser_Sync(b));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Err_None, FluxBrowser_Disconnect(url.c_str(), nullptr, nullptr));
  const auto took = std::chrono::steady_clock::now() - start;
  // Ended by the disconnect, not by the socket's time-out of a minute.
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_NE(Err_Block, FluxBrowser_Sync(b));
  EXPECT_NE(Err_None, FluxBrowser_Sync(b));
  EXPECT_EQ(Err_NotFound, FluxBrowser_Disconnect(url.c_str(), nullptr, nullptr));
  FluxBrowser_Delete(b);
}

// The server sends the first part of a long listing and then nothing for
// minutes: the disconnect ends the listing at once.
TEST_F(FluxSystemTest, DisconnectDuringAStalledListingReturnsWithinABound) {
  fwpeers::PyFtpdOptions options;
  options.python =
      "class SlowData(ThrottledDTPHandler):\n"
      "    write_limit = 2048\n"
      "class Handler(FTPHandler):\n"
      "    dtp_handler = SlowData\n";
  auto server = fwpeers::start_pyftpdlib(options);
  const std::string padding(60, 'n');
  for (int i = 0; i < 2000; ++i) server->write_file("root/" + padding + std::to_string(i), "");
  const std::string url = ftp_url(*server, fwpeers::kUser, fwpeers::kPassword);
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url.c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
  // The listing is being received: its partial file has bytes.
  const std::string folder = cache_folder();
  ASSERT_TRUE(eventually([&] {
    for (const auto &entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".part" && entry.file_size() > 0) return true;
    return false;
  })) << server->log();
  EXPECT_EQ(Err_Block, FluxBrowser_Sync(b));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Err_None, FluxBrowser_Disconnect(url.c_str(), nullptr, nullptr));
  // Ended by the disconnect, not by the rest of the listing (over a minute
  // at 2 KB/s).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(Err_Ended, FluxBrowser_Sync(b));  // the listing failed
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(".part", entry.path().extension()) << entry.path();
  FluxBrowser_Delete(b);
}

// A server that accepts the connection and never greets: the disconnect
// ends the wait for the greeting like any other wait, so the connection is
// closed and the request over when it returns.
TEST_F(FluxSystemTest, DisconnectOfAServerThatNeverGreetsClosesTheConnection) {
  uint16_t port = 0;
  const int listener = fwpeers::listen_on_loopback(&port);
  ASSERT_GE(listener, 0);
  const std::string url = "ftp://anna:pw@127.0.0.1:" + std::to_string(port) + "/";
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url.c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
  pollfd incoming{listener, POLLIN, 0};
  ASSERT_EQ(1, ::poll(&incoming, 1, 120000));
  const int accepted = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  EXPECT_EQ(Err_Block, FluxBrowser_Sync(b));

  EXPECT_EQ(Err_None, FluxBrowser_Disconnect(url.c_str(), nullptr, nullptr));
  EXPECT_NE(Err_Block, FluxBrowser_Sync(b));
  // The client's end of the connection is closed: the read sees its end
  // long before the greeting's read time-out would have passed.
  pollfd closed{accepted, POLLIN, 0};
  ASSERT_EQ(1, ::poll(&closed, 1, 120000));
  char byte = 0;
  EXPECT_GE(0, ::recv(accepted, &byte, 1, 0));
  FluxBrowser_Delete(b);
  ::close(accepted);
  ::close(listener);
}

// A listing whose lines name what must never become an object: a NUL
// inside a name (read as a C text it would be another file, "trap"), "..",
// a slash. Those lines are left out of the objects and the transcript
// names each; the other name comes through whole.
TEST_F(FluxSystemTest, RefusedNamesAreLeftOutAndNamedInTheTranscript) {
  fwpeers::PyFtpdOptions options;
  options.python =
      "class Handler(FTPHandler):\n"
      "    def ftp_LIST(self, path):\n"
      "        lines = [b'-rw-r--r--   1 u  g  5 Dec 15 11:30 ok.txt',\n"
      "                 b'-rw-r--r--   1 u  g  5 Dec 15 11:30 trap\\x00door.txt',\n"
      "                 b'drwxr-xr-x   1 u  g  0 Dec 15 11:30 ..',\n"
      "                 b'-rw-r--r--   1 u  g  5 Dec 15 11:30 a/b']\n"
      "        self.push_dtp_data(b'\\r\\n'.join(lines) + b'\\r\\n', cmd='LIST')\n";
  auto server = fwpeers::start_pyftpdlib(options);
  FTPc_EnableLog(1);
  const std::string url = ftp_url(*server, fwpeers::kUser, fwpeers::kPassword);
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url.c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
  ASSERT_EQ(Err_None, sync_until_done(b)) << server->log();
  FTPc_EnableLog(0);
  EXPECT_EQ(1, FluxBrowser_CountObjects(b));
  FluxObject *only = FluxBrowser_NextObject(b, nullptr);
  ASSERT_NE(nullptr, only);
  char name[OS_TEXT_BUFFER_SIZE];
  EXPECT_EQ(Err_None, FluxObject_GetName(only, name));
  EXPECT_STREQ("ok.txt", name);
  FluxBrowser_Delete(b);
  EXPECT_EQ(Err_None, FluxBrowser_Disconnect(url.c_str(), nullptr, nullptr));

  std::ifstream log(cache_ + "/127.0.0.1-" + std::to_string(server->port()) + ".log",
                    std::ios::binary);
  const std::string transcript{std::istreambuf_iterator<char>(log),
                               std::istreambuf_iterator<char>()};
  for (const char *left_out : {"11:30 trap\\0door.txt", "11:30 ..", "11:30 a/b"})
    EXPECT_NE(std::string::npos, transcript.find(left_out)) << left_out << "\n" << transcript;
  EXPECT_EQ(3u, count_of(transcript, "Left out of the listing"));
}

// A folder whose listing the server refuses (550 to LIST after the CWD to
// it succeeded) is an error to the caller in passive and in active mode,
// never an empty folder.
TEST_F(FluxSystemTest, ARefusedListingIsAnErrorInBothModes) {
  for (int passive : {1, 0}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    fwpeers::PyFtpdOptions options;
    options.python =
        "class Handler(FTPHandler):\n"
        "    def ftp_LIST(self, path):\n"
        "        if 'refused' in path:\n"
        "            self.respond('550 No such file or directory.')\n"
        "            return\n"
        "        return FTPHandler.ftp_LIST(self, path)\n";
    auto server = fwpeers::start_pyftpdlib(options);
    server->write_file("root/refused/hidden.txt", "hidden\n");
    server->write_file("root/open/shown.txt", "shown\n");
    FluxOptions *defaults = FluxOptions_Default();
    FluxOptions_SetPASVMode(defaults, passive);
    const std::string url = ftp_url(*server, fwpeers::kUser, fwpeers::kPassword);
    for (const char *folder : {"/open/", "/refused/"}) {
      SCOPED_TRACE(folder);
      FluxBrowser *b = nullptr;
      ASSERT_EQ(Err_None,
                FluxBrowser_New((url + folder).c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
      const Err result = sync_until_done(b);
      if (std::string(folder) == "/open/") {
        EXPECT_EQ(Err_None, result) << server->log();
        EXPECT_EQ(1, FluxBrowser_CountObjects(b));
      } else {
        EXPECT_NE(Err_None, result) << server->log();
        EXPECT_NE(Err_Block, result);
        EXPECT_EQ(0, FluxBrowser_CountObjects(b));
      }
      FluxBrowser_Delete(b);
    }
    EXPECT_EQ(Err_None, FluxBrowser_Disconnect(url.c_str(), nullptr, nullptr));
    FluxOptions_SetPASVMode(defaults, 0);
    FluxOptions_Dispose(defaults);
  }
}

// Open type 3 connects and learns the initial folder without listing; a
// raw command and the security query run as requests of their own; the
// disconnect reports the FTP host first and its end last.
TEST_F(FluxSystemTest, InitialFolderCommandsAndDisconnectProgress) {
  auto server = fwpeers::start_pyftpdlib();
  fill_root(*server);
  const std::string url = ftp_url(*server, fwpeers::kUser, fwpeers::kPassword, "/folder/");
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url.c_str(), FluxBrowserOpen_InitialFolder, nullptr, &b));
  ASSERT_EQ(Err_None, sync_until_done(b));
  EXPECT_EQ(0, FluxBrowser_CountObjects(b));  // nothing listed
  char initial[OS_TEXT_BUFFER_SIZE];
  ASSERT_EQ(Err_None, FluxBrowser_GetInitialDirectory(b, initial));
  EXPECT_STREQ("/", initial);

  ASSERT_EQ(Err_None, FluxBrowser_SendCommand(b, "NOOP"));
  EXPECT_EQ(Err_None, sync_until_done(b));
  ASSERT_EQ(Err_None, FluxBrowser_SendCommand(b, "BOGUS"));
  EXPECT_EQ(Err_Invalid, sync_until_done(b));  // a 5xx reply
  ASSERT_EQ(Err_None, FluxBrowser_CheckSecured(b));
  EXPECT_EQ(Err_None, sync_until_done(b));
  EXPECT_EQ(0, FluxBrowser_IsSecured(b));
  EXPECT_EQ(0, FluxBrowser_IsCommandSupported(url.c_str(), FluxBrowserCommand_ChangePassword));

  std::vector<std::string> progress;
  auto record = [](void *data, int phase, const char *host) {
    static_cast<std::vector<std::string> *>(data)->push_back(std::to_string(phase) + ":" +
                                                             (host != nullptr ? host : "-"));
  };
  EXPECT_EQ(Err_None, FluxBrowser_Disconnect(url.c_str(), record, &progress));
  EXPECT_EQ((std::vector<std::string>{"1:127.0.0.1", "0:-"}), progress);
  FluxBrowser_Delete(b);
}

// Open type 4 changes the password on the session (the server offers
// CHPWD in its SITE FEAT reply, which comes before the login); a wrong old
// password is the request's failure.
TEST_F(FluxSystemTest, PasswordChangeRunsOnTheSession) {
  fwpeers::PyFtpdOptions options;
  options.python =
      "import base64\n"
      "class Handler(FTPHandler):\n"
      "    proto_cmds = dict(FTPHandler.proto_cmds)\n"
      "    proto_cmds['SITE FEAT'] = dict(perm=None, auth=False, arg=False, help='')\n"
      "    proto_cmds['SITE CHPWD'] = dict(perm=None, auth=True, arg=True, help='')\n"
      "    def ftp_SITE_FEAT(self, line):\n"
      "        self.respond('200 HELP CHPWD')\n"
      "    def ftp_SITE_CHPWD(self, line):\n"
      "        user, old, new = [base64.b64decode(p).decode() for p in line.split(' ')]\n"
      "        if old == 'fwpass' and new:\n"
      "            self.respond('200 Password changed')\n"
      "        else:\n"
      "            self.respond('530 Wrong password')\n";
  auto server = fwpeers::start_pyftpdlib(options);
  const std::string url = ftp_url(*server, fwpeers::kUser, fwpeers::kPassword);
  static const char kChange[] = "fwuser\0fwpass\0n3w";
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url.c_str(), FluxBrowserOpen_ChangePassword, kChange, &b));
  ASSERT_EQ(Err_None, sync_until_done(b)) << server->log();
  EXPECT_EQ(1, FluxBrowser_IsCommandSupported(url.c_str(), FluxBrowserCommand_ChangePassword));
  FluxBrowser_Delete(b);

  static const char kWrong[] = "fwuser\0wrong\0n3w";
  ASSERT_EQ(Err_None, FluxBrowser_New(url.c_str(), FluxBrowserOpen_ChangePassword, kWrong, &b));
  EXPECT_EQ(Err_Fail, sync_until_done(b));
  FluxBrowser_Delete(b);
}

// Folder operations queued on an FTP server's session run one after
// another in the order queued.
TEST_F(FluxSystemTest, FileOperationsOnAnFtpServer) {
  auto server = fwpeers::start_pyftpdlib();
  fill_root(*server);
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(ftp_url(*server, fwpeers::kUser, fwpeers::kPassword).c_str(),
                                      FluxBrowserOpen_Nothing, nullptr, &b));
  struct Step {
    std::function<Err()> queue;
    Err expected;
  };
  const Step steps[] = {
      {[&] { return FluxBrowser_CreateNewFolder(b, "made"); }, Err_None},
      {[&] { return FluxBrowser_Rename(b, "alpha.txt", "made/beta.txt"); }, Err_None},
      {[&] { return FluxBrowser_RemoveFile(b, "made/beta.txt", 0); }, Err_None},
      {[&] { return FluxBrowser_RemoveFile(b, "made", 1); }, Err_None},
      {[&] { return FluxBrowser_RemoveFile(b, "none.txt", 0); }, Err_Unsupported},
      {[&] { return FluxBrowser_ChangeFolder(b, "/folder"); }, Err_None},
      {[&] { return FluxBrowser_ChangeFolder(b, "/none"); }, Err_NoAccess},
  };
  for (const Step &step : steps) {
    ASSERT_EQ(Err_None, step.queue());
    EXPECT_EQ(step.expected, sync_until_done(b)) << server->log();
  }
  EXPECT_FALSE(std::filesystem::exists(server->root() + "/alpha.txt"));
  EXPECT_FALSE(std::filesystem::exists(server->root() + "/made"));
  FluxBrowser_Delete(b);
}

// ---- The FTP connection driven directly ----

// pyftpdlib answers refused logins without its pause and keeps the
// connection through all four anonymous users.
constexpr const char *kPromptRefusals =
    "class Handler(FTPHandler):\n"
    "    auth_failed_timeout = 0\n"
    "    max_login_attempts = 10\n";

class FluxFtpConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = fwtest::sandbox() + "/cache";
    ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, ("/C|" + cache_).c_str()));
    ASSERT_EQ(Err_None, FluxOptions_Init());
    options_ = FluxOptions_Default();
    FluxOptions_SetPASVMode(options_, 1);
    messages_ = MemoryStream_New(0, nullptr);
  }
  void TearDown() override {
    iFluxConnection_Delete(connection_);
    Memory_Delete(url_);
    Stream_Delete(messages_);
    FluxOptions_Dispose(options_);
    FluxOptions_Exit();
    File_ExitSystem();
  }
  Err connect(const std::string &url) {
    EXPECT_EQ(Err_None, URL_NewData(url.c_str(), &url_));
    Err result = iFluxConnection_Connect(nullptr, options_, url_, &connection_);
    if (connection_ != nullptr) connection_->set_message_stream(messages_);
    return result;
  }
  std::string messages() {
    void *copy = nullptr;
    uint32_t size = 0;
    MemoryStream_Get(messages_, &size, &copy);
    std::string text(static_cast<char *>(copy), size);
    Memory_Delete(copy);
    return text;
  }
  std::string cache_;
  FluxOptions *options_ = nullptr;
  URLData *url_ = nullptr;
  FluxConnection *connection_ = nullptr;
  Stream *messages_ = nullptr;
};

TEST_F(FluxFtpConnection, AnonymousLoginTriesEachUserInTurn) {
  struct Case {
    bool anonymous_allowed;
    Err expected;
    size_t tries;
  };
  for (const Case &c : {Case{false, Err_NoAccess, 4}, Case{true, Err_None, 2}}) {
    SCOPED_TRACE(c.anonymous_allowed);
    fwpeers::PyFtpdOptions options;
    options.anonymous = c.anonymous_allowed;
    options.python = kPromptRefusals;
    auto server = fwpeers::start_pyftpdlib(options);
    iFluxConnection_Delete(connection_);
    connection_ = nullptr;
    Memory_Delete(url_);
    MemoryStream_Empty(messages_);
    ASSERT_EQ(Err_None, connect("ftp://127.0.0.1:" + std::to_string(server->port()) + "/"));
    EXPECT_EQ(c.expected, iFluxConnection_Login(connection_, nullptr, nullptr)) << messages();
    const std::string text = messages();
    EXPECT_EQ(c.tries, count_of(text, "Logging in as")) << text;
    const char *users[] = {"ftp", "anonymous", "public", "guest"};
    for (size_t i = 0; i < c.tries; ++i)
      EXPECT_NE(std::string::npos, text.find(std::string("\"") + users[i] + "\"")) << text;
  }
}

TEST_F(FluxFtpConnection, AWrongPasswordFailsAtOnceAndChangePasswordNeedsTheFeature) {
  fwpeers::PyFtpdOptions options;
  options.python = kPromptRefusals;
  auto server = fwpeers::start_pyftpdlib(options);
  ASSERT_EQ(Err_None,
            connect("ftp://fwuser:wrong@127.0.0.1:" + std::to_string(server->port()) + "/"));
  EXPECT_EQ(Err_NoAccess, iFluxConnection_Login(connection_, nullptr, nullptr));
  EXPECT_EQ(1u, count_of(messages(), "Logging in as"));
  EXPECT_NE(nullptr, iFluxConnection_GetErrorText(connection_));
  EXPECT_EQ(0, iFluxConnection_IsCommandSupported(connection_, 5));
  EXPECT_EQ(1, iFluxConnection_IsCommandSupported(connection_, 3));
}

// RETR refused with 425: the mode is reversed once; a second refusal is
// the result.
TEST_F(FluxFtpConnection, RefusedDataConnectionReversesTheModeOnce) {
  for (int refusals : {1, 2}) {
    SCOPED_TRACE(refusals);
    fwpeers::PyFtpdOptions options;
    options.python =
        "class Handler(FTPHandler):\n"
        "    refused = 0\n"
        "    def ftp_RETR(self, path):\n"
        "        if Handler.refused < " +
        std::to_string(refusals) +
        ":\n"
        "            Handler.refused += 1\n"
        "            self.respond('425 Can\\'t open data connection.')\n"
        "            return\n"
        "        return FTPHandler.ftp_RETR(self, path)\n";
    auto server = fwpeers::start_pyftpdlib(options);
    fill_root(*server);
    iFluxConnection_Delete(connection_);
    connection_ = nullptr;
    Memory_Delete(url_);
    MemoryStream_Empty(messages_);
    ASSERT_EQ(Err_None, connect(ftp_url(*server, fwpeers::kUser, fwpeers::kPassword)));
    ASSERT_EQ(Err_None, iFluxConnection_Login(connection_, nullptr, nullptr));
    uint64_t offset = 0;
    Stream *data = nullptr;
    Err result = connection_->StartRetrieve("/alpha.txt", &offset, nullptr, &data);
    EXPECT_EQ(1u, count_of(messages(), "Reversing connection mode."));
    if (refusals == 1) {
      ASSERT_EQ(Err_None, result) << server->log();
      char buffer[16] = {};
      uint32_t count = 0;
      EXPECT_EQ(Err_None, Stream_ReadSync(data, 6, buffer, &count));
      EXPECT_STREQ("alpha\n", buffer);
      EXPECT_EQ(Err_None, connection_->EndTransfer(data));
    } else {
      EXPECT_NE(Err_None, result);
      EXPECT_NE(std::string::npos, messages().find("Failed to open source connection"));
    }
  }
}

TEST_F(FluxFtpConnection, ListingAMissingFolderWithCreateMakesIt) {
  auto server = fwpeers::start_pyftpdlib();
  ASSERT_EQ(Err_None, connect(ftp_url(*server, fwpeers::kUser, fwpeers::kPassword)));
  ASSERT_EQ(Err_None, iFluxConnection_Login(connection_, nullptr, nullptr));
  Stream *listing = MemoryStream_New(0, nullptr);
  EXPECT_EQ(Err_NotFound, iFluxConnection_ListToStream(connection_, "/new", 0, listing));
  EXPECT_EQ(Err_None, iFluxConnection_ListToStream(connection_, "/new", 1, listing));
  EXPECT_TRUE(std::filesystem::is_directory(server->root() + "/new"));
  Stream_Delete(listing);
}

// Stat reads the size and the modification time; a missing name does not
// exist, and a retrieve of it with a state gives 8.
TEST_F(FluxFtpConnection, StatAndRetrieveOfMissingNames) {
  auto server = fwpeers::start_pyftpdlib();
  fill_root(*server);
  ASSERT_EQ(Err_None, connect(ftp_url(*server, fwpeers::kUser, fwpeers::kPassword)));
  ASSERT_EQ(Err_None, iFluxConnection_Login(connection_, nullptr, nullptr));
  FileState64 state{};
  ASSERT_EQ(Err_None, connection_->Stat("/alpha.txt", &state));
  EXPECT_EQ(1, state.exists);
  EXPECT_EQ(0, state.is_directory);
  EXPECT_EQ(6u, state.size);
  EXPECT_NE(0u, state.modified.seconds);
  ASSERT_EQ(Err_None, connection_->Stat("/none.txt", &state));
  EXPECT_EQ(0, state.exists);
  uint64_t offset = 0;
  Stream *data = nullptr;
  EXPECT_EQ(Err_NotFound, connection_->StartRetrieve("/none.txt", &offset, &state, &data));
  EXPECT_EQ(nullptr, data);
}

// A copy from one server to another runs as a server-to-server transfer;
// a move on the same server and account is a rename.
TEST_F(FluxFtpConnection, CopiesBetweenServersAndRenamesOnOne) {
  auto from = fwpeers::start_pyftpdlib();
  auto to = fwpeers::start_pyftpdlib();
  fill_root(*from);
  ASSERT_EQ(Err_None, connect(ftp_url(*from, fwpeers::kUser, fwpeers::kPassword)));
  ASSERT_EQ(Err_None, iFluxConnection_Login(connection_, nullptr, nullptr));
  URLData *target_url = nullptr;
  ASSERT_EQ(Err_None,
            URL_NewData(ftp_url(*to, fwpeers::kUser, fwpeers::kPassword).c_str(), &target_url));
  FluxConnection *target = nullptr;
  ASSERT_EQ(Err_None, iFluxConnection_Connect(nullptr, options_, target_url, &target));
  ASSERT_EQ(Err_None, iFluxConnection_Login(target, nullptr, nullptr));

  int pending = 0;
  ASSERT_EQ(Err_None, connection_->Move(target, "alpha.txt", "copy.txt", 0, &pending))
      << messages();
  EXPECT_EQ(-1, pending);
  EXPECT_TRUE(eventually([&] {
    EXPECT_EQ(Err_None, connection_->EndMove(target, &pending));
    return pending == 0;
  }));
  std::ifstream copied(to->root() + "/copy.txt");
  std::string content((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
  EXPECT_EQ("alpha\n", content);

  pending = 5;
  ASSERT_EQ(Err_None, connection_->Move(connection_, "alpha.txt", "renamed.txt", 1, &pending));
  EXPECT_EQ(5, pending);  // done at once
  EXPECT_TRUE(std::filesystem::exists(from->root() + "/renamed.txt"));
  iFluxConnection_Delete(target);
  Memory_Delete(target_url);
}

// ---- HTTP ----

class FluxNginx : public FluxSystemTest {};

TEST_F(FluxNginx, APlainWebServerIsNotListedAndRedirectsAreBounded) {
  fwpeers::NginxOptions options;
  options.extra_server_config =
      "location = /r1 { return 302 /r2; }\n"
      "location = /r2 { return 302 /r3; }\n"
      "location = /r3 { return 302 /alpha.txt; }\n"
      "location = /s1 { return 302 /s2; }\n"
      "location = /s2 { return 302 /s3; }\n"
      "location = /s3 { return 302 /s4; }\n"
      "location = /s4 { return 302 /s5; }\n"
      "location = /s5 { return 302 /s6; }\n"
      "location = /s6 { return 302 /alpha.txt; }\n";
  auto server = fwpeers::start_nginx(options);
  fill_root(*server);
  const std::string base = "http://127.0.0.1:" + std::to_string(server->port());

  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New((base + "/").c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
  // The server answered: the caller learns it is not the maker's, not that
  // the connection failed.
  EXPECT_EQ(fwsdk::kFluxErrPlainWebServer, sync_until_done(b));
  FluxBrowser_Delete(b);

  FluxOptions *options_set = FluxOptions_Default();
  URLData *url = nullptr;
  ASSERT_EQ(Err_None, URL_NewData((base + "/").c_str(), &url));
  FluxConnection *c = nullptr;
  ASSERT_EQ(Err_None, iFluxConnection_Connect(nullptr, options_set, url, &c));
  EXPECT_EQ(fwsdk::kFluxErrPlainWebServer, iFluxConnection_Login(c, nullptr, nullptr));
  FileState64 state{};
  ASSERT_EQ(Err_None, c->Stat("/alpha.txt", &state));
  EXPECT_EQ(1, state.exists);
  EXPECT_EQ(6u, state.size);
  EXPECT_NE(0u, state.modified.seconds);
  uint64_t offset = 2;
  Stream *body = nullptr;
  ASSERT_EQ(Err_None, c->StartRetrieve("/r1", &offset, nullptr, &body));
  char text[16] = {};
  uint32_t count = 0;
  Stream_ReadSync(body, 4, text, &count);
  EXPECT_STREQ("pha\n", text);  // from the offset: the server took the range
  EXPECT_EQ(1, c->restart_supported());
  EXPECT_EQ(Err_None, c->EndTransfer(body));
  offset = 0;
  EXPECT_EQ(Err_NotFound, c->StartRetrieve("/s1", &offset, nullptr, &body));
  EXPECT_EQ(Err_NotFound, c->StartRetrieve("/missing", &offset, nullptr, &body));
  iFluxConnection_Delete(c);
  Memory_Delete(url);
  FluxOptions_Dispose(options_set);
}

// The HTTP connection asks for objects whose names hold '%', '#' and
// blanks by their own bytes, also after a redirect whose Location is a path
// (escaped text) rather than a URL.
TEST_F(FluxNginx, NamesWithPercentHashAndBlanksAreStatedAndRetrieved) {
  fwpeers::NginxOptions options;
  options.extra_server_config =
      "location = /moved { absolute_redirect off; return 301 /odd/100%25%20done.txt; }\n";
  auto server = fwpeers::start_nginx(options);
  const char *names[] = {"100% done.txt", "hash#name.txt", "a b.txt"};
  for (const char *name : names)
    server->write_file(std::string("root/odd/") + name, std::string("content of ") + name);
  const std::string base = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
  URLData *url = nullptr;
  ASSERT_EQ(Err_None, URL_NewData(base.c_str(), &url));
  FluxOptions *options_set = FluxOptions_Default();
  FluxConnection *c = nullptr;
  ASSERT_EQ(Err_None, iFluxConnection_Connect(nullptr, options_set, url, &c));
  const struct {
    std::string path;
    std::string name;
  } cases[] = {{"/odd/100% done.txt", names[0]},
               {"/odd/hash#name.txt", names[1]},
               {"/odd/a b.txt", names[2]},
               {"/moved", names[0]}};
  for (const auto &item : cases) {
    SCOPED_TRACE(item.path);
    const std::string content = "content of " + item.name;
    FileState64 state{};
    ASSERT_EQ(Err_None, c->Stat(item.path.c_str(), &state));
    EXPECT_EQ(content.size(), state.size);
    uint64_t offset = 0;
    Stream *body = nullptr;
    ASSERT_EQ(Err_None, c->StartRetrieve(item.path.c_str(), &offset, nullptr, &body));
    char text[64] = {};
    uint32_t count = 0;
    Stream_ReadSync(body, static_cast<uint32_t>(content.size()), text, &count);
    EXPECT_EQ(content, std::string(text, count));
    EXPECT_EQ(Err_None, c->EndTransfer(body));
  }
  iFluxConnection_Delete(c);
  Memory_Delete(url);
  FluxOptions_Dispose(options_set);
}

}  // namespace

namespace {

// ---- The maker's HTTP server, played by a scripted server ----

void expect_request(std::vector<fwpeers::ScriptedServer::Step> &script, const std::string &line,
                    const std::vector<std::string> &headers) {
  using fwpeers::ScriptedServer;
  script.push_back(ScriptedServer::expect_line(line));
  for (const std::string &header : headers) {
    if (header == "Host")
      script.push_back(ScriptedServer::expect_bytes(sizeof "Host: 127.0.0.1:12345\r\n" - 1));
    else
      script.push_back(ScriptedServer::expect_line(header));
  }
  script.push_back(ScriptedServer::expect_line(""));
}

// A browser of the maker's server logs in with the URL's account, keeps
// the session cookie and lists the folder with the server's listing lines.
TEST_F(FluxSystemTest, TheMakersHttpServerIsLoggedInToAndListed) {
  using fwpeers::ScriptedServer;
  std::vector<ScriptedServer::Step> script;
  expect_request(script, "HEAD /~/ HTTP/1.1",
                 {"User-Agent: FerrowynSDK/Win32", "Host", "Accept: */*",
                  "Authorization: basic YW5uYTpwdw==", "Connection: Keep-Alive"});
  script.push_back(ScriptedServer::send(
      "HTTP/1.1 200 Welcome\r\nServer: Zelvane/3\r\nFeatures: ASC MD5 CHPWD\r\n"
      "Set-Cookie: sid=42; path=/\r\n\r\n"));
  expect_request(script, "GET /pub/ HTTP/1.1",
                 {"User-Agent: FerrowynSDK/Win32", "Host", "Accept: */*", "Cookie: sid=42",
                  "Authorization: basic YW5uYTpwdw=="});
  const std::string body =
      "-rw-r--r-- 1 anna staff 5368709120 Dec 15 11:30 big.iso\r\n"
      "drwxr-xr-x 2 anna staff 0 Dec 15 11:30 docs\r\n";
  script.push_back(ScriptedServer::send("HTTP/1.1 200 OK\r\nServer: Zelvane/3\r\nContent-length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body));
  ScriptedServer server(script);
  const std::string url = "http://anna:pw@127.0.0.1:" + std::to_string(server.port()) + "/pub/";
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None, FluxBrowser_New(url.c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
  Err result = sync_until_done(b);
  EXPECT_TRUE(server.wait(std::chrono::seconds(120)));
  for (const std::string &failure : server.failures()) ADD_FAILURE() << failure;
  ASSERT_EQ(Err_None, result) << fwpeers::printable(server.received());
  const auto listed = fluxtest::objects(b);
  ASSERT_EQ(2u, listed.size());
  EXPECT_EQ(5368709120ull, fluxtest::find(listed, "big.iso")->size);
  EXPECT_EQ(FluxObjectType_Folder, fluxtest::find(listed, "docs")->type);
  EXPECT_EQ(1, FluxBrowser_IsCommandSupported(url.c_str(), FluxBrowserCommand_ChangePassword));
  FluxBrowser_Delete(b);
}

// Objects whose names hold '%', '#' and blanks get URLs that name them:
// every byte a URL may not hold raw is escaped, '#' included, and the URL
// parses back to the object's path.
TEST_F(FluxSystemTest, ObjectUrlsOfOddNamesNameTheObjects) {
  using fwpeers::ScriptedServer;
  std::vector<ScriptedServer::Step> script;
  expect_request(
      script, "HEAD /~/ HTTP/1.1",
      {"User-Agent: FerrowynSDK/Win32", "Host", "Accept: */*", "Connection: Keep-Alive"});
  script.push_back(
      ScriptedServer::send("HTTP/1.1 200 Welcome\r\nServer: Zelvane/3\r\nFeatures: MD5\r\n\r\n"));
  expect_request(script, "GET /pub%20lic/ HTTP/1.1",
                 {"User-Agent: FerrowynSDK/Win32", "Host", "Accept: */*"});
  const struct {
    const char *name;
    const char *escaped;
  } names[] = {{"100% done.txt", "100%25%20done.txt"},
               {"hash#name.txt", "hash%23name.txt"},
               {"a b.txt", "a%20b.txt"},
               {"quote\"and|bar.txt", "quote%22and%7cbar.txt"}};
  std::string body;
  for (const auto &n : names)
    body += std::string("-rw-r--r-- 1 anna staff 12 Dec 15 11:30 ") + n.name + "\r\n";
  script.push_back(ScriptedServer::send("HTTP/1.1 200 OK\r\nServer: Zelvane/3\r\nContent-length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body));
  ScriptedServer server(script);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  FluxBrowser *b = nullptr;
  ASSERT_EQ(Err_None,
            FluxBrowser_New((base + "/pub%20lic/").c_str(), FluxBrowserOpen_Refresh, nullptr, &b));
  Err result = sync_until_done(b);
  EXPECT_TRUE(server.wait(std::chrono::seconds(120)));
  for (const std::string &failure : server.failures()) ADD_FAILURE() << failure;
  ASSERT_EQ(Err_None, result) << fwpeers::printable(server.received());
  size_t seen = 0;
  for (FluxObject *o = FluxBrowser_NextObject(b, nullptr); o != nullptr;
       o = FluxBrowser_NextObject(b, o)) {
    char name[OS_TEXT_BUFFER_SIZE];
    if (FluxObject_GetName(o, name) != Err_None) continue;
    for (const auto &n : names) {
      if (std::string(name) != n.name) continue;
      ++seen;
      char text[URL_TEXT_SIZE];
      ASSERT_EQ(Err_None, FluxObject_GetURL(o, text));
      EXPECT_EQ(base + "/pub%20lic/" + n.escaped, text);
      URLData *parsed = nullptr;
      ASSERT_EQ(Err_None, URL_NewData(text, &parsed));
      EXPECT_EQ(std::string("/pub lic/") + n.name, parsed->path);
      Memory_Delete(parsed);
    }
  }
  EXPECT_EQ(std::size(names), seen);
  FluxBrowser_Delete(b);
}

}  // namespace
