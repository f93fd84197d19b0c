// Guaranteed transfers end to end against real servers and the fakes of the
// maker's servers on 127.0.0.1: a download stopped at 4 MiB and continued
// (REST or Range in the transcript), a working file whose prefix was
// tampered with, a first mirror that refuses connections, a server that
// ignores Range, names holding '%', '#' and blanks, and an upload stopped
// and resumed.
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/client/client_fixture.h"
#include "engine/client/interop/transfer_peers.h"
#include "peers/real_peers.h"
#include "peers/scripted_server.h"

namespace {

using fwengine_peers::kMiB;
using fwengine_peers::random_content;
using fwengine_peers::read_file;
using fwpeers::ServerProcess;

constexpr uint64_t kStopAt = 4 * kMiB;
constexpr uint64_t kThrottle = 3 * kMiB;
// Bound on one run of steps: far above what the slowest transfer here takes.
constexpr std::chrono::seconds kRunLimit(120);

void write_file(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// The callbacks of a watched client: messages collected, and a stop asked
// from the progress callback once the transfer passed a mark.
struct Watch {
  QRTClient *client = nullptr;
  uint64_t stop_at = 0;  // 0: never
  bool stop_sent = false;
  uint64_t stopped_at = 0;
  std::vector<std::string> messages;

  static Watch &of(void *context) { return *static_cast<Watch *>(context); }
  static const QRTClientMethods *methods() {
    static const QRTClientMethods table = {
        [](void *x, const char *text) { of(x).messages.push_back(text); },
        [](void *x, uint64_t done, uint64_t) {
          Watch &w = of(x);
          if (w.stop_at != 0 && !w.stop_sent && done >= w.stop_at && w.client != nullptr) {
            w.stop_sent = true;
            w.stopped_at = done;
            QRTClient_Stop(w.client);
          }
        },
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &table;
  }
  bool said(const std::string &text) const {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string &m) { return m.find(text) != std::string::npos; });
  }
  std::string all() const {
    std::string out;
    for (const auto &m : messages) out += m + "\n";
    return out;
  }
};

class TransferEngine : public fwclienttest::LoggedClientTest {
 protected:
  QRTClient *New(Watch *watch, const std::string &url, const std::string &local) {
    QRTClient *c = nullptr;
    EXPECT_EQ(Err_None, QRTClient_NewDownload(url.c_str(), Sdk(local).c_str(), watch,
                                              Watch::methods(), 0, &c))
        << url;
    watch->client = c;
    return Keep(c);
  }

  // A watch that lives until the clients are closed in the tear-down.
  Watch &NewWatch() { return watches_.emplace_back(); }

  QRTClient *NewUpload(Watch *watch, const std::string &local, const std::string &url) {
    QRTClient *c = nullptr;
    EXPECT_EQ(Err_None,
              QRTClient_NewUpload(Sdk(local).c_str(), url.c_str(), watch, Watch::methods(), &c))
        << url;
    watch->client = c;
    return Keep(c);
  }

  std::deque<Watch> watches_;

  static int Run(QRTClient *c, const std::function<bool()> &until = nullptr) {
    return LoggedClientTest::Run(c, until, kRunLimit);
  }

  // Steps, retrying attempts that end with a message (2) or a reason (4),
  // until the client completes; the last result.
  static int RunToEnd(QRTClient *c) {
    int result = -1;
    for (int attempt = 0; attempt < 6; ++attempt) {
      result = Run(c);
      if (result == QRTClientIdleResult_Complete) {
        // Complete only once verification, finish and agents have run.
        EXPECT_TRUE(QRTClient_IsCompleted(c));
        return result;
      }
      if (result == QRTClientIdleResult_Stopped) return result;
    }
    return result;
  }

