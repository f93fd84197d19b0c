// The FTP connection kept for the next transfer to the same server: the
// next client to that server with the same credentials takes it over
// without connecting or logging in again (an anonymous one also after the
// server refused the first anonymous name); a client with other
// credentials connects anew; a connection whose use was stopped is not
// kept; what the kept session was told once (its type, its folder) and
// what its server answered to the maker's probes is not asked again, while
// each file's own checks still go out.
#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/URL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/client/client_fixture.h"
#include "engine/client/interop/transfer_peers.h"
#include "peers/real_peers.h"

namespace {

using fwclienttest::Calls;

// Runs a new download of url into path to its end, or with `stop_mid_data`
// until its first data has arrived (a file of many buffers then still has
// data to come, however fast the steps run); its messages.
std::string ReadText(const std::string &path);

// The messages of a download; info_log, when given, gets its information
// log as the file holds it.
std::vector<std::string> FetchInto(const std::string &url, const std::string &path,
                                   bool stop_mid_data = false, std::string *info_log = nullptr) {
  Calls calls;
  QRTClient *c = nullptr;
  EXPECT_EQ(Err_None,
            QRTClient_NewDownload(url.c_str(), path.c_str(), &calls, Calls::methods(), 0, &c));
  if (c == nullptr) return {};
  int result = 0;
  for (int step = 0; step < 100000; ++step) {
    result = QRTClient_Idle(c);
    if (result != QRTClientIdleResult_Nothing && result != QRTClientIdleResult_Changed) break;
    const bool data_arrived = !calls.progress.empty() && calls.progress.back().first > 0;
    if (stop_mid_data && data_arrived) {
      QRTClient_Stop(c);
      result = QRTClient_Idle(c);
      break;
    }
  }
  if (!stop_mid_data) {
    EXPECT_EQ(QRTClientIdleResult_Complete, result) << url;
  }
  if (info_log != nullptr) {
    char info_path[QRTCLIENT_TEXT_SIZE] = {};
    char native[QRTCLIENT_TEXT_SIZE] = {};
    EXPECT_EQ(Err_None, QRTClient_GetInfoFileName(c, sizeof info_path, info_path));
    EXPECT_EQ(Err_None, WinOSFile_FileNameToDOSName(info_path, native));
    *info_log = ReadText(native);
  }
  QRTClient_Close(c);
  return calls.messages;
}

bool Has(const std::vector<std::string> &messages, const std::string &text) {
  return std::any_of(messages.begin(), messages.end(),
                     [&](const std::string &m) { return m.find(text) != std::string::npos; });
}

std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Lines of text that begin with prefix.
int CountLines(const std::string &text, const std::string &prefix) {
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) ++count;
  return count;
}

// Lines of text that are exactly line.
int CountExactLines(const std::string &text, const std::string &line) {
  std::istringstream lines(text);
  int count = 0;
  for (std::string each; std::getline(lines, each);)
    if (each == line || each == line + "\r") ++count;
  return count;
}

// Occurrences of word in text.
int CountWord(const std::string &text, const std::string &word) {
  int count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

class PreservedConnectionTest : public fwclienttest::ClientTest {
 protected:
  static void SetUpTestSuite() {
    peer_.start([] { return fwpeers::start_pyftpdlib(); });
  }
  static void TearDownTestSuite() { peer_.stop(); }

  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(peer_.ready());
    peer_->write_file("root/a.bin", std::string(200000, 'a'));
    // Many transfer buffers long (a buffer is at most 256 KB).
    peer_->write_file("root/b.bin", std::string(4 << 20, 'b'));
  }

  std::string Url(const std::string &login, const std::string &name) const {
    return "ftp://" + login + "127.0.0.1:" + std::to_string(peer_->port()) + "/" + name;
  }

  std::vector<std::string> Fetch(const std::string &url, const std::string &name,
                                 bool stop_mid_data = false, std::string *info_log = nullptr) {
    return FetchInto(url, Sdk(downloads_ + "/" + name), stop_mid_data, info_log);
  }

  static fwpeers::SuitePeer peer_;
};
fwpeers::SuitePeer PreservedConnectionTest::peer_;

