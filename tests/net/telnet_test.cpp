// The FTP control channel: line reading with Telnet negotiation, reply
// parsing, command lines, transcripts, and the channel over real sockets
// (a scripted peer and pure-ftpd).
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Sock.h>
#include <fwsdk/String.h>
#include <fwsdk/Telnet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../sdk/net/socket_internal.h"
#include "../../sdk/net/telnet_internal.h"
#include "common/fw_test.h"
#include "foundation/test_streams.h"
#include "peers/real_peers.h"
#include "peers/scripted_server.h"

namespace {

using fwtest::ScriptStream;
using namespace std::chrono_literals;

// A channel over a scripted stream serving `input` in chunks; the stream's
// record stays readable (written bytes) until the channel is closed.
struct Channel {
  // Must stay declared before telnet: members are initialised in declaration order, and telnet is
  // opened on this object's stream.
  ScriptStream *script;
  Telnet *telnet;
  explicit Channel(const std::string &input = "", size_t chunk = 64)
      : script(ScriptStream::create(fwtest::chunked(input, chunk))),
        telnet(Telnet_Open(script->stream(), 0)) {}
  ~Channel() { Telnet_Close(telnet); }
  std::string written() const { return script->written; }
};

// Reads lines until the stream fails; each line as returned.
std::vector<std::string> read_lines(Telnet *telnet, uint32_t size, Err *last) {
  std::vector<std::string> lines;
  std::vector<char> buffer(size);
  // The bound keeps a reader that never reports an error from hanging the test. In that case *last
  // stays Err_None, which the callers' check for Err_Ended catches.
  for (int i = 0; i < 100; ++i) {
    uint32_t length = 0;
    *last = Telnet_ReceiveLine(telnet, size, &length, buffer.data());
    if (*last != Err_None) break;
    // The reported length counts the closing NUL, so "abc\n" gives 5. A NUL inside the line would
    // also make this fail.
    EXPECT_EQ(std::strlen(buffer.data()) + 1, length);
    lines.emplace_back(buffer.data());
  }
  return lines;
}

// 255 is the byte that introduces a Telnet command. The commands used below are 0xfd DO, 0xfc
// WONT, 0xfb WILL, 0xfe DONT, 0xf1 NOP and 0xf9 go-ahead.
const std::string kIAC = "\xff";

TEST(TelnetLines, LinesEndsAndNegotiation) {
  struct Case {
    const char *name;
    std::string input;
    uint32_t buffer;
    std::vector<std::string> lines;
    std::string answered;  // bytes the channel wrote back
  };
  // Each literal is split after its last escape, because "\x01220" would be read as one long hex
  // escape. A buffer of 10 holds 9 characters and the NUL, so the 20-character line comes as
  // "012345678", "9abcdefgh" and "ij\n". In the last case CR LF counts as one character: 8 + LF +
  // NUL just fit, and no stray piece follows.
  const Case cases[] = {
      {"crlf becomes lf", "abc\r\ndef\r\n", 64, {"abc\n", "def\n"}, ""},
      {"bare lf ends a line", "abc\ndef\n", 64, {"abc\n", "def\n"}, ""},
      {"lone cr stays", "a\rb\r\n", 64, {"a\rb\n"}, ""},
      {"do answered with wont",
       kIAC + "\xfd\x01" + "220 Ready\r\n",
       64,
       {"220 Ready\n"},
       kIAC + "\xfc\x01"},
      {"will answered with dont",
       "22" + kIAC + "\xfb\x03" + "0 x\r\n",
       64,
       {"220 x\n"},
       kIAC + "\xfe\x03"},
      {"nop and iac iac dropped",
       "a" + kIAC + "\xf1" + "b" + kIAC + kIAC + "c\r\n",
       64,
       {"abc\n"},
       ""},
      {"go-ahead ends the line", "abc" + kIAC + "\xf9" + "def\r\n", 64, {"abc", "def\n"}, ""},
      {"long line in pieces",
       "0123456789abcdefghij\r\n",
       10,
       {"012345678", "9abcdefgh", "ij\n"},
       ""},
      {"cr lf split by a full buffer", "12345678\r\n", 10, {"12345678\n"}, ""},
  };
  for (const Case &c : cases) {
    // Chunks of 1 and 3 bytes cut CR LF pairs and three-byte commands in the middle, so the reader
    // has to keep its state from one stream read to the next.
    for (size_t chunk : {size_t(1), size_t(3), size_t(64)}) {
      SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk));
      Channel channel(c.input, chunk);
      Err last = Err_None;
      EXPECT_EQ(c.lines, read_lines(channel.telnet, c.buffer, &last));
      EXPECT_EQ(Err_Ended, last);
      EXPECT_EQ(c.answered, channel.written());
    }
  }
}

