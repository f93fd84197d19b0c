#include "manager/tray_icon_model.h"

#include <gtest/gtest.h>

namespace {

TEST(TrayTip, LineBreaksIdleTextAndTheLimit) {
  EXPECT_EQ(fwc::TrayTipText(""), "Ferrowyn is Idle");
  EXPECT_EQ(fwc::TrayTipText("Transferring file...\r\nreport.pdf"),
            "Transferring file...  report.pdf");
  EXPECT_EQ(fwc::TrayTipText(std::string(100, 'a')), std::string(63, 'a'));
  EXPECT_EQ(fwc::TrayTipText(std::string(63, 'b')), std::string(63, 'b'));
  // A two-byte character across the limit is left out whole.
  std::string text = std::string(62, 'c') + "\xC3\xA9" + "tail";
  EXPECT_EQ(fwc::TrayTipText(text), std::string(62, 'c'));
}

// An entry's tip: its name first, paths as the system writes them, and
// never past the limit however long the name and status are.
TEST(TrayTip, AnEntrysTipNamesItAndStaysWithinTheLimit) {
  struct Case {
    std::string name, status, tip;
  } cases[] = {
      {"big.bin", "Receiving...", "big.bin - Receiving..."},
      {"big.bin", "Receiving \"/C|/home/user/Downloads/big.bin\"",
       "big.bin - Receiving \"/home/user/Downloads/big.bin\""},
      {"a.zip", "", "a.zip - "},
      {std::string(40, 'n'), std::string(40, 's'),
       std::string(40, 'n') + " - " + std::string(20, 's')},
      {"big.bin", "Receiving /C|/home/user/a-very-long-folder-name/another-one/big.bin",
       "big.bin - Receiving /home/user/a-very-long-folder-name/another-"},
  };
  for (const Case &c : cases) {
    std::string tip = fwc::EntryTrayTip(c.name, c.status);
    EXPECT_EQ(tip, c.tip);
    EXPECT_LE(tip.size(), fwc::kTrayTipMax);
  }
}

TEST(TrayIcon, SixImagesCycleThroughOneToThreeEveryStep) {
  fwc::TrayIconModel tray(6);
  EXPECT_TRUE(tray.SetIndex(0));
  EXPECT_FALSE(tray.SetIndex(0));
  EXPECT_FALSE(tray.SetIndex(6));
  EXPECT_FALSE(tray.SetIndex(-1));
  uint64_t clock = 10000;
  std::vector<int> shown;
  for (int step = 0; step < 7; ++step) {
    EXPECT_TRUE(tray.Animate(clock));
    shown.push_back(tray.index());
    // Within 1.5 s of a step nothing moves.
    EXPECT_FALSE(tray.Animate(clock + 1499));
    clock += 1500;
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 1, 2, 3, 1}));
  // Back to the still image, and on from there.
  EXPECT_TRUE(tray.SetIndex(0));
  EXPECT_TRUE(tray.Animate(clock));
  EXPECT_EQ(tray.index(), 1);
}

TEST(TrayIcon, TipChangesAreReported) {
  fwc::TrayIconModel tray(6);
  EXPECT_TRUE(tray.SetTip(""));
  EXPECT_EQ(tray.tip(), "Ferrowyn is Idle");
  EXPECT_FALSE(tray.SetTip(""));
  EXPECT_TRUE(tray.SetTip("Active - a.zip"));
  EXPECT_FALSE(tray.SetTip("Active - a.zip"));
}

}  // namespace