TEST_F(PreservedConnectionTest, TheNextTransferWithTheSameCredentialsTakesItOver) {
  std::string login = std::string(fwpeers::kUser) + ":" + fwpeers::kPassword + "@";
  std::vector<std::string> first = Fetch(Url(login, "a.bin"), "a.bin");
  EXPECT_TRUE(Has(first, "Connected.")) << "first transfer";
  std::vector<std::string> second = Fetch(Url(login, "b.bin"), "b.bin");
  EXPECT_FALSE(Has(second, "Connected.")) << "the kept connection was not used";
  EXPECT_TRUE(Has(second, "Logged in as \"fwuser\"..."));
  EXPECT_FALSE(Has(second, "Logging in as"));

  // Other credentials for the same server: a connection of their own.
  std::vector<std::string> anonymous = Fetch(Url("", "a.bin"), "a2.bin");
  EXPECT_TRUE(Has(anonymous, "Connected."));
  EXPECT_TRUE(Has(anonymous, "Logging in as"));

  // An anonymous URL names no user: the log of the transfer that takes the
  // connection over says which anonymous name it is logged in with (this
  // server refuses "ftp" and takes "anonymous").
  std::string log;
  std::vector<std::string> kept = Fetch(Url("", "b.bin"), "b2.bin", false, &log);
  EXPECT_FALSE(Has(kept, "Connected."));
  EXPECT_TRUE(Has(kept, "Logged in as \"anonymous\"...")) << ::testing::PrintToString(kept);
  // The log's lines end as the system's do, the blank line before each
  // attempt too.
  EXPECT_EQ(std::string::npos, log.find('\r')) << log;
  EXPECT_NE(std::string::npos, log.find("\n\nPrepare to transfer /b.bin\n")) << log;
}

TEST_F(PreservedConnectionTest, AStoppedTransferLeavesNoConnectionBehind) {
  std::string login = std::string(fwpeers::kUser) + ":" + fwpeers::kPassword + "@";
  // Stopped in the middle of its data: the session is in no state to be
  // reused.
  Fetch(Url(login, "b.bin"), "b.bin", true);
  std::vector<std::string> next = Fetch(Url(login, "a.bin"), "a.bin");
  EXPECT_TRUE(Has(next, "Connected."));

  // Closing every kept connection also makes the next one connect.
  Fetch(Url(login, "a.bin"), "a3.bin");
  QRTClient_CloseAllPreservedConnections();
  EXPECT_TRUE(Has(Fetch(Url(login, "b.bin"), "b3.bin"), "Connected."));
}

// Transfers from one server in a row, counted in the FTP session's
// transcript (one file per host and port, begun anew by every session).
struct KeptSessionPeer {
  const char *name;
  std::function<std::unique_ptr<fwpeers::ServerProcess>()> start;
};

class KeptSessionTest : public fwclienttest::ClientTest,
                        public ::testing::WithParamInterface<KeptSessionPeer> {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    server_ = GetParam().start();
    ASSERT_NE(server_, nullptr);
    FTPc_EnableLog(1);
  }
  void TearDown() override {
    FTPc_EnableLog(0);
    server_.reset();
    ClientTest::TearDown();
  }

  std::string Url(const std::string &path) const {
    return "ftp://127.0.0.1:" + std::to_string(server_->port()) + path;
  }
  std::vector<std::string> Fetch(const std::string &path, const std::string &name) {
    return FetchInto(Url(path), Sdk(downloads_ + "/" + name));
  }
  std::string Transcript() const {
    char cache[1024] = "";
    EXPECT_EQ(Err_None, Directory_GetSystem(SystemDirectory_Cache, cache));
    std::string folder = cache;
    if (folder.rfind("/C|", 0) == 0) folder.erase(0, 3);
    return ReadText(folder + "/127.0.0.1-" + std::to_string(server_->port()) + ".log");
  }
  void SetDownloadMode(int mode) {
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    ASSERT_NE(nullptr, prefs);
    prefs->download_mode = mode;
    QRTPrefs_EndAccess();
  }

  std::unique_ptr<fwpeers::ServerProcess> server_;
};

TEST_P(KeptSessionTest, TwoAnonymousTransfersInARowLogInOnce) {
  server_->write_file("root/a.bin", std::string(50000, 'a'));
  server_->write_file("root/b.bin", std::string(70000, 'b'));
  std::vector<std::string> first = Fetch("/a.bin", "a.bin");
  EXPECT_TRUE(Has(first, "Connected."));
  std::vector<std::string> second = Fetch("/b.bin", "b.bin");
  EXPECT_FALSE(Has(second, "Connected.")) << "the kept connection was not used";
  EXPECT_FALSE(Has(second, "Logging in as"));
  EXPECT_EQ(ReadText(downloads_ + "/b.bin"), std::string(70000, 'b'));

  // One session did both: it holds both transfers and a single accepted
  // login (pyftpdlib refuses "ftp" first and takes "anonymous").
  const std::string transcript = Transcript();
  EXPECT_EQ(1, CountLines(transcript, "> RETR a.bin")) << transcript;
  EXPECT_EQ(1, CountLines(transcript, "> RETR b.bin")) << transcript;
  EXPECT_EQ(1, CountLines(transcript, "< 230")) << transcript;
  if (std::string(GetParam().name) == "pyftpdlib") {
    EXPECT_EQ(1, CountLines(transcript, "> USER ftp")) << transcript;
    EXPECT_EQ(1, CountLines(transcript, "> USER anonymous")) << transcript;
    EXPECT_EQ(1, CountWord(server_->log(), "logged in.")) << server_->log();
  }
}

