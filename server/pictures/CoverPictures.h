#pragma once
// The cover pictures of the live broadcasts. A thread of its own looks at the live service
// every `pollMs`: a broadcast without a cover gets one from its newest key frame as soon as
// the relay has one, and a cover older than `renewMs` is taken again from a newer key frame
// (CoverPicture). Each is written as <folder>/<broadcast id>.jpg (a new file renamed over
// the old one, so a reader never sees half a picture) and served like the uploads at
// /uploads/covers/<id>-<n>.jpg, n naming the key frame: a renewed cover has a new address,
// so the clients' image caches take it afresh. The image service's copies are answered by
// DerivedPictures. A broadcast that is no longer
// live loses its cover (file and address).
//
// Threads: construct, start and stop from one thread (the server's); url() from any
// thread (the API's workers, under the database's lock: this class never takes that lock).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class LiveService;

namespace httplib {
class Server;
}

namespace kwlserver {

class DerivedPictures;

struct CoverPictureOptions {
  int pollMs = 500;
  int renewMs = 20000;
  int maxSide = 720;
};

class CoverPictures {
 public:
  using Log = std::function<void(const std::string&)>;

  CoverPictures(LiveService& live, std::string folder, std::string publicOrigin, CoverPictureOptions options, Log log);
  ~CoverPictures();
  CoverPictures(const CoverPictures&) = delete;
  CoverPictures& operator=(const CoverPictures&) = delete;

  void start();
  void stop();
  // One look at every live broadcast, on the caller's thread (the thread's loop; tests).
  void renewNow();

  // "<origin>/uploads/covers/<id>-<n>.jpg", or empty while the broadcast has no cover.
  std::string url(std::int64_t broadcastId) const;

  // GET /uploads/covers/<id>-<n>.jpg from `folder`, with the image service's copies.
  static void mount(httplib::Server& http, std::string folder, DerivedPictures& pictures);

 private:
  struct Cover {
    std::uint64_t keyFrame = 0;  // the key frame last looked at (also when it failed)
    std::uint64_t shown = 0;     // the key frame of the file written, 0 for none
    std::int64_t takenMs = 0;    // steady clock
  };

  void run();
  std::string pathOf(const std::string& id) const { return folder_ + "/" + id + ".jpg"; }

  LiveService& live_;
  const std::string folder_;
  const std::string origin_;
  const CoverPictureOptions options_;
  const Log log_;

  mutable std::mutex mutex_;
  std::map<std::string, Cover> covers_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kwlserver
