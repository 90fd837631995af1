#pragma once
// Whether the device can reach a host, and through what: not at all, the mobile network or
// Wi-Fi. The playback statistics keep one while a player plays and take the network type
// from it.
//
// The default monitor looks at the device's network interfaces (Linux has no route
// reachability service): an interface that is up, not loopback and holds an address makes
// the host reachable, through the mobile network when the interface is a modem's ("wwan",
// "ppp", "rmnet", "usb", "wwp" names) and through Wi-Fi otherwise (wired counts as Wi-Fi,
// as a phone on a fixed line would see it). It looks once when started and then every 2 s,
// on the global queue, and calls reachableBlock or unreachableBlock there whenever the
// status changes (the first look always reports). Tests install their own monitors with
// setFactory.
//
// Threads: start, stop and the blocks' setters on the main queue; the blocks run on a
// background queue; currentReachabilityStatus any thread.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace foundation {
class Timer;
}

class KWLReachability : public std::enable_shared_from_this<KWLReachability> {
 public:
  enum NetworkStatus : int { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
  using Block = std::function<void(KWLReachability&)>;
  using Factory = std::function<std::shared_ptr<KWLReachability>(const std::string& hostName)>;

  // reachabilityWithHostname: the installed factory's monitor, else the default one.
  static std::shared_ptr<KWLReachability> reachabilityWithHostname(const std::string& hostName);
  // An empty factory brings the default back.
  static void setFactory(Factory factory);
  // The status of the device's interfaces now (what the default monitor reports).
  static NetworkStatus interfaceStatus();

  explicit KWLReachability(std::string hostName);
  virtual ~KWLReachability();
  KWLReachability(const KWLReachability&) = delete;
  KWLReachability& operator=(const KWLReachability&) = delete;

  const std::string& hostName() const { return hostName_; }
  NetworkStatus currentReachabilityStatus() const { return status_.load(); }

  void setReachableBlock(Block block) { reachableBlock_ = std::move(block); }
  void setUnreachableBlock(Block block) { unreachableBlock_ = std::move(block); }

  // startNotifier / stopNotifier: set the blocks first. No block starts once stopNotifier
  // has returned.
  void startNotifier();
  void stopNotifier();

 protected:
  // What starts and stops the watching (the default looks at the interfaces).
  virtual void startWatching();
  virtual void stopWatching();
  // A new status: stored and, while started, reported through the matching block when it
  // differs from the last one reported (any thread).
  void report(NetworkStatus status);

 private:
  void look();

  const std::string hostName_;
  std::atomic<NetworkStatus> status_{NotReachable};
  std::atomic<bool> running_{false};
  std::atomic<int> lastReported_{-1};
  Block reachableBlock_;
  Block unreachableBlock_;
  std::shared_ptr<foundation::Timer> timer_;
};
