// The states of a transfer entry; a file of a multi-file entry keeps the
// state it ended in with the same values.
#pragma once

namespace fwc {

enum TransferState : int {
  kStateNone = 0,
  kStateWaiting = 1,
  kStateReady = 2,
  kStateTransferring = 3,
  kStateStopping = 4,
  kStateStoppedByUser = 5,
  kStateError = 6,
  kStateDone = 7,
  // A file of a multi-file entry only: its data is on the disk and its
  // record says so, but it has not taken its name yet (read back, the
  // entry names it, or finds it named).
  kStateChecked = 8,
  // In memory only: a file whose data has all arrived and waits for the
  // sync of a group of files; saved as ready, so read back it is fetched
  // (or confirmed) again, never taken for whole.
  kStateParked = 9,
};

}  // namespace fwc
