// Listing lines to listed objects: every line form servers send, split by
// the browser's listing rules (its ConfigSpec), and the raw listings of the FTP servers the
// project is tested against; the names that must never reach a path; the
// long form of local listings read back whole.
#include "engine/browser/flux_listing.h"

#include <fwsdk/Config.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/fw_test.h"

namespace {

using fwsdk::FluxListedEntry;

// Splits one line the way the browser's listing does.
class ListingReader {
 public:
  ListingReader() : spec_(fwsdk::flux_new_listing_spec()) {}
  ~ListingReader() { ConfigSpec_Delete(spec_); }

  // The entries of a listing text; lines the listing rules (its ConfigSpec) rejects are dropped.
  std::vector<FluxListedEntry> read(const std::string &text) {
    Config *config = Config_New(spec_);
    Stream *memory = MemoryStream_New(static_cast<uint32_t>(text.size()), text.data());
    EXPECT_EQ(Err_None, Config_ReadStream(config, memory));
    Stream_Delete(memory);
    std::vector<FluxListedEntry> out;
    for (ConfigLine *line = ConfigLine_First(config, nullptr); line != nullptr;
         line = ConfigLine_Next(config, line))
      out.push_back(fwsdk::flux_parse_listing_fields(ConfigLine_CountFields(line),
                                                     ConfigLine_GetFields(line)));
    Config_Delete(config);
    return out;
  }
  FluxListedEntry one(const std::string &line) {
    auto entries = read(line + "\r\n");
    EXPECT_EQ(1u, entries.size()) << line;
    return entries.empty() ? FluxListedEntry{} : entries[0];
  }

 private:
  ConfigSpec *spec_;
};

TimeData date_of(const FluxListedEntry &e) {
  Time t = fwsdk::flux_entry_time(e);
  TimeData d{};
  if (t.seconds != 0) Time_ToData(&t, &d);
  return d;
}

TEST(FluxListing, LineFormsGiveTheirObjects) {
  struct Case {
    const char *line;
    int type;
    const char *name;
    uint64_t size;
    const char *owner;
    const char *group;
    uint32_t month, day, hour, minute;  // 0 month: no date expected
  };
  const Case cases[] = {
      // DOS: folder mark with a two-word name, a size, afternoon times.
      {"12-14-20  10:30PM       <DIR>          two words", 1, "two words", 0, "", "", 12, 14, 22,
       30},
      {"01-02-2021  09:05AM            5368709120 big.iso", 0, "big.iso", 5368709120ull, "", "", 1,
       2, 9, 5},
      // Unix with group: file, folder, a size over 4 GiB, a year date.
      {"-rw-r--r--   1 root     root     20971520 Dec 15 11:30 big.bin", 0, "big.bin", 20971520,
       "root", "root", 12, 15, 11, 30},
      {"drwxr-xr-x   2 root     root         4096 Dec 15 11:30 folder", 1, "folder", 4096, "root",
       "root", 12, 15, 11, 30},
      {"-rw-r--r--   1 0 0 6442450944 Mar  3  2019 six.img", 0, "six.img", 6442450944ull, "0", "0",
       3, 3, 0, 0},
      // Links: to a folder (target ends in '/') and to a file.
      {"lrwxrwxrwx   1 ftp      ftp            12 Jan  5 08:00 pub -> /srv/pub/", 1, "pub", 12,
       "ftp", "ftp", 1, 5, 8, 0},
      {"lrwxrwxrwx   1 ftp      ftp             7 Jan  5 08:00 latest -> a.tar", 2, "latest", 7,
       "ftp", "ftp", 1, 5, 8, 0},
      // Without group: the same names, sizes and dates.
      {"lrwxrwxrwx   1 ftp            12 Jan  5 08:00 pub -> /srv/pub/", 1, "pub", 12, "ftp", "", 1,
       5, 8, 0},
      {"-rw-r--r--   1 owner 6442450944 Mar  3  2019 six.img", 0, "six.img", 6442450944ull, "owner",
       "", 3, 3, 0, 0},
      // A server entry; names with blanks, '#' and an arrow of their own.
      {"s---------   1 x x 0 Jan  1  2000 mirror", 3, "mirror", 0, "x", "x", 1, 1, 0, 0},
      {"-rw-r--r--   1 u g 1 Dec 15 11:30 space  name #1.txt", 0, "space  name #1.txt", 1, "u", "g",
       12, 15, 11, 30},
      {"-rw-r--r--   1 u g 1 Dec 15 11:30 a->b", 0, "a->b", 1, "u", "g", 12, 15, 11, 30},
      // One blank ends the date; the blanks after it begin the name.
      {"-rw-r--r--   1 u g 2 Jan  5  2020   lead.txt", 0, "  lead.txt", 2, "u", "g", 1, 5, 0, 0},
      {"-rw-r--r--   1 u 2 Jan  5 08:00  lead.txt", 0, " lead.txt", 2, "u", "", 1, 5, 8, 0},
      {"drwxr-xr-x   1 u g 0 Jan  5 08:00  lead/", 1, " lead", 0, "u", "g", 1, 5, 8, 0},
      // A junction line of the maker's HTTP server.
      {"d--------- 0 Junction Junction 0 Jan 1  2000 pub", 1, "pub", 0, "Junction", "Junction", 1,
       1, 0, 0},
  };
  ListingReader reader;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    FluxListedEntry e = reader.one(c.line);
    EXPECT_EQ(c.type, e.type);
    EXPECT_EQ(c.name, e.name);
    EXPECT_EQ(c.size, e.size);
    EXPECT_EQ(c.owner, e.owner);
    EXPECT_EQ(c.group, e.group);
    TimeData d = date_of(e);
    EXPECT_EQ(c.month, d.month);
    EXPECT_EQ(c.day, d.day);
    EXPECT_EQ(c.hour, d.hour);
    EXPECT_EQ(c.minute, d.minute);
  }
}

