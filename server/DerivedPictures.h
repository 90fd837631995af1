#pragma once
// The answers of the picture addresses (/uploads/photos/..., /uploads/covers/...): the
// stored picture itself, or the image service's copy its query asks for (PictureForm.h).
//
// Each copy costs a bounded amount, once:
//   1. a malformed form is refused at once with 400 and the reason;
//   2. a copy made before is answered from the kept copies, keyed by the source file
//      (path, inode, size, modification time: a cover written anew is a new source) and the
//      form in its clamped spelling (so "blur/100000x100000" is "blur/50x50"); the kept
//      copies hold at most `keptBytes`, the least recently asked dropped first;
//   3. a copy being made for another request is waited for, not made twice;
//   4. else it is made on a pool of its own (`workers` threads at a lower scheduling
//      priority than the API's, with `queued` more waiting), never by the caller: the
//      caller waits for it, and when the pool is full gets 503 with Retry-After at once.
// So at most workers + queued callers wait on copies, whatever the number of requests:
// the HTTP front's other workers stay free for the API. A source over `maxSourceBytes` is
// neither served nor copied (sources are the server's own files, so this is a guard).
//
// Threads: answer() and counts() from any thread (the HTTP workers); stop() from the
// server's, after the HTTP front has stopped (whose stop waits for the callers, and so for
// their copies): copies running finish, any still queued are dropped and their callers
// get 503, and every answer after it is 503.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace httplib {
struct Response;
}

namespace kwlserver {

class BoundedWorkerPool;
struct PictureForm;

struct DerivedPictureOptions {
  int workers = 2;
  int queued = 6;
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
    std::uint64_t refused = 0;  // 503s for a full pool
    std::size_t making = 0;     // copies running or waiting on the pool now
    std::size_t waiting = 0;    // callers waiting for a copy now
    std::size_t keptBytes = 0;
  };

  explicit DerivedPictures(DerivedPictureOptions options = {});
  ~DerivedPictures();
  DerivedPictures(const DerivedPictures&) = delete;
  DerivedPictures& operator=(const DerivedPictures&) = delete;

  // Answers a GET of the picture at `sourcePath` with `query`, the text after "?" (empty
  // for none): 200 with the picture or its copy (image/jpeg), 404 when there is no such
  // file, 400 for a malformed form, 503 for a full pool.
  void answer(const std::string& sourcePath, const std::string& query, httplib::Response& response);

  Counts counts() const;
  void stop();

 private:
  struct Job;
  struct Kept {
    std::shared_ptr<const std::string> bytes;
    std::list<std::string>::iterator recency;
  };

  void make(const std::shared_ptr<Job>& job);
  void keep(const std::string& key, const std::shared_ptr<const std::string>& bytes);

  const DerivedPictureOptions options_;
  std::unique_ptr<BoundedWorkerPool> pool_;

  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::unordered_map<std::string, Kept> kept_;
  std::list<std::string> recency_;  // most recently asked first
  std::size_t keptBytes_ = 0;
  std::map<std::string, std::shared_ptr<Job>> jobs_;  // being made, by key
  std::size_t waiting_ = 0;
  std::uint64_t made_ = 0, keptAnswers_ = 0, refused_ = 0;
  bool stopped_ = false;
};

}  // namespace kwlserver
