#include "browser/dde_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "browser_test_seeds.h"
#include "common/fw_test.h"

namespace {

TEST(DdeLink, ArgumentsAreWrittenAndReadByTheirCodes) {
  struct Case {
    std::vector<fwc::DdeArg> args;
    const char *item;
  } cases[] = {
      {{fwc::DdeArg::DW(4294967295u), fwc::DdeArg::DW(0)}, "4294967295,0"},
      {{fwc::DdeArg::QCS("say \"hi\", then"), fwc::DdeArg::BL(true), fwc::DdeArg::BL(false)},
       "\"say \\\"hi\\\", then\",TRUE,FALSE"},
      {{fwc::DdeArg::Empty(), fwc::DdeArg::CS("WWW_Version"), fwc::DdeArg::Empty()},
       ",WWW_Version,"},
  };
  for (const Case &c : cases) EXPECT_EQ(fwc::FormatDdeItem(c.args), c.item);

  // A quoted field holds commas and escaped quotes; fields past the end
  // and empty fields read as nothing.
  const std::string item = "\"a,\\\"b\\\"\",,17,\"\",TRUE,true,no";
  EXPECT_EQ(fwc::ReadDdeQCS(fwc::DdeField(item, 1)), "a,\"b\"");
  EXPECT_EQ(fwc::DdeField(item, 2), "");
  EXPECT_EQ(fwc::ReadDdeDW(fwc::DdeField(item, 2)), 0u);
  EXPECT_EQ(fwc::ReadDdeDW(fwc::DdeField(item, 3)), 17u);
  EXPECT_EQ(fwc::ReadDdeQCS(fwc::DdeField(item, 4)), "");
  EXPECT_TRUE(fwc::ReadDdeBL(fwc::DdeField(item, 5)));
  EXPECT_TRUE(fwc::ReadDdeBL(fwc::DdeField(item, 6)));
  EXPECT_FALSE(fwc::ReadDdeBL(fwc::DdeField(item, 7)));
  EXPECT_EQ(fwc::DdeField(item, 9), "");
}

TEST(DdeLink, OpenURLQuotesTheURLAndLeavesEmptyFieldsEmpty) {
  browser_seed::RecordingTransport transport;
  fwc::SetDdeTransport(&transport);
  {
    fwc::CDDEObject link;
    EXPECT_EQ(
        link.OpenURL("http://127.0.0.1/a\"b", "", 0xFFFFFFFF, 0, "x=1", "", link.ServiceName()),
        1u);
    ASSERT_EQ(transport.calls.size(), 1u);
    EXPECT_EQ(transport.calls[0].service, "NETSCAPE");
    EXPECT_EQ(transport.calls[0].topic, "WWW_OpenURL");
    EXPECT_EQ(transport.calls[0].item,
              "\"http://127.0.0.1/a\\\"b\",,4294967295,0,\"x=1\",," + link.ServiceName());
  }
  fwc::SetDdeTransport(nullptr);
  // Without a transport every call answers 0.
  fwc::CDDEObject alone;
  EXPECT_EQ(alone.Version(), 0u);
  EXPECT_EQ(alone.Activate(0xFFFFFFFF, 0), 0u);
}

TEST(DdeLink, TwoLinksTakeTheNextServiceNumbers) {
  EXPECT_EQ(fwc::LiveDdeObjects(), 0);
  auto first = std::make_unique<fwc::CDDEObject>();
  auto second = std::make_unique<fwc::CDDEObject>();
  const std::string a = first->ServiceName(), b = second->ServiceName();
  ASSERT_EQ(a.rfind("NSTEST", 0), 0u);
  EXPECT_EQ(std::stoul(b.substr(6)), std::stoul(a.substr(6)) + 1);
  EXPECT_TRUE(fwc::DdeServiceKnown(a));
  EXPECT_FALSE(fwc::DdeServiceKnown("NETSCAPE"));
  first.reset();
  EXPECT_EQ(fwc::LiveDdeObjects(), 1);
  EXPECT_FALSE(fwc::DdeServiceKnown(a));
  EXPECT_TRUE(fwc::DdeServiceKnown(b));
  second.reset();
  EXPECT_EQ(fwc::LiveDdeObjects(), 0);
}

TEST(DdeLink, TheServerAnswersTheBrowsersTopics) {
  fwtest::take_debug_output();
  // Requests: binary answers for DW and BL, text with its NUL otherwise.
  uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  fwc::DdeServerReply open =
      fwc::AnswerDdeRequest("WWW_OpenURL", "\"http://127.0.0.1/x\",,4294967295,0,,,NSTEST1");
  ASSERT_TRUE(open.answered);
  ASSERT_EQ(open.data.size(), 4u);
  uint32_t stamp;
  std::memcpy(&stamp, open.data.data(), 4);
  EXPECT_GE(stamp, before);
  EXPECT_EQ(fwc::AnswerDdeRequest("WWW_Alert", "\"m\",1,0").data, fwc::DdeBinaryDW(0));
  EXPECT_EQ(fwc::AnswerDdeRequest("WWW_MakingProgress", "1,\"m\",5").data, fwc::DdeBinaryBL(false));
  fwc::DdeServerReply viewer = fwc::AnswerDdeRequest("WWW_QueryViewer", "\"u\",\"text/plain\"");
  ASSERT_TRUE(viewer.answered);
  ASSERT_FALSE(viewer.data.empty());
  EXPECT_EQ(viewer.data.back(), '\0');
  std::string file = fwc::ReadDdeQCS(viewer.data.substr(0, viewer.data.size() - 1));
  EXPECT_NE(file.find("/nstest"), std::string::npos) << file;
  EXPECT_EQ(file.rfind(fwtest::sandbox(), 0), 0u) << "in the temporary folder: " << file;
  EXPECT_EQ(fwtest::take_debug_output().find("Unknown"), std::string::npos);

  EXPECT_FALSE(fwc::AnswerDdeRequest("WWW_Version", "WWW_Version").answered);
  EXPECT_NE(fwtest::take_debug_output().find("Unknown DDE request received"), std::string::npos);

  // Pokes: the acknowledged topics, and WWW_Exit is not one of them.
  for (const char *topic : {"WWW_EndProgress", "WWW_SetProgressRange", "WWW_URLEcho",
                            "WWW_ViewDocFile", "WWW_WindowChange"})
    EXPECT_TRUE(fwc::AcceptDdePoke(topic, "1,2")) << topic;
  EXPECT_EQ(fwtest::take_debug_output().find("Unknown"), std::string::npos);
  EXPECT_FALSE(fwc::AcceptDdePoke("WWW_Exit", "WWW_Exit"));
  EXPECT_NE(fwtest::take_debug_output().find("Unknown DDE poke received"), std::string::npos);
}

TEST(DdeLink, ErrorNamesAndTopics) {
  EXPECT_STREQ(fwc::DdeErrorName(0x4000), "ADVACKTIMEOUT");
  EXPECT_STREQ(fwc::DdeErrorName(0x400E), "SERVER_DIED");
  EXPECT_STREQ(fwc::DdeErrorName(0x4011), "UNFOUND_QUEUE_ID");
  EXPECT_STREQ(fwc::DdeErrorName(0x4012), "Uknown Error");
  EXPECT_STREQ(fwc::DdeErrorName(0), "Uknown Error");
  EXPECT_EQ(fwc::DdeTopicOfName("WWW_OpenURL"), fwc::kWwwOpenURL);
  EXPECT_EQ(fwc::DdeTopicOfName("WWW_WindowChange"), 26);
  EXPECT_EQ(fwc::DdeTopicOfName("www_openurl"), -1);
  EXPECT_STREQ(fwc::DdeTopicName(fwc::kWwwVersion), "WWW_Version");
}

}  // namespace