TEST(FluxListing, UnreadableDatesAndSizesGiveZero) {
  ListingReader reader;
  FluxListedEntry e = reader.one("-rw-r--r-- 1 u g 99999999999999999999999 xx yy zz name");
  EXPECT_EQ(0u, e.size);
  EXPECT_EQ(0u, fwsdk::flux_entry_time(e).seconds);
  EXPECT_EQ("name", e.name);
  FluxListedEntry dos = reader.one("13-45-20 99:99 <DIR> odd");
  EXPECT_EQ(0u, fwsdk::flux_entry_time(dos).seconds);
  // "total 12" has too few fields and is no entry.
  EXPECT_EQ(1u, reader.read("total 12\n-rw-r--r-- 1 u g 1 Dec 15 11:30 a\n").size());
}

TEST(FluxListing, NamesThatMustNeverReachAPath) {
  const struct {
    std::string name;
    bool safe;
  } cases[] = {{"", false},    {".", false},     {"..", false},
               {"a/b", false}, {"..\\x", false}, {std::string("a\0b", 3), false},
               {"...", true},  {"a b", true},    {".hidden", true}};
  for (const auto &c : cases)
    EXPECT_EQ(c.safe, fwsdk::flux_safe_name(c.name.data(), c.name.size())) << c.name;
}