TEST(TelnetLines, TinyBuffersAndFailedAnswers) {
  Channel channel("abc\r\n");
  char buffer[4];
  uint32_t length = 7;
  // A buffer needs room for one character and the NUL, so 0 and 1 are refused. The refusals
  // consume no input: the call with size 2 still gets "a", the first character.
  EXPECT_EQ(Err_Invalid, Telnet_ReceiveLine(channel.telnet, 1, &length, buffer));
  EXPECT_EQ(Err_Invalid, Telnet_ReceiveLine(channel.telnet, 0, &length, buffer));
  ASSERT_EQ(Err_None, Telnet_ReceiveLine(channel.telnet, 2, &length, buffer));
  EXPECT_STREQ("a", buffer);
  EXPECT_EQ(2u, length);

  Channel refused(kIAC + "\xfd\x01" + "220 x\r\n");
  // With every write failing, the WONT answer cannot be sent. The line read then returns the
  // write's error, although the text after the request could have been read.
  refused.script->write_fail_after = 0;
  EXPECT_EQ(Err_Fail, Telnet_ReceiveLine(refused.telnet, sizeof buffer, &length, buffer));
}

TEST(TelnetLines, ReadBufferDeliversTheHeldBackByteFirst) {
  Channel channel("abcdef");
  char buffer[8] = {};
  uint32_t length = 0;
  ASSERT_EQ(Err_None, Telnet_ReceiveLine(channel.telnet, 3, &length, buffer));
  EXPECT_STREQ("ab", buffer);
  // Raw reads must go on exactly where the line reader stopped. A 3-byte buffer returned "ab", so
  // the next four bytes are "cdef", with none lost or repeated at the change.
  EXPECT_EQ(4u, Telnet_ReadBuffer(channel.telnet, buffer, 4));
  EXPECT_EQ("cdef", std::string(buffer, 4));
  // Raw writes return the number of bytes written and add no line end.
  EXPECT_EQ(3u, Telnet_WriteBuffer(channel.telnet, "xyz", 3));
  EXPECT_EQ("xyz", channel.written());
}

// ---- Replies ----

// The reply reader over the channel's exported line reader: a line ended
// when it ends with LF or did not fill the buffer.
// Each line read is handed to `capture` as it comes.
Err read_reply_with(Telnet *telnet, char **message, ServerReply *reply,
                    const fwsdk::ReplyCapture *capture) {
  // The length counts the NUL, so the last character sits at length - 2: "ab\n" has length 4 and
  // its LF at index 2. That index is looked at only when the length is not below the size, and
  // sizes under 2 are refused, so it does not go below zero. The lambda captures nothing, which
  // lets it serve as a plain function; the channel travels as the context.
  auto read = [](void *context, uint32_t size, char *buffer, uint32_t *length, bool *ended) {
    Err result = Telnet_ReceiveLine(static_cast<Telnet *>(context), size, length, buffer);
    *ended = result == Err_None && (*length < size || buffer[*length - 2] == '\n');
    return result;
  };
  return fwsdk::ftp_read_reply_from(fwsdk::ReplyLineReader{read, telnet}, capture, message, reply);
}

Err read_reply(Telnet *telnet, char **message, ServerReply *reply,
               std::vector<std::string> *captured = nullptr) {
  auto capture_line = [](void *context, const char *line) {
    static_cast<std::vector<std::string> *>(context)->emplace_back(line);
  };
  fwsdk::ReplyCapture capture{capture_line, captured};
  // Without a vector no capture is passed at all, so capture_line never runs with a null context.
  return read_reply_with(telnet, message, reply, captured != nullptr ? &capture : nullptr);
}

struct ReplyResult {
  Err result = Err_None;
  ServerReply reply{};
  std::string message;
  bool has_message = false;
};

ReplyResult reply_of(Telnet *telnet) {
  ReplyResult out;
  // An old message goes in so that a reader which leaves the pointer untouched is noticed: a
  // single-line reply must bring back null, not this text.
  char *message = String_Duplicate("left over from the last reply");
  // The filler makes fields that the reader forgot to set differ from the expected values. The NUL
  // stored next keeps the text a bounded string even then.
  std::memset(&out.reply, 0x55, sizeof out.reply);
  out.reply.text[sizeof out.reply.text - 1] = '\0';
  out.result = read_reply(telnet, &message, &out.reply);
  out.has_message = message != nullptr;
  if (message != nullptr) out.message = message;
  // The caller releases the message, so it is copied into the result first.
  Memory_Delete(message);
  return out;
}

