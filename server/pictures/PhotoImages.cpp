#include "server/pictures/PhotoImages.h"

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kwlserver {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool warned = false;
  bool beyondLimit = false;  // `message` names the limit
  bool cancelled = false;
  char message[JMSG_LENGTH_MAX] = {};
  // Blocks read so far, summed over the scans begun, and the last scan counted.
  std::uint64_t blockReads = 0;
  int countedScan = 0;
  const std::atomic<bool>* cancel = nullptr;
};

void onError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

void onMessage(j_common_ptr info, int level) {
  // Level -1 is a warning about the data (a premature end among them): the picture is
  // damaged, so it counts as an error.
  if (level < 0) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    if (!manager->warned) (*info->err->format_message)(info, manager->message);
    manager->warned = true;
  }
}

// The blocks a scan coding `component` reads: all of the component's, to whole MCUs.
std::uint64_t componentBlocks(const jpeg_component_info& component) {
  const auto roundUp = [](std::uint64_t n, std::uint64_t k) { return k == 0 ? n : (n + k - 1) / k * k; };
  return roundUp(component.width_in_blocks, static_cast<std::uint64_t>(component.h_samp_factor)) *
         roundUp(component.height_in_blocks, static_cast<std::uint64_t>(component.v_samp_factor));
}

std::string millions(std::uint64_t n) { return std::to_string((n + 999'999) / 1'000'000) + " million"; }

std::string scansText(long long scans) {
  return "the picture has " + std::to_string(scans) + " scans, beyond the limit of " +
         std::to_string(PhotoImages::kMaxScans);
}

std::string readsText(std::uint64_t reads) {
  return "the picture needs " + millions(reads) + " coefficient blocks read over its scans, beyond the limit of " +
         millions(PhotoImages::kMaxBlockReads);
}

// Called by libjpeg before each step of its work (an iMCU row, a scan's start): every scan
// and the blocks it reads are counted as libjpeg meets them, and a raised cancel flag ends
// the work.
void onProgress(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  if (manager->cancel && manager->cancel->load(std::memory_order_relaxed)) {
    std::snprintf(manager->message, sizeof manager->message, "the work was cancelled");
    manager->cancelled = true;
    std::longjmp(manager->jump, 1);
  }
  if (!info->is_decompressor) return;
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(info);
  if (cinfo->input_scan_number == manager->countedScan) return;
  manager->countedScan = cinfo->input_scan_number;
  for (int i = 0; i < cinfo->comps_in_scan; ++i) {
    if (cinfo->cur_comp_info[i]) manager->blockReads += componentBlocks(*cinfo->cur_comp_info[i]);
  }
  std::string why;
  if (cinfo->input_scan_number > PhotoImages::kMaxScans) {
    why = scansText(cinfo->input_scan_number);
  } else if (manager->blockReads > PhotoImages::kMaxBlockReads) {
    why = readsText(manager->blockReads);
  } else {
    return;
  }
  std::snprintf(manager->message, sizeof manager->message, "%s", why.c_str());
  manager->beyondLimit = true;
  std::longjmp(manager->jump, 1);
}

// Scans and the blocks they read, from the markers alone: each scan header names its
// components, and the coded data after it is stepped over, not decoded, up to the next
// marker. Stops where the markers stop making sense; the decoder then finds what is there.
struct ScanPlan {
  long long scans = 0;
  std::uint64_t blockReads = 0;
};

ScanPlan planScans(std::string_view bytes, const jpeg_decompress_struct& cinfo) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  ScanPlan plan;
  std::size_t at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) {
      ++at;
      continue;
    }
    const unsigned marker = p[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD9) break;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::size_t length = (static_cast<std::size_t>(p[at + 2]) << 8) | p[at + 3];
    if (length < 2 || at + 2 + length > n) break;
    if (marker == 0xDA && length >= 3) {
      ++plan.scans;
      const std::size_t count = p[at + 4];
      for (std::size_t i = 0; i < count && 3 + 2 * i < length; ++i) {
        const int id = p[at + 5 + 2 * i];
        for (int c = 0; c < cinfo.num_components; ++c) {
          if (cinfo.comp_info[c].component_id == id) {
            plan.blockReads += componentBlocks(cinfo.comp_info[c]);
            break;
          }
        }
      }
      at += 2 + length;
      while (at + 1 < n && !(p[at] == 0xFF && p[at + 1] != 0 && !(p[at + 1] >= 0xD0 && p[at + 1] <= 0xD7))) ++at;
      continue;
    }
    at += 2 + length;
  }
  return plan;
}

