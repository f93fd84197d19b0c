// The FTP client against real servers on 127.0.0.1: a 20 MiB file fetched
// byte for byte in passive and active mode, a download stopped and resumed
// with REST, listings (kept as raw test data), multi-line replies, login
// refusals; uploads with restart, unique names, renames, folders, sizes,
// UTC modification times and ASCII mode where the server takes uploads;
// the maker's SITE extensions, a refused PASV and a REST reply held until
// the data connection exists played by pyftpdlib subclasses; a copy from
// one server to another.
#include <fwsdk/Digest.h>
#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Sock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/fw_test.h"
#include "peers/real_peers.h"

namespace {

using fwpeers::ServerProcess;

// Every size check below rests on these three. kBigSize has to stay a multiple of 8, because
// big_content() writes whole 8-byte words, and at least 4 MiB, because the digest test reads the
// range from 1 to 4 MiB. kStopAt has to stay below kBigSize: a cut at 5,242,880 bytes leaves
// 15,728,640 for the resumed part.
constexpr uint64_t kMiB = 1u << 20;
constexpr uint64_t kBigSize = 20 * kMiB;
constexpr uint64_t kStopAt = 5 * kMiB;

// Puts the SDK's root prefix before an absolute native path: "/tmp/a" becomes "/C|/tmp/a". The
// File_ calls take this form, while the std streams, std::filesystem and stat take the native
// path, so keep the native one at hand.
std::string sdk_path(const std::string &native) { return "/C|" + native; }

// A file that cannot be opened gives "", so a missing file shows up as a failed comparison in the
// caller. Binary mode keeps CR LF pairs as they are, which the ASCII mode test depends on.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Replaces what the file held before. Nothing is reported when the write fails; the caller's later
// comparison has to show it.
void write_file(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// 20 MiB that no shift or repeat of a block reproduces.
const std::string &big_content() {
  // Built once, on the first call, and then shared by reference, so the tests do not each pay for
  // another 20 MiB. The fixed seed gives the same bytes in every run.
  static const std::string content = [] {
    std::string bytes(kBigSize, '\0');
    // The seed must not be zero: shifts and XORs of zero give zero again, and the whole file would
    // be zero bytes.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < bytes.size(); i += 8) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      // Copies one word without an alignment cast. The last copy ends exactly at the end of the
      // string, since the size is a multiple of 8.
      std::memcpy(&bytes[i], &state, 8);
    }
    return bytes;
  }();
  return content;
}

// 2000 lines ended by a bare LF: 12,000 bytes of "line " and line ends plus 6,890 digits make
// 18,890 bytes. No CR may appear here, or crlf() would double it.
std::string lf_text() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// The text an ASCII mode download should give. A CR goes before each LF without a look at the
// character before it, so "a\n" becomes "a\r\n", but "a\r\n" would become "a\r\r\n".
std::string crlf(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The files every server serves, with the listings' names.
void fill_root(ServerProcess &server) {
  // "root/" is the folder the server hands out, so clients see these names without it. The name
  // with a space is there for the listings, where a client that splits at spaces would lose half
  // of it.
  server.write_file("root/big.bin", big_content());
  server.write_file("root/alpha.txt", "alpha\n");
  server.write_file("root/space name.bin", "x");
  server.write_file("root/folder/inner.txt", "inner\n");
  server.write_file("root/lines.txt", lf_text());
}

// One server and the login it accepts. launch is a function, not a started server, because the
// case list is built before the tests run; each test then starts a process of its own.
struct ServerCase {
  const char *name;
  std::function<std::unique_ptr<ServerProcess>()> launch;
  const char *user;
  const char *password;
};

// GoogleTest finds this by argument-dependent lookup and prints the server's name for the
// parameter; without it the output would show the raw bytes of the struct.
void PrintTo(const ServerCase &c, std::ostream *out) { *out << c.name; }

// A logged-in session with the file system started on the sandbox.
class FtpSession {
 public:
  // Each step runs only when the one before it succeeded: open, login, then the transfer type. The
  // results are stored, not asserted, because the login tests want a refusal; callers that need a
  // working session must check ready(). Flags of 0 ask for active mode.
  FtpSession(const ServerProcess &server, const char *user, const char *password,
             uint32_t flags = FTPc_FlagPassive) {
    ServerReply greeting{};
    open_result = FTPc_Open(nullptr, "127.0.0.1", server.port(), flags, &session, &greeting);
    greeting_code = greeting.reply_code;
    if (open_result == Err_None) login_result = FTPc_Login(session, user, password, &reply);
    // Image type, so that the bytes arrive unchanged. The size and content checks depend on it
    // until a test switches to 'A'.
    if (login_result == Err_None) FTPc_FileType(session, 'I', 'N', nullptr);
  }
  // A failed open can leave session null, hence the check. Declare the session after its
  // ServerProcess, as the tests do: locals are destroyed in reverse order, so the client closes
  // while the server object still exists.
  ~FtpSession() {
    if (session != nullptr) FTPc_Close(session, nullptr);
  }
  bool ready() const { return open_result == Err_None && login_result == Err_None; }

  FTPc *session = nullptr;
  // Both results start as failures, so a login that was never tried because the open failed does
  // not read as a success.
  Err open_result = Err_Fail;
  Err login_result = Err_Fail;
  int greeting_code = 0;
  ServerReply reply{};
};

// Base of all the tests here: it starts the SDK's file system on a cache folder and switches on
// the session log, which transcript() reads back when a test needs to see the commands.
class FtpReal : public ::testing::Test {
 protected:
  // The folder is made before File_InitSystem is given its path. A failed assertion here keeps the
  // test body from running without a file system.
  void SetUp() override {
    std::filesystem::create_directories(cache_);
    ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, sdk_path(cache_).c_str()));
    FTPc_EnableLog(1);
  }
  // Runs after the test body has returned, so its local sessions and servers are already gone when
  // the file system stops. The log switch takes no session and so has to be set back for the next
  // test.
  void TearDown() override {
    FTPc_EnableLog(0);
    File_ExitSystem();
  }