TEST(FtpReplies, ParsingTable) {
  struct Case {
    const char *name;
    std::string input;
    Err result;
    int code;
    std::string text;
    std::string message;  // "" with no message text
  };
  // Only the opening code followed by a blank or the line's end finishes a multi-line reply, so
  // "500 is not the end" stays inside the 214 reply with its code. Lines before the end are
  // trimmed, lose a repeated code prefix, are skipped when empty and are joined with CR LF; the
  // last line goes to text instead. Under three characters gives Err_Invalid, while three that are
  // no valid code, "000" included, give Err_Syntax.
  const Case cases[] = {
      {"single line", "220 Ready\r\n", Err_None, 220, "Ready", ""},
      {"text trimmed", "250    spaced out \t \r\n", Err_None, 250, "spaced out", ""},
      {"code alone", "200\r\n", Err_None, 200, "", ""},
      {"code and blank", "200 \r\n", Err_None, 200, "", ""},
      {"bare lf", "221 Bye\n", Err_None, 221, "Bye", ""},
      {"multi-line without codes", "230-Welcome\r\n  to the server\r\n230 Done\r\n", Err_None, 230,
       "Done", "Welcome\r\nto the server"},
      {"multi-line with codes", "220-first\r\n220-second\r\n220 last\r\n", Err_None, 220, "last",
       "first\r\nsecond"},
      {"empty parts add nothing", "211-\r\n\r\n211-   \r\n  x  \r\n211 End\r\n", Err_None, 211,
       "End", "x"},
      {"other codes inside", "214-help\r\n 200 is padded\r\n500 is not the end\r\n214 ok\r\n",
       Err_None, 214, "ok", "help\r\n200 is padded\r\n500 is not the end"},
      {"multi-line bare lf", "220-a\n220-b\n220 c\n", Err_None, 220, "c", "a\r\nb"},
      {"end line is the code alone", "230-x\r\n230\r\n", Err_None, 230, "", "x"},
      {"two digits", "22\r\n", Err_Invalid, 0, "", ""},
      {"empty line", "\r\n", Err_Invalid, 0, "", ""},
      {"letters", "abc\r\n", Err_Syntax, 0, "", ""},
      {"zero code", "000 zero\r\n", Err_Syntax, 0, "", ""},
      {"partly digits", "2x0 half\r\n", Err_Syntax, 0, "", ""},
      {"peer closes before the end", "", Err_Ended, 0, "", ""},
      {"peer closes inside a multi-line reply", "230-kept\r\n230-too\r\n", Err_Ended, 0, "",
       "kept\r\ntoo"},
  };
  for (const Case &c : cases) {
    for (size_t chunk : {size_t(1), size_t(5), size_t(4096)}) {
      SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk));
      Channel channel(c.input, chunk);
      ReplyResult got = reply_of(channel.telnet);
      EXPECT_EQ(c.result, got.result);
      // No message text means a null pointer, not an empty string. A reply cut off by the peer
      // still hands over the lines gathered so far, so this is checked for failures too.
      EXPECT_EQ(!c.message.empty(), got.has_message);
      EXPECT_EQ(c.message, got.message);
      if (c.result != Err_None) continue;
      // The class is the code's first digit as a character: 220 gives '0' + 2, which is '2'.
      EXPECT_EQ('0' + c.code / 100, got.reply.reply_class);
      EXPECT_EQ(c.code, got.reply.reply_code);
      EXPECT_EQ(c.text, got.reply.text);
    }
  }
}

TEST(FtpReplies, EveryLineIsCaptured) {
  Channel channel("220-one\r\n two\r\n220 three\r\n");
  char *message = nullptr;
  ServerReply reply{};
  std::vector<std::string> captured;
  ASSERT_EQ(Err_None, read_reply(channel.telnet, &message, &reply, &captured));
  Memory_Delete(message);
  // Captured lines keep their code and leading blank and lose only the line end, unlike the
  // message, where " two" would be trimmed. The final line is captured as well.
  EXPECT_EQ((std::vector<std::string>{"220-one", " two", "220 three"}), captured);
}

TEST(FtpReplies, OverlongLinesAreCutAndTheirRestDropped) {
  // The rest of a long line must never pass for a line of its own: here it
  // would end the multi-line reply early, or be read as the next reply.
  std::string tail(2000, 'y');
  // The 1100 filler characters push "230 fake end" beyond the reader's line size, so it falls in
  // the part that is dropped. If it were taken as a line, it would finish the second reply before
  // "real end".
  std::string input = "220 " + std::string(3000, 'x') + "\r\n" +  //
                      "230-" + std::string(1100, 'z') + "230 fake end\r\n" + "230 real end\r\n" +
                      "221 " + tail + "\r\n";
  Channel channel(input, 700);
  ReplyResult first = reply_of(channel.telnet);
  ASSERT_EQ(Err_None, first.result);
  EXPECT_EQ(220, first.reply.reply_code);
  // The line buffer loses one byte to the NUL and four to "220 ", which leaves kReplyLineSize - 5
  // characters of text.
  EXPECT_EQ(std::string(fwsdk::kReplyLineSize - 1 - 4, 'x'), first.reply.text);

  ReplyResult second = reply_of(channel.telnet);
  ASSERT_EQ(Err_None, second.result);
  EXPECT_STREQ("real end", second.reply.text);
  EXPECT_EQ(std::string(fwsdk::kReplyLineSize - 1 - 4, 'z'), second.message);

  ReplyResult third = reply_of(channel.telnet);
  ASSERT_EQ(Err_None, third.result);
  EXPECT_EQ(221, third.reply.reply_code);
  EXPECT_EQ(fwsdk::kReplyLineSize - 1 - 4, std::strlen(third.reply.text));
  // Nothing may be left over after the third reply: the rest of its long line was dropped, so the
  // next read meets the end of the stream.
  EXPECT_EQ(Err_Ended, reply_of(channel.telnet).result);
}

