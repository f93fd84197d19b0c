// The remote transfer service client against a fake service: the open and
// request bytes on the wire, request ids after failures, stray frames, the
// caches, and events, including events for a transfer deleted meanwhile.
#include <fwsdk/Flux.h>
#include <fwsdk/OS.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "peers/flux_service_fake.h"

namespace {

using fwpeers::FluxServiceFake;
using Reply = FluxServiceFake::Reply;
using Request = FluxServiceFake::Request;

constexpr uint32_t kNewId = 0xFFFFFFFFu;
constexpr uint32_t kServiceId = 42;

std::string B16(uint16_t v) { return FluxServiceFake::be16(v); }
std::string B32(uint32_t v) { return FluxServiceFake::be32(v); }
std::string Text(const std::string &s) { return FluxServiceFake::text(s); }

// What the callbacks saw; the callbacks take no context of their own.
struct Seen {
  std::vector<std::string> calls;
  Flux *flux = nullptr;
  std::string name_in_callback;
};
Seen g_seen;

void Changed(Flux *flux, uintptr_t data) {
  g_seen.calls.push_back("changed " + std::to_string(data));
  g_seen.flux = flux;
}
void Invalidated(Flux *flux, uintptr_t, uint32_t mask) {
  g_seen.calls.push_back("invalidated " + std::to_string(mask));
  g_seen.name_in_callback = Flux_GetName(flux);  // a request from a callback
}
uint32_t Question(const char *first, const char *second) {
  g_seen.calls.push_back(std::string("question ") + first + "|" + (second ? second : "(null)"));
  return 5;
}
void Closed(const FluxClientEvent *event) {
  g_seen.calls.push_back("closed " + std::to_string(event->serial));
}

class FluxService : public ::testing::Test {
 protected:
  void SetUp() override { g_seen = Seen{}; }
  void TearDown() override {
    Flux_Delete(flux_);
    FluxClient_Close(client_);
  }

  // Opens a client as user "u" with password "pw".
  void Open(FluxServiceFake &fake, Err expected = Err_None) {
    std::string text = "ftp://u:pw@127.0.0.1:" + std::to_string(fake.port());
    URLData *server = nullptr;
    ASSERT_EQ(Err_None, URL_NewData(text.c_str(), &server));
    FluxClientCallbacks callbacks{};
    callbacks.question = Question;
    callbacks.changed = Changed;
    callbacks.invalidated = Invalidated;
    callbacks.closed = Closed;
    EXPECT_EQ(expected, FluxClient_Open(server, sizeof callbacks, &callbacks, &client_));
    Memory_Delete(server);
  }
  void New() { ASSERT_EQ(Err_None, Flux_New(client_, "ftp://h/f", "file:///C|/f", 5, &flux_)); }

