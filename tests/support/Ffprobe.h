#pragma once
// Reads a media file with ffprobe and decodes it with ffmpeg, for checks on recordings.
// Any thread.
#include <optional>
#include <string>
#include <vector>

namespace kwltest {

struct ProbeStream {
  std::string codecType;  // "video", "audio"
  std::string codecName;  // "h264", "aac"
  std::string profile;
  int width = 0;
  int height = 0;
  int sampleRate = 0;
  int channels = 0;
};

struct ProbePacket {
  std::string codecType;
  double pts = 0;  // seconds
  double dts = 0;
  int size = 0;
  bool key = false;
};

struct ProbeResult {
  std::vector<ProbeStream> streams;
  std::vector<ProbePacket> packets;  // in file order, when asked for
  double duration = 0;               // seconds, from the container or the last packet
  const ProbeStream* stream(const std::string& codecType) const;
};

std::optional<ProbeResult> ffprobe(const std::string& path, bool withPackets = false);
// Decodes the whole file with ffmpeg into the null sink; the error text, empty when clean.
// Sets `exitCode`.
std::string ffmpegDecodeErrors(const std::string& path, int* exitCode);
// Runs a shell command; its standard output (and error when `mergeErrors`).
std::string runCommand(const std::string& command, int* exitCode, bool mergeErrors = false);

}  // namespace kwltest
