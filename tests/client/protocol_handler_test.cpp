/*
 * Drives the object through which a browser asks whether a URL can be handled and then has it
 * opened. A test makes a factory with callbacks that record into a Calls, creates dispatch objects
 * from it and invokes them by dispid. The result of a check is remembered beyond the object that
 * made it and goes along with the next open, so the order of calls matters.
 */
#include "browser/protocol_handler.h"

#include <gtest/gtest.h>

namespace {

// The callbacks keep a reference to this record, so it has to outlive the factory made with it.
struct Calls {
  std::vector<std::string> checked, opened;
  std::vector<int> open_words;
  int answer = 2;
};

// Without with_check the check stays an empty function, which stands for a handler that has none.
std::unique_ptr<fwc::CAutomationClassFactory> factory_for(Calls &calls, bool with_check = true) {
  fwc::ProtocolCheck check;
  if (with_check)
    check = [&calls](const std::string &user, const std::string &url) {
      EXPECT_EQ(user, "netscape");
      calls.checked.push_back(url);
      return calls.answer;
    };
  return std::make_unique<fwc::CAutomationClassFactory>(
      "netscape", check, [&calls](const std::string &, const std::string &url, int word) {
        calls.opened.push_back(url);
        calls.open_words.push_back(word);
      });
}

TEST(ProtocolHandler, CheckThenOpenWithTheLastCheckResult) {
  // The browser only learns yes or no, so 2 and 1 both become 1, but the open callback gets the
  // original number.
  struct Case {
    int answer;
    int16_t result;
  } cases[] = {{2, 1}, {1, 1}, {0, 0}};
  for (const Case &c : cases) {
    Calls calls;
    calls.answer = c.answer;
    auto factory = factory_for(calls);
    std::shared_ptr<fwc::CAutomationDispatch> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, "IDispatch", &object), fwc::HandlerResult::kOk);
    int16_t result = -1;
    EXPECT_EQ(object->Invoke(fwc::kDispidCheck, {"ftp://127.0.0.1/a.zip"}, &result),
              fwc::HandlerResult::kOk);
    EXPECT_EQ(result, c.result);
    // The open of another object made later still gets the word of the
    // last check: it is shared.
    std::shared_ptr<fwc::CAutomationDispatch> other;
    ASSERT_EQ(factory->CreateInstance(nullptr, "IUnknown", &other), fwc::HandlerResult::kOk);
    other->Invoke(fwc::kDispidOpen, {"ftp://127.0.0.1/a.zip"}, nullptr);
    EXPECT_EQ(calls.checked, std::vector<std::string>{"ftp://127.0.0.1/a.zip"});
    EXPECT_EQ(calls.open_words, std::vector<int>{c.answer});
  }
}

TEST(ProtocolHandler, OtherDispidsLongURLsAndRefusedRequests) {
  Calls calls;
  auto factory = factory_for(calls);
  std::shared_ptr<fwc::CAutomationDispatch> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, "IDispatch", &object), fwc::HandlerResult::kOk);
  // The 7 is a marker: a dispid that is not known succeeds without touching the result or calling
  // back.
  int16_t result = 7;
  EXPECT_EQ(object->Invoke(3, {"ftp://127.0.0.1/x"}, &result), fwc::HandlerResult::kOk);
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(calls.checked.empty());
  EXPECT_TRUE(calls.opened.empty());

  // The URL has 16 + 300 = 316 characters; both callbacks must receive just the first 255.
  const std::string long_url = "ftp://127.0.0.1/" + std::string(300, 'n');
  object->Invoke(fwc::kDispidCheck, {long_url}, &result);
  object->Invoke(fwc::kDispidOpen, {long_url}, nullptr);
  ASSERT_EQ(calls.checked.size(), 1u);
  EXPECT_EQ(calls.checked[0], long_url.substr(0, 255));
  EXPECT_EQ(calls.opened[0], long_url.substr(0, 255));

  // Any non-null outer pointer asks for aggregation, which is refused, and the output pointer
  // stays null.
  int outer = 0;
  std::shared_ptr<fwc::CAutomationDispatch> aggregated;
  EXPECT_EQ(factory->CreateInstance(&outer, "IDispatch", &aggregated),
            fwc::HandlerResult::kNoAggregation);
  EXPECT_EQ(aggregated, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, "IClassFactory", &aggregated),
            fwc::HandlerResult::kNoInterface);
  EXPECT_EQ(aggregated, nullptr);
  EXPECT_EQ(factory->QueryInterface("IDispatch"), fwc::HandlerResult::kNoInterface);
  EXPECT_EQ(factory->QueryInterface("IClassFactory"), fwc::HandlerResult::kOk);
  EXPECT_EQ(factory->references(), 1);
  EXPECT_EQ(object->GetTypeInfo(1), fwc::HandlerResult::kBadIndex);
}

TEST(ProtocolHandler, WithoutACheckEveryURLIsAccepted) {
  Calls calls;
  fwc::SetProtocolHandler(factory_for(calls, false));
  EXPECT_TRUE(fwc::DispatchBrowserURL("qrt://127.0.0.1/b.bin"));
  EXPECT_EQ(calls.opened, std::vector<std::string>{"qrt://127.0.0.1/b.bin"});
  // Taking the handler out again also keeps the global one from holding a reference to the local
  // record after the test.
  fwc::SetProtocolHandler(nullptr);
  EXPECT_FALSE(fwc::DispatchBrowserURL("qrt://127.0.0.1/b.bin"));
}

}  // namespace
