// A drop target that speaks the X Direct Save protocol (XdndDirectSave0)
// the way file managers do, on an X connection and a thread of its own: a
// window that accepts every position; on the drop it reads the file name
// the source proposes, writes the file URL it wants (in its folder) into
// the source's XdndDirectSave0 property, asks the source for the
// XdndDirectSave0 target and finishes the drop with the copy action.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace fwwidget {

class DirectSaveTarget {
 public:
  // A window of 260 by 160 at x, y of the screen.
  DirectSaveTarget(int x, int y, std::string folder);
  ~DirectSaveTarget();
  bool ok() const;
  // Its window, as xdotool prints ids.
  std::string window() const;
  int middle_x() const { return x_ + 130; }
  int middle_y() const { return y_ + 80; }
  bool done() const { return done_; }
  // The name the source proposed; the source's answer ("S" saved, "F"
  // failed, "E" error).
  std::string proposed() const;
  std::string reply() const;

 private:
  struct X;
  void Run();

  std::string folder_;
  int x_, y_;
  std::unique_ptr<X> x11_;
  mutable std::mutex mutex_;  // guards proposed_, reply_
  std::string proposed_, reply_;
  std::atomic<bool> done_{false}, stop_{false};
  std::thread thread_;
};

}  // namespace fwwidget
