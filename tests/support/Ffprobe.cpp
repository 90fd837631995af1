/*
 * Runs ffprobe and ffmpeg through the shell and turns their output into values a test can check.
 * runCommand() is the common base: it collects the output and the exit code. ffprobe() parses that
 * output as JSON into streams, packets and a duration, and gives nullopt when the command fails or
 * the text is not JSON. ffmpegDecodeErrors() instead returns the error text itself.
 */
#include "tests/support/Ffprobe.h"

#include "platform/foundation/Json.h"

#include <cstdio>
#include <sys/wait.h>

namespace kwltest {

const ProbeStream* ProbeResult::stream(const std::string& codecType) const {
  for (const auto& s : streams) {
    if (s.codecType == codecType) return &s;
  }
  return nullptr;
}

std::string runCommand(const std::string& command, int* exitCode, bool mergeErrors) {
  // The redirection is appended to the text, so in a command made of several parts it applies to
  // the last one only.
  const std::string full = command + (mergeErrors ? " 2>&1" : " 2>/dev/null");
  FILE* p = popen(full.c_str(), "r");
  if (!p) {
    if (exitCode) *exitCode = -1;
    return {};
  }
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  // -1 stands for a command that could not be started or a shell that did not exit normally. An
  // exit code passed as null is skipped.
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::optional<ProbeResult> ffprobe(const std::string& path, bool withPackets) {
  int code = 0;
  const std::string out = runCommand("ffprobe -v error -of json -show_streams -show_format" +
                                         std::string(withPackets ? " -show_packets" : "") + " '" + path + "'",
                                     &code);
  if (code != 0) return std::nullopt;
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // turns into nullopt.
  const auto j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  ProbeResult r;
  // ffprobe writes some numbers as JSON strings, such as "0.733333", so both forms are read. A
  // missing key gives 0, which a caller cannot tell from a real zero.
  auto number = [](const nlohmann::json& v, const char* key) -> double {
    if (!v.contains(key)) return 0;
    const auto& x = v[key];
    if (x.is_number()) return x.get<double>();
    if (x.is_string()) return std::atof(x.get<std::string>().c_str());
    return 0;
  };
  for (const auto& s : j.value("streams", nlohmann::json::array())) {
    ProbeStream ps;
    ps.codecType = s.value("codec_type", "");
    ps.codecName = s.value("codec_name", "");
    ps.profile = s.value("profile", "");
    ps.width = s.value("width", 0);
    ps.height = s.value("height", 0);
    ps.sampleRate = static_cast<int>(number(s, "sample_rate"));
    ps.channels = s.value("channels", 0);
    r.streams.push_back(ps);
  }
  if (j.contains("format")) r.duration = number(j["format"], "duration");
  for (const auto& p : j.value("packets", nlohmann::json::array())) {
    ProbePacket pp;
    pp.codecType = p.value("codec_type", "");
    pp.pts = number(p, "pts_time");
    pp.dts = number(p, "dts_time");
    pp.size = static_cast<int>(number(p, "size"));
    // The flags are a short text in which the letter K marks a key frame.
    pp.key = p.value("flags", "").find('K') != std::string::npos;
    r.packets.push_back(pp);
  }
  return r;
}

// Errors are merged into the output because they are the result here. With -xerror the decoding
// ends at the first error, so the text need not list every fault in the file.
std::string ffmpegDecodeErrors(const std::string& path, int* exitCode) {
  // The null sink keeps the input's time base: frames a millisecond apart (a burst, stamped
  // one apart by the publisher) would otherwise share a tick of the guessed frame rate and
  // be reported as a muxing error, which says nothing about decoding.
  return runCommand("ffmpeg -nostdin -v error -xerror -i '" + path + "' -enc_time_base -1 -f null -", exitCode, true);
}

}  // namespace kwltest