  // Runs the event loop until a round delivers something (a callback, an
  // error, the close), for at most two minutes: what the fake sent reaches
  // the client whenever the machine gets to it, and a round with nothing
  // waiting answers 0 and delivers nothing. The last round's result.
  Err LoopUntilDelivered() {
    const size_t seen = g_seen.calls.size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      Err result = FluxClient_EventLoop(client_);
      if (result != Err_None || g_seen.calls.size() != seen ||
          std::chrono::steady_clock::now() > deadline)
        return result;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // A service that gives new transfers kServiceId and answers the name.
  static Reply Usual(const Request &request) {
    Reply reply;
    if (request.type == 128) reply.flux_id = kServiceId;
    if (request.type == 140) reply.results = Text("job");
    if (request.type == 152) reply.results = B32(777);
    return reply;
  }

  FluxClient *client_ = nullptr;
  Flux *flux_ = nullptr;
};

TEST_F(FluxService, OpenAndRequestsHaveTheirWireBytes) {
  FluxServiceFake fake(Usual);
  Open(fake);
  ASSERT_NE(nullptr, client_);
  EXPECT_EQ(B16(240) + B32(4 + 6 + 7) + B32(1) + B32(2) + std::string("u\0", 2) + B32(3) +
                std::string("pw\0", 3),
            fake.open_bytes());
  New();
  ASSERT_NE(nullptr, flux_);
  EXPECT_STREQ("job", Flux_GetName(flux_));
  ASSERT_TRUE(Flux_SetSourceUser(flux_, "al", nullptr) == Err_None);
  std::vector<Request> requests = fake.requests();
  ASSERT_EQ(3u, requests.size());
  std::string create_body =
      B32(1) + B32(kNewId) + Text("ftp://h/f") + Text("file:///C|/f") + B32(5);
  EXPECT_EQ(B16(128) + B32(static_cast<uint32_t>(create_body.size())) + create_body,
            requests[0].raw);
  // The service's id is the transfer's from then on.
  EXPECT_EQ(B16(140) + B32(8) + B32(2) + B32(kServiceId), requests[1].raw);
  EXPECT_EQ(Text("al") + Text(""), requests[2].arguments);
  EXPECT_EQ(3u, requests[2].id);
}

TEST_F(FluxService, ARefusedOpenGivesTheServicesError) {
  FluxServiceFake fake(Usual, Err_NoAccess);
  Open(fake, Err_NoAccess);
  EXPECT_EQ(nullptr, client_);
}

TEST_F(FluxService, RequestIdsMoveOnAfterAFailureAndTheStreamStaysInStep) {
  struct Case {
    const char *what;
    Reply first;
    Err expected;
  } cases[] = {
      {"the service refuses", Reply{Err_NotFound, kNewId, "", -1, "", true}, Err_NotFound},
      {"the reply names another request", Reply{0, kNewId, B32(1), 9, "", true}, Err_System},
      {"a frame of a type not expected comes first",
       Reply{0, kNewId, B32(1), -1, FluxServiceFake::message(77, "stray bytes"), true}, Err_System},
  };
  for (const Case &c : cases) {
    int calls = 0;
    FluxServiceFake fake([&](const Request &request) {
      Reply reply = Usual(request);
      if (request.type == 144 && calls++ == 0) return c.first;
      if (request.type == 144) reply.results = B32(31);
      return reply;
    });
    Open(fake);
    New();
    EXPECT_EQ(0xFFFFFFFFu, Flux_GetFlags(flux_)) << c.what;
    EXPECT_EQ(31u, Flux_GetFlags(flux_)) << c.what;
    std::vector<Request> requests = fake.requests();
    ASSERT_EQ(3u, requests.size()) << c.what;
    EXPECT_EQ(2u, requests[1].id) << c.what;
    EXPECT_EQ(3u, requests[2].id) << c.what;
    Flux_Delete(flux_);
    flux_ = nullptr;
    FluxClient_Close(client_);
    client_ = nullptr;
  }
}

TEST_F(FluxService, CachedValuesAreFetchedOnceAndAgainAfterAChange) {
  FluxServiceFake fake(Usual);
  Open(fake);
  New();
  EXPECT_STREQ("job", Flux_GetName(flux_));
  EXPECT_STREQ("job", Flux_GetName(flux_));
  EXPECT_EQ(1, fake.count(140));
  EXPECT_EQ(Err_None, Flux_SetName(flux_, "other"));
  EXPECT_EQ(Text("other"), fake.requests().back().arguments);
  Flux_GetName(flux_);
  EXPECT_EQ(2, fake.count(140));
  EXPECT_EQ(777u, Flux_GetSize(flux_));
  EXPECT_EQ(Err_None, Flux_SetSize(flux_, 5));
  EXPECT_EQ(777u, Flux_GetSize(flux_));
  EXPECT_EQ(2, fake.count(152));
}

TEST_F(FluxService, EventsReachTheirCallbacksAndAnswersGoBack) {
  FluxServiceFake fake(Usual);
  Open(fake);
  New();
  Flux_SetMethodData(flux_, 9);
  EXPECT_STREQ("job", Flux_GetName(flux_));
  std::string two_texts = std::string("first") + '\0' + "second";
  fake.send(FluxServiceFake::event(false, 1, 2, kServiceId, 0, 0, "") +
            FluxServiceFake::event(false, 2, 3, kServiceId, FluxHave_Name, 0, "") +
            FluxServiceFake::event(true, 3, 4, kServiceId, 0, 0, "asked") +
            FluxServiceFake::event(true, 4, 0, 0, 0, 0, two_texts));
  // One event reaching a callback per loop; the ask without callback is
  // answered 0 on the way. The four came in one piece: once the first is
  // there, the others are too.
  EXPECT_EQ(Err_None, LoopUntilDelivered());
  ASSERT_EQ(1u, g_seen.calls.size());
  EXPECT_EQ(Err_None, FluxClient_EventLoop(client_));
  EXPECT_EQ(Err_None, FluxClient_EventLoop(client_));
  EXPECT_EQ((std::vector<std::string>{"changed 9", "invalidated 1", "question first|second"}),
            g_seen.calls);
  EXPECT_EQ(flux_, g_seen.flux);
  // The name was dropped before the callback, which fetched it again.
  EXPECT_EQ("job", g_seen.name_in_callback);
  EXPECT_EQ(2, fake.count(140));
  ASSERT_TRUE(fake.wait([&] { return fake.answers().size() == 2; }));
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}, {4, 5}}), fake.answers());

  fake.send(FluxServiceFake::event(false, 5, 7, 0, 0, 0, "bye"));
  EXPECT_EQ(Err_Cancel, LoopUntilDelivered());
  EXPECT_EQ("closed 5", g_seen.calls.back());
  EXPECT_EQ(Err_Cancel, FluxClient_EventLoop(client_));
}

