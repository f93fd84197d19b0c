// Transfer clients before they connect: which URLs the engine takes, the
// constructors and their destination rules, duplicates, the setters the
// state and the edit flags forbid, the agent list, the information log and
// the private files a client creates.
#include <fwsdk/Agent.h>
#include <fwsdk/File.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/URL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/client/client_fixture.h"

namespace {

using fwclienttest::ClientTest;

struct CheckCase {
  const char *url;
  Err result;
  int upload;
};

const CheckCase kCheckCases[] = {
    {"ftp://h.example/pub/f.bin", Err_None, 0},   {"qrt://h.example/f.bin", Err_None, 0},
    {"ftp://h.example", Err_Invalid, 0},  // no path: nothing to fetch
    {"ftpu://h.example/in/", Err_None, 1},        {"qrtu://h.example/in/f", Err_None, 1},
    {"http://h.example/a?b=c", Err_None, 0},      {"https://h.example/a", Err_None, 0},
    {"httpu://h.example/in/", Err_None, 1},       {"httpsu://h.example/in/", Err_None, 1},
    {"mailto:someone@h.example", Err_Invalid, 0}, {"ldap://h.example/o=x", Err_Invalid, 0},
    {"gopher://h.example/x", Err_Invalid, 0},     {"no scheme at all", Err_Invalid, 0},
};

class CheckURLTest : public ClientTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckURLTest, ByScheme) {
  const CheckCase &test = GetParam();
  int upload = 7;
  EXPECT_EQ(test.result, QRTClient_CheckURL(test.url, &upload)) << test.url;
  EXPECT_EQ(test.upload, upload) << test.url;
}

INSTANTIATE_TEST_SUITE_P(Schemes, CheckURLTest, ::testing::ValuesIn(kCheckCases));

TEST_F(ClientTest, CheckURLReadsScrambledURLs) {
  char scrambled[URL_TEXT_SIZE];
  ASSERT_GT(URL_Crypt("ftpu://ann:pw@h.example/in/f.bin", scrambled), 0);
  int upload = 0;
  EXPECT_EQ(Err_None, QRTClient_CheckURL(scrambled, &upload));
  EXPECT_EQ(1, upload);
  // A scrambled URL given to a constructor is stored plain (and loses one
  // trailing '/' added by browsers).
  std::string text = std::string(scrambled) + "/";
  char again[URL_TEXT_SIZE];
  ASSERT_GT(URL_Crypt("ftp://ann:pw@h.example/pub/f.bin", again), 0);
  text = std::string(again) + "/";
  QRTClient *c = Download(text.c_str());
  ASSERT_NE(nullptr, c);
  EXPECT_EQ("/pub/f.bin", Text(QRTClient_GetRemoteFilePath, c));
  EXPECT_EQ("ann", Text(QRTClient_GetUser, c));
}

TEST_F(ClientTest, DownloadDestinations) {
  // No destination: the preferences' download folder and the URL's name.
  QRTClient *c = Download("ftp://h.example/pub/f.bin");
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(Sdk(downloads_) + "/f.bin", Text(QRTClient_GetLocalFilePath, c));
  // A folder gets the file name; an http name loses its query.
  c = Download("http://h.example/get/report.pdf?session=9", Sdk(downloads_).c_str());
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(Sdk(downloads_) + "/report.pdf", Text(QRTClient_GetLocalFilePath, c));
  EXPECT_EQ("report.pdf", Text(QRTClient_GetFileName, c));
  // A new name in an existing folder is taken as it is.
  c = Download("ftp://h.example/pub/f.bin", (Sdk(downloads_) + "/renamed.bin").c_str());
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(Sdk(downloads_) + "/renamed.bin", Text(QRTClient_GetLocalFilePath, c));

  struct Refused {
    std::string local;
    Err result;
  } refused[] = {
      {"", Err_NotFound},
      {Sdk(downloads_) + "/missing/f.bin", Err_NotFound},  // no parent folder
      {Sdk(downloads_) + "/new/", Err_NotFound},
      {Sdk(fwtest::write_sandbox_file("plain", "x")) + "/f.bin", Err_Invalid},  // parent is a file
  };
  for (const Refused &r : refused) {
    QRTClient *none = nullptr;
    EXPECT_EQ(r.result, QRTClient_NewDownload("ftp://h.example/pub/f.bin", r.local.c_str(), nullptr,
                                              nullptr, 0, &none))
        << r.local;
    EXPECT_EQ(nullptr, none);
  }
}

