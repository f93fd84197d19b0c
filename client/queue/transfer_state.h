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
};

}  // namespace fwc