  // The transcript of the last session opened to a port.
  std::string transcript(int port) const {
    return read_file(cache_ + "/127.0.0.1-" + std::to_string(port) + ".log");
  }

  // A native path in the sandbox, beside the cache folder; pass it through sdk_path() before
  // giving it to a File_ call.
  std::string local(const std::string &name) const { return fwtest::sandbox() + "/" + name; }

  // Fetches path into a local file; its content.
  std::string fetch(FTPc *session, const char *path, Err *result, uint64_t *count) {
    // The same file serves each fetch, so a result must be taken as the returned string and not
    // read from the disk after another fetch.
    std::string native = local("fetched.bin");
    File *file = nullptr;
    EXPECT_EQ(Err_None, File_Open(sdk_path(native).c_str(), FileOpenMode_Write, &file));
    // On this path *result and *count stay as the caller set them, which is why most callers start
    // result at Err_Fail.
    if (file == nullptr) return "";
    *result = FTPc_Retrieve64(session, path, File_GetStream(file), count, nullptr);
    // Closed before the read, so that the content is read from a finished file and not from one
    // with bytes still held back.
    File_Close(file);
    return read_file(native);
  }

  // A download cut after kStopAt bytes (the connection lost), then resumed
  // with REST on a new session.
  void stop_and_resume(const ServerProcess &server, const char *user, const char *password) {
    // Returns void because the ASSERT macros leave the function with a bare return. A caller's
    // test therefore goes on after a fatal failure in here, though it is already marked as failed.
    std::string native = local("resumed.bin");
    File *file = nullptr;
    ASSERT_EQ(Err_None, File_Open(sdk_path(native).c_str(), FileOpenMode_Write, &file));
    {
      // The inner scope ends the first session before the second one logs in, so the resume cannot
      // lean on any state of the old connection.
      FtpSession cut(server, user, password);
      ASSERT_TRUE(cut.ready());
      Stream *data = nullptr;
      int64_t size = 0;
      ASSERT_EQ(Err_None, FTPc_StartRetrieve64(cut.session, "big.bin", &size, &data, nullptr));
      // Source first, then destination. The pump is limited to kStopAt, so it stops with 15 MiB of
      // the download still to come.
      Pipe pipe{data, File_GetStream(file)};
      uint64_t got = 0;
      EXPECT_EQ(Err_None, Pipe_Pump64(&pipe, kStopAt, &got));
      EXPECT_EQ(kStopAt, got);
      // The socket goes first and the data stream after it: the control connection is lost in the
      // middle of the transfer, not ended in an orderly way.
      FTPc_CloseSocket(cut.session);
      Stream_Delete(data);
    }
    // Closing comes before the size check, which looks at the file on disk and would miss bytes
    // still waiting to be written.
    File_Close(file);
    ASSERT_EQ(kStopAt, std::filesystem::file_size(native));

    FtpSession resume(server, user, password);
    ASSERT_TRUE(resume.ready());
    // Update mode keeps the 5 MiB already there, and the seek puts the next byte at offset
    // 5,242,880. That must equal the restart offset given below; any difference would leave a gap
    // or an overlap.
    ASSERT_EQ(Err_None, File_Open(sdk_path(native).c_str(), FileOpenMode_Update, &file));
    ASSERT_EQ(Err_None, File_Seek64(file, SeekMode_End, 0));
    uint64_t count = 0;
    EXPECT_EQ(Err_None, FTPc_RetrieveRestart64(resume.session, "big.bin", File_GetStream(file),
                                               kStopAt, &count, nullptr))
        << transcript(server.port());
    // The count covers this transfer alone, not the whole file: 20 MiB less 5 MiB is 15,728,640
    // bytes.
    EXPECT_EQ(kBigSize - kStopAt, count);
    File_Close(file);
    std::string resumed = read_file(native);
    // The size is compared on its own to tell a short or overlong file from a wrong one. The
    // content check uses EXPECT_TRUE so that a failure does not print 20 MiB.
    EXPECT_EQ(kBigSize, resumed.size());
    EXPECT_TRUE(resumed == big_content());
  }