// The bytes libjpeg keeps for a picture of several scans: every coefficient of every block.
std::uint64_t coefficientBytes(const jpeg_decompress_struct& cinfo) {
  std::uint64_t total = 0;
  for (int c = 0; c < cinfo.num_components; ++c) total += componentBlocks(cinfo.comp_info[c]) * DCTSIZE2 * sizeof(JCOEF);
  return total;
}

// What libjpeg may allocate beside the coefficients (tables, row buffers).
constexpr std::uint64_t kWorkingMemory = 16u << 20;

// The bounds a picture breaks, from its header and markers, or empty. Called once the
// header is read, before anything is decoded.
std::string boundBroken(std::string_view bytes, const jpeg_decompress_struct& cinfo) {
  const long long w = cinfo.image_width, h = cinfo.image_height;
  if (w <= 0 || h <= 0 || w > PhotoImages::kMaxSide || h > PhotoImages::kMaxSide || w * h > PhotoImages::kMaxPixels) {
    return "the picture is " + std::to_string(w) + " x " + std::to_string(h) + ", beyond the limit of " +
           std::to_string(PhotoImages::kMaxSide) + " pixels a side and " + millions(PhotoImages::kMaxPixels) + " pixels";
  }
  const ScanPlan plan = planScans(bytes, cinfo);
  if (plan.scans > PhotoImages::kMaxScans) return scansText(plan.scans);
  if (plan.blockReads > PhotoImages::kMaxBlockReads) return readsText(plan.blockReads);
  if (jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&cinfo))) {
    const std::uint64_t coefficients = coefficientBytes(cinfo);
    if (coefficients > PhotoImages::kMaxCoefficientBytes) {
      return "the picture (of several scans) needs " + std::to_string((coefficients + (1 << 20) - 1) >> 20) +
             " MB for its coefficients, beyond the limit of " + std::to_string(PhotoImages::kMaxCoefficientBytes >> 20) +
             " MB";
    }
  }
  return {};
}

// One decompressor with the bounds above: errors jump to `errors.jump` (set by the caller),
// scans and blocks are counted as they are read, and libjpeg's memory is held to the
// coefficient limit and its working memory.
void openBounded(jpeg_decompress_struct& cinfo, ErrorManager& errors, jpeg_progress_mgr& progress, std::string_view bytes) {
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  errors.base.emit_message = onMessage;
  progress.progress_monitor = onProgress;
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &progress;
  cinfo.mem->max_memory_to_use = static_cast<long>(PhotoImages::kMaxCoefficientBytes + kWorkingMemory);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
}

PictureRefusal refusalOf(const ErrorManager& errors) {
  PictureRefusal refusal;
  refusal.kind = errors.cancelled     ? PictureRefusal::Kind::cancelled
                 : errors.beyondLimit ? PictureRefusal::Kind::beyondLimit
                                      : PictureRefusal::Kind::unreadable;
  refusal.why = errors.message;
  return refusal;
}

