/*
 * Turns captured frames into H.264 units by letting a VideoEncoder write MP4 files and reading the
 * movie data back while they grow. The first frame also goes to a separate header file, whose avcC
 * record gives the length-field size and reaches the params block before reading starts. Frames
 * enter on the caller's thread and files are read on the serial readQueue_; the times_ queue pairs
 * delivered frames with their timestamps. When a file passes the size limit or the bitrate
 * changes, a new file takes over and swapFiles drains the old one.
 */
#include "streaming/encoders/AVEncoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/SampleBuffer.h"
#include "streaming/encoders/FileReadSource.h"
#include "streaming/encoders/MP4Atom.h"
#include "streaming/encoders/NALUnit.h"
#include "streaming/encoders/VideoEncoder.h"

namespace {
constexpr const char* kLog = "AVEncoder";

// Folds bytes from most to least significant: 00 00 01 2C gives 300. The result has room for 8
// bytes.
std::uint64_t readBigEndian(const std::uint8_t* p, int count) {
  std::uint64_t v = 0;
  for (int i = 0; i < count; ++i) v = v << 8 | p[i];
  return v;
}

// A file that is not on disk yet counts as 0 bytes, so it can't trigger the swap by size in
// encodeFrame.
std::int64_t fileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}
}  // namespace

std::shared_ptr<AVEncoder> AVEncoder::encoderForWidth(std::int64_t width, std::int64_t height, std::uint64_t bitrate,
                                                      const std::string& videoProfile,
                                                      std::int64_t keyFrameInterval) {
  std::shared_ptr<AVEncoder> e(new AVEncoder());
  e->folder_ = foundation::DataRoot::shared().temporary();
  std::error_code error;
  std::filesystem::create_directories(e->folder_, error);
  e->width_ = width;
  e->height_ = height;
  e->bitrate_ = bitrate;
  e->videoProfile_ = videoProfile;
  e->keyFrameInterval_ = keyFrameInterval;
  e->headerWriter_ = VideoEncoder::encoderForPath(e->headerPath(), width, height, bitrate, videoProfile,
                                                  keyFrameInterval);
  e->currentFile_ = 1;
  e->writer_ = VideoEncoder::encoderForPath(e->makeFilename(), width, height, bitrate, videoProfile,
                                            keyFrameInterval);
  return e;
}

AVEncoder::~AVEncoder() {
  // The source watches inputFile_, so it is cancelled before the descriptor is closed.
  if (readSource_) readSource_->cancel();
  if (inputFile_ >= 0) close(inputFile_);
}

std::string AVEncoder::makeFilename() const {
  return (std::filesystem::path(folder_) / ("capture" + std::to_string(currentFile_) + ".mp4")).string();
}

std::string AVEncoder::headerPath() const { return (std::filesystem::path(folder_) / "params.mp4").string(); }

int AVEncoder::currentFile() const {
  std::lock_guard lock(lock_);
  return currentFile_;
}

std::string AVEncoder::currentPath() const {
  std::lock_guard lock(lock_);
  return writer_ ? writer_->path() : std::string();
}

void AVEncoder::encodeWithBlock(OutputBlock output, ParamsBlock params) {
  std::lock_guard lock(lock_);
  output_ = std::move(output);
  params_ = std::move(params);
  // Sends the next frame through the header path, which must run before any unit can be read back.
  needParams_ = true;
  pendingNALU_.clear();
}

// Leaves the running writer alone: the flag makes encodeFrame open the next file with the new
// rate.
void AVEncoder::setBitrate(std::uint64_t bitrate) {
  bitrate_ = bitrate;
  std::lock_guard lock(lock_);
  bitrateChanged_ = true;
}

// Times leave in the order encodeFrame queued them, one per delivered frame, so the pairing holds
// only while frames come out in the order they went in. An empty queue gives 0.
std::int64_t AVEncoder::popTime() {
  std::lock_guard lock(timesMutex_);
  if (times_.empty()) return 0;
  const std::int64_t v = times_.front();
  times_.pop_front();
  return v;
}

