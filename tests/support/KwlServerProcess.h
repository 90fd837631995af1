#pragma once
// The kwl-server program as a child process of a test, on free ports of 127.0.0.1, with a
// data folder and an SMS outbox of its own; killed when the object goes. Its binary comes
// from the caller (the build passes its path). Main thread.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kwltest {

class KwlServerProcess {
 public:
  // Starts `binary` with --port 0 --test-port 0 --data <folder>/data --sms-outbox
  // <folder>/sms-outbox --payment-sandbox and the extra arguments. The configuration (the
  // extra "--config FILE", or none) gets no pause between SMS codes and room for many codes
  // a number and an address, unless it sets those keys itself: these tests sign many users
  // in and out again from 127.0.0.1 within a minute.
  KwlServerProcess(const std::string& binary, const std::string& folder, std::vector<std::string> extra = {});
  ~KwlServerProcess();
  KwlServerProcess(const KwlServerProcess&) = delete;
  KwlServerProcess& operator=(const KwlServerProcess&) = delete;

  // Reads the start-up line (bounded to 30 s); false when the program ended or said nothing.
  bool waitUntilListening();
  const std::string& origin() const { return origin_; }
  pid_t pid() const { return pid_; }
  // The last code the outbox holds for the number, e.g. ("86", "13800138000").
  std::optional<std::string> smsCode(const std::string& callingCode, const std::string& lineNumber) const;
  std::string stderrText() const;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string folder_, origin_;
};

}  // namespace kwltest