TEST_F(FluxService, AnEventForADeletedTransferIsDroppedSafely) {
  // The event arrives while a request waits for its reply, so it is queued
  // before the transfer is deleted and delivered after.
  FluxServiceFake fake([](const Request &request) {
    Reply reply = Usual(request);
    if (request.type == 152)
      reply.before = FluxServiceFake::event(false, 1, 2, kServiceId, 0, 0, "") +
                     FluxServiceFake::event(true, 2, 4, kServiceId, 0, 0, "still there?");
    return reply;
  });
  Open(fake);
  New();
  EXPECT_EQ(777u, Flux_GetSize(flux_));
  Flux_Delete(flux_);
  flux_ = nullptr;
  EXPECT_EQ(Err_None, FluxClient_EventLoop(client_));
  EXPECT_TRUE(g_seen.calls.empty());
  ASSERT_TRUE(fake.wait([&] { return fake.answers().size() == 1; }));
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}}), fake.answers());
}

TEST_F(FluxService, AStrayMessageInTheEventLoopIsSkippedWhole) {
  FluxServiceFake fake(Usual);
  Open(fake);
  New();
  fake.send(FluxServiceFake::message(2, B32(99) + B32(kServiceId) + B32(0) + "late") +
            FluxServiceFake::event(false, 1, 2, kServiceId, 0, 0, ""));
  EXPECT_EQ(Err_System, LoopUntilDelivered());
  EXPECT_TRUE(g_seen.calls.empty()) << "the stray message ended the first round";
  EXPECT_EQ(Err_None, FluxClient_EventLoop(client_));
  EXPECT_EQ((std::vector<std::string>{"changed 0"}), g_seen.calls);
  EXPECT_STREQ("job", Flux_GetName(flux_));
}

TEST_F(FluxService, CloseIsSentAndTransfersLeftOverNoLongerReachTheConnection) {
  FluxServiceFake fake(Usual);
  Open(fake);
  New();
  FluxClient_Close(client_);
  client_ = nullptr;
  EXPECT_TRUE(fake.wait([&] { return fake.closed(); }));
  EXPECT_EQ(Err_NotInited, Flux_Stop(flux_));
}

}  // namespace