bool AVEncoder::encodeFrame(const media::SampleBuffer& sample) {
  std::weak_ptr<AVEncoder> weak = weak_from_this();
  {
    std::lock_guard lock(lock_);
    if (shutDown_) return false;
    if (needParams_) {
      canSaveSamples_ = false;
      needParams_ = false;
      // A one-frame file can be finished at once, which gives parseParams a complete moov to
      // search while the main file is still being written.
      if (!headerWriter_ || !headerWriter_->encodeFrame(sample)) return false;
      headerWriter_->finishWithCompletionHandler([weak] {
        if (auto self = weak.lock()) {
          self->onParamsCompletion();
          self->canSaveSamples_ = true;
        }
      });
      {
        std::lock_guard timesLock(timesMutex_);
        // The main file gets this frame too, so it needs an entry of its own; without one, each
        // frame would take the time of the frame after it.
        times_.push_back(-1);
      }
      if (writer_) writer_->encodeFrame(sample);
    }
    if (needNewExtradata_) {
      needNewExtradata_ = false;
      if (headerWriter_ && headerWriter_->encodeFrame(sample)) {
        headerWriter_->finishWithCompletionHandler([weak] {
          if (auto self = weak.lock()) self->onNewExtradataCompletion();
        });
      }
    }
  }
  // Frames that arrive before the header completion has run are dropped here, though the call
  // still answers true.
  if (!canSaveSamples_) return true;
  {
    std::lock_guard timesLock(timesMutex_);
    // Queued before encoding, since the reading queue may come across the frame soon after it is
    // written.
    times_.push_back(sample.presentationTimeUs);
  }
  std::lock_guard lock(lock_);
  // lock_ was released above, so shutdown may have taken the writer in the meantime.
  if (!writer_) return false;
  // swapping_ stays set until swapFiles ends, so one old file is drained at a time; a bitrate
  // change during that time waits with its flag still set.
  if (!swapping_ && (bitrateChanged_ || static_cast<std::uint64_t>(fileSize(writer_->path())) > fileSizeLimit_)) {
    // Passes the record stored last, which prepareExtradataForNewBitrate may have refreshed. The
    // block runs while lock_ is held.
    if (bitrateChanged_ && params_) params_(getConfigData());
    bitrateChanged_ = false;
    swapping_ = true;
    auto old = writer_;
    // Numbers run from 1 to kFileCount and wrap: at kFileCount the remainder is 0, so the next
    // file is 1 again.
    currentFile_ = currentFile_ % kFileCount + 1;
    writer_ = VideoEncoder::encoderForPath(makeFilename(), width_, height_, bitrate_, videoProfile_, keyFrameInterval_);
    // Reading has to stop before the old file is finished. Finishing can add atoms behind the
    // movie data, and onFileUpdate, which goes by the file size, would take them for NAL units.
    // Queuing the finish on the serial queue puts it behind reads already waiting there.
    if (readSource_) readSource_->cancel();
    if (readQueue_) {
      readQueue_->async([weak, old] {
        auto self = weak.lock();
        if (!self) return;
        {
          std::lock_guard lock(self->lock_);
          self->readSource_.reset();
        }
        const std::string oldPath = old->path();
        old->finishWithCompletionHandler([weak, oldPath] {
          // The rest of the old file is read on the reading queue, where reading stopped.
          auto self = weak.lock();
          if (!self) return;
          std::shared_ptr<foundation::SerialQueue> queue;
          {
            std::lock_guard lock(self->lock_);
            queue = self->readQueue_;
          }
          if (queue) queue->async([weak, oldPath] {
            if (auto s = weak.lock()) s->swapFiles(oldPath);
          });
        });
      });
    }
  }
  return writer_->encodeFrame(sample);
}

// configMutex_ is separate from lock_, so encodeFrame can call this while it holds lock_.
std::vector<std::uint8_t> AVEncoder::getConfigData() const {
  std::lock_guard lock(configMutex_);
  return avcC_;
}