  std::string cache_ = fwtest::sandbox() + "/cache";
};

// ---- Every server: fetches, resume, listings ----

class FtpEveryServer : public FtpReal, public ::testing::WithParamInterface<ServerCase> {};

// Where a listing is kept as test data when FWSDK_SAVE_FTP_LISTINGS is set.
std::string listing_path(const std::string &server, const std::string &kind) {
  // The server's own name is used, hyphen included: "pure-ftpd" and "nlst" give
  // "pure-ftpd-nlst.txt".
  return (std::filesystem::path(FW_TEST_DATA_DIR) / "ftp_listings" / (server + "-" + kind + ".txt"))
      .string();
}

// Lists the session's current folder, since no path is given, and gathers the listing in a memory
// stream. The string is built from pointer and size, so it needs no terminator, and it must be
// built before the copy and the stream are deleted.
std::string list_into_memory(FTPc *session, int kind, Err *result) {
  Stream *stream = MemoryStream_New(0, nullptr);
  *result = FTPc_GetDirectoryListStream(session, nullptr, kind, stream, 0, nullptr);
  void *copy = nullptr;
  uint32_t size = 0;
  MemoryStream_Get(stream, &size, &copy);
  std::string text(static_cast<char *>(copy), size);
  Memory_Delete(copy);
  Stream_Delete(stream);
  return text;
}

// One server process serves both halves, each with a session of its own, so the two modes are
// compared on the same files. The traces name the mode in failure messages.
TEST_P(FtpEveryServer, FetchesResumesAndLists) {
  const ServerCase &c = GetParam();
  std::unique_ptr<ServerProcess> server = c.launch();
  fill_root(*server);

  {
    SCOPED_TRACE("passive");
    FtpSession passive(*server, c.user, c.password);
    ASSERT_TRUE(passive.ready()) << passive.open_result << " " << passive.login_result << " "
                                 << passive.reply.text << server->log();
    EXPECT_EQ(220, passive.greeting_code);
    Err result = Err_Fail;
    uint64_t count = 0;
    std::string fetched = fetch(passive.session, "big.bin", &result, &count);
    EXPECT_EQ(Err_None, result);
    EXPECT_EQ(kBigSize, count);
    EXPECT_TRUE(fetched == big_content()) << fetched.size();
    // The client clears this flag when it falls back to active mode, so a flag still set shows
    // that the fetch really ran in passive mode.
    EXPECT_EQ(static_cast<uint32_t>(FTPc_FlagPassive),
              FTPc_GetFlags(passive.session) & FTPc_FlagPassive);

    // Opens its two sessions, one after the other, while the passive one stays logged in, so the
    // server must accept two clients at once.
    stop_and_resume(*server, c.user, c.password);

    uint64_t size = 0;
    EXPECT_EQ(Err_None, FTPc_FileSize64(passive.session, "big.bin", &size, nullptr));
    EXPECT_EQ(kBigSize, size);

    // Listings, the raw bytes as each server sends them.
    for (auto [kind, label] : {std::pair<int, const char *>{2, "list"}, {0, "nlst"}}) {
      SCOPED_TRACE(label);
      Err listed = Err_Fail;
      std::string text = list_into_memory(passive.session, kind, &listed);
      EXPECT_EQ(Err_None, listed);
      // Names are looked for as substrings because each server lays out its lines differently;
      // only the names are common to all.
      for (const char *name : {"alpha.txt", "space name.bin", "folder", "big.bin"})
        EXPECT_NE(std::string::npos, text.find(name)) << text;
      // Only the presence of the variable counts, so even an empty value saves the listings. A
      // normal run leaves the test data untouched.
      if (std::getenv("FWSDK_SAVE_FTP_LISTINGS") != nullptr)
        write_file(listing_path(c.name, label), text);
    }
  }
  {
    SCOPED_TRACE("active");
    FtpSession active(*server, c.user, c.password, 0);
    ASSERT_TRUE(active.ready());
    Err result = Err_Fail;
    uint64_t count = 0;
    std::string fetched = fetch(active.session, "big.bin", &result, &count);
    EXPECT_EQ(Err_None, result);
    EXPECT_TRUE(fetched == big_content()) << fetched.size();
    EXPECT_EQ(0u, FTPc_GetFlags(active.session) & FTPc_FlagPassive);
    // A file that is not there: refused in active mode with 13.
    fetch(active.session, "missing.bin", &result, &count);
    EXPECT_EQ(Err_NoAccess, result);
  }
}

