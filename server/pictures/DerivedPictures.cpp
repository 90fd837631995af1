/*
 * Answers picture requests with the stored file or with a scaled or blurred copy of it. answer()
 * runs on the caller's thread: it checks the form and the file, then under mutex_ takes a kept
 * copy, joins the job with the same key, or queues a new one and waits. The pool's threads in
 * work() take jobs through nextJob(), make the copy with the mutex released, then keep it, release
 * the job and wake the callers. jobs_, queues_, turns_ and perClientJobs_ describe the same jobs,
 * so they must change together under mutex_.
 */
#include "server/pictures/DerivedPictures.h"

#include <httplib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>

#include "server/pictures/PhotoImages.h"
#include "server/pictures/PictureForm.h"

namespace kwlserver {

namespace {

// What a kept copy costs beyond its bytes: its key and the bookkeeping around it.
constexpr std::size_t kEntryOverhead = 256;
// How much lower the pool's threads run than the API's (nice levels): on a busy machine the
// scheduler gives an API request most of a core while copies are made beside it.
constexpr int kNicer = 10;

// The whole file when it is a regular file of at most `most` bytes.
std::optional<std::string> readFile(const std::string& path, std::size_t most) {
  // Opened at its end, so tellg() gives the size before any memory is taken; a file that has
  // shrunk by the time of the read gives nullopt.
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

// One copy in the making, shared by its maker and every caller waiting for it. Key, path, form and
// client are set before the job is published and then stay as they are, so work() reads them
// without the mutex; the other fields change only under it.
struct DerivedPictures::Job {
  std::string key;
  std::string path;
  PictureForm form;
  std::string client;  // who asked first: the share it counts against
  std::size_t waiters = 0;
  bool running = false;
  bool done = false;
  int status = 200;
  std::shared_ptr<const std::string> bytes;
};

// With the defaults limit_ is 2 + 14 = 16 and perClient_ is 16 / 4 = 4. perClient_ is computed
// from limit_, so limit_ must stay declared before it; threads_ is declared last, so the threads
// start with every other member ready.
DerivedPictures::DerivedPictures(DerivedPictureOptions options)
    : options_(std::move(options)),
      limit_(static_cast<std::size_t>(std::max(1, options_.workers) + std::max(0, options_.queued))),
      perClient_(options_.perClient > 0 ? static_cast<std::size_t>(options_.perClient) : std::max<std::size_t>(1, limit_ / 4)) {
  for (int i = 0; i < std::max(1, options_.workers); ++i) threads_.emplace_back([this] { work(); });
}

DerivedPictures::~DerivedPictures() { stop(); }

void DerivedPictures::answer(const std::string& sourcePath, const std::string& query, const std::string& client,
                             httplib::Response& response) {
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
  std::unique_lock lock(mutex_);
  if (stopped_) return refuse(response, 503, "the image service has stopped");
  if (auto it = kept_.find(key); it != kept_.end()) {
    // splice moves the node without invalidating the iterator that the Kept entry holds.
    recency_.splice(recency_.begin(), recency_, it->second.recency);
    ++keptAnswers_;
    // The shared pointer keeps the bytes alive if keep() drops the entry meanwhile, so they are
    // copied into the response without the mutex.
    const auto bytes = it->second.bytes;
    lock.unlock();
    response.set_content(*bytes, "image/jpeg");
    return;
  }
  std::shared_ptr<Job> job;
  if (auto running = jobs_.find(key); running != jobs_.end()) {
    job = running->second;  // joined: it costs the pool nothing more
  } else {
    const auto mine = perClientJobs_.find(client);
    const std::size_t ownJobs = mine == perClientJobs_.end() ? 0 : mine->second;
    // With limit_ 16 and perClient_ 4, a client that has 4 jobs gets a fifth while the pool holds
    // 7, but is refused once it holds 8.
    if (jobs_.size() >= limit_ || (ownJobs >= perClient_ && jobs_.size() * 2 >= limit_)) {
      ++refused_;
      lock.unlock();
      return refuse(response, 503, "the image service is busy; try again in a moment");
    }
    job = std::make_shared<Job>();
    job->key = key;
    job->path = sourcePath;
    job->form = form;
    job->client = client;
    jobs_[key] = job;
    ++perClientJobs_[client];
    auto& queue = queues_[client];
    // A client stands in turns_ once, however many jobs it has queued; only its first job adds it.
    if (queue.empty()) turns_.push_back(client);
    queue.push_back(job);
    ready_.notify_one();
  }
  ++job->waiters;
  ++waiting_;
  // done_ serves all jobs, so a wake may be for another one and the predicate tests this job. It
  // is tested again at the deadline, so a copy finished just then still counts.
  const bool finished =
      done_.wait_for(lock, std::chrono::milliseconds(std::max(0, options_.waitMs)), [&] { return job->done; });
  --job->waiters;
  --waiting_;
  if (!finished) {
    ++late_;
    // A running job is left to finish even with no caller: its copy can then be kept for the next
    // request.
    if (!job->running && job->waiters == 0) {
      // Nobody waits for it any more: it leaves its client's queue unmade.
      auto queue = queues_.find(job->client);
      if (queue != queues_.end()) {
        std::erase(queue->second, job);
        if (queue->second.empty()) {
          queues_.erase(queue);
          std::erase(turns_, job->client);
        }
      }
      release(job);
    }
    lock.unlock();
    return refuse(response, 503, "the copy is taking longer than a request may wait; try again in a moment");
  }
  if (job->status != 200) {
    ++late_;
    lock.unlock();
    return refuse(response, job->status, job->status == 503 ? "the image service has stopped" : "no such picture");
  }
  const auto bytes = job->bytes;
  lock.unlock();
  response.set_content(*bytes, "image/jpeg");
}

// Takes one job from the client at the front, then sends that client to the back if it has more.
// With a1, a2, a3 queued by one client and b1 by a second, the order is a1, b1, a2, a3.
std::shared_ptr<DerivedPictures::Job> DerivedPictures::nextJob() {
  while (!turns_.empty()) {
    const std::string client = turns_.front();
    turns_.pop_front();
    auto queue = queues_.find(client);
    if (queue == queues_.end() || queue->second.empty()) {
      if (queue != queues_.end()) queues_.erase(queue);
      continue;
    }
    auto job = queue->second.front();
    queue->second.pop_front();
    if (queue->second.empty()) {
      queues_.erase(queue);
    } else {
      turns_.push_back(client);  // its next copy after every other client's
    }
    return job;
  }
  return nullptr;
}

void DerivedPictures::release(const std::shared_ptr<Job>& job) {
  if (auto it = jobs_.find(job->key); it != jobs_.end() && it->second == job) jobs_.erase(it);
  // A count that reaches zero is erased, so the map holds only clients with jobs in the pool.
  if (auto it = perClientJobs_.find(job->client); it != perClientJobs_.end() && --it->second == 0) {
    perClientJobs_.erase(it);
  }
}

void DerivedPictures::work() {
  lowerThisThreadsPriority();
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopped_ || !turns_.empty(); });
    if (stopped_) return;
    const auto job = nextJob();
    if (!job) continue;
    job->running = true;
    // Reading and decoding run without the mutex, so other callers can be answered, join this job
    // or queue more meanwhile.
    lock.unlock();
    if (options_.beforeMaking) options_.beforeMaking();
    std::shared_ptr<const std::string> copy;
    bool made = false;
    if (auto source = readFile(job->path, options_.maxSourceBytes)) {
      if (auto derived = PhotoImages::derived(*source, job->form, &cancel_)) {
        copy = std::make_shared<const std::string>(std::move(*derived));
        made = true;
      } else if (!cancel_.load()) {
        // A source that does not decode within the bounds is served as it is (never kept:
        // it is not a copy).
        copy = std::make_shared<const std::string>(std::move(*source));
      }
    }
    lock.lock();
    // stop() has set the status and emptied the maps, so there is nothing left to release; the
    // next turn of the loop returns.
    if (job->done) continue;  // answered by the stop
    job->done = true;
    // No bytes here means the source could not be read since answer() looked at it.
    job->status = copy ? 200 : 404;
    job->bytes = copy;
    if (made) {
      ++made_;
      keep(job->key, copy);
    }
    release(job);
    done_.notify_all();
  }
}

