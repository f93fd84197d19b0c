// URL and Proxy records through the serializer: round trips, stored bytes,
// older and newer record versions, refused records.
#include <fwsdk/Crypt.h>
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>
#include <fwsdk/URL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/record_bytes.h"

namespace {

using fwtest::Bytes;
using fwtest::Contains;
using fwtest::Record;

int WriteURL(Traverse *t, void *data) { return Traverse_URLData(t, static_cast<URLData **>(data)); }
int WriteProxy(Traverse *t, void *data) { return Traverse_Proxy(t, static_cast<Proxy **>(data)); }

Err Write(TraverseProc proc, void *data, Bytes *out) {
  return fwtest::WriteRecord(proc, data, out);
}
Err Read(const Bytes &bytes, TraverseProc proc, void *data) {
  return fwtest::ReadRecord(bytes, proc, data);
}

TEST(URLPersist, RecordsRoundTrip) {
  const char *texts[] = {"ftp://joe:p%40ss@ftp.example.com:2121/dir/f.txt", "http://host:8080",
                         "file:///C|/dir/x", "mailto:a@mail.example"};
  for (const char *text : texts) {
    URLData *data = nullptr;
    ASSERT_EQ(URL_NewData(text, &data), 0) << text;
    Bytes bytes;
    ASSERT_EQ(Write(WriteURL, &data, &bytes), 0) << text;
    URLData *back = nullptr;
    ASSERT_EQ(Read(bytes, WriteURL, &back), 0) << text;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(URL_CompareData(data, back), 0) << text;
    EXPECT_EQ(back->port, data->port);
    Memory_Delete(back);
    Memory_Delete(data);
  }
}

TEST(URLPersist, StoredLayoutWritesNullTextsEmpty) {
  URLData *data = nullptr;
  ASSERT_EQ(URL_NewData("http://h:81", &data), 0);
  Bytes bytes;
  ASSERT_EQ(Write(WriteURL, &data, &bytes), 0);
  Bytes expected = Record{}.text("http").text("").text("").text("h").u32(81).text("").bytes;
  EXPECT_EQ(bytes, expected);
  Memory_Delete(data);
}

TEST(URLPersist, RecordsWithoutSchemeOrWithoutHostAndPathAreRefused) {
  struct Case {
    Bytes bytes;
    Err expected;
  } cases[] = {
      {Record{}.text("").text("").text("").text("h").u32(21).text("/x").bytes, Err_Invalid},
      {Record{}.text("ftp").text("u").text("").text("").u32(21).text("").bytes, Err_Invalid},
      {Record{}.text("file").text("").text("").text("").u32(0).text("/C|/x").bytes, Err_None},
      {Record{}.text("ftp").text("").bytes, Err_Ended},  // cut short
  };
  for (const Case &c : cases) {
    URLData *back = reinterpret_cast<URLData *>(1);
    Err result = Read(c.bytes, WriteURL, &back);
    if (c.expected == Err_Ended) {
      EXPECT_NE(result, 0);
    } else {
      EXPECT_EQ(result, c.expected);
    }
    if (result != 0) {
      EXPECT_EQ(back, nullptr);
    } else {
      Memory_Delete(back);
    }
  }
}

TEST(URLPersist, StructReadsIntoTheCallersBuffer) {
  Bytes bytes = Record{}.text("ftp").text("").text("").text("h").u32(21).text("/p").bytes;
  Stream *memory = MemoryStream_New(static_cast<uint32_t>(bytes.size()), bytes.data());
  Traverse *t = Traverse_New(TraverseOrder_Native, Stream_Reference(memory));
  Traverse_SetMode(t, TraverseMode_Read);
  char buffer[5 * URL_TEXT_SIZE];
  char *cursor = buffer;
  URLData data;
  EXPECT_EQ(Traverse_URLDataStruct(t, &cursor, &data), 0);
  EXPECT_EQ(data.scheme, buffer);
  EXPECT_EQ(data.user, nullptr);
  EXPECT_STREQ(data.host, "h");
  EXPECT_STREQ(data.path, "/p");
  EXPECT_EQ(cursor, buffer + 4 + 2 + 3);
  Traverse_Delete(t);
  Stream_Delete(memory);
}

class ProxyPersist : public ::testing::Test {
 protected:
  Proxy *proxy = Proxy_New();
  void TearDown() override { Proxy_Delete(proxy); }
};

TEST_F(ProxyPersist, RecordRoundTripsWithoutExclusions) {
  Proxy_SetEnabled(proxy, 1);
  ASSERT_EQ(Proxy_SetServer(proxy, 0, "web.proxy", 3128), 0);
  ASSERT_EQ(Proxy_SetServer(proxy, 1, "fire.wall", 21), 0);
  ASSERT_EQ(Proxy_SetServer(proxy, 2, "socks.proxy", 1080), 0);
  ASSERT_EQ(Proxy_SetUser(proxy, 1, "fireuser", "fire-secret"), 0);
  ASSERT_EQ(Proxy_SetUser(proxy, 2, "sockuser", "sock-secret"), 0);
  Proxy_SetFlags(proxy, 1, ProxyFirewall_UserAtHostAccount);
  ASSERT_EQ(Proxy_SetExclusions(proxy, "intranet"), 0);

  Bytes bytes;
  ASSERT_EQ(Write(WriteProxy, &proxy, &bytes), 0);
  // The password is stored as its scrambled text only.
  char scrambled[FWSDK_STANDARD_KEY_BUFFER];
  ASSERT_GT(StandardKey_Crypt("fire-secret", scrambled), 0);
  EXPECT_TRUE(Contains(bytes, scrambled));
  EXPECT_FALSE(Contains(bytes, "fire-secret"));
  EXPECT_FALSE(Contains(bytes, "intranet"));
  Bytes head = Record{}.u32(fwsdk::tag("pxdt")).u32(2).u8(1).u32(3).bytes;
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

  Proxy *back = nullptr;
  ASSERT_EQ(Read(bytes, WriteProxy, &back), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Proxy_IsEnabled(back), 1);
  const char *names[] = {"web.proxy", "fire.wall", "socks.proxy"};
  const int ports[] = {3128, 21, 1080};
  for (int slot = 0; slot < 3; ++slot) {
    const char *server = nullptr;
    int port = 0;
    EXPECT_EQ(Proxy_GetAddress(back, slot, &server, &port), 1);
    EXPECT_STREQ(server, names[slot]);
    EXPECT_EQ(port, ports[slot]);
  }
  char user[PROXY_USER_SIZE];
  char password[PROXY_USER_SIZE];
  ASSERT_EQ(Proxy_GetUser(back, 1, user, password), 0);
  EXPECT_STREQ(user, "fireuser");
  EXPECT_STREQ(password, "fire-secret");
  EXPECT_EQ(Proxy_GetFlags(back, 1), ProxyFirewall_UserAtHostAccount);
  // No exclusions came back: the intranet host now goes through the proxy.
  EXPECT_EQ(Proxy_CheckAddress(back, 0, "files.intranet.test", 80, nullptr, nullptr), 1);
  // A record read back is an ordinary shared record.
  Proxy_Reference(back);
  Proxy_Delete(back);
  Proxy_Delete(back);
}

Record SlotV1(Record r, const std::string &server, uint32_t port) {
  return r.text(server).u32(port).text("u").text("");
}

TEST_F(ProxyPersist, VersionOneHasNoFlagsAndExtraSlotsAreSkipped) {
  Record r;
  r.u32(fwsdk::tag("pxdt")).u32(1).u8(1).u32(4);
  r = SlotV1(r, "a", 1);
  r = SlotV1(r, "b", 2);
  r = SlotV1(r, "c", 3);
  r = SlotV1(r, "d", 4);
  Proxy *back = nullptr;
  ASSERT_EQ(Read(r.bytes, WriteProxy, &back), 0);
  ASSERT_NE(back, nullptr);
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(Proxy_GetFlags(back, slot), 0);
  const char *server = nullptr;
  int port = 0;
  Proxy_GetAddress(back, 2, &server, &port);
  EXPECT_STREQ(server, "c");
  EXPECT_EQ(port, 3);
  Proxy_Delete(back);
}

TEST_F(ProxyPersist, NewerVersionWrongTagAndBadPortsAreRefused) {
  struct Case {
    Bytes bytes;
    Err expected;
  } cases[] = {
      {Record{}.u32(fwsdk::tag("pxdt")).u32(3).u8(0).u32(0).bytes, Err_NotFound},
      {Record{}.u32(fwsdk::tag("urld")).u32(2).u8(0).u32(0).bytes, Err_NotFound},
      {SlotV1(Record{}.u32(fwsdk::tag("pxdt")).u32(1).u8(1).u32(1), "h", 70000).bytes, Err_Invalid},
  };
  for (const Case &c : cases) {
    Proxy *back = reinterpret_cast<Proxy *>(1);
    EXPECT_EQ(Read(c.bytes, WriteProxy, &back), c.expected);
    EXPECT_EQ(back, nullptr);  // freed by the failed traversal
  }
  // A forged slot count ends at the end of the data, quickly.
  Proxy *back = nullptr;
  Bytes forged = Record{}.u32(fwsdk::tag("pxdt")).u32(2).u8(1).u32(0xFFFFFFFF).bytes;
  EXPECT_NE(Read(forged, WriteProxy, &back), 0);
  EXPECT_EQ(back, nullptr);
}

TEST_F(ProxyPersist, NewAndDeleteModes) {
  Proxy *made = nullptr;
  ASSERT_EQ(Traverse_DataNew(nullptr, WriteProxy, &made), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Proxy_IsEnabled(made), 0);
  ASSERT_EQ(Traverse_DataDelete(nullptr, WriteProxy, &made), 0);
  EXPECT_EQ(made, nullptr);
}

}  // namespace