TEST(FtpReplies, ALineThatNeverEndsGivesExceed) {
  // The input runs 4096 bytes past the discard limit, so the reader gives up before the script
  // runs out. With less input the result would be the stream's end instead of Err_Exceed.
  Channel channel("220 " + std::string(fwsdk::kReplyDiscardLimit + 4096, 'x'), 4096);
  EXPECT_EQ(Err_Exceed, reply_of(channel.telnet).result);
}

TEST(FtpReplies, ReplyTextFromALineIsBounded) {
  ServerReply reply{};
  // Calling the parser directly allows a line longer than the reader would ever deliver, which
  // tests the limit of the text array itself. One byte of that array is kept for the NUL.
  std::string line = "257 " + std::string(5000, 'p');
  ASSERT_EQ(Err_None, fwsdk::server_reply_from_line(line.c_str(), &reply));
  EXPECT_EQ(sizeof reply.text - 1, std::strlen(reply.text));
  EXPECT_EQ(Err_Syntax, fwsdk::server_reply_from_line("HTTP", &reply));
}

TEST(FtpVocabulary, Tables) {
  EXPECT_STREQ("kFTPReply_OkayReady: Service ready for new user.", FTPReply_ToString(220));
  EXPECT_STREQ("kFTPReply_OkayCreated: \"PATHNAME\" created.", FTPReply_ToString(257));
  EXPECT_STREQ("kFTPReply_ReadyData: Data connection already open;transfer starting.",
               FTPReply_ToString(125));
  EXPECT_STREQ("kFTPReply_ErrorFileName: Requested action not taken. File name not allowed.",
               FTPReply_ToString(553));
  // Codes without an entry give null rather than a general text, so callers must check before
  // printing.
  EXPECT_EQ(nullptr, FTPReply_ToString(0));
  EXPECT_EQ(nullptr, FTPReply_ToString(231));
  const int codes[] = {110, 120, 125, 150, 200, 202, 211, 212, 213, 214, 215, 220, 221,
                       225, 226, 227, 230, 250, 257, 331, 332, 350, 421, 425, 426, 450,
                       451, 452, 500, 501, 502, 503, 504, 530, 532, 550, 551, 552, 553};
  for (int code : codes) {
    const char *text = FTPReply_ToString(code);
    // ASSERT rather than EXPECT, since strncmp below must not be given a null pointer.
    ASSERT_NE(nullptr, text) << code;
    EXPECT_EQ(0, std::strncmp(text, "kFTPReply_", 10)) << text;
  }
  EXPECT_STREQ("Local byte", FTPDataType_ToString('L'));
  EXPECT_STREQ("Image", FTPDataType_ToString('I'));
  // Letters are matched by case. Each table also has its own meanings: 'C' is carriage control as
  // a form but compressed as a transfer mode.
  EXPECT_EQ(nullptr, FTPDataType_ToString('i'));
  EXPECT_STREQ("Carriage Control (ASA)", FTPDataForm_ToString('C'));
  EXPECT_STREQ("Compressed", FTPTransferMode_ToString('C'));
  EXPECT_STREQ("Stream", FTPTransferMode_ToString('S'));
  EXPECT_EQ(nullptr, FTPTransferMode_ToString('X'));
}

// ---- Command lines and transcripts ----

std::string read_file(const std::string &path) {
  // A file that cannot be opened reads as an empty string, so comparing with "" does not show that
  // the file exists.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts the SDK's volume prefix before an absolute native path: "/tmp/a" becomes "/C|/tmp/a".
std::string sdk_path(const std::string &native) { return "/C|" + native; }

class TranscriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(cache_);
    // The third argument sets the cache folder, which is where session transcripts are placed. It
    // has to be set again for each test because TearDown shuts the file system down.
    ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, sdk_path(cache_).c_str()));
  }
  // NoCacheFolderBeforeStartUp relies on this: it expects no cache folder to be set, even when it
  // runs in the same process after these tests.
  void TearDown() override { File_ExitSystem(); }
  std::string log_path() const { return cache_ + "/t.log"; }
  std::string cache_ = fwtest::sandbox() + "/cache";
};

