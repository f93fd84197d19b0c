#include "core/drop_decision.h"

#include <gtest/gtest.h>

namespace {

using fwc::DropKind;
using fwc::DropOffer;
using Items = std::vector<std::string>;

fwc::DropDecision decide(const DropOffer &offer) {
  return fwc::DecideDrop(offer, fwc::ParsesAsURL);
}

TEST(DropDecision, WhatEachDropBecomes) {
  const std::string three_remote[] = {"ftp://files.example/pub/a.bin",
                                      "ftp://files.example/pub/b.bin", "http://www.example/c.txt"};
  struct Case {
    const char *what;
    DropOffer offer;
    DropKind kind;
    Items items;
    bool from_text;
  } cases[] = {
      {"a link text from a browser: one receive",
       {std::nullopt, std::nullopt, std::string("  http://www.example/report.pdf\r\n")},
       DropKind::kReceive,
       {"http://www.example/report.pdf"},
       true},
      {"three remote items from an explorer window: one entry of three files",
       {fwc::BuildDropList(Items(std::begin(three_remote), std::end(three_remote))), std::nullopt,
        std::nullopt},
       DropKind::kReceive,
       Items(std::begin(three_remote), std::end(three_remote)),
       false},
      {"a file-manager drop: a send of the local paths",
       {std::nullopt, std::string("file:///home/u/a.txt\r\nfile://localhost/home/u/b%20c.txt\r\n"),
        std::string("/home/u/a.txt\n/home/u/b c.txt")},
       DropKind::kSend,
       {"/home/u/a.txt", "/home/u/b c.txt"},
       false},
      {"the private format goes before the other two",
       {fwc::BuildDropList({"ftp://h/x"}), std::string("file:///tmp/y"), std::string("z")},
       DropKind::kReceive,
       {"ftp://h/x"},
       false},
      {"local items of the private format are sent",
       {fwc::BuildDropList({"/tmp/one", "/tmp/two"}), std::nullopt, std::nullopt},
       DropKind::kSend,
       {"/tmp/one", "/tmp/two"},
       false},
      {"remote URLs in a uri-list are received, comments skipped",
       {std::nullopt, std::string("# from a browser\nhttp://www.example/a\nftp://h/b\n"),
        std::string("http://www.example/a")},
       DropKind::kReceive,
       {"http://www.example/a", "ftp://h/b"},
       false},
      {"a list behind a URL is received whole",
       {std::nullopt, std::string("http://www.example/a\nfile:///tmp/b\n"), std::nullopt},
       DropKind::kReceive,
       {"http://www.example/a", "file:///tmp/b"},
       false},
      {"a list behind a local file sends only local files",
       {std::nullopt, std::string("file:///tmp/b\nhttp://www.example/a\n"), std::nullopt},
       DropKind::kSend,
       {"/tmp/b"},
       false},
      {"a file URL of another host is no local file",
       {std::nullopt, std::string("file://server/share/x"), std::nullopt},
       DropKind::kReceive,
       {"file://server/share/x"},
       false},
      {"an empty uri-list falls through to the text",
       {std::nullopt, std::string("# nothing\n"), std::string("ftp://h/c")},
       DropKind::kReceive,
       {"ftp://h/c"},
       true},
      {"nothing usable",
       {std::nullopt, std::nullopt, std::string(" \n ")},
       DropKind::kNone,
       {},
       false},
  };
  for (const Case &c : cases) {
    fwc::DropDecision d = decide(c.offer);
    EXPECT_EQ(d.kind, c.kind) << c.what;
    EXPECT_EQ(d.items, c.items) << c.what;
    EXPECT_EQ(d.from_text, c.from_text) << c.what;
  }
}

TEST(DropList, BlocksReadBackAndBadBlocksRefused) {
  std::vector<uint8_t> block = fwc::BuildDropList({"ftp://h/a", "ftp://h/b"});
  ASSERT_EQ(block.size(), 20u + 10 + 10 + 1);
  EXPECT_EQ(fwc::ParseDropList(block), (Items{"ftp://h/a", "ftp://h/b"}));
  EXPECT_EQ(fwc::ParseDropList(fwc::BuildDropList({})), Items{});

  std::vector<uint8_t> wide = block;
  wide[16] = 1;
  EXPECT_FALSE(fwc::ParseDropList(wide));
  std::vector<uint8_t> unterminated(block.begin(), block.end() - 1);
  EXPECT_FALSE(fwc::ParseDropList(unterminated));
  std::vector<uint8_t> cut(block.begin(), block.begin() + 25);
  EXPECT_FALSE(fwc::ParseDropList(cut));
  EXPECT_FALSE(fwc::ParseDropList(std::vector<uint8_t>(block.begin(), block.begin() + 19)));
  std::vector<uint8_t> far_offset = block;
  far_offset[0] = 200;
  EXPECT_FALSE(fwc::ParseDropList(far_offset));
  // A broken block is no drop: the next format is read.
  DropOffer offer{wide, std::nullopt, std::string("http://www.example/x")};
  EXPECT_EQ(decide(offer).kind, DropKind::kReceive);
  EXPECT_TRUE(decide(offer).from_text);
}

}  // namespace