  // The protocol transcript of a server's session(s).
  static std::string Transcript(uint16_t port) {
    char cache[OS_TEXT_BUFFER_SIZE];
    if (Directory_GetSystem(SystemDirectory_Cache, cache) != Err_None) return "";
    char native[OS_TEXT_BUFFER_SIZE];
    WinOSFile_FileNameToDOSName(cache, native);
    return read_file(std::string(native) + "/127.0.0.1-" + std::to_string(port) + ".log");
  }
};

struct Peer {
  const char *name;
  std::function<std::unique_ptr<ServerProcess>()> start;
  // URL of a file served from the server's root.
  std::function<std::string(const ServerProcess &, const std::string &)> url;
  bool maker;           // digests available: the transfer is guaranteed
  const char *restart;  // what the transcript shows for the resumed request
};

std::string ftp_url(const ServerProcess &s, const std::string &name) {
  return "ftp://" + std::string(fwpeers::kUser) + ":" + fwpeers::kPassword +
         "@127.0.0.1:" + std::to_string(s.port()) + "/" + name;
}
std::string anonymous_ftp_url(const ServerProcess &s, const std::string &name) {
  return "ftp://127.0.0.1:" + std::to_string(s.port()) + "/" + name;
}
std::string http_url(const ServerProcess &s, const std::string &name) {
  return "http://127.0.0.1:" + std::to_string(s.port()) + "/" + name;
}

std::vector<Peer> throttled_peers() {
  return {
      {"pyftpdlib", [] { return fwengine_peers::start_throttled_ftp(kThrottle); }, ftp_url, false,
       "REST "},
      {"nginx",
       [] {
         fwpeers::NginxOptions options;
         options.extra_server_config = "    limit_rate 3m;\n";
         return fwpeers::start_nginx(options);
       },
       http_url, false, "Range: bytes="},
      {"maker FTP",
       [] {
         fwengine_peers::MakerFtpOptions options;
         options.send_limit = kThrottle;
         return fwengine_peers::start_maker_ftp(options);
       },
       ftp_url, true, "REST "},
      {"maker HTTP",
       [] {
         fwengine_peers::MakerHttpOptions options;
         options.send_limit = kThrottle;
         return fwengine_peers::start_maker_http(options);
       },
       http_url, true, "Range: bytes="},
  };
}

// A download stopped from the progress callback at 4 MiB and continued by
// the same client finishes byte for byte, restarting where it stopped; the
// old file at the destination survives until the new one is whole.
TEST_F(TransferEngine, DownloadStoppedAtFourMebibytesThenContinuedFinishesWhole) {
  for (const Peer &peer : throttled_peers()) {
    SCOPED_TRACE(peer.name);
    auto server = peer.start();
    server->write_file("root/big.bin", random_content());
    std::string local = downloads_ + "/" + peer.name + ".bin";
    write_file(local, "the old file");
    Watch &watch = NewWatch();
    watch.stop_at = kStopAt;
    QRTClient *c = New(&watch, peer.url(*server, "big.bin"), local);
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(QRTClientIdleResult_Stopped, Run(c)) << watch.all();
    EXPECT_TRUE(watch.stop_sent);
    EXPECT_EQ("the old file", read_file(local)) << "a stopped transfer left the destination";
    uint64_t kept = std::filesystem::file_size(local + ".qrtData");
    EXPECT_GE(kept, kStopAt);
    EXPECT_LT(kept, random_content().size());

    ASSERT_EQ(QRTClientIdleResult_Complete, RunToEnd(c)) << watch.all() << server->log();
    EXPECT_TRUE(read_file(local) == random_content()) << "the file differs";
    EXPECT_FALSE(std::filesystem::exists(local + ".qrtData"));
    std::string transcript = Transcript(server->port());
    EXPECT_NE(std::string::npos, transcript.find(peer.restart)) << transcript.substr(0, 4000);
    if (peer.maker) {
      EXPECT_TRUE(watch.said("Transfer guaranteed.")) << watch.all();
    } else {
      EXPECT_TRUE(watch.said("not verified")) << watch.all();
      EXPECT_FALSE(watch.said("Transfer guaranteed.")) << watch.all();
    }
  }
}

// A working file left from an earlier run: on the maker's servers its
// prefix is confirmed by digest and the transfer resumes after it; a
// flipped byte in the prefix is found and the file fetched again from 0.
TEST_F(TransferEngine, WorkingFilePrefixIsConfirmedByDigest) {
  struct Case {
    const char *name;
    std::function<std::unique_ptr<ServerProcess>()> start;
    std::function<std::string(const ServerProcess &, const std::string &)> url;
    bool flip;
    const char *restart;  // the request that resumes, when the prefix is intact
  };
  const std::vector<Case> cases = {
      {"maker FTP intact", [] { return fwengine_peers::start_maker_ftp(); }, ftp_url, false,
       "REST 4194304"},
      {"maker FTP flipped", [] { return fwengine_peers::start_maker_ftp(); }, ftp_url, true, ""},
      {"maker HTTP intact", [] { return fwengine_peers::start_maker_http(); }, http_url, false,
       "Range: bytes=4194304-"},
      {"maker HTTP flipped", [] { return fwengine_peers::start_maker_http(); }, http_url, true, ""},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    auto server = test.start();
    server->write_file("root/big.bin", random_content());
    std::string local = downloads_ + "/" + test.name + ".bin";
    std::string prefix = random_content().substr(0, kStopAt);
    if (test.flip) prefix[kStopAt / 2] ^= 0x01;
    write_file(local + ".qrtData", prefix);
    Watch &watch = NewWatch();
    QRTClient *c = New(&watch, test.url(*server, "big.bin"), local);
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(QRTClientIdleResult_Complete, RunToEnd(c)) << watch.all() << server->log();
    EXPECT_TRUE(read_file(local) == random_content()) << "the file differs";
    EXPECT_EQ(test.flip, watch.said("Local and remote file mismatch, restarting.")) << watch.all();
    EXPECT_TRUE(watch.said("Transfer guaranteed.")) << watch.all();
    std::string transcript = Transcript(server->port()) + read_file(server->path("requests.log"));
    if (!test.flip) {
      EXPECT_NE(std::string::npos, transcript.find(test.restart)) << transcript;
    }
  }
}

// A foreign server cannot confirm a working file: the transfer starts over
// and no byte of the old, longer working file survives.
TEST_F(TransferEngine, RestartFromZeroLeavesNoOldTail) {
  auto server = fwpeers::start_pyftpdlib();
  server->write_file("root/big.bin", random_content());
  std::string local = downloads_ + "/big.bin";
  write_file(local + ".qrtData", std::string(20 * kMiB, 'x'));
  Watch &watch = NewWatch();
  QRTClient *c = New(&watch, ftp_url(*server, "big.bin"), local);
  ASSERT_EQ(QRTClientIdleResult_Complete, RunToEnd(c)) << watch.all();
  EXPECT_EQ(random_content().size(), std::filesystem::file_size(local));
  EXPECT_TRUE(read_file(local) == random_content());
}

// The first mirror refuses connections; the transfer is done on the
// second.
TEST_F(TransferEngine, ClosedFirstMirrorFallsToTheSecond) {
  struct Case {
    const char *name;
    std::function<std::unique_ptr<ServerProcess>()> start;
    std::function<std::string(const ServerProcess &, const std::string &)> url;
    const char *closed_scheme;
  };
  const std::vector<Case> cases = {
      {"vsftpd", [] { return fwpeers::start_vsftpd(); }, anonymous_ftp_url, "ftp"},
      {"nginx", [] { return fwpeers::start_nginx(); }, http_url, "http"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    auto server = test.start();
    server->write_file("root/big.bin", random_content());
    std::string local = downloads_ + "/" + test.name + ".bin";
    std::string closed = std::string(test.closed_scheme) +
                         "://127.0.0.1:" + std::to_string(fwpeers::free_port()) + "/big.bin";
    std::string working = test.url(*server, "big.bin");
    Watch &watch = NewWatch();
    QRTClient *c = New(&watch, closed, local);
    ASSERT_NE(nullptr, c);
    ASSERT_LE(QRTClient_Idle(c), QRTClientIdleResult_Changed);  // the first mirror chosen
    ASSERT_EQ(Err_None, QRTClient_AddMirrors(c, working.c_str()));
    ASSERT_EQ(QRTClientIdleResult_Complete, RunToEnd(c)) << watch.all();
    EXPECT_TRUE(watch.said("Connection failed.")) << watch.all();
    EXPECT_TRUE(read_file(local) == random_content());
  }
}

// Python's http.server answers a ranged GET with 200 and the whole file:
// the resumed download starts over instead of appending the whole file to
// the part it had.
TEST_F(TransferEngine, ServerIgnoringRangeStillGivesTheRightFile) {
  auto server = fwengine_peers::start_python_http();
  server->write_file("root/big.bin", random_content());
  std::string local = downloads_ + "/big.bin";
  Watch &watch = NewWatch();
  QRTClient *c = New(&watch, http_url(*server, "big.bin"), local);
  ASSERT_NE(nullptr, c);
  // Stopped between steps once part of the data has arrived.
  std::string working = local + ".qrtData";
  Run(c, [&] {
    return std::filesystem::exists(working) && std::filesystem::file_size(working) >= 64 * 1024;
  });
  ASSERT_GE(std::filesystem::file_size(working), 64u * 1024);
  ASSERT_EQ(Err_None, QRTClient_Stop(c));
  ASSERT_EQ(QRTClientIdleResult_Stopped, QRTClient_Idle(c));
  ASSERT_EQ(QRTClientIdleResult_Complete, RunToEnd(c)) << watch.all();
  EXPECT_EQ(random_content().size(), std::filesystem::file_size(local));
  EXPECT_TRUE(read_file(local) == random_content());
  EXPECT_NE(std::string::npos, Transcript(server->port()).find("Range: bytes="));
}

// Files whose names hold '%', '#' and blanks arrive whole from their
// escaped URLs: the request names the same file the URL does.
TEST_F(TransferEngine, NamesWithPercentHashAndBlanksDownloadWhole) {
  auto server = fwpeers::start_nginx();
  const struct {
    const char *name;
    const char *escaped;
  } files[] = {{"100% done.txt", "100%25%20done.txt"},
               {"hash#name.txt", "hash%23name.txt"},
               {"a b.txt", "a%20b.txt"}};
  int index = 0;
  for (const auto &file : files) {
    SCOPED_TRACE(file.name);
    const std::string content = random_content().substr(0, 300000 + 1000 * index) + file.name;
    server->write_file(std::string("root/odd/") + file.name, content);
    std::string local = downloads_ + "/odd-" + std::to_string(index++) + ".txt";
    Watch &watch = NewWatch();
    QRTClient *c = New(&watch, http_url(*server, std::string("odd/") + file.escaped), local);
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(QRTClientIdleResult_Complete, RunToEnd(c)) << watch.all();
    EXPECT_TRUE(read_file(local) == content);
  }
}

// An upload stopped from the progress callback and resumed arrives whole,
// resumed with REST after the part the server already holds.
TEST_F(TransferEngine, UploadStoppedAndResumedArrivesWhole) {
  struct Case {
    const char *name;
    std::function<std::unique_ptr<ServerProcess>()> start;
    bool maker;
    const char *file;  // a .txt name goes in text mode, where pyftpdlib refuses REST
  };
  const std::vector<Case> cases = {
      {"pyftpdlib", [] { return fwengine_peers::start_throttled_ftp(kThrottle); }, false, "up.bin"},
      {"maker FTP",
       [] {
         fwengine_peers::MakerFtpOptions options;
         options.receive_limit = kThrottle;
         return fwengine_peers::start_maker_ftp(options);
       },
       true, "up.bin"},
      {"pyftpdlib text", [] { return fwengine_peers::start_throttled_ftp(kThrottle); }, false,
       "up.txt"},
  };
  std::string text;
  while (text.size() < 12 * kMiB) text += "a line of text " + std::to_string(text.size()) + "\n";
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    auto server = test.start();
    bool text_mode = std::string(test.file).ends_with(".txt");
    const std::string &content = text_mode ? text : random_content();
    std::string local = fwtest::sandbox() + "/" + test.name + "-" + test.file;
    write_file(local, content);
    std::string url = "ftpu://" + std::string(fwpeers::kUser) + ":" + fwpeers::kPassword +
                      "@127.0.0.1:" + std::to_string(server->port()) + "/" + test.file;
    Watch &watch = NewWatch();
    watch.stop_at = kStopAt;
    QRTClient *c = NewUpload(&watch, local, url);
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(QRTClientIdleResult_Stopped, Run(c)) << watch.all() << server->log();
    ASSERT_EQ(QRTClientIdleResult_Complete, RunToEnd(c)) << watch.all() << server->log();
    EXPECT_TRUE(read_file(server->root() + "/" + test.file) == content) << "upload differs";
    EXPECT_NE(std::string::npos, Transcript(server->port()).find("REST "));
    EXPECT_EQ(test.maker, watch.said("Transfer guaranteed.")) << watch.all();
  }
}

// A record saved while the finish was due (state 13) and read back by a
// new client has no connection: the finish connects again to delete the
// source of a move, and the file is moved into place.
TEST_F(TransferEngine, RestoredFinishReconnectsForTheMove) {
  auto server = fwpeers::start_pyftpdlib();
  server->write_file("root/big.bin", random_content());
  std::string local = downloads_ + "/big.bin";
  Watch &watch = NewWatch();
  QRTClient *c = New(&watch, ftp_url(*server, "big.bin"), local);
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(Err_None, QRTClient_SetMove(c, 1, 0));
  // Stopped right after the data arrived: the finish is due.
  Run(c, [&] { return watch.said("not verified"); });
  ASSERT_TRUE(watch.said("not verified")) << watch.all();
  QRTClient_Stop(c);
  ASSERT_EQ(QRTClientIdleResult_Stopped, QRTClient_Idle(c));
  fwtest::Bytes saved = Written(c);
  QRTClient_Close(c);
  Forget(c);

  QRTClient *restored = nullptr;
  ASSERT_EQ(Err_None, Read(saved, &restored));
  Watch &later = NewWatch();
  later.client = restored;
  QRTClient_SetMethods(restored, &later, Watch::methods());
  ASSERT_EQ(QRTClientIdleResult_Complete, RunToEnd(restored)) << later.all();
  EXPECT_TRUE(read_file(local) == random_content());
  EXPECT_FALSE(std::filesystem::exists(server->root() + "/big.bin")) << later.all();
  EXPECT_TRUE(later.said("Delete /big.bin")) << later.all();
}

// https has no security layer here: the URL is refused before anything
// reaches the server, never sent in plain text.
TEST_F(TransferEngine, HttpsIsRefusedWithoutConnecting) {
  fwpeers::ScriptedServer listener({fwpeers::ScriptedServer::accept()},
                                   std::chrono::milliseconds(300));
  std::string url = "https://127.0.0.1:" + std::to_string(listener.port()) + "/secret.bin";
  Watch &watch = NewWatch();
  QRTClient *c = New(&watch, url, downloads_ + "/secret.bin");
  ASSERT_NE(nullptr, c);
  for (int i = 0; i < 6; ++i) QRTClient_Idle(c);
  EXPECT_TRUE(watch.said("Unsupported protocol: \"https\"")) << watch.all();
  listener.wait(std::chrono::seconds(1));
  EXPECT_EQ("", listener.received());
  EXPECT_FALSE(listener.finished(std::chrono::milliseconds(10))) << "a connection was made";
}

// Credentials set for one server never go to a mirror on another host.
TEST_F(TransferEngine, StoredCredentialsStayWithTheirServer) {
  auto server = fwpeers::start_pyftpdlib();
  server->write_file("root/big.bin", random_content());
  std::string local = downloads_ + "/big.bin";
  std::string first = "ftp://127.0.0.1:" + std::to_string(fwpeers::free_port()) + "/big.bin";
  std::string mirror = "ftp://localhost:" + std::to_string(server->port()) + "/big.bin";
  Watch &watch = NewWatch();
  QRTClient *c = New(&watch, first, local);
  ASSERT_NE(nullptr, c);
  ASSERT_LE(QRTClient_Idle(c), QRTClientIdleResult_Changed);
  ASSERT_EQ(Err_None, QRTClient_SetUser(c, "secretuser", "secretpass"));
  ASSERT_EQ(Err_None, QRTClient_AddMirrors(c, mirror.c_str()));
  ASSERT_EQ(QRTClientIdleResult_Complete, RunToEnd(c)) << watch.all();
  EXPECT_TRUE(read_file(local) == random_content());
  std::string transcript = read_file(server->log_path()) + Transcript(server->port());
  EXPECT_EQ(std::string::npos, transcript.find("secretuser")) << transcript.substr(0, 3000);
  EXPECT_TRUE(watch.said("Logging in as \"ftp\"")) << watch.all();
}

}  // namespace

