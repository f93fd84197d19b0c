/*
 * Works out what the progress window shows, as plain values computed from plain inputs, without
 * touching a window. One function scales byte counts to a bar; others pick the detail level and
 * fill a display record with texts, button states and tray animation. A small follower holds the
 * current entry and, once it is gone, the texts that outlive it. Unknown amounts travel as all
 * bits set, or -1 for the rate, and tests against those values decide which texts appear.
 */
#include "manager/progress_model.h"

#include "core/formatting.h"
#include "queue/transfer_entry.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

ProgressBar ComputeProgressBar(uint64_t done, uint64_t total) {
  ProgressBar bar;
  if (total == 0 || total == ~0ull) return bar;
  // Decided on the full values, because halving can make different numbers equal: 65536 of 65537
  // becomes 32768 of 32768, which must still stop at 99.
  const bool complete = done >= total;
  while (total > 0xFFFF) {
    done >>= 1;
    total >>= 1;
  }
  uint64_t percent = (done + 50) * 100 / total;
  percent = complete ? (percent > 100 ? 100 : percent) : (percent > 99 ? 99 : percent);
  bar.position = static_cast<uint32_t>(done > total ? total : done);
  bar.range = static_cast<uint32_t>(total);
  bar.percent = static_cast<unsigned>(percent);
  return bar;
}

int HighestProgressLevel(bool has_entry, int state, bool total_known, bool completion_kept) {
  // Tested before the missing-entry case, since a kept completion has no entry behind it and would
  // otherwise fall to level 0.
  if ((!has_entry && completion_kept) || (has_entry && state == kStateDone))
    return total_known ? 2 : 1;
  if (!has_entry) return 0;
  const bool running =
      state == kStateTransferring || state == kStateStopping || state == kStateStoppedByUser;
  if ((running || state == kStateWaiting || state == kStateReady) && total_known) return 2;
  return running ? 1 : 0;
}

ProgressDisplay ComputeProgressDisplay(const ProgressInputs &in) {
  ProgressDisplay d;
  const int s = in.state;
  d.active = in.has_entry &&
             (s == kStateTransferring || s == kStateStopping || s == kStateStoppedByUser ||
              s == kStateDone || ((s == kStateWaiting || s == kStateReady) && in.last_total_known));
  // These stay unknown when nothing is active, so the size and time texts below come out empty and
  // the tray does not animate.
  uint64_t done = 0, total = ~0ull, size = ~0ull;
  uint32_t seconds = 0xFFFFFFFFu;
  float throughput = -1.0f;
  if (d.active) {
    if (in.message_reported) {
      d.status = in.status_text;
    } else {
      // The file in hand counts as one more than those received: with 2 received, 4 pending to
      // receive, 1 to send and 1 done, this gives 3 of 6.
      const uint32_t n = in.received_since_still + 1;
      const uint32_t m =
          in.receives_pending + in.received_since_still + in.sends_pending - in.receives_done;
      d.status = FormatResString(kIdsTransferringFileOf, n, m);
    }
    done = in.done;
    total = in.total;
    size = in.size;
    // A finished file is whole, whatever the last progress report said.
    if (s == kStateDone && total != ~0ull) done = total;
    // A stopped transfer moves no bytes: no rate, no time left.
    if (s != kStateStopping && s != kStateStoppedByUser) {
      seconds = in.seconds;
      throughput = in.throughput;
    }
    d.bar_done = done;
    d.bar_total = total;
  } else if (!in.kept_status.empty()) {
    // The last transfer's completion: the bar full as long as its text shows.
    if (in.last_total != ~0ull)
      d.bar_done = d.bar_total = in.last_total;
    else
      d.bar_total = 0;
  } else {
    if (in.has_entry && in.attempts > 0 && (s == kStateWaiting || s == kStateReady)) {
      // Rounds to the nearest minute, 89 seconds giving 1 and 90 giving 2; a time under 30 seconds
      // or already past is shown as 1.
      int64_t minutes = (in.seconds_to_next + 30) / 60;
      d.status =
          FormatResString(kIdsDelayedMinutes, static_cast<unsigned>(minutes < 1 ? 1 : minutes));
    } else if (in.has_entry && s == kStateReady) {
      d.status.clear();
    } else if (in.has_entry && s == kStateWaiting) {
      d.status = LoadResString(kIdsWaitingForSchedule);
    } else if (in.has_entry && s == kStateError) {
      d.status = LoadResString(kIdsUnsuccessfulDownload);
    } else {
      d.status = LoadResString(kIdsNoCurrentTransfers);
    }
  }
  // Kept text wins over whatever was chosen above, also for an active entry, which is why SetEntry
  // clears it when a new entry arrives.
  if (!in.kept_status.empty()) d.status = in.kept_status;

  d.animate_tray = total != ~0ull && in.has_entry && s != kStateStoppedByUser;
  const std::string rate =
      throughput != -1.0f
          ? FormatResString(kIdsThroughputPerSecond,
                            FormatSize(static_cast<uint64_t>(throughput), "", 10000, true).c_str())
          : std::string();
  if (size == ~0ull || total == ~0ull)
    d.size_text = rate;
  else
    d.size_text = FormatSize(size, "", 0, true) + rate;
  // Without a time estimate an active entry shows the bytes done instead.
  if (seconds == 0xFFFFFFFFu)
    d.remaining_text = done != ~0ull && d.active ? FormatSize(done, "", 0xFFFFFFFFu, true) : "";
  else
    d.remaining_text = FormatString("%s remaining", FormatDuration(seconds, "").c_str());

  d.update_buttons = !in.cancelling;
  d.cancel_enabled = d.active && s != kStateStopping;
  if (!d.active || s == kStateStopping) {
    d.pause_enabled = false;
  } else if (s == kStateStoppedByUser) {
    // The label the pause gave stays: a server that cannot resume starts
    // the file again.
    d.pause_text_id = PauseLabelsFor(in.server_resumes).button_id;
    d.pause_tip_id = kIdsResumeTip;
  }
  if (d.active && s != kStateStopping)
    d.pause_enabled = in.has_entry && (s == kStateWaiting || s == kStateReady ||
                                       s == kStateTransferring || s == kStateStoppedByUser);
  return d;
}

PauseLabels PauseLabelsFor(bool server_resumes) {
  return server_resumes ? PauseLabels{kIdsResume, kIdsPausingTransfer}
                        : PauseLabels{kIdsRestart, kIdsStoppingTransfer};
}

void ProgressFollow::SetEntry(CTransferEntry *entry) {
  if (entry) {
    kept_file_ = entry->GetDisplayName(false);
    kept_status_.clear();
  } else if (entry_) {
    if (entry_->state() == kStateDone)
      kept_status_ = entry_->GetStatusText(false);
    else
      kept_file_.clear();
  }
  // Replaced last, because the branches above still read the old entry's state and text. A second
  // null call finds no old entry and leaves the kept texts alone.
  entry_ = TransferEntryRef(entry);
}

}  // namespace fwc
