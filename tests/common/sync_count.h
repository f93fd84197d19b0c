// Counts the disk syncs (fsync, fdatasync) this process makes. A suite
// that links sync_count.cpp puts its counting fsync and fdatasync in front
// of the C library's: every call, from the suite or from the libraries it
// loads, is counted and then carried out.
#pragma once

namespace fwtest {

// Syncs made since the process started.
int SyncCount();

// The syncs made while it lives.
class SyncCounter {
 public:
  SyncCounter() : start_(SyncCount()) {}
  int count() const { return SyncCount() - start_; }

 private:
  int start_;
};

}  // namespace fwtest