TEST_F(TranscriptTest, CommandsAreSentWholeAndPasswordsMasked) {
  Channel channel("331 Need password\r\n");
  ASSERT_EQ(Err_None, Telnet_SetLog(channel.telnet, sdk_path(log_path()).c_str()));
  ASSERT_EQ(Err_None, Telnet_PrintLine(channel.telnet, "USER %s", "bob"));
  char line[64];
  uint32_t length = 0;
  ASSERT_EQ(Err_None, Telnet_ReceiveLine(channel.telnet, sizeof line, &length, line));
  // The keywords are recognised in any case and logged in capitals. The mask has a fixed form: the
  // last line has only two words after CHPWD, yet it is logged with three groups of dashes, so the
  // log does not tell how many there were.
  const char *secret_lines[] = {"PASS s3cret",
                                "pass s3cret",
                                "ACCT s3cret",
                                "aCcT s3cret",
                                "SITE CHPWD old s3cret new",
                                "site chpwd old s3cret"};
  for (const char *secret : secret_lines)
    ASSERT_EQ(Err_None, Telnet_SendLine(channel.telnet, secret));
  // Begins with PASS but is another word, so it must be logged unmasked: the keyword has to match
  // as a whole.
  ASSERT_EQ(Err_None, Telnet_SendLine(channel.telnet, "PASSIVE"));
  // A null prefix gives "# ". The blanks and line end at the end of the note are cut and replaced
  // by a single CR LF.
  EXPECT_EQ(Err_None, Telnet_Log(channel.telnet, nullptr, "note %d\t \r\n", 7));
  EXPECT_EQ(Err_None, Telnet_Log(channel.telnet, "@ ", "%s", "own prefix"));

  std::string sent = channel.written();
  // Masking applies to the transcript only; the peer gets the password lines unchanged.
  EXPECT_EQ(0u, sent.find("USER bob\r\nPASS s3cret\r\npass s3cret\r\n"));
  std::string log = read_file(log_path());
  EXPECT_EQ(std::string::npos, log.find("s3cret")) << log;
  EXPECT_EQ(
      "> USER bob\r\n< 331 Need password\r\n> PASS -----\r\n> PASS -----\r\n"
      "> ACCT -----\r\n> ACCT -----\r\n> SITE CHPWD ---- ---- ----\r\n"
      "> SITE CHPWD ---- ---- ----\r\n> PASSIVE\r\n# note 7\r\n@ own prefix\r\n",
      log);
  struct stat st;
  ASSERT_EQ(0, ::stat(log_path().c_str(), &st));
  // The transcript can be read and written by its owner alone.
  EXPECT_EQ(0600u, st.st_mode & 0777u);
}

TEST_F(TranscriptTest, LineEndsAndNulInACommandAreRefusedBeforeSending) {
  Channel channel;
  ASSERT_EQ(Err_None, Telnet_SetLog(channel.telnet, sdk_path(log_path()).c_str()));
  EXPECT_EQ(Err_Invalid, Telnet_PrintLine(channel.telnet, "CWD %s", "a\r\nDELE b"));
  EXPECT_EQ(Err_Invalid, Telnet_PrintLine(channel.telnet, "CWD %s", "a\nDELE b"));
  EXPECT_EQ(Err_Invalid, Telnet_PrintLine(channel.telnet, "CWD a\rb"));
  // The %c puts a NUL in the middle of the formatted text. Measured as a C string it would pass as
  // "CWD a", so the check has to use the formatted length.
  EXPECT_EQ(Err_Invalid, Telnet_PrintLine(channel.telnet, "CWD a%cDELE b", 0));
  EXPECT_EQ(Err_Invalid, Telnet_SendLine(channel.telnet, "RETR x\r\nDELE y"));
  EXPECT_EQ(Err_Invalid, Telnet_SendLine(channel.telnet, nullptr));
  // CR, LF and the closing NUL take three bytes of TELNET_LINE_SIZE, which makes this the longest
  // command that fits; one character more gives Err_Exceed.
  std::string longest(TELNET_LINE_SIZE - 3, 'a');
  std::string too_long(TELNET_LINE_SIZE - 2, 'a');
  EXPECT_EQ(Err_Exceed, Telnet_PrintLine(channel.telnet, "%s", too_long.c_str()));
  EXPECT_EQ(Err_Exceed, Telnet_SendLine(channel.telnet, too_long.c_str()));
  // When a command is both too long and holds a line end, Err_Invalid wins over Err_Exceed.
  EXPECT_EQ(Err_Invalid, Telnet_SendLine(channel.telnet, (too_long + "\r\nDELE x").c_str()));
  // Refused commands leave no trace on the wire or in the transcript, not even a part of the line.
  EXPECT_EQ("", channel.written());
  EXPECT_EQ("", read_file(log_path()));
  ASSERT_EQ(Err_None, Telnet_SendLine(channel.telnet, longest.c_str()));
  EXPECT_EQ(longest + "\r\n", channel.written());
}