bool isJpegStart(std::string_view bytes) {
  return bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8;
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// Decodes to RGB, at 1/denom of the size, denom (1, 2, 4 or 8) chosen by `scaleFor` from
// the picture's size once its header is read. Nothing is decoded for a picture beyond the
// bounds. False with `refusal` on any error or warning.
template <typename ScaleFor>
bool decode(std::string_view bytes, ScaleFor scaleFor, Decoded* out, JpegInfo* info, PictureRefusal* refusal,
            const std::atomic<bool>* cancel = nullptr) {
  if (!isJpegStart(bytes)) {
    if (refusal) *refusal = {PictureRefusal::Kind::unreadable, "not a JPEG"};
    return false;
  }
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  errors.cancel = cancel;
  jpeg_progress_mgr progress{};
  std::vector<unsigned char> row;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    if (refusal) *refusal = refusalOf(errors);
    return false;
  }
  openBounded(cinfo, errors, progress, bytes);
  jpeg_read_header(&cinfo, TRUE);
  if (const std::string broken = boundBroken(bytes, cinfo); !broken.empty()) {
    jpeg_destroy_decompress(&cinfo);
    if (refusal) *refusal = {PictureRefusal::Kind::beyondLimit, broken};
    return false;
  }
  const int w = static_cast<int>(cinfo.image_width), h = static_cast<int>(cinfo.image_height);
  if (info) *info = {w, h};
  cinfo.out_color_space = JCS_RGB;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(scaleFor(JpegInfo{w, h}));
  jpeg_start_decompress(&cinfo);
  const int ow = static_cast<int>(cinfo.output_width), oh = static_cast<int>(cinfo.output_height);
  row.resize(static_cast<std::size_t>(ow) * 3);
  if (out) {
    out->width = ow;
    out->height = oh;
    out->rgb.resize(static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh) * 3);
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    unsigned char* target = out ? &out->rgb[static_cast<std::size_t>(cinfo.output_scanline) * ow * 3] : row.data();
    JSAMPROW rows[1] = {target};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (errors.warned) {
    if (refusal) *refusal = {PictureRefusal::Kind::unreadable, errors.message};
    return false;
  }
  return true;
}

// A picture of several scans written again as one sequential scan of the same coefficients
// (Huffman tables made for it), without any of its markers but those that say how to read
// the colours. Nullopt with `refusal` as decode's.
std::optional<std::string> oneScan(std::string_view bytes, PictureRefusal* refusal) {
  jpeg_decompress_struct source{};
  jpeg_compress_struct target{};
  ErrorManager errors{};
  jpeg_progress_mgr progress{};
  volatile bool targetMade = false;  // read after a jump back to the setjmp below
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.jump)) {
    if (targetMade) jpeg_destroy_compress(&target);
    jpeg_destroy_decompress(&source);
    std::free(buffer);
    if (refusal) *refusal = refusalOf(errors);
    return std::nullopt;
  }
  openBounded(source, errors, progress, bytes);
  jpeg_read_header(&source, TRUE);
  if (const std::string broken = boundBroken(bytes, source); !broken.empty()) {
    jpeg_destroy_decompress(&source);
    if (refusal) *refusal = {PictureRefusal::Kind::beyondLimit, broken};
    return std::nullopt;
  }
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
  target.err = &errors.base;  // the same manager: an error in either jumps back here
  jpeg_create_compress(&target);
  targetMade = true;
  jpeg_mem_dest(&target, &buffer, &size);
  jpeg_copy_critical_parameters(&source, &target);
  target.optimize_coding = TRUE;
  jpeg_write_coefficients(&target, coefficients);
  jpeg_finish_compress(&target);
  jpeg_destroy_compress(&target);
  targetMade = false;
  jpeg_finish_decompress(&source);
  jpeg_destroy_decompress(&source);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  if (errors.warned) {
    if (refusal) *refusal = {PictureRefusal::Kind::unreadable, errors.message};
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> encodeRgb(const std::vector<unsigned char>& rgb, int width, int height, int quality) {
  jpeg_compress_struct cinfo{};
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return std::nullopt;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {const_cast<unsigned char*>(&rgb[static_cast<std::size_t>(cinfo.next_scanline) * width * 3])};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

}  // namespace

std::optional<JpegInfo> PhotoImages::decodeCheck(std::string_view bytes, PictureRefusal* refusal) {
  JpegInfo info;
  // Scaled decoding still reads every coded unit, so damage anywhere is found.
  if (!decode(bytes, [](const JpegInfo&) { return 8; }, nullptr, &info, refusal)) return std::nullopt;
  return info;
}

std::optional<JpegInfo> PhotoImages::decodeCheck(std::string_view bytes, std::string* why) {
  PictureRefusal refusal;
  auto info = decodeCheck(bytes, &refusal);
  if (!info && why) *why = refusal.why;
  return info;
}

std::optional<StoredPicture> PhotoImages::forStorage(std::string_view bytes, PictureRefusal* refusal) {
  const auto refuse = [&](PictureRefusal why) {
    if (refusal) *refusal = std::move(why);
    return std::nullopt;
  };
  if (!isJpegStart(bytes)) return refuse({PictureRefusal::Kind::unreadable, "not a JPEG"});
  // The header first: the bounds, and whether the picture has several scans (progressive,
  // or one per component), whose every copy would read them all and keep every coefficient.
  JpegInfo header;
  bool severalScans = false;
  {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    if (setjmp(errors.jump)) {
      jpeg_destroy_decompress(&cinfo);
      return refuse(refusalOf(errors));
    }
    openBounded(cinfo, errors, progress, bytes);
    jpeg_read_header(&cinfo, TRUE);
    const std::string broken = boundBroken(bytes, cinfo);
    header = {static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height)};
    severalScans = jpeg_has_multiple_scans(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (!broken.empty()) return refuse({PictureRefusal::Kind::beyondLimit, broken});
  }
  PictureRefusal why;
  StoredPicture stored;
  if (!severalScans) {
    if (!decodeCheck(bytes, &why)) return refuse(why);
    auto clean = stripMetadata(bytes);
    if (!clean) return refuse({PictureRefusal::Kind::unreadable, "the picture's markers are damaged"});
    stored.bytes = std::move(*clean);
  } else {
    auto rewritten = oneScan(bytes, &why);
    if (!rewritten) return refuse(why);
    if (rewritten->size() > kMaxStoredBytes) {
      return refuse({PictureRefusal::Kind::beyondLimit, "the picture in one scan is larger than the limit of " +
                                                            std::to_string(kMaxStoredBytes >> 20) + " MB"});
    }
    stored.bytes = std::move(*rewritten);
    stored.rewritten = true;
  }
  // What is stored is what every copy will read: it must decode whole, at the same size.
  auto again = decodeCheck(stored.bytes, &why);
  if (!again || again->width != header.width || again->height != header.height) {
    return refuse({PictureRefusal::Kind::unreadable, "the picture does not decode: " + why.why});
  }
  stored.size = *again;
  return stored;
}

std::optional<std::string> PhotoImages::stripMetadata(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return std::nullopt;
  std::string out("\xFF\xD8", 2);
  std::size_t at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return std::nullopt;
    const unsigned marker = p[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xDA) {  // the scan and everything after it (further scans, EOI) stays
      out.append(bytes.substr(at));
      return out;
    }
    const std::size_t length = (static_cast<std::size_t>(p[at + 2]) << 8) | p[at + 3];
    if (length < 2 || at + 2 + length > n) return std::nullopt;
    const bool metadata = (marker >= 0xE1 && marker <= 0xED) || marker == 0xEF || marker == 0xFE;
    if (!metadata) out.append(bytes.substr(at, 2 + length));
    at += 2 + length;
  }
  return std::nullopt;
}