// The lambdas call the start functions without arguments, so each server runs with its default
// options. vsftpd is used through its anonymous login; the others know the test user.
INSTANTIATE_TEST_SUITE_P(
    RealServers, FtpEveryServer,
    ::testing::Values(ServerCase{"pyftpdlib", [] { return fwpeers::start_pyftpdlib(); },
                                 fwpeers::kUser, fwpeers::kPassword},
                      ServerCase{"vsftpd", [] { return fwpeers::start_vsftpd(); }, "anonymous",
                                 "guest@example.com"},
                      ServerCase{"pure-ftpd", [] { return fwpeers::start_pure_ftpd(); },
                                 fwpeers::kUser, fwpeers::kPassword},
                      ServerCase{"proftpd", [] { return fwpeers::start_proftpd(); }, fwpeers::kUser,
                                 fwpeers::kPassword}),
    [](const ::testing::TestParamInfo<ServerCase> &info) {
      // GoogleTest accepts only letters, digits and underscores in a test name, so "pure-ftpd"
      // becomes "pure_ftpd".
      std::string name = info.param.name;
      for (char &ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

// ---- Servers that take uploads: file operations ----

struct UploadCase {
  const char *name;
  std::function<std::unique_ptr<ServerProcess>()> launch;
  const char *user;
  const char *password;
  const char *folder;  // where uploads may go, relative to the root
};

void PrintTo(const UploadCase &c, std::ostream *out) { *out << c.name; }

class FtpUploadServer : public FtpReal, public ::testing::WithParamInterface<UploadCase> {};

// The steps build on each other: up.bin is stored in two parts, measured, renamed and deleted, in
// that order. Names are relative to the upload folder until the session goes back to "/" for the
// last check.
TEST_P(FtpUploadServer, StoresRenamesDeletesAndReportsFiles) {
  const UploadCase &c = GetParam();
  std::unique_ptr<ServerProcess> server = c.launch();
  fill_root(*server);
  FtpSession s(*server, c.user, c.password);
  ASSERT_TRUE(s.ready()) << s.reply.text << server->log();
  ASSERT_EQ(Err_None, FTPc_ChangeDirectory(s.session, c.folder, nullptr));
  // The same folder seen through the local file system, so the effect of each command can be
  // checked without asking the client under test.
  const std::string remote = server->root() + "/" + c.folder;

  // An upload cut after 5 MiB, then resumed with REST + STOR.
  std::string source = local("source.bin");
  write_file(source, big_content());
  File *file = nullptr;
  // Both uploads read from this one open file. The first stops after 5 MiB and leaves the read
  // position there, which is where the restarted upload must go on; reopening or rewinding it
  // between the two would send the wrong bytes.
  ASSERT_EQ(Err_None, File_Open(sdk_path(source).c_str(), FileOpenMode_Read, &file));
  uint64_t done = 0;
  EXPECT_EQ(Err_None,
            FTPc_Store64(s.session, "up.bin", File_GetStream(file), kStopAt, &done, nullptr));
  EXPECT_EQ(kStopAt, done);
  EXPECT_EQ(kStopAt, std::filesystem::file_size(remote + "/up.bin"));
  EXPECT_EQ(Err_None, FTPc_StoreRestart64(s.session, "up.bin", File_GetStream(file), kStopAt,
                                          UINT64_MAX, &done, nullptr));
  EXPECT_EQ(kBigSize - kStopAt, done);
  File_Close(file);
  EXPECT_TRUE(read_file(remote + "/up.bin") == big_content());

  uint64_t size = 0;
  EXPECT_EQ(Err_None, FTPc_FileSize64(s.session, "up.bin", &size, nullptr));
  EXPECT_EQ(kBigSize, size);
  // MDTM is the UTC instant of the file's modification.
  struct stat state {};
  // The expected time comes from the file itself and is compared to the second, so an MDTM reply
  // read as local time would be off by the zone's offset.
  ASSERT_EQ(0, ::stat((remote + "/up.bin").c_str(), &state));
  Time modified{0, 0};
  EXPECT_EQ(Err_None, FTPc_ModTime(s.session, "up.bin", &modified, nullptr));
  EXPECT_EQ(static_cast<uint32_t>(state.st_mtime), modified.seconds);

  // A unique name chosen by the server.
  Stream *memory = MemoryStream_New(6, "unique");
  ServerReply reply{};
  EXPECT_EQ(Err_None, FTPc_StoreUnique64(s.session, nullptr, memory, UINT64_MAX, &done, &reply));
  Stream_Delete(memory);
  EXPECT_EQ(6u, done);
  // The name is the server's choice, so the file is found by its content. Exactly one match is
  // wanted: none means a lost upload, two a stored duplicate.
  int unique_files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(remote))
    if (read_file(entry.path().string()) == "unique") ++unique_files;
  EXPECT_EQ(1, unique_files);

  EXPECT_EQ(Err_None, FTPc_MoveFile(s.session, "up.bin", "moved.bin", nullptr));
  EXPECT_TRUE(std::filesystem::exists(remote + "/moved.bin"));
  // The result for a missing name depends on the command: Err_NotFound for a rename,
  // Err_Unsupported for a delete and Err_NoAccess for removing a folder. Callers cannot test for
  // one common code.
  EXPECT_EQ(Err_NotFound, FTPc_MoveFile(s.session, "up.bin", "again.bin", nullptr));
  EXPECT_EQ(Err_None, FTPc_DeleteFile(s.session, "moved.bin", nullptr));
  EXPECT_FALSE(std::filesystem::exists(remote + "/moved.bin"));
  EXPECT_EQ(Err_Unsupported, FTPc_DeleteFile(s.session, "moved.bin", nullptr));

  EXPECT_EQ(Err_None, FTPc_MakeDirectory(s.session, "made", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(remote + "/made"));
  char cwd[1024] = "";
  EXPECT_EQ(Err_None, FTPc_CurrentDirectory(s.session, cwd, nullptr));
  // The path comes back absolute and without the quotes of the server's reply: "/upload".
  EXPECT_EQ("/" + std::string(c.folder), std::string(cwd));
  EXPECT_EQ(Err_None, FTPc_RemoveDirectory(s.session, "made", nullptr));
  EXPECT_FALSE(std::filesystem::exists(remote + "/made"));
  EXPECT_EQ(Err_NoAccess, FTPc_RemoveDirectory(s.session, "made", nullptr));

  // ASCII mode: the server turns line ends into CR LF, so more bytes come
  // than the file holds; all of them are read.
  ASSERT_EQ(Err_None, FTPc_ChangeDirectory(s.session, "/", nullptr));
  // Kept for the end, because the session stays in ASCII mode from here on and a byte-for-byte
  // check of big.bin could then fail.
  ASSERT_EQ(Err_None, FTPc_FileType(s.session, 'A', 'N', nullptr));
  Err result = Err_Fail;
  uint64_t count = 0;
  std::string text = fetch(s.session, "lines.txt", &result, &count);
  EXPECT_EQ(Err_None, result);
  // One CR is added to each of the 2000 lines, so 18,890 bytes on the server arrive as 20,890.
  EXPECT_TRUE(text == crlf(lf_text())) << text.size();
}

INSTANTIATE_TEST_SUITE_P(
    RealServers, FtpUploadServer,
    ::testing::Values(UploadCase{"pyftpdlib",
                                 [] {
                                   auto server = fwpeers::start_pyftpdlib();
                                   // The folder must exist before the test changes into it, and
                                   // fill_root() does not make one.
                                   server->make_folder("root/upload");
                                   return server;
                                 },
                                 fwpeers::kUser, fwpeers::kPassword, "upload"},
                      UploadCase{"vsftpd",
                                 [] {
                                   // vsftpd ignores requests for ASCII transfers by default and
                                   // sends the file unchanged; these settings make it convert the
                                   // line ends as the last check expects.
                                   return fwpeers::start_vsftpd(
                                       {true,
                                        "ascii_download_enable=YES\nascii_upload_enable=YES\n"});
                                 },
                                 "anonymous", "guest@example.com", "upload"}),
    [](const ::testing::TestParamInfo<UploadCase> &info) { return std::string(info.param.name); });

// ---- Single servers ----

TEST_F(FtpReal, RefusedLoginsGiveTheirCodes) {
  auto pyftpd = fwpeers::start_pyftpdlib();
  FtpSession wrong_password(*pyftpd, fwpeers::kUser, "wrong");
  EXPECT_EQ(Err_None, wrong_password.open_result);
  EXPECT_EQ(Err_NoAccess, wrong_password.login_result);  // PASS answered 530
  EXPECT_EQ(530, wrong_password.reply.reply_code);

  auto vsftpd = fwpeers::start_vsftpd();
  FtpSession local_user(*vsftpd, fwpeers::kUser, fwpeers::kPassword);
  EXPECT_EQ(Err_None, local_user.open_result);
  // Both servers answer 530, yet the result differs with the command refused: USER gives
  // Err_Unsupported, PASS gives Err_NoAccess. Code that must recognise any refused login should
  // look at the reply code.
  EXPECT_EQ(Err_Unsupported, local_user.login_result);  // USER answered 530
  EXPECT_EQ(530, local_user.reply.reply_code);
}

// If the client stopped at the first line of a multi-line reply, the remaining lines would be
// taken as answers to later commands. The ping and the fetch after login show that commands and
// replies are still in step.
TEST_F(FtpReal, PureFtpdMultiLineRepliesAreRead) {
  auto server = fwpeers::start_pure_ftpd();
  server->write_file("root/alpha.txt", "alpha\n");
  FtpSession s(*server, fwpeers::kUser, fwpeers::kPassword);
  ASSERT_TRUE(s.ready()) << s.reply.text;
  // The greeting's continuation lines became the message text.
  ASSERT_EQ(Err_None, FTPc_Ping(s.session));
  Err result = Err_Fail;
  uint64_t count = 0;
  EXPECT_EQ("alpha\n", fetch(s.session, "alpha.txt", &result, &count));
  EXPECT_EQ(Err_None, result);
  ServerReply reply{};
  EXPECT_EQ(Err_None, FTPc_SendCommand(s.session, "HELP", &reply));
  EXPECT_EQ(214, reply.reply_code);
  // Only the presence of a text is checked, since the wording belongs to the server.
  EXPECT_NE(nullptr, FTPc_GetMessageText(s.session));
}

// The maker's SITE extensions and MAGC, played by a pyftpdlib handler.
const char *const kMakerExtensions = R"PY(
import base64
import hashlib
import os


class Handler(FTPHandler):
    proto_cmds = dict(FTPHandler.proto_cmds)
    for name, arg in (('SITE FEAT', False), ('SITE VERS', False), ('SITE MIRR', None),
                      ('SITE RTCK', True), ('SITE STCK', True), ('SITE CHPWD', True)):
        proto_cmds[name] = dict(perm=None, auth=True, arg=arg, help='Syntax: ' + name)
    proto_cmds['MAGC'] = dict(perm=None, auth=True, arg=True, help='Syntax: MAGC')

    def ftp_SITE_FEAT(self, line):
        self.respond('200 CHMOD IDLE UMASK HELP MIRR RTCK STCK VERS CHPWD')

    def ftp_SITE_VERS(self, line):
        self.respond('200 5.2.1')

    def ftp_SITE_MIRR(self, line):
        self.respond('200 ftp://a.example/%s;ftp://b.example/%s' % (line, line))

    def ftp_SITE_RTCK(self, line):
        algorithm, offset, length, path = line.split(' ', 3)
        with open(self.fs.ftp2fs(path), 'rb') as f:
            f.seek(int(offset))
            data = f.read(int(length))
        self.respond('200 ' + hashlib.new(algorithm.lower(), data).hexdigest())

    def ftp_SITE_STCK(self, line):
        algorithm, rest = line.split(' ', 1)
        path, digest = rest.rsplit(' ', 1)
        self.respond('200 noted %s %s' % (algorithm, digest))

    def ftp_SITE_CHPWD(self, line):
        user, old, new = [base64.b64decode(part).decode() for part in line.split(' ')]
        if user == self.username and old == 'fwpass' and new:
            self.respond('200 Password changed')
        elif old == 'expired':
            self.respond('538 Account expired')
        else:
            self.respond('550 Refused')

    def ftp_MAGC(self, line):
        self.respond('200 magic ' + line)
)PY";

TEST_F(FtpReal, MakerExtensionsAreSentAndRead) {
  fwpeers::PyFtpdOptions options;
  // The script defines a Handler class derived from pyftpdlib's own. Commands it does not override
  // keep their usual behaviour, so login and transfers work as on the plain server.
  options.python = kMakerExtensions;
  auto server = fwpeers::start_pyftpdlib(options);
  fill_root(*server);
  FtpSession s(*server, fwpeers::kUser, fwpeers::kPassword);
  ASSERT_TRUE(s.ready()) << s.reply.text << server->log();
  ServerReply reply{};
  EXPECT_EQ(Err_None, FTPc_SendCommand(s.session, "SITE FEAT", &reply));
  EXPECT_NE(nullptr, std::strstr(reply.text, "RTCK")) << reply.text;
  EXPECT_EQ(Err_None, FTPc_Vers(s.session, &reply));
  // The text comes without its reply code: the handler sends "200 5.2.1" and the client gives
  // "5.2.1".
  EXPECT_STREQ("5.2.1", reply.text);
  EXPECT_EQ(Err_None, FTPc_Mirrors(s.session, "/big.bin", &reply));
  EXPECT_STREQ("ftp://a.example//big.bin;ftp://b.example//big.bin", reply.text);
  EXPECT_EQ(Err_None, FTPc_Magic(s.session, "word", &reply));
  EXPECT_STREQ("magic word", reply.text);
  EXPECT_EQ(Err_None,
            FTPc_SendCommand(s.session, "SITE STCK md5 /big.bin 00112233445566778899aabbccddeeff",
                             &reply));
  // The handler cuts the path and the digest apart at the last space and leaves the path out of
  // its answer, so this text shows that both arrived in the expected order.
  EXPECT_STREQ("noted md5 00112233445566778899aabbccddeeff", reply.text);

  // The digest of a range of the file.
  unsigned char digest[FTPC_DIGEST_SIZE];
  uint32_t length = 0;
  // Offset first, then length: 3 MiB starting at 1 MiB, that is bytes 1,048,576 to 4,194,303. The
  // server answers in hex, 32 digits for MD5, and the client hands back the 16 bytes they stand
  // for.
  ASSERT_EQ(Err_None, FTPc_RetrieveDigest64(s.session, "MD5", kMiB, 3 * kMiB, "big.bin", &length,
                                            digest, &reply))
      << reply.text;
  // Fatal on purpose: the buffer has room for longer digests, and comparing 16 bytes means
  // something only when that many were filled in.
  ASSERT_EQ(16u, length);
  unsigned char expected[16];
  MD5Digest_Compute(3 * kMiB, big_content().data() + kMiB, expected);
  EXPECT_EQ(0, std::memcmp(expected, digest, 16));

  EXPECT_EQ(Err_None, FTPc_ChangePassword(s.session, fwpeers::kUser, "fwpass", "n3w", &reply));
  // The handler chooses its reply by the old password: "expired" gives 538, which becomes
  // Err_AccountExpired, and any other wrong one gives 550, which becomes Err_Fail. An empty new
  // password has a result of its own, Err_Parameter.
  EXPECT_EQ(Err_AccountExpired,
            FTPc_ChangePassword(s.session, fwpeers::kUser, "expired", "n3w", &reply));
  EXPECT_EQ(Err_Fail, FTPc_ChangePassword(s.session, fwpeers::kUser, "wrong", "n3w", &reply));
  EXPECT_EQ(Err_Parameter, FTPc_ChangePassword(s.session, fwpeers::kUser, "fwpass", "", &reply));
}

// A PASV reply the client cannot use sends it to PORT, which then stays.
TEST_F(FtpReal, AnUnusablePassiveReplyFallsBackToActiveMode) {
  fwpeers::PyFtpdOptions options;
  // The reply has the right code and shape, but 256 does not fit in an address byte, so it names
  // no usable address. The client has to notice this when it reads the numbers.
  options.python =
      "class Handler(FTPHandler):\n"
      "    def ftp_PASV(self, line):\n"
      "        self.respond('227 Entering passive mode (127,0,0,256,4,1).')\n";
  auto server = fwpeers::start_pyftpdlib(options);
  fill_root(*server);
  FtpSession s(*server, fwpeers::kUser, fwpeers::kPassword);
  ASSERT_TRUE(s.ready());
  Err result = Err_Fail;
  uint64_t count = 0;
  EXPECT_EQ("alpha\n", fetch(s.session, "alpha.txt", &result, &count));
  EXPECT_EQ(Err_None, result) << server->log();
  // The session's own flag has changed, not just this one transfer. The next fetch therefore
  // starts in active mode and must succeed as well.
  EXPECT_EQ(0u, FTPc_GetFlags(s.session) & FTPc_FlagPassive) << server->log();
  EXPECT_EQ("inner\n", fetch(s.session, "folder/inner.txt", &result, &count));
  EXPECT_EQ(Err_None, result);
}

// A server that holds its reply to REST until the passive data connection
// exists (for up to 5 s, then refuses the restart) is answered in order:
// the data connection opens right after PASV, the commands still go PASV,
// REST, RETR, and the resumed download arrives whole.
TEST_F(FtpReal, ARestartHeldUntilTheDataConnectionExistsResumes) {
  fwpeers::PyFtpdOptions options;
  // The wait is 100 turns of 0.05 s. call_later returns to the server's loop each time, so the
  // server can still accept the data connection meanwhile; a sleep would block it. A client that
  // waits for the REST reply before it connects gets 425, and the resume fails.
  options.python =
      "class Handler(FTPHandler):\n"
      "    def ftp_REST(self, line, waited=0):\n"
      "        if self.data_channel is None and waited < 100:\n"
      "            self.ioloop.call_later(0.05, self.ftp_REST, line, waited + 1)\n"
      "            return\n"
      "        if self.data_channel is None:\n"
      "            self.respond('425 REST waits for the data connection.')\n"
      "            return\n"
      "        return FTPHandler.ftp_REST(self, line)\n";
  auto server = fwpeers::start_pyftpdlib(options);
  fill_root(*server);
  stop_and_resume(*server, fwpeers::kUser, fwpeers::kPassword);
  // The resumed session was the last one opened to this port, so this is its log and not that of
  // the cut download.
  const std::string log = transcript(server->port());
  const size_t rest = log.find("REST ");
  ASSERT_NE(std::string::npos, rest) << log;
  // Covers a missing PASV too: rfind() then gives npos, the largest size_t, which is not less than
  // rest.
  EXPECT_LT(log.rfind("PASV", rest), rest) << log;
  EXPECT_NE(std::string::npos, log.find("350", rest)) << log;
  EXPECT_NE(std::string::npos, log.find("RETR big.bin", rest)) << log;
}

TEST_F(FtpReal, AFileIsCopiedFromOneServerToAnother) {
  struct Case {
    const char *name;
    std::function<std::unique_ptr<ServerProcess>()> launch;
    const char *user;
    const char *password;
  };
  const Case sources[] = {
      {"pyftpdlib", [] { return fwpeers::start_pyftpdlib(); }, fwpeers::kUser, fwpeers::kPassword},
      // vsftpd answers RETR only once the target has connected.
      {"vsftpd", [] { return fwpeers::start_vsftpd(); }, "anonymous", "guest@example.com"},
  };
  // One target serves both rounds, which is why copy.bin is removed at the end of each: a leftover
  // from the first round could make a failed second copy look right.
  auto to = fwpeers::start_pyftpdlib();  // connects to the source at PORT already
  for (const Case &c : sources) {
    SCOPED_TRACE(c.name);
    auto from = c.launch();
    fill_root(*from);
    FtpSession source(*from, c.user, c.password);
    FtpSession target(*to, fwpeers::kUser, fwpeers::kPassword);
    ASSERT_TRUE(source.ready());
    ASSERT_TRUE(target.ready());
    ServerReply reply{};
    ASSERT_EQ(Err_None, FTPc_StartMoveServerFile(source.session, target.session, "big.bin",
                                                 "copy.bin", &reply))
        << reply.text;
    // Err_Block means the copy is still running. Starting with it lets the loop begin, and if it
    // is still there after 2400 waits of 50 ms, about two minutes, the check below fails instead
    // of the test hanging.
    Err result = Err_Block;
    for (int i = 0; i < 2400 && result == Err_Block; ++i) {
      result = FTPc_EndMoveServerFile(source.session, target.session, &reply);
      if (result == Err_Block) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(Err_None, result) << reply.text;
    // Read straight from the target's folder: the data passes between the two servers, so the
    // client has no bytes of its own to compare.
    EXPECT_TRUE(read_file(to->root() + "/copy.bin") == big_content());
    std::filesystem::remove(to->root() + "/copy.bin");
  }
}

// An active-mode transfer ends with its data: the listener closes at once
// once the server's connection is taken, so a small file or a listing takes
// milliseconds, not a second of waiting on the listener. The time is
// printed, not asserted (a busy machine takes what it takes): that the
// listener's close does not wait is told without a clock by
// Sockets.AListenerNeverCarriesAndClosesAtOnce and
// Sockets.AConnectionThatCarriedNothingClosesAtOnce.
TEST_F(FtpReal, SmallActiveModeTransfersFromVsftpdDoNotStall) {
  auto server = fwpeers::start_vsftpd();
  fill_root(*server);
  FtpSession s(*server, "anonymous", "guest@example.com", 0);
  ASSERT_TRUE(s.ready()) << server->log();
  struct Case {
    const char *what;
    // The lambdas hold the session by reference, so they may run only while s exists, as in the
    // loop below.
    std::function<void()> transfer;
  };
  const Case cases[] = {
      {"RETR of 6 bytes",
       [&] {
         Err result = Err_Fail;
         uint64_t count = 0;
         EXPECT_EQ("alpha\n", fetch(s.session, "alpha.txt", &result, &count));
         EXPECT_EQ(Err_None, result);
       }},
      {"listing",
       [&] {
         Err result = Err_Fail;
         EXPECT_NE(std::string::npos, list_into_memory(s.session, 0, &result).find("alpha.txt"));
         EXPECT_EQ(Err_None, result);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // steady_clock, because a correction of the system time during a transfer would spoil the
    // measured span.
    auto start = std::chrono::steady_clock::now();
    c.transfer();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    printf("active mode %s: %lld ms\n", c.what, static_cast<long long>(took.count()));
  }
  // Without this check the printed times could belong to passive transfers.
  EXPECT_EQ(0u, FTPc_GetFlags(s.session) & FTPc_FlagPassive);
}

// In active mode only the server's own connection is taken: a connection
// from another address that reaches the listener first is turned away.
TEST_F(FtpReal, ActiveModeRefusesADataConnectionFromAnotherAddress) {
  fwpeers::PyFtpdOptions options;
  options.python =
      "import socket\n"
      "class Handler(FTPHandler):\n"
      "    def ftp_PORT(self, line):\n"
      "        numbers = [int(n) for n in line.split(',')]\n"
      "        intruder = socket.socket()\n"
      "        intruder.bind(('127.0.0.2', 0))\n"
      "        intruder.connect(('127.0.0.1', numbers[4] * 256 + numbers[5]))\n"
      "        intruder.sendall(b'not from the server')\n"
      "        intruder.close()\n"
      "        FTPHandler.ftp_PORT(self, line)\n";
  auto server = fwpeers::start_pyftpdlib(options);
  fill_root(*server);
  FtpSession s(*server, fwpeers::kUser, fwpeers::kPassword, 0);
  ASSERT_TRUE(s.ready());
  // Takes away what was logged so far, so that the message looked for at the end must come from
  // this fetch.
  fwtest::take_debug_output();
  Err result = Err_Fail;
  uint64_t count = 0;
  // The exact content shows two things: none of the stranger's bytes got into the file, and the
  // client went on listening after turning the first connection away.
  EXPECT_EQ("alpha\n", fetch(s.session, "alpha.txt", &result, &count));
  EXPECT_EQ(Err_None, result) << server->log();
  EXPECT_EQ(0u, FTPc_GetFlags(s.session) & FTPc_FlagPassive);
  EXPECT_NE(std::string::npos, fwtest::take_debug_output().find("refused a data connection"));
}

}  // namespace