// A listing copied for the browser keeps every line byte for byte except
// those whose object must not be offered, which are handed back.
TEST(FluxListing, CopiedListingsLeaveOutRefusedNames) {
  const std::string folder = fwtest::sandbox();
  const std::string from = folder + "/raw", to = folder + "/offered";
  const std::string nul_line("-rw-r--r-- 1 u g 1 Dec 15 11:30 trap\0door.txt", 46);
  const struct {
    std::string line;
    bool kept;
  } cases[] = {
      {"-rw-r--r-- 1 u g 1 Dec 15 11:30  lead and  inner.txt\r\n", true},
      {"total 12\r\n", true},  // no object at all
      {nul_line + "\r\n", false},
      {"drwxr-xr-x 1 u g 0 Dec 15 11:30 .\r\n", false},
      {"drwxr-xr-x 1 u g 0 Dec 15 11:30 ..\n", false},
      {"-rw-r--r-- 1 u g 1 Dec 15 11:30 a/b\n", false},
      {"-rw-r--r-- 1 u g 1 Dec 15 11:30 back\\slash\n", false},
      {"12-14-20  10:30PM       <DIR>          ok dos\r\n", true},
      {"-rw-r--r-- 1 u g 1 Dec 15 11:30 last, unended", true},
  };
  std::string raw, expected;
  std::vector<std::string> expected_out;
  auto add = [&](const std::string &line, bool kept) {
    raw += line;
    if (kept) {
      expected += line;
    } else {
      std::string shown = line;
      while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
      expected_out.push_back(shown);
    }
  };
  // A long listing first, several blocks of the copy's output, with a
  // refused line now and then, so that no kept line is lost or moved
  // where one block of output ends and the next begins.
  for (int i = 0; i < 4000; ++i)
    add("-rw-r--r-- 1 u g 1 Dec 15 11:30 " + std::string(i % 7 == 3 ? "a/" : "") + "file" +
            std::to_string(i) + ".dat\r\n",
        i % 7 != 3);
  for (const auto &c : cases) add(c.line, c.kept);
  std::ofstream(from, std::ios::binary) << raw;
  std::vector<std::string> left_out;
  ASSERT_EQ(Err_None, fwsdk::flux_copy_offered_lines(("/C|" + from).c_str(), ("/C|" + to).c_str(),
                                                     &left_out));
  std::ifstream in(to, std::ios::binary);
  EXPECT_EQ(expected, std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(expected_out, left_out);
  EXPECT_EQ("a\\0b\\x0d\\\\", fwsdk::flux_printable_line(std::string("a\0b\r\\", 5)));
  EXPECT_NE(Err_None,
            fwsdk::flux_copy_offered_lines(("/C|" + folder + "/none").c_str(),
                                           ("/C|" + folder + "/second").c_str(), nullptr));
  EXPECT_FALSE(std::filesystem::exists(folder + "/second"));
}

// The raw LIST output of each server the client is tested against.
TEST(FluxListing, RawListingsOfTheTestServers) {
  const std::filesystem::path data = std::filesystem::path(FW_TEST_DATA_DIR) / "ftp_listings";
  ListingReader reader;
  for (const char *server : {"pyftpdlib", "vsftpd", "pure-ftpd", "proftpd"}) {
    SCOPED_TRACE(server);
    std::string text;
    {
      std::FILE *f = std::fopen((data / (std::string(server) + "-list.txt")).c_str(), "rb");
      ASSERT_NE(nullptr, f);
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      std::fclose(f);
    }
    std::map<std::string, FluxListedEntry> by_name;
    for (const FluxListedEntry &e : reader.read(text)) by_name[e.name] = e;
    ASSERT_EQ(1u, by_name.count("big.bin"));
    EXPECT_EQ(20971520u, by_name["big.bin"].size);
    EXPECT_EQ(0, by_name["big.bin"].type);
    EXPECT_EQ(1, by_name["folder"].type);
    EXPECT_EQ(1u, by_name["space name.bin"].size);
    EXPECT_EQ(6u, by_name["alpha.txt"].size);
    EXPECT_EQ(12u, date_of(by_name["alpha.txt"]).month);
  }
}

TEST(FluxListing, LocalLongLinesReadBackWhole) {
  const Time when{1594000005, 0};  // 2020, with seconds
  const struct {
    bool folder;
    uint64_t size;
    const char *name;
  } cases[] = {{false, 5368709120ull, "05:06:07 2020 a.txt"},
               {true, 0, "sub folder"},
               {false, 1, "x -> y"},
               {false, 2, "  lead.txt"},
               {true, 0, " lead"}};
  ListingReader reader;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    char line[2048];
    ASSERT_TRUE(fwsdk::flux_format_long_line(c.folder, c.size, when, c.name, line, sizeof line));
    FluxListedEntry e = reader.one(std::string(line, std::strlen(line) - 1));
    EXPECT_EQ(c.name, e.name);
    EXPECT_EQ(c.size, e.size);
    EXPECT_EQ(c.folder ? 1 : 0, e.type);
    EXPECT_EQ(when.seconds, fwsdk::flux_entry_time(e).seconds);
  }
  char tiny[16];
  EXPECT_FALSE(fwsdk::flux_format_long_line(false, 1, when, "name", tiny, sizeof tiny));
}

}  // namespace