TEST_F(TranscriptTest, FailedWritesAndNotesReportTheirCodes) {
  Channel channel;
  EXPECT_EQ(Err_NotInited, Telnet_Log(channel.telnet, nullptr, "no file"));
  ASSERT_EQ(Err_None, Telnet_SetLog(channel.telnet, sdk_path(log_path()).c_str()));
  channel.script->write_fail_after = 0;
  // The command is logged although its write fails, and a "! Failed" line follows it in the
  // transcript.
  EXPECT_EQ(Err_Fail, Telnet_SendLine(channel.telnet, "NOOP"));
  std::string long_note(3000, 'n');
  // A note that is too long is still written, cut to fit, and Err_Exceed tells the caller so. Its
  // 3000 characters come out as TELNET_NOTE_SIZE - 3.
  EXPECT_EQ(Err_Exceed, Telnet_Log(channel.telnet, "", "%s", long_note.c_str()));
  Telnet_EnableLog(channel.telnet, 0);
  EXPECT_EQ(Err_Unsupported, Telnet_Log(channel.telnet, nullptr, "off"));
  // Switching the log off affects the transcript only: the command is still tried and returns its
  // error, but the file gains no second NOOP line.
  EXPECT_EQ(Err_Fail, Telnet_SendLine(channel.telnet, "NOOP"));
  EXPECT_EQ("> NOOP\r\n! Failed\r\n# " + std::string(TELNET_NOTE_SIZE - 3, 'n') + "\r\n",
            read_file(log_path()));
}

TEST_F(TranscriptTest, SetLogKeepsTheSamePathAndRefusesLinks) {
  Channel channel;
  std::string path = sdk_path(log_path());
  ASSERT_EQ(Err_None, Telnet_SetLog(channel.telnet, path.c_str()));
  Telnet_Log(channel.telnet, nullptr, "first");
  ASSERT_EQ(Err_None, Telnet_SetLog(channel.telnet, path.c_str()));  // not truncated again
  Telnet_Log(channel.telnet, nullptr, "second");
  EXPECT_EQ("# first\r\n# second\r\n", read_file(log_path()));

  // A planted link is never followed; the old transcript stays in use.
  std::string victim = fwtest::write_sandbox_file("victim.txt", "keep me");
  ASSERT_EQ(0, ::symlink(victim.c_str(), (cache_ + "/planted.log").c_str()));
  EXPECT_EQ(Err_Fail, Telnet_SetLog(channel.telnet, sdk_path(cache_ + "/planted.log").c_str()));
  // Opening a FIFO for writing normally waits until a reader appears, so this call must fail
  // rather than block.
  ASSERT_EQ(0, ::mkfifo((cache_ + "/fifo.log").c_str(), 0600));
  EXPECT_EQ(Err_Fail, Telnet_SetLog(channel.telnet, sdk_path(cache_ + "/fifo.log").c_str()));
  // The two failed calls must not have closed the transcript already in use, so this note lands
  // behind the first two.
  Telnet_Log(channel.telnet, nullptr, "third");
  EXPECT_EQ("keep me", read_file(victim));
  EXPECT_EQ("# first\r\n# second\r\n# third\r\n", read_file(log_path()));
}

std::vector<std::string> folder_names(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted to give the same result on
  // every run.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(TranscriptTest, SessionFileNamesStayInTheCacheFolder) {
  struct Case {
    const char *host;
    const char *name;
  };
  // Percent signs are replaced, not decoded, so "%2F" becomes "_2F" and never a slash. Replacement
  // goes byte by byte: the two bytes C3 A9, the blank and the backslash turn into four
  // underscores, giving "h____x_y". Dots are kept, but the added port and ".log" stop ".." from
  // naming the parent folder.
  const Case cases[] = {
      {"ftp.example.com", "ftp.example.com-21.log"},
      {"a%2F..%2Fb", "a_2F.._2Fb-21.log"},
      {"../x", ".._x-21.log"},
      {"/etc/passwd", "_etc_passwd-21.log"},
      {"..", "..-21.log"},
      {"h\xc3\xa9 \\x\ny", "h____x_y-21.log"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.host);
    char path[1024];
    ASSERT_EQ(Err_None, fwsdk::transcript_path(c.host, 21, false, path));
    std::string expected = c.name;
    EXPECT_EQ(sdk_path(cache_) + "/" + expected, path);
    Channel channel;
    ASSERT_EQ(Err_None, fwsdk::telnet_open_session_transcript(channel.telnet, c.host, 21, false));
    EXPECT_TRUE(std::filesystem::is_regular_file(cache_ + "/" + expected));
  }
  // Only the transcripts are files in the cache folder (the per-user cache
  // folder lives there too).
  size_t transcripts = 0;
  for (const std::string &name : folder_names(cache_))
    if (std::filesystem::is_regular_file(cache_ + "/" + name)) ++transcripts;
  // One file for each case also shows that no two of these hosts ended up with the same name.
  EXPECT_EQ(std::size(cases), transcripts);
  // The folder above the cache is where a name that climbed out with ".." would appear.
  for (const std::string &name : folder_names(fwtest::sandbox()))
    EXPECT_EQ(std::string::npos, name.find(".log")) << name;

  char path[1024];
  ASSERT_EQ(Err_None, fwsdk::transcript_path("h", 2121, true, path));
  // With true as the third argument the calling thread's id joins the name, so threads talking to
  // the same host and port get separate transcripts.
  EXPECT_EQ(sdk_path(cache_) + "/h-2121-" + std::to_string(::gettid()) + ".log", path);
}