// An FTP folder named with its '/' arrives in the folder of its name, as
// it does without the '/', into the download folder or a folder given (its
// own folder there already or not); the root and an HTTP folder have no
// name to take.
TEST_F(ClientTest, AnFtpFolderUrlTakesTheFolderNameWithOrWithoutItsSlash) {
  const std::string given = Sdk(downloads_ + "/given");
  std::filesystem::create_directories(downloads_ + "/given/pub");
  struct Case {
    const char *url;
    const char *local;  // null: the download folder
    std::string expected;
  };
  const Case cases[] = {
      {"ftp://h.example/pub", nullptr, Sdk(downloads_) + "/pub"},
      {"ftp://h.example/pub/", nullptr, Sdk(downloads_) + "/pub"},
      {"ftp://h.example/a/sub%20dir", nullptr, Sdk(downloads_) + "/sub dir"},
      {"ftp://h.example/a/sub%20dir/", nullptr, Sdk(downloads_) + "/sub dir"},
      {"ftp://h.example/pub", given.c_str(), given + "/pub"},
      {"ftp://h.example/pub/", given.c_str(), given + "/pub"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(std::string(test.url) + (test.local ? " to " : "") +
                 (test.local ? test.local : ""));
    QRTClient *c = Download(test.url, test.local);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(test.expected, Text(QRTClient_GetLocalFilePath, c));
    EXPECT_EQ(test.url, Text(QRTClient_GetSourceURL, c));
  }
  // Nor does a URL ending in a dot segment, which would name the folder
  // above the one chosen.
  for (const char *url : {"ftp://h.example/", "http://h.example/pages/", "ftp://h.example/a/../",
                          "ftp://h.example/a/..", "ftp://h.example/a/%2E%2E/",
                          "http://h.example/a/..", "ftp://h.example/a/./"}) {
    QRTClient *none = nullptr;
    EXPECT_EQ(Err_NotFound, QRTClient_NewDownload(url, nullptr, nullptr, nullptr, 0, &none)) << url;
    EXPECT_EQ(nullptr, none);
  }
}

TEST_F(ClientTest, DuplicatesAreRefusedUntilTheFirstIsDone) {
  QRTClient *first = Download("ftp://h.example/pub/f.bin");
  ASSERT_NE(nullptr, first);
  QRTClient *second = nullptr;
  EXPECT_EQ(Err_Exists, QRTClient_NewDownload("ftp://H.EXAMPLE/pub/f.bin", nullptr, nullptr,
                                              nullptr, 1, &second));
  EXPECT_EQ(Err_None, QRTClient_AddMirrors(first, "ftp://m.example/pub/f.bin"));
  EXPECT_EQ(Err_Exists, QRTClient_NewDownload("ftp://m.example/pub/f.bin", nullptr, nullptr,
                                              nullptr, 1, &second));
  // Without the flag, and once the first is complete, it is made.
  EXPECT_EQ(Err_None, QRTClient_NewDownload("ftp://h.example/pub/f.bin", nullptr, nullptr, nullptr,
                                            0, &second));
  // Closing leaves the list: the closed client no longer counts; a complete
  // one does not count either.
  QRTClient_Close(second);
  QRTClient_Close(nullptr);
  QRTClient_MarkTransferAsDone(first);
  QRTClient *third = nullptr;
  EXPECT_EQ(Err_None, QRTClient_NewDownload("ftp://h.example/pub/f.bin", nullptr, nullptr, nullptr,
                                            1, &third));
  Keep(third);
}

TEST_F(ClientTest, NewTakesAFileURLOnEitherSide) {
  std::string local = fwtest::write_sandbox_file("up.txt", "data");
  char file_url[URL_TEXT_SIZE];
  ASSERT_EQ(Err_None, URL_FileToURL(Sdk(local).c_str(), file_url));
  QRTClient *up = nullptr;
  ASSERT_EQ(Err_None, QRTClient_New(file_url, "ftpu://h.example/in/", &up));
  Keep(up);
  EXPECT_EQ(1, QRTClient_IsUpload(up));
  EXPECT_EQ(0x38u, QRTClient_GetEditFlags(up));
  EXPECT_EQ("up.txt", Text(QRTClient_GetFileName, up));
  EXPECT_EQ("up.txt", Text(QRTClient_GetServerFileName, up));

  char folder_url[URL_TEXT_SIZE];
  ASSERT_EQ(Err_None, URL_FileToURL(Sdk(downloads_).c_str(), folder_url));
  QRTClient *down = nullptr;
  ASSERT_EQ(Err_None, QRTClient_New("ftp://h.example/pub/g.bin", folder_url, &down));
  Keep(down);
  EXPECT_EQ(0, QRTClient_IsUpload(down));
  EXPECT_EQ(0x3Au, QRTClient_GetEditFlags(down));
  EXPECT_EQ(Sdk(downloads_) + "/g.bin", Text(QRTClient_GetLocalFilePath, down));

  QRTClient *none = nullptr;
  EXPECT_EQ(Err_Invalid, QRTClient_New("ftp://a.example/x", "http://b.example/y", &none));
  EXPECT_EQ(nullptr, none);
}

TEST_F(ClientTest, SettersForbiddenByStateOrEditFlags) {
  QRTClient *c = Download("ftp://h.example/pub/f.bin");
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(Err_Invalid, QRTClient_SetUploadFileName(c, "x"));
  EXPECT_EQ(Err_None, QRTClient_SetUser(c, "ann", "pw"));
  EXPECT_EQ("ann", Text(QRTClient_GetUser, c));
  EXPECT_EQ("pw", Text(QRTClient_GetPassword, c));
  EXPECT_EQ(Err_None, QRTClient_SetUser(c, nullptr, nullptr));
  EXPECT_EQ("", Text(QRTClient_GetUser, c));
  // Too long to be stored: refused, not cut.
  EXPECT_EQ(Err_Exceed, QRTClient_SetUser(c, std::string(300, 'u').c_str(), "pw"));

  QRTClient_SetEditFlags(c, 0x3A & ~0x10u);
  EXPECT_EQ(Err_NoAccess, QRTClient_SetUser(c, "ann", "pw"));
  QRTClient_SetEditFlags(c, 0x3A & ~0x2u);
  EXPECT_EQ(Err_NoAccess, QRTClient_SetLocalFilePath(c, Sdk(downloads_).c_str()));

  QRTClient_SetEditFlags(c, 0x3A);
  QRTClient_MarkTransferAsDone(c);
  EXPECT_EQ(1, QRTClient_IsCompleted(c));
  EXPECT_EQ(Err_Inited, QRTClient_SetLocalFilePath(c, Sdk(downloads_).c_str()));
  EXPECT_EQ(Err_NoAccess, QRTClient_SetSize(c, 10));
  calls_.messages.clear();
  EXPECT_EQ(Err_Inited, QRTClient_SetUser(c, "ann", "pw"));
  ASSERT_EQ(1u, calls_.messages.size());
  EXPECT_EQ("Already authenticated.", calls_.messages[0]);

  std::string local = fwtest::write_sandbox_file("u.bin", "u");
  QRTClient *up = nullptr;
  ASSERT_EQ(Err_None,
            QRTClient_NewUpload(Sdk(local).c_str(), "ftpu://h.example/in/", nullptr, nullptr, &up));
  Keep(up);
  EXPECT_EQ(Err_NoAccess, QRTClient_SetLocalFilePath(up, Sdk(downloads_).c_str()));
  EXPECT_EQ(Err_None, QRTClient_SetUploadFileName(up, "remote.bin"));
  EXPECT_EQ("remote.bin", Text(QRTClient_GetServerFileName, up));
  QRTClient_SetEditFlags(up, 0x38 | 0x4);
  EXPECT_EQ(Err_NoAccess, QRTClient_SetUploadFileName(up, "other.bin"));
  EXPECT_EQ(Err_Parameter, QRTClient_ChangePassword(up, "ann", nullptr, "new"));
  EXPECT_EQ(Err_None, QRTClient_ChangePassword(up, "ann", "old", "new"));
}

TEST_F(ClientTest, SizesFromTheServerTheFileOrTheCaller) {
  QRTClient *c = Download("ftp://h.example/pub/f.bin");
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(~0ull, QRTClient_GetSize64(c));
  EXPECT_EQ(Err_None, QRTClient_SetSize(c, 777));
  EXPECT_EQ(777u, QRTClient_GetSize64(c));
  EXPECT_EQ(777u, QRTClient_GetSize(c));
  calls_.sizes.clear();
  calls_.seconds.clear();
  fwclienttest::Calls other;
  EXPECT_EQ(Err_None, QRTClient_SetMethods(c, &other, fwclienttest::Calls::methods()));
  ASSERT_EQ(1u, other.sizes.size());
  EXPECT_EQ(777u, other.sizes[0]);
  ASSERT_EQ(1u, other.seconds.size());
  EXPECT_EQ(-1, other.seconds[0]);  // no throughput known
  EXPECT_TRUE(calls_.sizes.empty());
}

TEST_F(ClientTest, ServerNameAndSourceURLKeepCredentialsToTheirServer) {
  QRTClient *c = Download("ftp://h.example:2121/pub/f.bin");
  ASSERT_NE(nullptr, c);
  EXPECT_EQ("ftp://h.example:2121", Text(QRTClient_GetServerName, c));
  ASSERT_EQ(Err_None, QRTClient_SetUser(c, "ann", "pw"));
  EXPECT_EQ("ftp://ann:pw@h.example:2121/pub/f.bin", Text(QRTClient_GetSourceURL, c));

  QRTClient *dummy = nullptr;
  ASSERT_EQ(Err_None, QRTClient_NewDummy(&dummy));
  char out[QRTCLIENT_TEXT_SIZE] = "?";
  EXPECT_EQ(Err_NoAccess, QRTClient_GetSourceURL(dummy, out));
  EXPECT_STREQ("", out);
  EXPECT_EQ(Err_Parameter, QRTClient_GetSourceURL(nullptr, out));
  QRTClient_Close(dummy);
}

// A class derived from the transfer agent class, with no routines of its
// own.
void RegisterAgentClass(const char *name) {
  ASSERT_EQ(Err_None, AgentClass_Register("QRTx", name, "", nullptr, 0, 0));
}

TEST_F(ClientTest, AgentListFindsAndRemovesByClassName) {
  RegisterAgentClass("FirstAgent");
  RegisterAgentClass("SecondAgent");
  QRTClient *c = Download("ftp://h.example/pub/f.bin");
  ASSERT_NE(nullptr, c);
  Agent *a = nullptr, *b = nullptr, *a2 = nullptr;
  ASSERT_EQ(Err_None, Agent_New(&a, "FirstAgent", AGENT_ARGS_END));
  ASSERT_EQ(Err_None, Agent_New(&b, "SecondAgent", AGENT_ARGS_END));
  ASSERT_EQ(Err_None, Agent_New(&a2, "FirstAgent", AGENT_ARGS_END));
  for (Agent *agent : {a, b, a2}) ASSERT_EQ(Err_None, QRTClient_AddAgent(c, agent));
  EXPECT_EQ(b, QRTClient_GetAgent(c, "secondagent"));
  EXPECT_EQ(a, QRTClient_GetAgent(c, "FIRSTAGENT"));
  // The middle one goes; the others stay in order.
  EXPECT_EQ(Err_None, QRTClient_RemoveAgent(c, "SecondAgent"));
  EXPECT_EQ(nullptr, QRTClient_GetAgent(c, "SecondAgent"));
  EXPECT_EQ(Err_NotFound, QRTClient_RemoveAgent(c, "SecondAgent"));
  EXPECT_EQ(Err_None, QRTClient_RemoveAgent(c, "FirstAgent"));
  EXPECT_EQ(a2, QRTClient_GetAgent(c, "FirstAgent"));
  EXPECT_EQ(nullptr, QRTClient_GetAgent(c, "Unknown"));
}

TEST_F(ClientTest, InformationLogIsPrivateAndReadIncrementally) {
  QRTClient *c = Download("ftp://h.example/pub/f.bin");
  ASSERT_NE(nullptr, c);
  char *text = nullptr;
  EXPECT_EQ(Err_NotFound, QRTClient_GetInfo(c, &text));
  EXPECT_EQ(Err_None, QRTClient_AddInfo(c, ""));  // ignored: no file made
  EXPECT_EQ(Err_NotFound, QRTClient_GetInfo(c, &text));

  ASSERT_EQ(Err_None, QRTClient_AddInfo(c, "first line"));
  EXPECT_EQ(1, calls_.info_changed);
  char path[QRTCLIENT_TEXT_SIZE];
  ASSERT_EQ(Err_None, QRTClient_GetInfoFileName(c, sizeof path, path));
  std::string name = std::filesystem::path(path).filename();
  EXPECT_EQ(0u, name.rfind("info", 0)) << name;
  EXPECT_NE(std::string::npos, name.find(".txt"));
  char native[QRTCLIENT_TEXT_SIZE];
  ASSERT_EQ(Err_None, WinOSFile_FileNameToDOSName(path, native));
  struct stat st {};
  ASSERT_EQ(0, ::stat(native, &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  ASSERT_EQ(Err_None, QRTClient_GetInfo(c, &text));
  EXPECT_STREQ("first line\n", text);
  EXPECT_EQ(11u, QRTClient_GetInfoSize(c));
  char *same = nullptr;
  ASSERT_EQ(Err_None, QRTClient_GetInfo(c, &same));
  EXPECT_EQ(text, same);  // unchanged: the same buffer
  ASSERT_EQ(Err_None, QRTClient_AddInfo(c, "second"));
  ASSERT_EQ(Err_None, QRTClient_GetInfo(c, &text));
  EXPECT_STREQ("first line\nsecond\n", text);

  char small[8];
  EXPECT_EQ(Err_Exceed, QRTClient_GetInfoFileName(c, sizeof small, small));
  QRTClient_FreeInfoMem(c);
  EXPECT_EQ(0u, QRTClient_GetInfoSize(c));

  // Delete removes the log with the client.
  Forget(c);
  EXPECT_EQ(Err_None, QRTClient_Delete(c));
  EXPECT_NE(0, ::access(native, F_OK));
}

TEST_F(ClientTest, ResetForNextTransferTakesTheNewURLIntoTheSameFolder) {
  QRTClient *c = Download("ftp://h.example/pub/first.bin");
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(Err_None, QRTClient_ResetForNextTransfer(c, "ftp://h.example/pub/second.bin"));
  EXPECT_EQ(Sdk(downloads_) + "/second.bin", Text(QRTClient_GetLocalFilePath, c));
  EXPECT_EQ("/pub/second.bin", Text(QRTClient_GetRemoteFilePath, c));
  EXPECT_EQ(Err_Fail, QRTClient_ResetForNextTransfer(nullptr, nullptr));
}

// A destination folder that does not exist (a missing download folder of
// the preferences, the kept folder of a repeating entry removed meanwhile)
// still names a folder: the destination is the file inside it, never the
// folder's own path.
TEST_F(ClientTest, MissingDestinationFolderIsNeverTakenAsTheFile) {
  const std::string missing = downloads_ + "/gone";
  struct Case {
    const char *name;
    bool from_preferences;  // else the folder is removed before a reset
  };
  const Case cases[] = {{"download folder of the preferences", true},
                        {"kept folder removed before the next file", false}};
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    QRTClient *c = nullptr;
    if (test.from_preferences) {
      QRTPrefs *prefs = QRTPrefs_BeginAccess();
      String_CopyMax(Sdk(missing).c_str(), QRTPREFS_PATH_SIZE, prefs->download_folder);
      QRTPrefs_EndAccess();
      c = Download("ftp://h.example/pub/first.bin");
      ASSERT_NE(nullptr, c);
      EXPECT_EQ(Sdk(missing) + "/first.bin", Text(QRTClient_GetLocalFilePath, c));
    } else {
      std::filesystem::create_directories(missing);
      c = Download("ftp://h.example/pub/first.bin", Sdk(missing + "/first.bin").c_str());
      ASSERT_NE(nullptr, c);
      std::filesystem::remove_all(missing);
    }
    EXPECT_EQ(Err_None, QRTClient_ResetForNextTransfer(c, "ftp://h.example/pub/second.bin"));
    EXPECT_EQ(Sdk(missing) + "/second.bin", Text(QRTClient_GetLocalFilePath, c));
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
}

// Another attempt at the same file (a retry after a drop) keeps the
// destination and the data already received: the restart check decides.
TEST_F(ClientTest, ResetForTheSameFileKeepsTheWorkingFile) {
  const std::string local = downloads_ + "/kept.bin";
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  prefs->overwrite = 1;  // the working file is the destination's name plus ".qrtData"
  QRTPrefs_EndAccess();
  QRTClient *c = Download("ftp://h.example/pub/kept.bin", Sdk(local).c_str());
  ASSERT_NE(nullptr, c);
  QRTClient_Idle(c);  // state 0: the server is chosen
  QRTClient_Idle(c);  // state 1: the working file is named
  const std::string working = local + ".qrtData";
  std::ofstream(working, std::ios::binary) << "partial data";
  ASSERT_EQ(Err_None, QRTClient_ResetForNextTransfer(c, nullptr));
  EXPECT_EQ(Sdk(local), Text(QRTClient_GetLocalFilePath, c));
  std::ifstream in(working, std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ("partial data", kept);
}

TEST_F(ClientTest, DigitalReceiptsAreNotProvided) {
  QRTClient *c = Download("ftp://h.example/pub/f.bin");
  char out[QRTCLIENT_TEXT_SIZE] = "?";
  EXPECT_EQ(Err_Unsupported, QRTClient_GetXMLFile(c, out));
  EXPECT_STREQ("", out);
  QRTClient_UseDigitalReceipt(c, 1);
  EXPECT_EQ(0, QRTClient_IsUseDigitalReceipt(c));
}

TEST(ClientWithoutSystem, ConstructorsNeedTheStartedSystem) {
  QRTClient *c = nullptr;
  EXPECT_EQ(Err_NotInited,
            QRTClient_NewDownload("ftp://h.example/pub/f", nullptr, nullptr, nullptr, 0, &c));
  EXPECT_EQ(Err_Invalid, QRTClient_NewDownload(nullptr, nullptr, nullptr, nullptr, 0, &c));
  EXPECT_EQ(nullptr, c);
}

}  // namespace

namespace {

TEST_F(ClientTest, TextsLongerThanTheirBuffersAreRefusedNotCut) {
  QRTClient *c = Download("ftp://h.example/pub/f.bin");
  ASSERT_NE(nullptr, c);
  const std::string long_text(QRTCLIENT_TEXT_SIZE, 'n');  // one more than fits
  EXPECT_EQ(Err_Exceed, QRTClient_SetTransferName(c, long_text.c_str()));
  EXPECT_EQ("f.bin", Text(QRTClient_GetTransferName, c));  // nothing half-stored
  EXPECT_EQ(Err_Exceed, QRTClient_SetInfoFileName(c, long_text.c_str()));
  char path[QRTCLIENT_TEXT_SIZE] = "?";
  EXPECT_EQ(Err_None, QRTClient_GetInfoFileName(c, sizeof path, path));
  EXPECT_STREQ("", path);
  const std::string fits(QRTCLIENT_TEXT_SIZE - 1, 'n');
  EXPECT_EQ(Err_None, QRTClient_SetTransferName(c, fits.c_str()));
  EXPECT_EQ(fits, Text(QRTClient_GetTransferName, c));
  // A destination too long for the record is refused.
  QRTClient *none = nullptr;
  std::string deep = Sdk(downloads_) + "/" + std::string(QRTCLIENT_TEXT_SIZE, 'd');
  EXPECT_NE(Err_None, QRTClient_NewDownload("ftp://h.example/pub/f.bin", deep.c_str(), nullptr,
                                            nullptr, 0, &none));
  EXPECT_EQ(nullptr, none);
}

}  // namespace