namespace {

// The largest DCT reduction (a power of two up to `most`) that still leaves at least one
// decoded pixel for each pixel made: the largest power of two not above `sourcePerOutput`.
int reductionFor(double sourcePerOutput, int most = 8) {
  int denom = 1;
  while (denom * 2 <= most && sourcePerOutput / (denom * 2) >= 1) denom *= 2;
  return denom;
}

// libjpeg's size of a side decoded at 1/denom.
int reducedSide(int side, int denom) { return (side + denom - 1) / denom; }

// Where a scaled copy comes from: its size, and `scale` (copy pixels per source pixel) with
// the copy's origin in the scaled source (a cut around the centre for mode 1).
struct Geometry {
  int width = 1, height = 1;
  double scale = 1, offsetX = 0, offsetY = 0;
};

Geometry geometryOf(int sw, int sh, const PictureForm& form) {
  const double kw = static_cast<double>(form.width) / sw, kh = static_cast<double>(form.height) / sh;
  Geometry g;
  if (form.width > 0 && form.height > 0) {
    g.scale = form.mode == 2 ? std::min(kw, kh) : std::max(kw, kh);
  } else if (form.width > 0 || form.height > 0) {
    g.scale = form.width > 0 ? kw : kh;
  }
  if (form.mode == 1 && form.width > 0 && form.height > 0) {
    g.width = form.width;
    g.height = form.height;
  } else {
    // Uncut: the whole picture, no side beyond the limit.
    g.scale = std::min(g.scale, static_cast<double>(PictureForm::kMaxSide) / std::max(sw, sh));
    g.width = std::max(1, static_cast<int>(std::lround(sw * g.scale)));
    g.height = std::max(1, static_cast<int>(std::lround(sh * g.scale)));
  }
  g.offsetX = (sw * g.scale - g.width) / 2;
  g.offsetY = (sh * g.scale - g.height) / 2;
  return g;
}

std::optional<std::string> scaledCopy(std::string_view bytes, const PictureForm& form,
                                      const std::atomic<bool>* cancel = nullptr) {
  JpegInfo info;
  Geometry g;
  int denom = 1;
  Decoded picture;
  const auto scaleFor = [&](const JpegInfo& size) {
    g = geometryOf(size.width, size.height, form);
    denom = reductionFor(1 / g.scale);
    return denom;
  };
  if (!decode(bytes, scaleFor, &picture, &info, nullptr, cancel)) return std::nullopt;
  // Copy pixel centres in source pixels, then in the decoded reduction's.
  const double toDecodedX = static_cast<double>(picture.width) / info.width;
  const double toDecodedY = static_cast<double>(picture.height) / info.height;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height) * 3);
  for (int y = 0; y < g.height; ++y) {
    const int sy = std::clamp(static_cast<int>((y + g.offsetY + 0.5) / g.scale * toDecodedY), 0, picture.height - 1);
    for (int x = 0; x < g.width; ++x) {
      const int sx = std::clamp(static_cast<int>((x + g.offsetX + 0.5) / g.scale * toDecodedX), 0, picture.width - 1);
      std::memcpy(&rgb[(static_cast<std::size_t>(y) * g.width + x) * 3],
                  &picture.rgb[(static_cast<std::size_t>(sy) * picture.width + sx) * 3], 3);
    }
  }
  return encodeRgb(rgb, g.width, g.height, 85);
}