TEST_F(TranscriptTest, EachSessionTruncatesTheTranscriptOfTheSameHostAndPort) {
  {
    // The inner block closes the first channel before the second opens the same file, so the
    // sessions follow each other and do not overlap.
    Channel first;
    ASSERT_EQ(Err_None, fwsdk::telnet_open_session_transcript(first.telnet, "srv", 21, false));
    Telnet_SendLine(first.telnet, "USER first");
  }
  {
    Channel second;
    ASSERT_EQ(Err_None, fwsdk::telnet_open_session_transcript(second.telnet, "srv", 21, false));
    Telnet_SendLine(second.telnet, "USER second");
  }
  EXPECT_EQ("> USER second\r\n", read_file(cache_ + "/srv-21.log"));
}

TEST(TranscriptNames, NoCacheFolderBeforeStartUp) {
  // The buffer starts non-empty to show that a failure clears it, which leaves the caller no stale
  // path to use.
  char path[1024] = "x";
  EXPECT_EQ(Err_NotInited, fwsdk::transcript_path("h", 21, false, path));
  EXPECT_STREQ("", path);
}

// ---- Over sockets ----

struct SockChannel {
  Sock *sock = nullptr;
  Telnet *telnet = nullptr;
  SockChannel(uint16_t port, int32_t timeout_ms) {
    // A constructor cannot use ASSERT, which returns from the function. If the connection fails,
    // telnet stays null, and the tests check for that before going on.
    EXPECT_EQ(Err_None, Sock_OpenConnect("127.0.0.1", port, &sock));
    if (sock == nullptr) return;
    // The time-outs are set on the socket before the channel is opened over it, and the channel
    // has to leave them as they are.
    Sock_SetTimeouts(sock, timeout_ms, timeout_ms);
    telnet = Telnet_Open(Sock_GetStream(sock), 0);
  }
  ~SockChannel() { Telnet_Close(telnet); }
};

using Server = fwpeers::ScriptedServer;

TEST(TelnetSockets, NegotiationIsAnsweredOnTheWire) {
  // The server waits for the three bytes of the WONT answer before it looks for QUIT, so an answer
  // that is missing or held back stops the script.
  Server server({Server::send(kIAC + "\xfd\x01" + "220 Ready\r\n"), Server::expect_bytes(3),
                 Server::expect_line("QUIT"), Server::send("221 Bye\r\n")});
  SockChannel channel(server.port(), 5000);
  ASSERT_NE(nullptr, channel.telnet);
  EXPECT_EQ(channel.sock, Telnet_GetSocket(channel.telnet));
  EXPECT_EQ(Sock_GetStream(channel.sock), Telnet_GetStream(channel.telnet));
  char *message = nullptr;
  ServerReply reply{};
  ASSERT_EQ(Err_None, read_reply(channel.telnet, &message, &reply));
  EXPECT_STREQ("Ready", reply.text);
  ASSERT_EQ(Err_None, Telnet_SendLine(channel.telnet, "QUIT"));
  // Both replies are single lines, so message stays null and there is nothing to release between
  // the two reads.
  ASSERT_EQ(Err_None, read_reply(channel.telnet, &message, &reply));
  EXPECT_EQ(221, reply.reply_code);
  EXPECT_TRUE(server.finished());
  EXPECT_EQ(kIAC + "\xfc\x01" + "QUIT\r\n", server.received());
}

TEST(TelnetSockets, InjectedLineEndsSendNothing) {
  Server server({Server::expect_line("NOOP")});
  SockChannel channel(server.port(), 5000);
  ASSERT_NE(nullptr, channel.telnet);
  EXPECT_EQ(Err_Invalid, Telnet_PrintLine(channel.telnet, "CWD %s", "dir\r\nDELE secret"));
  EXPECT_EQ(Err_Invalid, Telnet_PrintLine(channel.telnet, "RETR %s", "a\nDELE b"));
  // NOOP is sent last as a marker. Once the server has it, anything the two refused commands had
  // let through would stand before it in received().
  ASSERT_EQ(Err_None, Telnet_SendLine(channel.telnet, "NOOP"));
  EXPECT_TRUE(server.finished());
  EXPECT_EQ("NOOP\r\n", server.received());
}