namespace {

// An upload to the maker's HTTP server goes out as a PUT with the file's
// digest and is verified by the server's digest of what it stored.
TEST_F(TransferEngine, UploadToTheMakersHttpServerIsVerified) {
  auto server = fwengine_peers::start_maker_http();
  server->make_folder("root/up");
  std::string local = fwtest::sandbox() + "/sent.bin";
  write_file(local, random_content());
  std::string url = "httpu://127.0.0.1:" + std::to_string(server->port()) + "/up/";
  Watch &watch = NewWatch();
  QRTClient *c = NewUpload(&watch, local, url);
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(QRTClientIdleResult_Complete, RunToEnd(c)) << watch.all() << server->log();
  EXPECT_TRUE(read_file(server->root() + "/up/sent.bin") == random_content());
  EXPECT_TRUE(watch.said("Transfer guaranteed.")) << watch.all();
  std::string requests = read_file(server->path("requests.log"));
  EXPECT_NE(std::string::npos, requests.find("PUT /up/sent.bin")) << requests;
}

}  // namespace

namespace {

// A zvx URL whose post data names the file part: the file goes out as the
// part "$d" of a form post, with "$f" replaced by its name.
TEST_F(TransferEngine, ZvxUploadPostsTheFileAsAFormPart) {
  auto server = fwengine_peers::start_maker_http();
  server->make_folder("root/post");  // the login probes the URL's path
  std::string local = fwtest::sandbox() + "/form.bin";
  const std::string content = random_content().substr(0, 1 << 20);
  write_file(local, content);
  std::string url = "zvx://127.0.0.1:" + std::to_string(server->port()) +
                    "/post/##protocol=http,action=up?name=upload+filename=$f#$d,note=1#hello";
  Watch &watch = NewWatch();
  QRTClient *c = NewUpload(&watch, local, url);
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(QRTClientIdleResult_Complete, RunToEnd(c)) << QRTClient_GetError(c) << "\n"
                                                       << watch.all() << server->log();
  std::string body = read_file(server->path("post.body"));
  EXPECT_NE(std::string::npos, body.find("filename=\"form.bin\"")) << body.substr(0, 400);
  EXPECT_NE(std::string::npos, body.find(content)) << "the file part is missing";
  EXPECT_NE(std::string::npos, body.find("hello"));
  EXPECT_TRUE(watch.said("not verified")) << watch.all();
}

}  // namespace