// One pass of a separable kernel along rows (`across`) or columns, edges repeated.
void convolve(const std::vector<float>& in, std::vector<float>& out, int w, int h, const std::vector<float>& kernel,
              bool across) {
  const int r = static_cast<int>(kernel.size() / 2);
  const std::size_t rowValues = static_cast<std::size_t>(w) * 3;
  out.assign(in.size(), 0.0f);
  if (across) {
    std::vector<float> padded(rowValues + static_cast<std::size_t>(2 * r) * 3);
    for (int y = 0; y < h; ++y) {
      const float* row = &in[static_cast<std::size_t>(y) * rowValues];
      for (int x = -r; x < w + r; ++x) {
        std::memcpy(&padded[static_cast<std::size_t>(x + r) * 3], row + static_cast<std::size_t>(std::clamp(x, 0, w - 1)) * 3,
                    3 * sizeof(float));
      }
      float* target = &out[static_cast<std::size_t>(y) * rowValues];
      for (int k = 0; k <= 2 * r; ++k) {
        const float weight = kernel[static_cast<std::size_t>(k)];
        const float* from = &padded[static_cast<std::size_t>(k) * 3];
        for (std::size_t i = 0; i < rowValues; ++i) target[i] += weight * from[i];
      }
    }
    return;
  }
  for (int y = 0; y < h; ++y) {
    float* target = &out[static_cast<std::size_t>(y) * rowValues];
    for (int k = -r; k <= r; ++k) {
      const float weight = kernel[static_cast<std::size_t>(k + r)];
      const float* from = &in[static_cast<std::size_t>(std::clamp(y + k, 0, h - 1)) * rowValues];
      for (std::size_t i = 0; i < rowValues; ++i) target[i] += weight * from[i];
    }
  }
}

unsigned char toByte(float value) { return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L)); }

std::optional<std::string> blurredCopy(std::string_view bytes, int radius, int sigma, const std::atomic<bool>* cancel);

}  // namespace

