#pragma once
// The messaging client's push options: the nickname shown in messaging pushes and the
// night no-disturb window (23 to 8 o'clock) of the settings' switch.
// Main queue; the client call runs on the global queue.
#include <optional>
#include <string>

class KWLEaseAPNS {
 public:
  static KWLEaseAPNS& shareInstance();
  // Sends `nickName` when it is given and differs from the last one set here and from the
  // client's current push nickname.
  void apnsNickName(const std::optional<std::string>& nickName);
  // On: no pushes from 23 to 8 o'clock; off: no window. Then the options are uploaded.
  void apnsNodisturb(bool on);
  void apnsUpdateOptions();

 private:
  std::optional<std::string> lastNickName_;
};
