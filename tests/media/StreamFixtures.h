#pragma once
// Streams built byte by byte for the player's stream bounds: H.264 SPS NAL units written
// field by field (emulation prevention included), AVC and AAC configurations, AMF script
// data and FLV tags.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kwltest {

using Bytes = std::vector<std::uint8_t>;

class BitWriter {
 public:
  void bits(std::uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i) bit(int((value >> i) & 1));
  }
  void bit(int b) {
    if (used_ == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= std::uint8_t(0x80 >> used_);
    used_ = (used_ + 1) % 8;
  }
  void ue(std::uint64_t v) {
    const std::uint64_t x = v + 1;
    int n = 0;
    while ((x >> n) > 1) ++n;
    bits(0, n);
    bits(x, n + 1);
  }
  void se(std::int64_t v) { ue(v > 0 ? std::uint64_t(2 * v - 1) : std::uint64_t(-2 * v)); }
  void align() {
    while (used_ != 0) bit(0);
  }
  // rbsp_stop_one_bit and alignment.
  Bytes finish() {
    bit(1);
    while (used_ != 0) bit(0);
    return bytes_;
  }

 private:
  Bytes bytes_;
  int used_ = 0;
};

// 00 00 0x (x <= 3) gets its emulation prevention byte.
inline Bytes escapeRbsp(const Bytes& rbsp) {
  Bytes out;
  int zeros = 0;
  for (const std::uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

struct SpsSpec {
  int profile = 100;
  int level = 40;
  int chromaFormat = 1;
  int bitDepthLuma = 8, bitDepthChroma = 8;
  int log2MaxFrameNumMinus4 = 0;
  int pocType = 2;
  int log2MaxPocLsbMinus4 = 0;
  std::uint64_t refs = 3;
  std::uint64_t widthMbsMinus1 = 1280 / 16 - 1;
  std::uint64_t heightMapUnitsMinus1 = 720 / 16 - 1;
  bool frameMbsOnly = true;
  bool scalingMatrix = false;  // one list of 16 with every delta given
};

// An SPS NAL unit (header byte 0x67 first).
inline Bytes makeSps(const SpsSpec& s) {
  BitWriter w;
  w.bits(std::uint64_t(s.profile), 8);
  w.bits(0, 8);
  w.bits(std::uint64_t(s.level), 8);
  w.ue(0);
  if (s.profile == 100 || s.profile == 110 || s.profile == 122 || s.profile == 244) {
    w.ue(std::uint64_t(s.chromaFormat));
    if (s.chromaFormat == 3) w.bit(0);
    w.ue(std::uint64_t(s.bitDepthLuma - 8));
    w.ue(std::uint64_t(s.bitDepthChroma - 8));
    w.bit(0);
    w.bit(s.scalingMatrix ? 1 : 0);
    if (s.scalingMatrix) {
      for (int i = 0; i < (s.chromaFormat != 3 ? 8 : 12); ++i) {
        w.bit(i == 0 ? 1 : 0);
        if (i == 0) {
          for (int j = 0; j < 16; ++j) w.se(j % 2 ? 3 : -3);
        }
      }
    }
  }
  w.ue(std::uint64_t(s.log2MaxFrameNumMinus4));
  w.ue(std::uint64_t(s.pocType));
  if (s.pocType == 0) w.ue(std::uint64_t(s.log2MaxPocLsbMinus4));
  w.ue(s.refs);
  w.bit(0);
  w.ue(s.widthMbsMinus1);
  w.ue(s.heightMapUnitsMinus1);
  w.bit(s.frameMbsOnly ? 1 : 0);
  if (!s.frameMbsOnly) w.bit(0);
  w.bit(1);  // direct_8x8_inference_flag
  w.bit(0);  // no cropping
  w.bit(0);  // no VUI
  Bytes nal = {0x67};
  const Bytes payload = escapeRbsp(w.finish());
  nal.insert(nal.end(), payload.begin(), payload.end());
  return nal;
}

inline Bytes makePps() { return {0x68, 0xce, 0x3c, 0x80}; }

// An SPS (main, POC type 1) whose bytes 00 00 03 02 fall in offset_for_non_ref_pic. Without
// the 03 it reads as 16x48 in frames and breaks after its coded size; with the 03 read as
// payload (the decoder's second try at an SPS it cannot read) it is 16x32 in fields.
inline const Bytes kSpsFieldsWithEmulationPrevention = {0x67, 0x4d, 0x00, 0x1e, 0xd0, 0x00, 0x00, 0x03,
                                                        0x02, 0xc5, 0xd4, 0x97, 0xd7, 0xcd, 0xaa};

// An IDR slice of I_PCM macroblocks (CAVLC, after makePps() and an SPS with frame_num in
// 4 bits and POC type 2, or 1 with `pocDelta`), as a frame or as the first (top) field of a
// picture coded as two.
inline Bytes makeIdrPcmSlice(int macroblocks, bool topField, bool pocDelta = false) {
  BitWriter w;
  w.ue(0);     // first_mb_in_slice
  w.ue(7);     // I, every slice of the picture
  w.ue(0);     // pic_parameter_set_id
  w.bits(0, 4);  // frame_num
  if (topField) {
    w.bit(1);  // field_pic_flag
    w.bit(0);  // the top field
  }
  w.ue(0);  // idr_pic_id
  if (pocDelta) w.se(0);  // delta_pic_order_cnt[0]
  w.bit(0);  // no_output_of_prior_pics_flag
  w.bit(0);  // long_term_reference_flag
  w.se(0);   // slice_qp_delta
  w.ue(1);   // no deblocking
  for (int m = 0; m < macroblocks; ++m) {
    w.ue(25);  // I_PCM
    w.align();
    for (int i = 0; i < 384; ++i) w.bits(0x80, 8);
  }
  Bytes nal = {0x65};
  const Bytes payload = escapeRbsp(w.finish());
  nal.insert(nal.end(), payload.begin(), payload.end());
  return nal;
}

// An SEI NAL unit of one user_data_unregistered message of `size` bytes (its UUID included).
inline Bytes makeUnregisteredSei(std::size_t size) {
  Bytes rbsp = {5};
  std::size_t n = size;
  for (; n >= 255; n -= 255) rbsp.push_back(255);
  rbsp.push_back(std::uint8_t(n));
  for (std::size_t i = 0; i < size; ++i) rbsp.push_back(i < 16 ? std::uint8_t(i + 1) : 0x41);
  rbsp.push_back(0x80);
  Bytes nal = {0x06};
  const Bytes payload = escapeRbsp(rbsp);
  nal.insert(nal.end(), payload.begin(), payload.end());
  return nal;
}

// An AVC decoder configuration record with these SPS and one PPS.
inline Bytes makeAvcC(const std::vector<Bytes>& spss, int lengthSizeMinusOne = 3) {
  const std::uint8_t profile = spss.empty() || spss[0].size() < 4 ? 100 : spss[0][1];
  Bytes out = {1, profile, 0, 40, std::uint8_t(0xfc | lengthSizeMinusOne), std::uint8_t(0xe0 | spss.size())};
  for (const Bytes& sps : spss) {
    out.push_back(std::uint8_t(sps.size() >> 8));
    out.push_back(std::uint8_t(sps.size()));
    out.insert(out.end(), sps.begin(), sps.end());
  }
  const Bytes pps = makePps();
  out.push_back(1);
  out.push_back(0);
  out.push_back(std::uint8_t(pps.size()));
  out.insert(out.end(), pps.begin(), pps.end());
  return out;
}

// ---- FLV ----

inline Bytes flvHeader(std::uint8_t flags = 5) { return {'F', 'L', 'V', 1, flags, 0, 0, 0, 9, 0, 0, 0, 0}; }

inline void appendTag(Bytes& out, std::uint8_t type, std::uint32_t timeMs, const Bytes& payload,
                      std::optional<std::uint32_t> trailer = std::nullopt) {
  const std::uint32_t size = std::uint32_t(payload.size());
  out.insert(out.end(), {type, std::uint8_t(size >> 16), std::uint8_t(size >> 8), std::uint8_t(size),
                         std::uint8_t(timeMs >> 16), std::uint8_t(timeMs >> 8), std::uint8_t(timeMs),
                         std::uint8_t(timeMs >> 24), 0, 0, 0});
  out.insert(out.end(), payload.begin(), payload.end());
  const std::uint32_t t = trailer.value_or(size + 11);
  out.insert(out.end(), {std::uint8_t(t >> 24), std::uint8_t(t >> 16), std::uint8_t(t >> 8), std::uint8_t(t)});
}

inline Bytes avcSequenceHeader(const Bytes& config) {
  Bytes p = {0x17, 0, 0, 0, 0};
  p.insert(p.end(), config.begin(), config.end());
  return p;
}

// A picture packet of NAL units, each with a 4-byte length.
inline Bytes avcPicture(const std::vector<Bytes>& nals, bool key = true) {
  Bytes p = {std::uint8_t(key ? 0x17 : 0x27), 1, 0, 0, 0};
  for (const Bytes& nal : nals) {
    const std::uint32_t n = std::uint32_t(nal.size());
    p.insert(p.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    p.insert(p.end(), nal.begin(), nal.end());
  }
  return p;
}

inline Bytes aacSequenceHeader(const Bytes& asc) {
  Bytes p = {0xaf, 0};
  p.insert(p.end(), asc.begin(), asc.end());
  return p;
}

// AMF0.
inline void amfString(Bytes& out, const std::string& s) {
  out.push_back(std::uint8_t(s.size() >> 8));
  out.push_back(std::uint8_t(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// "onMetaData" and an ECMA array of `entries` numbers keyed "k0", "k1", …
inline Bytes metadataTag(int entries) {
  Bytes p = {2};
  amfString(p, "onMetaData");
  p.insert(p.end(), {8, std::uint8_t(entries >> 24), std::uint8_t(entries >> 16), std::uint8_t(entries >> 8),
                     std::uint8_t(entries)});
  for (int i = 0; i < entries; ++i) {
    amfString(p, "k" + std::to_string(i));
    p.insert(p.end(), {0, 0x40, 0x59, 0, 0, 0, 0, 0, 0});  // 100.0
  }
  p.insert(p.end(), {0, 0, 9});
  return p;
}

// ---- rewriting a real encoder's stream ----

// The fields of an encoder's SPS that its slices depend on, read back into an SpsSpec
// (profiles 66, 77 and 100 without a scaling matrix, as x264 writes them). Nullopt otherwise.
inline std::optional<SpsSpec> readSpsSpec(const Bytes& nal) {
  Bytes rbsp;
  int zeros = 0;
  for (std::size_t i = 1; i < nal.size(); ++i) {
    if (zeros >= 2 && nal[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = nal[i] == 0 ? zeros + 1 : 0;
    rbsp.push_back(nal[i]);
  }
  std::size_t at = 0;
  auto bit = [&]() -> int {
    if (at >= rbsp.size() * 8) return -1;
    const int b = (rbsp[at / 8] >> (7 - at % 8)) & 1;
    ++at;
    return b;
  };
  auto bits = [&](int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | std::uint64_t(std::max(0, bit()));
    return v;
  };
  auto ue = [&]() {
    int n = 0;
    while (bit() == 0 && n < 32) ++n;
    return (std::uint64_t(1) << n) - 1 + bits(n);
  };
  SpsSpec s;
  s.profile = int(bits(8));
  bits(8);
  s.level = int(bits(8));
  ue();
  if (s.profile != 66 && s.profile != 77 && s.profile != 100) return std::nullopt;
  if (s.profile == 100) {
    if (ue() != 1 || ue() != 0 || ue() != 0) return std::nullopt;
    bit();
    if (bit() != 0) return std::nullopt;
  }
  s.log2MaxFrameNumMinus4 = int(ue());
  s.pocType = int(ue());
  if (s.pocType == 1) return std::nullopt;
  if (s.pocType == 0) s.log2MaxPocLsbMinus4 = int(ue());
  s.refs = ue();
  bit();
  s.widthMbsMinus1 = ue();
  s.heightMapUnitsMinus1 = ue();
  s.frameMbsOnly = bit() == 1;
  if (!s.frameMbsOnly) return std::nullopt;
  return s;
}

inline std::uint32_t be24(const std::uint8_t* p) { return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]; }

// `flv` with each video sequence header's SPS rewritten by `change` (the rest as it was).
// Empty when the stream holds no sequence header whose SPS can be read.
template <typename F>
Bytes rewriteSequenceHeaders(const Bytes& flv, F&& change) {
  if (flv.size() < 13) return {};
  Bytes out(flv.begin(), flv.begin() + 13);
  bool rewrote = false;
  std::size_t at = 13;
  while (at + 15 <= flv.size()) {
    const std::uint32_t size = be24(&flv[at + 1]);
    if (at + 15 + size > flv.size()) break;
    Bytes payload(flv.begin() + std::ptrdiff_t(at + 11), flv.begin() + std::ptrdiff_t(at + 11 + size));
    const std::uint32_t time = be24(&flv[at + 4]) | std::uint32_t(flv[at + 7]) << 24;
    if (flv[at] == 9 && payload.size() > 13 && payload[0] == 0x17 && payload[1] == 0 && payload[5] == 1) {
      const std::size_t spsLength = std::size_t(payload[11]) << 8 | payload[12];
      const Bytes sps(payload.begin() + 13, payload.begin() + 13 + std::ptrdiff_t(spsLength));
      auto shape = readSpsSpec(sps);
      if (!shape) return {};
      change(*shape);
      const Bytes rewritten = makeSps(*shape);
      Bytes config(payload.begin() + 5, payload.end());
      config.erase(config.begin() + 8, config.begin() + 8 + std::ptrdiff_t(spsLength));
      config[6] = std::uint8_t(rewritten.size() >> 8);
      config[7] = std::uint8_t(rewritten.size());
      config.insert(config.begin() + 8, rewritten.begin(), rewritten.end());
      payload = avcSequenceHeader(config);
      rewrote = true;
    }
    appendTag(out, flv[at], time, payload);
    at += 15 + size;
  }
  return rewrote ? out : Bytes();
}

// `flv` with `tag` (type, time, payload) put in before the first tag at or after `timeMs`.
inline Bytes insertTag(const Bytes& flv, std::uint8_t type, std::uint32_t timeMs, const Bytes& payload) {
  Bytes out(flv.begin(), flv.begin() + 13);
  bool inserted = false;
  std::size_t at = 13;
  while (at + 15 <= flv.size()) {
    const std::uint32_t size = be24(&flv[at + 1]);
    const std::uint32_t time = be24(&flv[at + 4]) | std::uint32_t(flv[at + 7]) << 24;
    if (!inserted && time >= timeMs) {
      appendTag(out, type, timeMs, payload);
      inserted = true;
    }
    if (at + 15 + size > flv.size()) break;
    out.insert(out.end(), flv.begin() + std::ptrdiff_t(at), flv.begin() + std::ptrdiff_t(at + 15 + size));
    at += 15 + size;
  }
  if (!inserted) appendTag(out, type, timeMs, payload);
  return out;
}

}  // namespace kwltest
