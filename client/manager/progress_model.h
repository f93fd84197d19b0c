// What the progress window shows of the entry the queue works on: its
// percentage, the detail level it can be laid out at, and the texts and
// buttons of one display update. The window applies the answer.
#pragma once

#include <cstdint>
#include <string>

#include "queue/transfer_entry.h"
#include "res/string_ids.h"

namespace fwc {

// The bar's values: done and total halved together until the total fits
// in 16 bits; percent = (done + 50) x 100 / total on the reduced values,
// at most 99 until done reaches the total.
struct ProgressBar {
  uint32_t position = 0, range = 0;
  unsigned percent = 0;
};
ProgressBar ComputeProgressBar(uint64_t done, uint64_t total);

// Detail levels: 0 the counts only, 1 with the entry's texts, 2 with the
// percentage and bar. A finished transfer (an entry done, or its kept
// completion text once the window shows no entry) keeps the level it ran
// at, so that its last frame, 100 % and "Transfer completed on ...",
// stays in sight until the queue lets the window go.
int HighestProgressLevel(bool has_entry, int state, bool total_known, bool completion_kept = false);
inline int ShownProgressLevel(int desired, int highest) {
  return desired < highest ? desired : highest;
}

// One display update's inputs.
struct ProgressInputs {
  bool has_entry = false;
  int state = 0;
  uint32_t attempts = 0;
  bool last_total_known = false;  // the last total shown is not unknown
  uint64_t last_total = ~0ull;    // the last total shown
  bool message_reported = false;  // the transfer client sent a message text
  bool server_resumes = true;     // the server takes a transfer up where it stopped
  std::string status_text;        // the entry's status text
  uint64_t done = 0, total = ~0ull, size = ~0ull;
  uint32_t seconds = 0xFFFFFFFFu;
  float throughput = -1.0f;
  // Counts: files received since the queue stood still, files to receive
  // and to send not yet done, files to receive in the done state.
  uint32_t received_since_still = 0, receives_pending = 0, sends_pending = 0, receives_done = 0;
  // Idle: seconds until the entry's next scheduled time.
  int64_t seconds_to_next = 0;
  std::string kept_status;
  bool cancelling = false;
};

struct ProgressDisplay {
  bool active = false;
  // The bar's done and total (total all bits set: no bar; 0: the bar stays
  // as it is).
  uint64_t bar_done = 0, bar_total = ~0ull;
  std::string status;  // empty: the status line keeps its text
  std::string size_text;
  std::string remaining_text;
  bool update_buttons = true;  // false while cancelling
  bool cancel_enabled = false;
  bool pause_enabled = false;
  int pause_text_id = kIdsPause;  // or kIdsResume, kIdsRestart
  int pause_tip_id = kIdsPauseTip;
  bool animate_tray = false;
};
ProgressDisplay ComputeProgressDisplay(const ProgressInputs &in);

// The Pause button after a pause: "&Resume" where the server resumes, else
// "&Restart"; with the status line that goes with it.
struct PauseLabels {
  int button_id;
  int status_id;
};
PauseLabels PauseLabelsFor(bool server_resumes);

// The entry the progress window follows and what it keeps of the last one
// once that is gone: its name, and its completion text when it finished.
// It lives beside the window, which is made only when it is first shown
// (a run without windows never makes it).
class ProgressFollow {
 public:
  // With an entry: its name is kept and the kept status cleared. Without
  // one: a finished entry's status text is kept, any other's name dropped.
  void SetEntry(CTransferEntry *entry);
  CTransferEntry *entry() const { return entry_.get(); }
  const TransferEntryRef &entry_ref() const { return entry_; }
  const std::string &kept_status() const { return kept_status_; }
  const std::string &kept_file() const { return kept_file_; }
  void ClearKeptTexts() {
    kept_status_.clear();
    kept_file_.clear();
  }

 private:
  TransferEntryRef entry_;
  std::string kept_status_, kept_file_;
};

}  // namespace fwc
