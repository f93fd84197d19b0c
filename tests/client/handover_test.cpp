#include "core/handover.h"

#include <gtest/gtest.h>

namespace {

using fwc::FrameKind;
using fwc::HandoverMessage;

TEST(Handover, RequestValuesAlwaysAndWhenSet) {
  fwc::CommandLineOptions plain = fwc::ParseOptions({});
  EXPECT_EQ(fwc::SaveCommandLineInfo(plain),
            (fwc::NamedValues{
                {"m_bShowSplash", 1}, {"m_nShellCommand", 0}, {"m_tCmdlineEnableLogging", -1}}));

  fwc::CommandLineOptions o =
      fwc::ParseOptions({"ftp://h/f", "/hidden", "/statusBAT", "/tmp/s.bat", "/prefRetries", "9",
                         "/log", "/quitWhenDone", "/explore", "X", "/deleteAllSent"});
  EXPECT_EQ(fwc::SaveCommandLineInfo(o),
            (fwc::NamedValues{{"m_bShowSplash", 1},
                              {"m_nShellCommand", 1},
                              {"m_tCmdlineEnableLogging", 1},
                              {"m_strFileName", std::string("ftp://h/f")},
                              {"m_bCmdLineStartHidden", 1},
                              {"m_strCmdlineStatusBAT", std::string("/tmp/s.bat")},
                              {"m_strCmdlinePrefRetries", std::string("9")},
                              {"m_bCmdlineQuitWhenDone", 1}}));
}

TEST(Handover, LoadingARequestReplacesEveryOption) {
  fwc::CommandLineOptions o =
      fwc::ParseOptions({"a b", "/prefASCExt", ".txt", "/Progress", "/prefFireType", "3"});
  fwc::CommandLineOptions back = fwc::LoadCommandLineInfo(fwc::SaveCommandLineInfo(o));
  EXPECT_EQ(back.file_name, "a b");
  EXPECT_EQ(back.shell_command, 1);
  EXPECT_EQ(back.value(fwc::kSwitchPrefASCExt), ".txt");
  EXPECT_EQ(back.value(fwc::kSwitchPrefFireType), "3");
  EXPECT_TRUE(back.has(fwc::kSwitchProgress));
  EXPECT_FALSE(back.has(fwc::kSwitchHidden));
  EXPECT_EQ(back.log, -1);

  // Missing values take the defaults; values of the wrong type count as
  // missing.
  fwc::CommandLineOptions defaults = fwc::LoadCommandLineInfo(
      {{"m_nShellCommand", std::string("0")}, {"m_bCmdLineStartHidden", std::string("1")}});
  EXPECT_TRUE(defaults.show_splash);
  EXPECT_EQ(defaults.shell_command, 1);
  EXPECT_EQ(defaults.log, -1);
  EXPECT_FALSE(defaults.has(fwc::kSwitchHidden));
}

TEST(Handover, FramesRoundTripWhetherWholeOrByteByByte) {
  std::vector<HandoverMessage> messages(5);
  messages[0].kind = FrameKind::kRequest;
  messages[0].values = {{"m_nShellCommand", -3}, {"m_strFileName", std::string("a\0b", 3)}};
  messages[1].kind = FrameKind::kExplore;
  messages[1].text = "My Site";
  messages[2].kind = FrameKind::kPurge;
  messages[2].received = 1;
  messages[2].number = 0;
  messages[3].kind = FrameKind::kCommand;
  messages[3].number = fwc::kCommandUninstall;
  messages[4].kind = FrameKind::kAck;
  messages[4].number = -1;
  std::string stream;
  for (const HandoverMessage &m : messages) stream += fwc::EncodeFrame(m);

  fwc::FrameReader whole;
  whole.Append(stream.data(), stream.size());
  for (const HandoverMessage &m : messages) EXPECT_EQ(whole.Next(), m);
  EXPECT_FALSE(whole.Next());

  fwc::FrameReader bytes;
  std::vector<HandoverMessage> got;
  for (char c : stream) {
    bytes.Append(&c, 1);
    while (auto m = bytes.Next()) got.push_back(*m);
  }
  EXPECT_EQ(got, messages);
  EXPECT_FALSE(bytes.failed());
}

TEST(Handover, MalformedFramesAndOverlongNamesAreRefused) {
  HandoverMessage explore;
  explore.kind = FrameKind::kExplore;
  explore.text = std::string(fwc::kExploreNameLimit + 1, 'n');
  EXPECT_EQ(fwc::EncodeFrame(explore), "");
  explore.text.pop_back();
  EXPECT_NE(fwc::EncodeFrame(explore), "");

  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"zero length", std::string("\0\0\0\0", 4)},
      {"over the limit", std::string("\xff\xff\xff\x7f", 4)},
      {"unknown kind", std::string("\1\0\0\0\x09", 5)},
      {"text past the payload", std::string("\6\0\0\0\2\x10\0\0\0x", 10)},
      {"trailing bytes", std::string("\6\0\0\0\4\1\0\0\0\0", 10)},
      {"purge flag above 1", std::string("\6\0\0\0\3\2\0\0\0\0", 10)},
  };
  for (const Case &c : cases) {
    fwc::FrameReader reader;
    reader.Append(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(reader.Next()) << c.what;
    EXPECT_TRUE(reader.failed()) << c.what;
  }
}

}  // namespace