std::optional<std::string> PhotoImages::derived(std::string_view bytes, const PictureForm& form,
                                                const std::atomic<bool>* cancel) {
  switch (form.kind) {
    case PictureForm::Kind::Scaled:
      return scaledCopy(bytes, form, cancel);
    case PictureForm::Kind::Blurred:
      return blurredCopy(bytes, form.radius, form.sigma, cancel);
    case PictureForm::Kind::Original:
    case PictureForm::Kind::Malformed:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> PhotoImages::thumbnail(std::string_view bytes, int mode, int width, int height) {
  PictureForm form;
  form.kind = PictureForm::Kind::Scaled;
  form.mode = std::clamp(mode, 1, 3);
  form.width = std::clamp(width, 1, PictureForm::kMaxSide);
  form.height = std::clamp(height, 1, PictureForm::kMaxSide);
  return scaledCopy(bytes, form);
}

std::optional<std::string> PhotoImages::blurred(std::string_view bytes, int radius, int sigma) {
  return blurredCopy(bytes, radius, sigma, nullptr);
}

namespace {

std::optional<std::string> blurredCopy(std::string_view bytes, int radius, int sigma, const std::atomic<bool>* cancel) {
  radius = std::clamp(radius, 1, PictureForm::kMaxBlur);
  sigma = std::clamp(sigma, 1, PictureForm::kMaxBlur);
  // The copy: the picture, or a reduction of about 1280 pixels for a large one (a blurred
  // picture loses nothing at that scale). The blur is made on a further reduction when it
  // is wide enough to hide it: sigma at least 1.5 and the kernel's reach at least 3 of its
  // pixels.
  int outDenom = 1, workDenom = 1, outW = 0, outH = 0;
  const auto scaleFor = [&](const JpegInfo& size) {
    while (outDenom < 8 && std::max(size.width, size.height) / (outDenom * 2) >= 640) outDenom *= 2;
    outW = reducedSide(size.width, outDenom);
    outH = reducedSide(size.height, outDenom);
    const double reach = std::min(radius, 3 * sigma);
    workDenom = outDenom * reductionFor(std::min(sigma / 1.5, reach / 3), 8 / outDenom);
    return workDenom;
  };
  Decoded work;
  if (!decode(bytes, scaleFor, &work, nullptr, nullptr, cancel)) return std::nullopt;
  const int w = work.width, h = work.height;
  const double perWorkPixel = static_cast<double>(outW) / w;  // copy pixels per work pixel
  const double s = sigma / perWorkPixel;
  const int r = std::max(1, static_cast<int>(std::min(radius / perWorkPixel, std::ceil(3 * s))));
  std::vector<float> kernel(static_cast<std::size_t>(2 * r + 1));
  double total = 0;
  for (int k = -r; k <= r; ++k) total += std::exp(-(k * k) / (2 * s * s));
  for (int k = -r; k <= r; ++k) {
    kernel[static_cast<std::size_t>(k + r)] = static_cast<float>(std::exp(-(k * k) / (2 * s * s)) / total);
  }
  std::vector<float> values(work.rgb.begin(), work.rgb.end());
  std::vector<float> across;
  convolve(values, across, w, h, kernel, true);
  convolve(across, values, w, h, kernel, false);

  std::vector<unsigned char> out(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH) * 3);
  if (w == outW && h == outH) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = toByte(values[i]);
    return encodeRgb(out, outW, outH, 85);
  }
  // Back to the copy's size, bilinear.
  const double toWorkY = static_cast<double>(h) / outH;
  for (int y = 0; y < outH; ++y) {
    const double fy = std::clamp((y + 0.5) * toWorkY - 0.5, 0.0, h - 1.0);
    const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, h - 1);
    const float ty = static_cast<float>(fy - y0);
    for (int x = 0; x < outW; ++x) {
      const double fx = std::clamp((x + 0.5) / perWorkPixel - 0.5, 0.0, w - 1.0);
      const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, w - 1);
      const float tx = static_cast<float>(fx - x0);
      const auto at = [&](int xx, int yy, int c) { return values[(static_cast<std::size_t>(yy) * w + xx) * 3 + c]; };
      for (int c = 0; c < 3; ++c) {
        const float top = at(x0, y0, c) + (at(x1, y0, c) - at(x0, y0, c)) * tx;
        const float bottom = at(x0, y1, c) + (at(x1, y1, c) - at(x0, y1, c)) * tx;
        out[(static_cast<std::size_t>(y) * outW + x) * 3 + c] = toByte(top + (bottom - top) * ty);
      }
    }
  }
  return encodeRgb(out, outW, outH, 85);
}

}  // namespace

std::optional<std::string> PhotoImages::encodeJpeg(const std::vector<unsigned char>& rgb, int width, int height,
                                                   int quality) {
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return std::nullopt;
  }
  return encodeRgb(rgb, width, height, quality);
}

}  // namespace kwlserver
