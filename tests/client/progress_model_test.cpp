/*
 * Checks the numbers and the wording of the transfer progress display without any window. The
 * tests fill in plain input values, call the model's functions and compare what comes back, mostly
 * from tables in which a row is one situation. They go from the bar's percentage and the level of
 * detail to the complete display with its texts and button states. An all-ones total stands for an
 * unknown total, and all-ones seconds for a missing time estimate.
 */
#include "manager/progress_model.h"

#include <gtest/gtest.h>

#include "queue/transfer_entry.h"
#include "res/string_table.h"

namespace {

// With 0 of 1000 the percentage is (0 + 50) * 100 / 1000 = 5. With 994 the same sum gives 104, yet
// 99 is expected: 100 is kept for a transfer whose done equals its total. A total of 2^32 needs 17
// halvings to get below 65536, which leaves 32768, and 2^31 becomes 16384 on the way.
TEST(ProgressPercent, RoundedFromTheReducedValues) {
  struct Case {
    uint64_t done, total;
    unsigned percent;
    uint32_t position, range;
  } cases[] = {
      // The 50 is added to done before the multiplication.
      {0, 1000, 5, 0, 1000},
      {994, 1000, 99, 994, 1000},
      {999, 1000, 99, 999, 1000},
      {1000, 1000, 100, 1000, 1000},
      // Halved together until the total fits in 16 bits.
      {1ull << 31, 1ull << 32, 50, 16384, 32768},
      {(1ull << 32) - 1, 1ull << 32, 99, 32767, 32768},
      {0x1FFFFull, 0x1FFFFull, 100, 0xFFFF, 0xFFFF},
  };
  for (const Case &c : cases) {
    fwc::ProgressBar bar = fwc::ComputeProgressBar(c.done, c.total);
    EXPECT_EQ(bar.percent, c.percent) << c.done << "/" << c.total;
    EXPECT_EQ(bar.position, c.position) << c.done << "/" << c.total;
    EXPECT_EQ(bar.range, c.range) << c.done << "/" << c.total;
  }
  // An unknown total and a total of zero both give range 0, so a caller can tell from the range
  // that there is no bar to draw.
  EXPECT_EQ(fwc::ComputeProgressBar(5, ~0ull).range, 0u);
  EXPECT_EQ(fwc::ComputeProgressBar(0, 0).range, 0u);
}

// The highest level is 2 with a known total and 1 without one. It falls to 0 without an entry,
// unless a completion is kept, and also after an error or while waiting with no known total.
TEST(ProgressLevels, TheEntryLimitsTheLevelShown) {
  struct Case {
    bool has_entry;
    int state;
    bool total_known;
    int highest;
    bool completion_kept = false;
  } cases[] = {
      {false, 0, true, 0},
      // A finished transfer keeps its level while its completion shows.
      {false, 0, true, 2, true},
      {false, 0, false, 1, true},
      {true, fwc::kStateDone, false, 1},
      {true, fwc::kStateWaiting, true, 2},
      {true, fwc::kStateWaiting, false, 0},
      {true, fwc::kStateReady, true, 2},
      {true, fwc::kStateTransferring, true, 2},
      {true, fwc::kStateTransferring, false, 1},
      {true, fwc::kStateStopping, false, 1},
      {true, fwc::kStateStoppedByUser, true, 2},
      {true, fwc::kStateDone, true, 2},
      {true, fwc::kStateError, true, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fwc::HighestProgressLevel(c.has_entry, c.state, c.total_known, c.completion_kept),
              c.highest)
        << c.state;
  // Of the two levels passed in, the lower one is shown, whichever side it comes from.
  EXPECT_EQ(fwc::ShownProgressLevel(2, 1), 1);
  EXPECT_EQ(fwc::ShownProgressLevel(0, 2), 0);
}

// Gives inputs for an entry in the given state; the other fields keep the defaults of
// ProgressInputs, so a test sets just what it is about.
fwc::ProgressInputs entry_in(int state) {
  fwc::ProgressInputs in;
  in.has_entry = true;
  in.state = state;
  return in;
}

TEST(ProgressDisplay, ActiveTexts) {
  fwc::ProgressInputs in = entry_in(fwc::kStateTransferring);
  in.received_since_still = 1;
  in.receives_pending = 3;
  in.sends_pending = 1;
  in.receives_done = 1;
  in.done = 500;
  in.total = 5000;
  in.size = 5000;
  in.seconds = 65;
  // 20480 is 20 * 1024 and shows as 20KB, the 5000 bytes show as 5KB, and 65 seconds split into 1
  // minute and 5 seconds.
  in.throughput = 20480.0f;
  fwc::ProgressDisplay d = fwc::ComputeProgressDisplay(in);
  EXPECT_TRUE(d.active);
  EXPECT_EQ(d.status, "Transferring file 2 of 4 file(s)");
  EXPECT_EQ(d.size_text, "5KB (20KB/Sec)");
  EXPECT_EQ(d.remaining_text, "1 min. 5 sec. remaining");
  EXPECT_TRUE(d.cancel_enabled);
  EXPECT_TRUE(d.pause_enabled);
  EXPECT_EQ(d.pause_text_id, 207);
  EXPECT_TRUE(d.animate_tray);

  // Once the client reported a message the entry's status text is shown;
  // without a time estimate the bytes so far; without a total the rate only.
  in.message_reported = true;
  // The inputs of the first half are reused, so whatever differs below comes from the fields
  // changed here. The size is still 5000, yet it disappears from the text once the total is
  // unknown, and the space before the rate stays.
  in.status_text = "Active - a.zip";
  in.seconds = 0xFFFFFFFFu;
  in.total = ~0ull;
  d = fwc::ComputeProgressDisplay(in);
  EXPECT_EQ(d.status, "Active - a.zip");
  EXPECT_EQ(d.remaining_text, "500 byte(s)");
  EXPECT_EQ(d.size_text, " (20KB/Sec)");
  EXPECT_FALSE(d.animate_tray);
}

// The last frames of a transfer: finished, it shows a full bar even when
// the last progress report came short of the total, and the bar stays full
// once only its completion text is kept; paused, no rate or time is left.
TEST(ProgressDisplay, FinishedAndPausedFrames) {
  // In the "done, short report" row the bar is filled up to total, 1000, and not to last_total,
  // 980. Once the entry is gone last_total takes over, but only while a completion text is kept:
  // the "nothing" row has the same last_total of 1000 and still expects no bar.
  struct Case {
    const char *name;
    bool has_entry;
    int state;
    uint64_t done, total, last_total;
    const char *kept;
    uint64_t bar_done, bar_total;
    unsigned percent;  // of the bar, where there is one
    const char *size_text, *remaining_text;
  } cases[] = {
      {"running", true, fwc::kStateTransferring, 980, 1000, 900, "", 980, 1000, 99,
       "1KB (2048 byte(s)/Sec)", "3 sec. remaining"},
      {"done, short report", true, fwc::kStateDone, 980, 1000, 980, "", 1000, 1000, 100,
       "1KB (2048 byte(s)/Sec)", "3 sec. remaining"},
      {"completion kept", false, 0, 0, ~0ull, 1000, "Transfer completed on 1/2/2026 3:04 PM.", 1000,
       1000, 100, "", ""},
      {"completion kept, no total", false, 0, 0, ~0ull, ~0ull,
       "Transfer completed on 1/2/2026 3:04 PM.", 0, 0, 0, "", ""},
      {"paused", true, fwc::kStateStoppedByUser, 600, 1000, 600, "", 600, 1000, 65, "1KB",
       "600 byte(s)"},
      {"nothing", false, 0, 0, ~0ull, 1000, "", 0, ~0ull, 0, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fwc::ProgressInputs in;
    in.has_entry = c.has_entry;
    in.state = c.state;
    in.done = c.done;
    in.total = c.total;
    // Without an entry, size, time and rate get their "unknown" values, as there is no transfer to
    // take them from.
    in.size = c.has_entry ? 1000 : ~0ull;
    in.seconds = c.has_entry ? 3 : 0xFFFFFFFFu;
    in.throughput = c.has_entry ? 2048.0f : -1.0f;
    in.last_total = c.last_total;
    in.last_total_known = c.last_total != ~0ull;
    in.kept_status = c.kept;
    fwc::ProgressDisplay d = fwc::ComputeProgressDisplay(in);
    EXPECT_EQ(d.bar_done, c.bar_done);
    EXPECT_EQ(d.bar_total, c.bar_total);
    EXPECT_EQ(d.size_text, c.size_text);
    EXPECT_EQ(d.remaining_text, c.remaining_text);
    // The status is compared only where a completion text is kept; the other rows are about the
    // bar and the two texts.
    if (*c.kept) {
      EXPECT_EQ(d.status, c.kept);
    }
    // Rows without a usable total have no bar, so the 0 in their percent column is a filler and is
    // not compared. The paused row gives (600 + 50) * 100 / 1000 = 65.
    if (c.bar_total != 0 && c.bar_total != ~0ull) {
      EXPECT_EQ(fwc::ComputeProgressBar(d.bar_done, d.bar_total).percent, c.percent);
    }
  }
}

// In these cases no transfer is running, so besides the text each row must leave both buttons
// disabled. Failed attempts turn the waiting and ready texts into the delay message, while an
// entry in the error state shows its own text even with 3 attempts. A kept completion text
// replaces the usual idle line.
TEST(ProgressDisplay, IdleStatusLines) {
  struct Case {
    bool has_entry;
    int state;
    uint32_t attempts;
    int64_t to_next;
    const char *kept;
    std::string status;
  } cases[] = {
      {false, 0, 0, 0, "", fwc::LoadResString(320)},
      {true, fwc::kStateWaiting, 0, 0, "", "Waiting for the next scheduled download."},
      {true, fwc::kStateWaiting, 2, 100, "", "Transfers are delayed 2 minute(s) due to errors."},
      {true, fwc::kStateReady, 1, 0, "", "Transfers are delayed 1 minute(s) due to errors."},
      {true, fwc::kStateReady, 0, 0, "", ""},
      {true, fwc::kStateError, 3, 0, "", "Unsuccessful Download."},
      {true, fwc::kStateNone, 0, 0, "", "No current transfers."},
      {false, 0, 0, 0, "Transfer completed on 1/2/2026 3:04 PM.",
       "Transfer completed on 1/2/2026 3:04 PM."},
  };
  for (const Case &c : cases) {
    fwc::ProgressInputs in;
    in.has_entry = c.has_entry;
    in.state = c.state;
    in.attempts = c.attempts;
    in.seconds_to_next = c.to_next;
    in.kept_status = c.kept;
    fwc::ProgressDisplay d = fwc::ComputeProgressDisplay(in);
    EXPECT_FALSE(d.active) << c.state;
    EXPECT_EQ(d.status, c.status) << c.state;
    EXPECT_FALSE(d.cancel_enabled) << c.state;
    EXPECT_FALSE(d.pause_enabled) << c.state;
  }
}

TEST(ProgressDisplay, PauseAndCancelByState) {
  // The numbers are string table ids for the pause button's text and its tip. The tip changes with
  // the pause alone, while the text also depends on whether the server can resume: 208 if it can,
  // 206 if not. A running transfer keeps 207 in both cases.
  struct Case {
    int state;
    bool total_known;
    bool cancel, pause;
    int pause_text, pause_tip;
    bool server_resumes = true;
  } cases[] = {
      {fwc::kStateTransferring, false, true, true, 207, 804},
      {fwc::kStateStopping, false, false, false, 207, 804},
      {fwc::kStateStoppedByUser, false, true, true, 208, 806},
      // Paused on a server without resume: the button keeps "&Restart".
      {fwc::kStateStoppedByUser, true, true, true, 206, 806, false},
      {fwc::kStateTransferring, true, true, true, 207, 804, false},
      {fwc::kStateWaiting, true, true, true, 207, 804},
      {fwc::kStateDone, true, true, false, 207, 804},
  };
  for (const Case &c : cases) {
    fwc::ProgressInputs in = entry_in(c.state);
    // Only the remembered flag is set here; the total itself stays at its default.
    in.last_total_known = c.total_known;
    in.server_resumes = c.server_resumes;
    fwc::ProgressDisplay d = fwc::ComputeProgressDisplay(in);
    EXPECT_EQ(d.cancel_enabled, c.cancel) << c.state;
    EXPECT_EQ(d.pause_enabled, c.pause) << c.state;
    EXPECT_EQ(d.pause_text_id, c.pause_text) << c.state;
    EXPECT_EQ(d.pause_tip_id, c.pause_tip) << c.state;
  }
  // While a cancel is under way the display asks for the buttons to be left as they are, even
  // though the state still says transferring.
  fwc::ProgressInputs in = entry_in(fwc::kStateTransferring);
  in.cancelling = true;
  EXPECT_FALSE(fwc::ComputeProgressDisplay(in).update_buttons);
  // The argument tells whether the server can resume; without that, going on means starting over,
  // so the labels speak of restarting and stopping.
  EXPECT_EQ(fwc::LoadResString(fwc::PauseLabelsFor(false).button_id), "&Restart");
  EXPECT_EQ(fwc::LoadResString(fwc::PauseLabelsFor(false).status_id), "Stopping transfer...");
  EXPECT_EQ(fwc::LoadResString(fwc::PauseLabelsFor(true).button_id), "&Resume");
  EXPECT_EQ(fwc::LoadResString(fwc::PauseLabelsFor(true).status_id), "Pausing transfer...");
}

}  // namespace