// Follows the first enabled track down to its avcC atom. Tracks that are disabled or have no tkhd
// are passed over, but an atom missing inside the chosen track fails the whole parse.
bool AVEncoder::parseParams(const std::string& path, std::vector<std::uint8_t>& avcC, int& lengthSize) {
  auto root = MP4Atom::openFile(path);
  if (!root) return false;
  auto moov = root->childOfType(MP4Atom::fourCC("moov"), 0);
  if (!moov) return false;
  for (auto trak = moov->nextChild(); trak; trak = moov->nextChild()) {
    if (trak->type() != MP4Atom::fourCC("trak")) continue;
    auto tkhd = trak->childOfType(MP4Atom::fourCC("tkhd"), 0);
    if (!tkhd) continue;
    const auto head = tkhd->readAt(0, 4);
    // The lowest bit of the tkhd flags marks the track as enabled.
    if (head.size() < 4 || !(head[3] & 0x01)) continue;
    std::shared_ptr<MP4Atom> a = trak;
    for (const char* type : {"mdia", "minf", "stbl", "stsd"}) {
      a = a->childOfType(MP4Atom::fourCC(*reinterpret_cast<const char(*)[5]>(type)), 0);
      if (!a) return false;
    }
    // The stsd atom has 8 bytes (version, flags, entry count) before its first entry; avc1 has 78
    // bytes of fixed fields before its child atoms.
    auto avc1 = a->childOfType(MP4Atom::fourCC("avc1"), 8);
    if (!avc1) return false;
    auto record = avc1->childOfType(MP4Atom::fourCC("avcC"), 78);
    if (!record || record->length() < 5) return false;
    avcC = record->readAt(0, static_cast<std::size_t>(record->length()));
    if (avcC.size() < 5) return false;
    // The low two bits hold the size minus one: a byte FF gives 4-byte length fields.
    lengthSize = (avcC[4] & 3) + 1;
    return true;
  }
  return false;
}

// lengthSize_ must be set before startReading is queued, because readAndDeliver splits the movie
// data by it. The params block is copied out and called without lock_.
void AVEncoder::onParamsCompletion() {
  std::string path;
  {
    std::lock_guard lock(lock_);
    if (!headerWriter_) return;
    path = headerWriter_->path();
  }
  std::vector<std::uint8_t> avcC;
  int lengthSize = 4;
  if (!parseParams(path, avcC, lengthSize)) {
    foundation::logError(kLog, "no decoder configuration in the header file");
    return;
  }
  {
    std::lock_guard lock(configMutex_);
    avcC_ = avcC;
  }
  lengthSize_ = lengthSize;
  ParamsBlock params;
  {
    std::lock_guard lock(lock_);
    params = params_;
  }
  if (params) params(avcC);
  std::lock_guard lock(lock_);
  headerWriter_.reset();
  swapping_ = false;
  if (shutDown_ || !writer_) return;
  readQueue_ = std::make_shared<foundation::SerialQueue>("kwl.avencoder.read");
  const std::string current = writer_->path();
  std::weak_ptr<AVEncoder> weak = weak_from_this();
  readQueue_->async([weak, current] {
    if (auto self = weak.lock()) self->startReading(current);
  });
}

// Replaces only the stored record; reading goes on undisturbed. The record is stored before the
// block runs, so getConfigData already returns the new one there.
void AVEncoder::onNewExtradataCompletion() {
  std::string path;
  std::function<void(bool)> block;
  {
    std::lock_guard lock(lock_);
    if (!headerWriter_) return;
    path = headerWriter_->path();
    block = extradataBlock_;
  }
  std::vector<std::uint8_t> avcC;
  int lengthSize = 4;
  if (!parseParams(path, avcC, lengthSize)) return;
  {
    std::lock_guard lock(configMutex_);
    avcC_ = avcC;
  }
  if (block) block(true);
  std::lock_guard lock(lock_);
  headerWriter_.reset();
}

// The bitrate given here applies to the header file alone; the main writer keeps its rate until
// setBitrate leads to a swap. The next frame encoded fills the header file.
void AVEncoder::prepareExtradataForNewBitrate(std::uint64_t bitrate, std::function<void(bool)> completion) {
  std::lock_guard lock(lock_);
  extradataBlock_ = std::move(completion);
  headerWriter_ = VideoEncoder::encoderForPath(headerPath(), width_, height_, bitrate, videoProfile_, keyFrameInterval_);
  needNewExtradata_ = true;
}

