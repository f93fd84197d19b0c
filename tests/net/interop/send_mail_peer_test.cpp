// The SMTP greeting against a real mail server (aiosmtpd).
#include <fwsdk/SendMail.h>
#include <gtest/gtest.h>

#include "peers/real_peers.h"

namespace {

TEST(SendMailPeer, AiosmtpdAcceptsTheGreeting) {
  auto server = fwpeers::start_aiosmtpd();
  SendMail *mail = nullptr;
  ASSERT_EQ(Err_None, SendMail_Open("127.0.0.1", server->port(), 0, &mail));
  EXPECT_NE(nullptr, mail);
  SendMail_Close(mail);
  // The server takes a second client after the first has gone.
  mail = nullptr;
  ASSERT_EQ(Err_None, SendMail_Open("127.0.0.1", server->port(), 0, &mail));
  SendMail_Close(mail);
}

}  // namespace
