#pragma once
// Splits an FLV byte stream, arriving in pieces of any size, into its tags: the file
// header first, then each tag with its type, time stamp and body. Input that is not FLV,
// or a tag larger than the limit, stops the parser with an error; nothing is read past
// what was given. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace live {

class FlvStreamParser {
 public:
  struct Tag {
    std::uint8_t type = 0;  // 8 audio, 9 video, 18 script; 0 for an encrypted (filtered) tag
    std::uint32_t timestampMs = 0;
    std::span<const std::uint8_t> body;  // valid during the callback only
  };
  using TagHandler = std::function<void(const Tag&)>;

  static constexpr std::size_t kDefaultMaxBodyBytes = 8u << 20;

  explicit FlvStreamParser(std::size_t maxBodyBytes = kDefaultMaxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

  // Consumes `data`, calling `onTag` for every tag it completes, in order. False once the
  // stream is malformed; every later call then does nothing and returns false.
  bool feed(std::span<const std::uint8_t> data, const TagHandler& onTag);

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // The flags of the file header (0x04 audio, 0x01 video), once read.
  bool headerRead() const { return headerRead_; }
  std::uint8_t headerFlags() const { return headerFlags_; }
  // Bytes received but not yet part of a whole tag.
  std::size_t pendingBytes() const { return buffer_.size() - consumed_; }

 private:
  bool parse(const TagHandler& onTag);
  bool fail(std::string message);

  std::size_t maxBodyBytes_;
  std::vector<std::uint8_t> buffer_;
  std::size_t consumed_ = 0;
  bool headerRead_ = false;
  std::uint8_t headerFlags_ = 0;
  std::string error_;
};

}  // namespace live