// Runs on readQueue_, which keeps the parsing fields to one thread without a lock, and starts them
// afresh for the new file.
void AVEncoder::startReading(const std::string& path) {
  if (inputFile_ >= 0) close(inputFile_);
  inputFile_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  readPosition_ = 0;
  foundMDAT_ = false;
  bytesToNextAtom_ = 0;
  brokenFile_ = false;
  if (inputFile_ < 0) {
    foundation::logError(kLog, "cannot open the output file for reading");
    return;
  }
  std::weak_ptr<AVEncoder> weak = weak_from_this();
  std::shared_ptr<foundation::SerialQueue> queue;
  {
    std::lock_guard lock(lock_);
    queue = readQueue_;
  }
  auto source = std::make_shared<FileReadSource>(queue, inputFile_, [weak] {
    if (auto self = weak.lock()) self->onFileUpdate();
  });
  {
    std::lock_guard lock(lock_);
    if (shutDown_) return;
    readSource_ = source;
  }
  source->resume();
}

// All or nothing: readPosition_ moves only once every byte has arrived. pread takes explicit
// offsets, so a short read simply continues at the next missing byte.
bool AVEncoder::readBytes(std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(inputFile_, out + done, count - done, readPosition_ + static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  readPosition_ += static_cast<std::int64_t>(count);
  return true;
}

void AVEncoder::onFileUpdate() {
  if (inputFile_ < 0 || brokenFile_) return;
  struct stat st {};
  if (fstat(inputFile_, &st) != 0) return;
  const std::int64_t available = findMDAT(static_cast<std::int64_t>(st.st_size) - readPosition_);
  if (foundMDAT_) readAndDeliver(available);
}

// Skips top-level atoms up to the movie data and returns the bytes present behind its header. An
// atom may be only partly on disk: with 20 bytes of a 32-byte atom, 8 are the header, 12 are
// skipped and 12 stay in bytesToNextAtom_ for the next event.
std::int64_t AVEncoder::findMDAT(std::int64_t available) {
  while (!foundMDAT_ && !brokenFile_ && available > 8) {
    if (bytesToNextAtom_ == 0) {
      std::uint8_t header[8];
      if (!readBytes(header, 8)) return 0;
      available -= 8;
      const std::uint64_t size = readBigEndian(header, 4);
      if (readBigEndian(header + 4, 4) == MP4Atom::fourCC("mdat")) {
        foundMDAT_ = true;
        // Points back at the atom's size field, which swapFiles reads again once the file is
        // finished.
        posMDAT_ = readPosition_ - 8;
      } else if (size < 8) {
        // Sizes 0 and 1 (to the end, 64-bit) only fit the movie's data atom here.
        foundation::logError(kLog, "unreadable atom before the movie data; reading stops");
        brokenFile_ = true;
      } else {
        bytesToNextAtom_ = static_cast<std::int64_t>(size) - 8;
      }
    }
    if (bytesToNextAtom_ > 0) {
      const std::int64_t step = std::min(bytesToNextAtom_, available);
      readPosition_ += step;
      bytesToNextAtom_ -= step;
      available -= step;
    }
  }
  return available;
}

// Delivers whole units only. With 4-byte length fields and a 100-byte unit, a count of 104
// delivers it; a count of 103 steps back over the length field and waits.
void AVEncoder::readAndDeliver(std::int64_t count) {
  const int lengthSize = lengthSize_;
  std::uint8_t field[4];
  while (count > lengthSize) {
    if (!readBytes(field, static_cast<std::size_t>(lengthSize))) return;
    const auto length = static_cast<std::int64_t>(readBigEndian(field, lengthSize));
    if (length > count - lengthSize) {
      readPosition_ -= lengthSize;  // not yet whole on disk: read again at the next event
      return;
    }
    std::vector<std::uint8_t> unit(static_cast<std::size_t>(length));
    if (length > 0 && !readBytes(unit.data(), unit.size())) {
      readPosition_ -= lengthSize;
      return;
    }
    count -= lengthSize + length;
    // onNALU looks at the first byte, so empty units are left out.
    if (!unit.empty()) onNALU(std::move(unit));
  }
}

// Gathers units until one opens a new frame: a switch between reference and non-reference, a
// switch to or from IDR (type 5), or a slice that starts a picture. For example, 41 followed by 65
// changes the type from 1 to 5.
void AVEncoder::onNALU(std::vector<std::uint8_t> unit) {
  const int idc = unit[0] & 0x60;
  const int type = unit[0] & 0x1F;
  if (!pendingNALU_.empty()) {
    bool newAccessUnit = (idc != prevNalIdc_ && (idc == 0 || prevNalIdc_ == 0)) ||
                         (type != prevNalType_ && (type == 5 || prevNalType_ == 5));
    if (!newAccessUnit && type >= 1 && type <= 5) {
      NALUnit reader(unit.data(), static_cast<std::uint32_t>(unit.size()));
      // Behind the header byte, a slice begins with the number of its first macroblock as an
      // Exp-Golomb code. A leading 1 bit decodes to 0, a new picture; any other number is a
      // further slice of the same picture.
      reader.skip(8);
      newAccessUnit = reader.readUE() == 0;
    }
    if (newAccessUnit) {
      onEncodedFrame();
      pendingNALU_.clear();
    }
  }
  prevNalIdc_ = idc;
  prevNalType_ = type;
  if (pendingNALU_.empty()) pendingNALU_.reserve(2);
  pendingNALU_.push_back(std::move(unit));
}

// Runs when the next frame's first unit appears, so output lags one frame behind what has been
// read.
void AVEncoder::onEncodedFrame() {
  const std::int64_t value = popTime();
  OutputBlock output;
  {
    std::lock_guard lock(lock_);
    output = output_;
  }
  if (output) output(pendingNALU_, value);
}

// Runs on readQueue_ after the old file is finished, and reads what is left before the next file
// starts, which keeps units in order.
void AVEncoder::swapFiles(const std::string& oldPath) {
  struct stat st {};
  if (inputFile_ >= 0 && !foundMDAT_ && fstat(inputFile_, &st) == 0) {
    findMDAT(static_cast<std::int64_t>(st.st_size) - readPosition_);  // a file finished before reading reached it
  }
  if (inputFile_ >= 0 && foundMDAT_) {
    const std::int64_t p = readPosition_;
    readPosition_ = posMDAT_;
    std::uint8_t field[16];
    std::int64_t size = 0;
    if (readBytes(field, 8)) {
      size = static_cast<std::int64_t>(readBigEndian(field, 4));
      if (size == 1 && readBytes(field + 8, 8)) size = static_cast<std::int64_t>(readBigEndian(field + 8, 8));
    }
    readPosition_ = p;
    // The atom's own size marks the end, so atoms behind it are not read as units. With the atom
    // at 40, size 10008 and reading at 9048, 1000 bytes remain.
    if (size > 0 && posMDAT_ + size > p) readAndDeliver(posMDAT_ + size - p);
  }
  // pendingNALU_ is kept across files: the old file's last frame goes out when the new file's
  // first frame begins.
  if (inputFile_ >= 0) close(inputFile_);
  inputFile_ = -1;
  foundMDAT_ = false;
  bytesToNextAtom_ = 0;
  std::remove(oldPath.c_str());
  std::string current;
  {
    std::lock_guard lock(lock_);
    if (!shutDown_ && writer_) current = writer_->path();
  }
  if (!current.empty()) startReading(current);
  std::lock_guard lock(lock_);
  // Cleared last, so encodeFrame can't begin another swap while this one still uses the reading
  // state.
  swapping_ = false;
}

void AVEncoder::shutdown() {
  std::shared_ptr<VideoEncoder> writer;
  {
    std::lock_guard lock(lock_);
    shutDown_ = true;
    if (readSource_) readSource_->cancel();
    readSource_.reset();
    videoProfile_.clear();
    headerWriter_.reset();
    // Moved out so that the file is removed and the writer let go after lock_ is released.
    writer = std::move(writer_);
  }
  if (writer) std::remove(writer->path().c_str());
}