void DerivedPictures::keep(const std::string& key, const std::shared_ptr<const std::string>& bytes) {
  const std::size_t cost = bytes->size() + key.size() + kEntryOverhead;
  // With 64 MB to keep, a copy costing over 8 MB is served but not kept, so one large picture
  // cannot push out many small ones.
  if (cost > options_.keptBytes / 8 || kept_.count(key)) return;
  recency_.push_front(key);
  kept_[key] = Kept{bytes, recency_.begin()};
  keptBytes_ += cost;
  // The new entry is at the front and costs at most an eighth of the bound, so the loop ends
  // before reaching it.
  while (keptBytes_ > options_.keptBytes && !recency_.empty()) {
    const auto oldest = kept_.find(recency_.back());
    // The same sum as when it was added, taken before the erase destroys the key and the entry.
    keptBytes_ -= oldest->second.bytes->size() + oldest->first.size() + kEntryOverhead;
    kept_.erase(oldest);
    recency_.pop_back();
  }
}

DerivedPictures::Counts DerivedPictures::counts() const {
  std::lock_guard lock(mutex_);
  return Counts{made_, keptAnswers_, refused_, late_, jobs_.size(), waiting_, keptBytes_};
}

void DerivedPictures::stop() {
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      stopped_ = true;
      // Atomic because the decoder reads it while its thread does not hold the mutex.
      cancel_ = true;
      // Waiting copies are dropped and running ones cancelled: every caller is told now.
      for (auto& [key, job] : jobs_) {
        job->done = true;
        job->status = 503;
      }
      // Waiting callers and running threads hold their own pointers to the jobs, so clearing the
      // maps does not destroy a job in use.
      jobs_.clear();
      queues_.clear();
      turns_.clear();
      perClientJobs_.clear();
    }
  }
  done_.notify_all();
  ready_.notify_all();
  // Joined without the mutex, which the workers need to see the stop. A second call finds no
  // thread joinable and returns.
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace kwlserver