TEST(TelnetSockets, SilentPeerGivesTimeoutWithTheSocketsTimeOut) {
  // Silent (and connected) well past the socket's time-out.
  Server server({Server::expect_line("NOOP"), Server::delay(120s)});
  SockChannel channel(server.port(), 300);
  ASSERT_NE(nullptr, channel.telnet);
  ASSERT_EQ(Err_None, Telnet_SendLine(channel.telnet, "NOOP"));
  // The clock starts after the command has been sent, so only the wait for the reply is measured.
  auto start = std::chrono::steady_clock::now();
  char *message = nullptr;
  ServerReply reply{};
  EXPECT_EQ(Err_Timeout, read_reply(channel.telnet, &message, &reply));
  // Far below the 61 s default: the channel keeps the socket's own time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_EQ(nullptr, message);
}

TEST(TelnetSockets, CloseFromAnotherThreadEndsABlockedRead) {
  // "220-" opens a multi-line reply, so after this line the reader has to wait for another. The
  // line is 4 + 5 + 2 = 11 bytes long, the amount polled for below.
  Server server({Server::send("220-hello\r\n"), Server::delay(120s)});
  SockChannel channel(server.port(), 30000);
  ASSERT_NE(nullptr, channel.telnet);
  // The reader thread writes result and message, and this thread looks at them only after join(),
  // so they need no lock.
  Err result = Err_None;
  char *message = nullptr;
  // Polls until `holds` (a generous bound: a busy machine is slow).
  auto until = [](const std::function<bool()> &holds) {
    auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!holds() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return holds();
  };
  // The greeting waits in the socket before the reader starts ...
  ASSERT_TRUE(until([&] { return Sock_ReadAvail(channel.sock) >= 11; }));
  // Atomic because the reader thread sets it while this thread polls it.
  std::atomic<bool> greeted{false};
  fwsdk::ReplyCapture capture{
      [](void *context, const char *) { static_cast<std::atomic<bool> *>(context)->store(true); },
      &greeted};
  // While this thread is running, the test must not return early: destroying a std::thread that
  // was not joined ends the whole process. That is why the wait below uses EXPECT and not ASSERT.
  std::thread reader([&] {
    ServerReply reply{};
    result = read_reply_with(channel.telnet, &message, &reply, &capture);
  });
  // ... and the reader has read its line and is inside the read that waits
  // for the next one. (Inside the call that received the greeting, the
  // bytes are not yet the reader's: a close there cancels them with it.)
  EXPECT_TRUE(until([&] {
    // The order matters. The capture runs after the first line has been read, so a call found
    // active after that is the one waiting for the next line. The count is read under the socket's
    // own guard.
    if (!greeted) return false;
    std::lock_guard<std::mutex> lock(channel.sock->guard);
    return channel.sock->calls > 0;
  }));
  auto start = std::chrono::steady_clock::now();
  Sock_Close(Telnet_GetSocket(channel.telnet));
  reader.join();
  // Ended by the close, long before the server would have answered.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  // A close on this side gives Err_Cancel, which sets it apart from Err_Ended when the peer
  // closes. The line read before the close still comes back as the message.
  EXPECT_EQ(Err_Cancel, result);
  ASSERT_NE(nullptr, message);
  EXPECT_STREQ("hello", message);
  Memory_Delete(message);
}

TEST(TelnetPureFtpd, MultiLineGreetingIsParsed) {
  auto server = fwpeers::start_pure_ftpd();
  SockChannel channel(server->port(), 10000);
  ASSERT_NE(nullptr, channel.telnet);
  char *message = nullptr;
  ServerReply reply{};
  ASSERT_EQ(Err_None, read_reply(channel.telnet, &message, &reply));
  EXPECT_EQ('2', reply.reply_class);
  EXPECT_EQ(220, reply.reply_code);
  ASSERT_NE(nullptr, message);
  // Copied at once so that the message can be released before the checks.
  std::string text = message;
  Memory_Delete(message);
  // Reset because the next read gets this variable's address and must not find a released pointer
  // in it.
  message = nullptr;
  // The repeated "220-" must be gone from each line, while the CR LF checked next shows that the
  // greeting really had several lines joined in the message.
  EXPECT_EQ(std::string::npos, text.find("220-")) << text;
  EXPECT_NE(std::string::npos, text.find("\r\n")) << text;
  // The next exchange starts cleanly after the greeting.
  ASSERT_EQ(Err_None, Telnet_SendLine(channel.telnet, "USER anonymous"));
  ASSERT_EQ(Err_None, read_reply(channel.telnet, &message, &reply));
  // The server accepts the anonymous user without asking for a password. A greeting line left
  // unread would turn up here in place of the 230.
  EXPECT_EQ(230, reply.reply_code) << reply.text;
  Memory_Delete(message);
  ASSERT_EQ(Err_None, Telnet_SendLine(channel.telnet, "QUIT"));
  message = nullptr;
  ASSERT_EQ(Err_None, read_reply(channel.telnet, &message, &reply));
  EXPECT_EQ(221, reply.reply_code);
  Memory_Delete(message);
}

}  // namespace
