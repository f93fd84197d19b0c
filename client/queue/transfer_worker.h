// The worker of a transfer entry: the thread that steps the entry's SDK
// client, the client's progress methods, the stop event with the bounded
// wait for the thread's end, and the progress the client reports.
//
// The thread's loop and the progress methods run on the worker thread,
// which only stages what the client reports: it stores the values and
// their bits under the entry's data mutex, and the entry's Poll publishes
// them on the user-interface thread. The stop event is atomic: set on the
// user-interface thread, taken on either. The thread handle and the stop
// wait are the user-interface thread's.
#pragma once

#include <fwsdk/QRTClient.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "queue/worker_thread.h"

namespace fwc {

class CTransferEntry;
class CMorvexDoc;

// Staged-field bits: set by the worker (and by the setters of both
// threads), taken and acted on by Poll.
enum StagedBits : int {
  kStagedRecord = 0x001,
  kStagedSize = 0x002,
  kStagedMessage = 0x004,
  kStagedDone = 0x008,
  kStagedTotal = 0x010,
  kStagedSeconds = 0x020,
  kStagedKind = 0x040,
  kStagedMovedToCompleted = 0x080,
  kStagedReason = 0x100,
  kStagedThroughput = 0x200,
  kStagedInfo = 0x400,
  kStagedNames = 0x800,
};

// A transfer's progress twice over: staged, what the worker (or a setter)
// reported, with the bits of what changed, all under the entry's data mutex;
// and shown, what Poll last published from it, read on the user-interface
// thread.
struct TransferProgress {
  struct Values {
    uint64_t size = ~0ull;  // ~0: not told
    std::string message;
    uint64_t done = 0, total = ~0ull;
    int32_t seconds = -1;  // time remaining, -1: not known
  };

  int bits = 0;  // StagedBits
  Values staged;
  // Progress reports the client made, counted: a step that made one still
  // moved data (or checked data already here).
  uint32_t reports = 0;
  float throughput = -1.0f;  // bytes a second, read where staged
  int kind = 0;              // a kind for the entry (kStagedKind)
  int reason = 0;            // a reason for the entry (kStagedReason)
  // The names of the file the worker went on with (kStagedNames).
  std::string file_name, transfer_name;
  Values shown;

  // Data mutex held: takes the staged bits and publishes the values they
  // mark; the bits taken.
  int Publish();
  // Data mutex held: a transfer stopped by the user has no time remaining
  // and no rate; the last estimates are not shown on.
  void ClearEstimates();
  // Data mutex held: shows the staged progress counts and time remaining
  // at once, the bits left for the next Publish. A stopped transfer's last
  // count and its cleared estimate would otherwise wait for a poll that a
  // paused queue does not make, and its row would keep the time remaining
  // of the running transfer.
  void ShowStagedProgress();
};

class TransferWorker {
 public:
  // The stop wait: the user-interface thread keeps handling its events for
  // at most this long, then leaves the worker to finish.
  static constexpr unsigned kStopWaitMs = 10000;

  explicit TransferWorker(CTransferEntry &entry) : entry_(entry) {}
  TransferWorker(const TransferWorker &) = delete;
  TransferWorker &operator=(const TransferWorker &) = delete;

  // The context and the methods an SDK client of the entry reports through.
  void *context() { return this; }
  static const QRTClientMethods kMethods;

  void set_stop_wait_ms(unsigned ms) { stop_wait_ms_ = ms; }
  TransferProgress &progress() { return progress_; }
  const TransferProgress &progress() const { return progress_; }

  // A thread was started and its handle not yet let go.
  bool running() const { return thread_ != nullptr; }
  // True when no thread runs (none was started, or it has ended).
  bool Ended();
  void CloseHandle() { CloseThreadHandle(thread_); }
  // Starts the thread, which holds a reference to the entry while it runs;
  // false when no thread could be started.
  bool Start();
  void SignalStop() { stop_event_ = true; }
  // Takes a stop signalled and not yet seen (the event resets itself).
  bool TakeStop() { return stop_event_.exchange(false); }
  // A stop is signalled and not yet taken; leaves it signalled.
  bool StopSignalled() const { return stop_event_.load(); }
  void set_message_arrived(bool on) { message_arrived_ = on ? 1 : 0; }
  // Stops the client under the client mutex, from the user-interface
  // thread while the worker may step it.
  void StopClient();
  // Waits the stop wait for the thread's end without handling events.
  bool WaitBounded();
  // The stop wait: handles the user-interface events until the thread has
  // ended, the wait is over or the program quits (then waits once more
  // without events); true when the thread has ended.
  bool WaitForEnd(CMorvexDoc &host);

 private:
  static unsigned long ThreadProc(void *parameter);
  void Run();
  void stop_client_here();
  // The last progress told covers the whole size: every byte has arrived.
  bool all_data_arrived();
  uint32_t progress_reports();

  static void OnMessage(void *context, const char *text);
  static void OnProgress(void *context, uint64_t done, uint64_t total);
  static void OnSize(void *context, uint64_t size);
  static void OnTimeRemaining(void *context, int32_t seconds);
  static void OnThroughput(void *context, float bytes_per_second);
  static void OnInfoChanged(void *context);
  static int IsStopRequested(void *context);

  CTransferEntry &entry_;
  WorkerThread thread_;
  std::atomic<bool> stop_event_{false};  // auto-reset: consumed by exchange
  std::atomic<int> message_arrived_{0};
  unsigned stop_wait_ms_ = kStopWaitMs;
  TransferProgress progress_;  // staged values under the data mutex
};

}  // namespace fwc
