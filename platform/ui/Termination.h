#pragma once
// Ending the program in order. terminate() posts kApplicationWillTerminateNotification once;
// an observer whose work must end before the process does (a live broadcast's stop on the
// server, a recorder's camera, encoders and GPU work) takes a hold and keeps it until that
// work is done. The program's host then runs the main loop until no hold is left, within a
// bound, and only then tears down what those threads use.
//
// terminate() and runUntilReleased() on the main thread; holds may be taken and released on
// any thread.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ui {

// Posted on foundation::NotificationCenter::defaultCenter() with the termination as object.
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

class Termination {
 public:
  static Termination& shared();

  // Held while the returned token lives; `what` names the work in the log when the bound
  // passes first.
  using Hold = std::shared_ptr<void>;
  Hold hold(std::string what);
  bool isHeld() const;
  // What still holds, in the order it was taken.
  std::vector<std::string> holders() const;

  // Posts the notification the first time; later calls do nothing.
  void terminate();
  bool isTerminating() const;

  // Runs the main run loop until no hold is left or `bound` passed; true when none is left.
  bool runUntilReleased(std::chrono::milliseconds bound);

  // Back to a program that is not ending (tests).
  void reset();

 private:
  void release(std::uint64_t id);

  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::string> holds_;
  std::uint64_t nextId_ = 1;
  bool terminating_ = false;
};

}  // namespace ui
