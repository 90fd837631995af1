#pragma once
// The answers of the picture addresses (/uploads/photos/..., /uploads/covers/...): the
// stored picture itself, or the image service's copy its query asks for (PictureForm.h).
//
// Each copy costs a bounded amount, once (PhotoImages.h bounds each decode):
//   1. a malformed form is refused at once with 400 and the reason;
//   2. a copy made before is answered from the kept copies, keyed by the source file
//      (path, inode, size, modification time: a cover written anew is a new source) and the
//      form in its clamped spelling (so "blur/100000x100000" is "blur/50x50"); the kept
//      copies hold at most `keptBytes`, the least recently asked dropped first;
//   3. a copy being made, or waiting to be, for another request is joined: its caller waits
//      for the same copy and is never refused for it;
//   4. else it is made on a pool of its own (`workers` threads at a lower scheduling
//      priority than the API's), never by the caller, who waits for it. At most
//      workers + queued copies are being made or waiting at once, and of those a client (the
//      address that asked) has at most `perClient`, or more only while the pool is less
//      than half full: beyond either the caller gets 503 with Retry-After at once. The
//      waiting copies are made in turn, one client's after another's, so a client with many
//      waiting delays another's copy by at most one of its own.
// Every caller's wait ends by `waitMs` (503 with Retry-After); a copy waiting to be made
// that no caller waits for any more is dropped. So one client holds at most `perClient`
// of the pool and, with its joiners, the HTTP front's workers for at most `waitMs`. A source
// over `maxSourceBytes` is neither served nor copied (sources are the server's own files,
// so this is a guard).
//
// Threads: answer() and counts() from any thread (the HTTP workers); stop() from the
// server's, before the HTTP front stops: the copies waiting are dropped, the running ones
// are cancelled at their next row or scan, every caller waiting gets 503 at once, and every
// answer after it is 503. The destructor stops.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace httplib {
struct Response;
}

namespace kwlserver {

struct PictureForm;

struct DerivedPictureOptions {
  int workers = 2;
  int queued = 14;
  // Copies one client may have in the pool (making or waiting) while it is at least half
  // full; 0: a quarter of workers + queued (at least 1).
  int perClient = 0;
  int waitMs = 10000;
  std::size_t keptBytes = 64u << 20;
  std::size_t maxSourceBytes = 32u << 20;
  // Called on a pool thread before each copy is made (tests hold the pool busy with it).
  std::function<void()> beforeMaking;
};

class DerivedPictures {
 public:
  struct Counts {
    std::uint64_t made = 0;     // copies made (each at most once while it is kept)
    std::uint64_t kept = 0;     // answers from the kept copies
    std::uint64_t refused = 0;  // 503s for a full pool or a client's full share
    std::uint64_t lateAnswers = 0;  // 503s for a wait past waitMs or a stop
    std::size_t making = 0;     // copies running or waiting on the pool now
    std::size_t waiting = 0;    // callers waiting for a copy now
    std::size_t keptBytes = 0;
  };

  explicit DerivedPictures(DerivedPictureOptions options = {});
  ~DerivedPictures();
  DerivedPictures(const DerivedPictures&) = delete;
  DerivedPictures& operator=(const DerivedPictures&) = delete;

  // Answers a GET of the picture at `sourcePath` with `query`, the text after "?" (empty
  // for none), asked by `client` (its address, an IPv6 one by its /64 network): 200 with the picture or its copy
  // (image/jpeg), 404 when there is no such file, 400 for a malformed form, 503 for a full
  // pool, a full share, a wait past its deadline or a stop.
  void answer(const std::string& sourcePath, const std::string& query, const std::string& client,
              httplib::Response& response);

  Counts counts() const;
  void stop();

 private:
  struct Job;
  struct Kept {
    std::shared_ptr<const std::string> bytes;
    std::list<std::string>::iterator recency;
  };

  void work();
  // Under mutex_: the next job waiting, taking the clients in turn; null for none.
  std::shared_ptr<Job> nextJob();
  // Under mutex_: the job leaves the pool (made, dropped or stopped).
  void release(const std::shared_ptr<Job>& job);
  void keep(const std::string& key, const std::shared_ptr<const std::string>& bytes);

  const DerivedPictureOptions options_;
  const std::size_t limit_;      // workers + queued
  const std::size_t perClient_;

  mutable std::mutex mutex_;
  std::condition_variable done_;   // a job is done (callers)
  std::condition_variable ready_;  // a job waits, or the stop (workers)
  std::unordered_map<std::string, Kept> kept_;
  std::list<std::string> recency_;  // most recently asked first
  std::size_t keptBytes_ = 0;
  std::map<std::string, std::shared_ptr<Job>> jobs_;           // making or waiting, by key
  std::map<std::string, std::deque<std::shared_ptr<Job>>> queues_;  // waiting, by client
  std::deque<std::string> turns_;                              // clients with a job waiting, in turn
  std::map<std::string, std::size_t> perClientJobs_;           // making or waiting, by client
  std::size_t waiting_ = 0;
  std::uint64_t made_ = 0, keptAnswers_ = 0, refused_ = 0, late_ = 0;
  bool stopped_ = false;
  std::atomic<bool> cancel_{false};
  std::vector<std::thread> threads_;
};

}  // namespace kwlserver