TEST_P(KeptSessionTest, AKeptSessionIsToldItsTypeAndFolderOnlyWhenTheyChange) {
  server_->write_file("root/sub/a.bin", std::string(40000, 'a'));
  server_->write_file("root/sub/b.bin", std::string(30000, 'b'));
  server_->write_file("root/other/c.txt", "one\ntwo\n");
  Fetch("/sub/a.bin", "a.bin");
  SetDownloadMode(1);  // text
  Fetch("/other/c.txt", "c.txt");
  SetDownloadMode(0);
  Fetch("/sub/b.bin", "b.bin");
  Fetch("/sub/a.bin", "a2.bin");
  EXPECT_EQ(ReadText(downloads_ + "/c.txt"), "one\ntwo\n");
  EXPECT_EQ(ReadText(downloads_ + "/b.bin"), std::string(30000, 'b'));
  EXPECT_EQ(ReadText(downloads_ + "/a2.bin"), std::string(40000, 'a'));

  const std::string transcript = Transcript();
  EXPECT_EQ(1, CountLines(transcript, "< 230")) << transcript;
  // Type and folder go out where they change: binary, text, binary again.
  EXPECT_EQ(2, CountLines(transcript, "> TYPE I")) << transcript;
  EXPECT_EQ(1, CountLines(transcript, "> TYPE A")) << transcript;
  EXPECT_EQ(2, CountExactLines(transcript, "> CWD /sub")) << transcript;
  EXPECT_EQ(1, CountExactLines(transcript, "> CWD /other")) << transcript;
  // Not the maker's server: its refusal of the SITE probes is kept.
  EXPECT_EQ(1, CountLines(transcript, "> SITE VERS")) << transcript;
  EXPECT_EQ(1, CountLines(transcript, "> SITE MIRR")) << transcript;
  // What guards each file still goes out for each: its size and its time;
  // the folder test of its URL where the session does not stand in its
  // folder already (the first /sub/a.bin), not where it does (the second).
  EXPECT_EQ(1, CountLines(transcript, "> CWD /sub/a.bin")) << transcript;
  EXPECT_EQ(1, CountLines(transcript, "> CWD /sub/b.bin")) << transcript;
  EXPECT_EQ(1, CountLines(transcript, "> CWD /other/c.txt")) << transcript;
  EXPECT_EQ(4, CountLines(transcript, "> SIZE")) << transcript;
  EXPECT_EQ(4, CountLines(transcript, "> MDTM")) << transcript;
  EXPECT_EQ(4, CountLines(transcript, "> RETR")) << transcript;
}

// The files of one folder fetched one after another, as a folder entry
// does: what a session needs once (login, the SITE probes, the type, the
// folder, the restart probe) goes out once for all of them, and so does the
// folder test of a URL (the first file's: a session that stands in a
// file's folder takes the next name for a file, its SIZE answering); per
// file only what guards that file (size, time) and its transfer.
TEST_P(KeptSessionTest, FilesOfOneFolderAskPerFileOnlyWhatGuardsEach) {
  constexpr int kFiles = 6;
  for (int i = 0; i < kFiles; ++i)
    server_->write_file("root/folder/f" + std::to_string(i), std::string(4096, 'a' + i));
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i);
    Fetch("/folder/" + name, name);
    EXPECT_EQ(ReadText(downloads_ + "/" + name), std::string(4096, 'a' + i));
  }

  const std::string transcript = Transcript();
  EXPECT_EQ(1, CountLines(transcript, "< 230")) << transcript;
  EXPECT_EQ(1, CountLines(transcript, "> SITE VERS")) << transcript;
  EXPECT_EQ(1, CountLines(transcript, "> SITE MIRR")) << transcript;
  EXPECT_EQ(1, CountLines(transcript, "> TYPE")) << transcript;
  EXPECT_EQ(1, CountLines(transcript, "> REST 100")) << transcript;
  EXPECT_EQ(1, CountExactLines(transcript, "> CWD /folder")) << transcript;
  EXPECT_EQ(1, CountLines(transcript, "> CWD /folder/f")) << transcript;
  EXPECT_EQ(1, CountLines(transcript, "> CWD /folder/f0")) << transcript;
  for (const char *each : {"> SIZE", "> MDTM", "> PASV", "> RETR"})
    EXPECT_EQ(kFiles, CountLines(transcript, each)) << each << "\n" << transcript;
}

