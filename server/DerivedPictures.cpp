#include "server/DerivedPictures.h"

#include <httplib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

#include "server/PhotoImages.h"
#include "server/PictureForm.h"
#include "server/http/BoundedWorkerPool.h"

namespace kwlserver {

namespace {

// What a kept copy costs beyond its bytes: its key and the bookkeeping around it.
constexpr std::size_t kEntryOverhead = 256;
// How much lower the pool's threads run than the API's (nice levels): on a busy machine the
// scheduler gives an API request most of a core while copies are made beside it.
constexpr int kNicer = 10;

// The whole file when it is a regular file of at most `most` bytes.
std::optional<std::string> readFile(const std::string& path, std::size_t most) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::size_t>(size) > most) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return std::nullopt;
  return bytes;
}

void lowerThisThreadsPriority() {
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
  // Linux: a thread is a schedulable process of its own; its nice value is its own.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kNicer);
}

void refuse(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  if (status == 503) response.set_header("Retry-After", "1");
  response.set_content(text + "\n", "text/plain; charset=utf-8");
}

}  // namespace

struct DerivedPictures::Job {
  std::string key;
  std::string path;
  PictureForm form;
  bool done = false;
  int status = 200;
  std::shared_ptr<const std::string> bytes;
};

DerivedPictures::DerivedPictures(DerivedPictureOptions options)
    : options_(std::move(options)),
      pool_(std::make_unique<BoundedWorkerPool>(static_cast<std::size_t>(std::max(1, options_.workers)),
                                                static_cast<std::size_t>(std::max(0, options_.queued)))) {}

DerivedPictures::~DerivedPictures() { stop(); }

void DerivedPictures::answer(const std::string& sourcePath, const std::string& query, httplib::Response& response) {
  const PictureForm form = query.empty() ? PictureForm{} : PictureForm::parse(query);
  if (form.kind == PictureForm::Kind::Malformed) return refuse(response, 400, form.why);
  struct stat file {};
  if (::stat(sourcePath.c_str(), &file) != 0 || !S_ISREG(file.st_mode) ||
      static_cast<std::uint64_t>(file.st_size) > options_.maxSourceBytes) {
    return refuse(response, 404, "no such picture");
  }
  if (form.kind == PictureForm::Kind::Original) {
    auto bytes = readFile(sourcePath, options_.maxSourceBytes);
    if (!bytes) return refuse(response, 404, "no such picture");
    response.set_content(std::move(*bytes), "image/jpeg");
    return;
  }

  const std::string key = sourcePath + "\n" + std::to_string(file.st_ino) + ":" + std::to_string(file.st_size) + ":" +
                          std::to_string(file.st_mtim.tv_sec) + "." + std::to_string(file.st_mtim.tv_nsec) + "\n" +
                          form.key();
  std::shared_ptr<Job> job;
  {
    std::unique_lock lock(mutex_);
    if (stopped_) return refuse(response, 503, "the image service has stopped");
    if (auto it = kept_.find(key); it != kept_.end()) {
      recency_.splice(recency_.begin(), recency_, it->second.recency);
      ++keptAnswers_;
      const auto bytes = it->second.bytes;
      lock.unlock();
      response.set_content(*bytes, "image/jpeg");
      return;
    }
    // Callers waiting hold the HTTP front's workers: no more of them than the pool takes.
    if (waiting_ >= static_cast<std::size_t>(std::max(1, options_.workers) + std::max(0, options_.queued))) {
      ++refused_;
      lock.unlock();
      return refuse(response, 503, "the image service is busy; try again in a moment");
    }
    auto& running = jobs_[key];
    if (!running) {
      running = std::make_shared<Job>();
      running->key = key;
      running->path = sourcePath;
      running->form = form;
      if (!pool_->tryPost([this, made = running] { make(made); })) {
        jobs_.erase(key);
        ++refused_;
        lock.unlock();
        return refuse(response, 503, "the image service is busy; try again in a moment");
      }
    }
    job = running;
    ++waiting_;
    done_.wait(lock, [&] { return job->done; });
    --waiting_;
  }
  if (job->status != 200) return refuse(response, job->status, "the image service has stopped");
  response.set_content(*job->bytes, "image/jpeg");
}

void DerivedPictures::make(const std::shared_ptr<Job>& job) {
  lowerThisThreadsPriority();
  if (options_.beforeMaking) options_.beforeMaking();
  std::shared_ptr<const std::string> copy;
  bool made = false;
  if (auto source = readFile(job->path, options_.maxSourceBytes)) {
    if (auto derived = PhotoImages::derived(*source, job->form)) {
      copy = std::make_shared<const std::string>(std::move(*derived));
      made = true;
    } else {
      // A source that does not decode is served as it is (never kept: it is not a copy).
      copy = std::make_shared<const std::string>(std::move(*source));
    }
  }
  {
    std::lock_guard lock(mutex_);
    job->done = true;
    job->status = copy ? 200 : 404;
    job->bytes = copy;
    if (made) {
      ++made_;
      keep(job->key, copy);
    }
    jobs_.erase(job->key);
  }
  done_.notify_all();
}

void DerivedPictures::keep(const std::string& key, const std::shared_ptr<const std::string>& bytes) {
  const std::size_t cost = bytes->size() + key.size() + kEntryOverhead;
  if (cost > options_.keptBytes / 8 || kept_.count(key)) return;
  recency_.push_front(key);
  kept_[key] = Kept{bytes, recency_.begin()};
  keptBytes_ += cost;
  while (keptBytes_ > options_.keptBytes && !recency_.empty()) {
    const auto oldest = kept_.find(recency_.back());
    keptBytes_ -= oldest->second.bytes->size() + oldest->first.size() + kEntryOverhead;
    kept_.erase(oldest);
    recency_.pop_back();
  }
}

DerivedPictures::Counts DerivedPictures::counts() const {
  std::lock_guard lock(mutex_);
  return Counts{made_, keptAnswers_, refused_, jobs_.size(), waiting_, keptBytes_};
}

void DerivedPictures::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  // Copies running finish; those still queued are dropped, and their callers told.
  pool_->shutdown();
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, job] : jobs_) {
      job->done = true;
      job->status = 503;
    }
    jobs_.clear();
  }
  done_.notify_all();
}

}  // namespace kwlserver
