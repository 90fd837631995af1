#include "platform/media/MicrophoneTap.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

namespace media {

// The one reader thread of a microphone and the samples waiting in each of its taps.
class MicrophoneReader {
 public:
  explicit MicrophoneReader(std::shared_ptr<Microphone> microphone) : microphone_(std::move(microphone)) {}
  ~MicrophoneReader() { stop(); }

  void start() {
    thread_ = std::thread([this] { run(); });
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void add(const MicrophoneTap* tap) {
    {
      std::lock_guard lock(mutex_);
      taps_[tap].ended = ended_;
    }
    changed_.notify_all();
  }

  // True when no tap is left.
  bool remove(const MicrophoneTap* tap) {
    {
      std::lock_guard lock(mutex_);
      taps_.erase(tap);
      if (!taps_.empty()) return false;
    }
    changed_.notify_all();
    return true;
  }

  void finish(const MicrophoneTap* tap) {
    {
      std::lock_guard lock(mutex_);
      auto it = taps_.find(tap);
      if (it == taps_.end() || it->second.ended) return;
      if (reading_) {
        it->second.finishAfterRead = readCount_;
      } else {
        it->second.ended = true;
      }
    }
    changed_.notify_all();
  }

  bool read(const MicrophoneTap* tap, std::int16_t* out, std::size_t count) {
    std::unique_lock lock(mutex_);
    auto it = taps_.find(tap);
    if (it == taps_.end()) return false;
    TapState& state = it->second;
    changed_.wait(lock, [&] { return state.samples.size() >= count || state.ended; });
    if (state.samples.size() < count) return false;
    std::copy_n(state.samples.begin(), count, out);
    state.samples.erase(state.samples.begin(), state.samples.begin() + static_cast<std::ptrdiff_t>(count));
    lock.unlock();
    changed_.notify_all();  // room for the reader
    return true;
  }

 private:
  struct TapState {
    std::deque<std::int16_t> samples;
    bool ended = false;
    std::uint64_t finishAfterRead = 0;  // the read whose block ends the tap; 0: none
  };

  // Whether a tap still wants the next block: the microphone is read only for those, so
  // nothing is read that no tap will hear.
  bool anyTapListening() const {
    return std::any_of(taps_.begin(), taps_.end(), [](const auto& entry) {
      return !entry.second.ended && entry.second.finishAfterRead == 0;
    });
  }

  bool anyTapFull() const {
    return std::any_of(taps_.begin(), taps_.end(), [](const auto& entry) {
      return !entry.second.ended && entry.second.samples.size() >= MicrophoneTap::kMaxBufferedSamples;
    });
  }

  void run() {
    foundation::setCurrentThreadName("Microphone Reader");
    std::vector<std::int16_t> block(MicrophoneTap::kBlockSamples);
    while (true) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || (anyTapListening() && !anyTapFull()); });
        if (stopping_) return;
        reading_ = true;
        ++readCount_;
      }
      const bool ok = microphone_->read(block.data(), block.size());
      {
        std::lock_guard lock(mutex_);
        reading_ = false;
        if (!ok) {
          ended_ = true;
          for (auto& entry : taps_) entry.second.ended = true;
        } else {
          for (auto& entry : taps_) {
            TapState& state = entry.second;
            if (state.ended) continue;
            state.samples.insert(state.samples.end(), block.begin(), block.end());
            if (state.finishAfterRead == readCount_) state.ended = true;
          }
        }
      }
      changed_.notify_all();
      if (!ok) {
        foundation::logWarning("MicrophoneTap", "the microphone gave no more sound; its taps end");
        return;
      }
    }
  }

  std::shared_ptr<Microphone> microphone_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<const MicrophoneTap*, TapState> taps_;
  bool stopping_ = false;
  bool ended_ = false;
  bool reading_ = false;
  std::uint64_t readCount_ = 0;
  std::thread thread_;
};

namespace {
// The reader of every microphone that has an open tap.
std::mutex gReadersMutex;
std::map<const Microphone*, std::shared_ptr<MicrophoneReader>>& readers() {
  static std::map<const Microphone*, std::shared_ptr<MicrophoneReader>> map;
  return map;
}
}  // namespace

MicrophoneTap::MicrophoneTap(std::shared_ptr<MicrophoneReader> reader, int sampleRate)
    : reader_(std::move(reader)), sampleRate_(sampleRate) {}

std::shared_ptr<MicrophoneTap> MicrophoneTap::open(std::shared_ptr<Microphone> microphone) {
  if (!microphone) return nullptr;
  std::lock_guard lock(gReadersMutex);
  auto& reader = readers()[microphone.get()];
  const bool isNew = !reader;
  if (isNew) reader = std::make_shared<MicrophoneReader>(microphone);
  std::shared_ptr<MicrophoneTap> tap(new MicrophoneTap(reader, microphone->sampleRate()));
  reader->add(tap.get());
  if (isNew) reader->start();
  return tap;
}

MicrophoneTap::~MicrophoneTap() {
  std::lock_guard lock(gReadersMutex);
  if (!reader_->remove(this)) return;
  // The last tap: the reader stops after its read in progress.
  reader_->stop();
  auto& map = readers();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it->second == reader_) {
      map.erase(it);
      break;
    }
  }
}

bool MicrophoneTap::read(std::int16_t* out, std::size_t count) {
  if (!out || count > kMaxBufferedSamples) return false;
  if (count == 0) return true;
  return reader_->read(this, out, count);
}

void MicrophoneTap::finish() { reader_->finish(this); }

}  // namespace media