// A session that stands in a folder takes the next name of that folder
// for a file without asking; a name there that is a folder is still found
// to be one (its SIZE refused, the folder test follows), as a session of
// its own finds it: the attempt ends with the folder reason and the URL
// gets its '/'.
TEST_P(KeptSessionTest, ANameInTheSessionsFolderThatIsAFolderIsFoundSo) {
  server_->write_file("root/folder/f0", std::string(4096, 'a'));
  server_->write_file("root/folder/sub/g", std::string(4096, 'g'));
  Fetch("/folder/f0", "f0");
  Calls calls;
  QRTClient *c = nullptr;
  ASSERT_EQ(Err_None,
            QRTClient_NewDownload(Url("/folder/sub").c_str(), Sdk(downloads_ + "/sub").c_str(),
                                  &calls, Calls::methods(), 0, &c));
  int result = QRTClientIdleResult_Nothing;
  for (int step = 0; step < 100000; ++step) {
    result = QRTClient_Idle(c);
    if (result != QRTClientIdleResult_Nothing && result != QRTClientIdleResult_Changed) break;
  }
  EXPECT_EQ(QRTClientIdleResult_Ended, result);
  EXPECT_EQ(QRTClientReason_IsFolder, QRTClient_GetError(c));
  EXPECT_TRUE(Has(calls.messages, "This item is a directory, not a file."));
  char url[URL_TEXT_SIZE] = "";
  ASSERT_EQ(Err_None, QRTClient_GetSourceURL(c, url));
  EXPECT_EQ(Url("/folder/sub/"), url);
  QRTClient_Close(c);
  EXPECT_FALSE(std::ifstream(downloads_ + "/sub").good());

  const std::string transcript = Transcript();
  EXPECT_EQ(1, CountLines(transcript, "< 230")) << transcript;
  EXPECT_EQ(1, CountExactLines(transcript, "> CWD /folder/sub")) << transcript;
  EXPECT_EQ(0, CountLines(transcript, "> RETR sub")) << transcript;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, KeptSessionTest,
    ::testing::Values(KeptSessionPeer{"pyftpdlib", [] { return fwpeers::start_pyftpdlib(); }},
                      KeptSessionPeer{"vsftpd", [] { return fwpeers::start_vsftpd(); }}),
    [](const ::testing::TestParamInfo<KeptSessionPeer> &info) { return info.param.name; });

// The maker's server answers the probes: its version is asked once per
// session, the mirrors of every file for that file.
class KeptMakerSessionTest : public fwclienttest::ClientTest {};

TEST_F(KeptMakerSessionTest, AsksTheVersionOnceAndTheMirrorsOfEveryFile) {
  fwengine_peers::MakerFtpOptions options;
  options.mirrors = "ftp://mirror.example/x";
  std::unique_ptr<fwpeers::ServerProcess> maker = fwengine_peers::start_maker_ftp(options);
  ASSERT_NE(maker, nullptr);
  maker->write_file("root/a.bin", std::string(20000, 'a'));
  maker->write_file("root/b.bin", std::string(20000, 'b'));
  const std::string base = "ftp://127.0.0.1:" + std::to_string(maker->port());
  std::vector<std::string> first = FetchInto(base + "/a.bin", Sdk(downloads_ + "/a.bin"));
  std::vector<std::string> second = FetchInto(base + "/b.bin", Sdk(downloads_ + "/b.bin"));
  EXPECT_FALSE(Has(second, "Connected.")) << "the kept connection was not used";
  EXPECT_TRUE(Has(second, "Retrieved mirror sites"));
  EXPECT_FALSE(Has(second, "Not a Ferrowyn server."));
  const std::string site = fwengine_peers::read_file(maker->path("site.log"));
  EXPECT_EQ(1, CountWord(site, "VERS")) << site;
  EXPECT_EQ(1, CountWord(site, "MIRR /a.bin")) << site;
  EXPECT_EQ(1, CountWord(site, "MIRR /b.bin")) << site;
  EXPECT_EQ(ReadText(downloads_ + "/b.bin"), std::string(20000, 'b'));
}

}  // namespace
