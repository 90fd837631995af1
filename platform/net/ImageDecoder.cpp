#include "platform/net/ImageDecoder.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <libheif/heif.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace net {
namespace {

constexpr const char* kDomain = "net.image";
constexpr int kMaxSide = 16384;
constexpr std::uint64_t kMaxPixels = 40ull * 1000 * 1000;      // one frame
constexpr std::uint64_t kMaxTotalBytes = 512ull * 1024 * 1024;  // every frame of an animation
// What libjpeg may hold besides the rows decoded (a progressive picture keeps every
// coefficient of the whole picture): beyond it the decoding stops with an error.
constexpr long kMaxJpegWorkingBytes = 160L * 1024 * 1024;

foundation::Error imageError(ImageErrorCode code, std::string message) {
  return {kDomain, static_cast<int>(code), std::move(message)};
}

// Checks a canvas size against the limits; frames is the number of frames it will hold.
std::optional<foundation::Error> checkSize(long width, long height, std::uint64_t frames = 1) {
  if (width <= 0 || height <= 0) return imageError(ImageErrorCode::corrupt, "the image has no pixels");
  if (width > kMaxSide || height > kMaxSide || static_cast<std::uint64_t>(width) * height > kMaxPixels ||
      static_cast<std::uint64_t>(width) * height * 4 * frames > kMaxTotalBytes) {
    return imageError(ImageErrorCode::tooLarge, "the image is too large (" + std::to_string(width) + "x" +
                                                    std::to_string(height) + ")");
  }
  return std::nullopt;
}

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// --- PNG -------------------------------------------------------------------------------

foundation::Result<DecodedImage> decodePng(std::string_view bytes) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    return imageError(ImageErrorCode::corrupt, std::string("PNG: ") + img.message);
  }
  if (auto e = checkSize(img.width, img.height)) {
    png_image_free(&img);
    return *e;
  }
  img.format = PNG_FORMAT_RGBA;
  DecodedImage out;
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  out.format = "png";
  ImageFrame frame;
  frame.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, frame.rgba.data(), 0, nullptr)) {
    std::string message = img.message;
    png_image_free(&img);
    return imageError(ImageErrorCode::corrupt, "PNG: " + message);
  }
  out.frames.push_back(std::move(frame));
  return out;
}

// --- JPEG ------------------------------------------------------------------------------

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {0};
  bool truncated = false;
};

void jpegFail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void jpegMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  // A warning about premature end of data means the picture is incomplete.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

foundation::Result<DecodedImage> decodeJpeg(std::string_view bytes) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegMessage;
  DecodedImage out;
  out.format = "jpeg";
  std::vector<std::uint8_t> row;
  // Made before setjmp: the library's error exit jumps back over everything made after it,
  // which would never be destroyed (a corrupt picture would leak its whole pixel buffer).
  ImageFrame frame;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return imageError(ImageErrorCode::corrupt, std::string("JPEG: ") + err.message);
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (auto e = checkSize(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return *e;
  }
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  frame.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    std::uint8_t* dest = frame.rgba.data() + static_cast<std::size_t>(cinfo.output_scanline) * out.width * 4;
    JSAMPROW rows[1] = {dest};
    jpeg_read_scanlines(&cinfo, rows, 1);
    if (cmyk) {
      // Adobe writes inverted CMYK; K scales the other three.
      bool inverted = cinfo.saw_Adobe_marker;
      for (int x = 0; x < out.width; ++x) {
        std::uint8_t* p = dest + x * 4;
        int c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        p[0] = static_cast<std::uint8_t>(c * k / 255);
        p[1] = static_cast<std::uint8_t>(m * k / 255);
        p[2] = static_cast<std::uint8_t>(y * k / 255);
        p[3] = 255;
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  bool truncated = err.truncated;
  jpeg_destroy_decompress(&cinfo);
  if (truncated) return imageError(ImageErrorCode::corrupt, "JPEG: the data ends early");
  out.frames.push_back(std::move(frame));
  return out;
}

// --- GIF -------------------------------------------------------------------------------

struct GifSource {
  std::string_view bytes;
  std::size_t offset = 0;
};

int gifRead(GifFileType* gif, GifByteType* buffer, int length) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), src->bytes.size() - src->offset);
  std::memcpy(buffer, src->bytes.data() + src->offset, n);
  src->offset += n;
  return static_cast<int>(n);
}

// giflib's text for an error code; it has none for codes it does not know.
std::string gifErrorText(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "error " + std::to_string(code);
}

foundation::Result<DecodedImage> decodeGif(std::string_view bytes) {
  GifSource src{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, gifRead, &error);
  if (!gif) return imageError(ImageErrorCode::corrupt, "GIF: " + gifErrorText(error));
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* g) {
    int e = 0;
    DGifCloseFile(g, &e);
  });
  if (DGifSlurp(gif) != GIF_OK) {
    return imageError(ImageErrorCode::corrupt, "GIF: " + gifErrorText(gif->Error));
  }
  if (gif->ImageCount < 1) return imageError(ImageErrorCode::corrupt, "GIF: no frames");
  if (auto e = checkSize(gif->SWidth, gif->SHeight, static_cast<std::uint64_t>(gif->ImageCount))) return *e;

  DecodedImage out;
  out.format = "gif";
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  const std::size_t stride = static_cast<std::size_t>(out.width) * 4;
  std::vector<std::uint8_t> canvas(stride * out.height, 0);
  std::vector<std::uint8_t> beforePrevious;
  int previousDisposal = DISPOSAL_UNSPECIFIED;
  int prevLeft = 0, prevTop = 0, prevRight = 0, prevBottom = 0;

  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);

    // Undo the previous frame as it asked.
    if (previousDisposal == DISPOSE_BACKGROUND) {
      for (int y = prevTop; y < prevBottom; ++y) {
        std::fill(canvas.begin() + y * stride + prevLeft * 4, canvas.begin() + y * stride + prevRight * 4, 0);
      }
    } else if (previousDisposal == DISPOSE_PREVIOUS && !beforePrevious.empty()) {
      canvas = beforePrevious;
    }
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) beforePrevious = canvas;

    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    if (!map) return imageError(ImageErrorCode::corrupt, "GIF: a frame has no colour table");
    const GifImageDesc& d = image.ImageDesc;
    if (d.Width < 0 || d.Height < 0 || !image.RasterBits) return imageError(ImageErrorCode::corrupt, "GIF: bad frame");
    int left = std::clamp(d.Left, 0, out.width), top = std::clamp(d.Top, 0, out.height);
    int right = std::clamp(d.Left + d.Width, 0, out.width), bottom = std::clamp(d.Top + d.Height, 0, out.height);
    for (int y = top; y < bottom; ++y) {
      const GifByteType* src = image.RasterBits + static_cast<std::size_t>(y - d.Top) * d.Width;
      for (int x = left; x < right; ++x) {
        int index = src[x - d.Left];
        if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        std::uint8_t* p = canvas.data() + y * stride + x * 4;
        p[0] = c.Red;
        p[1] = c.Green;
        p[2] = c.Blue;
        p[3] = 255;
      }
    }
    ImageFrame frame;
    frame.rgba = canvas;
    if (gif->ImageCount > 1) {
      // Like browsers, a delay under 11 ms plays at 100 ms.
      double delay = gcb.DelayTime / 100.0;
      frame.delaySeconds = delay < 0.011 ? 0.1 : delay;
    }
    out.frames.push_back(std::move(frame));
    previousDisposal = gcb.DisposalMode;
    prevLeft = left, prevTop = top, prevRight = right, prevBottom = bottom;
  }
  return out;
}

// --- WebP ------------------------------------------------------------------------------

using WebpAnimation = std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)>;

// An animated WebP's decoder (RGBA, on the calling thread) with the animation's info.
foundation::Result<WebpAnimation> openWebpAnimation(std::string_view bytes, WebPAnimInfo* info) {
  WebPData webpData{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebpAnimation dec(WebPAnimDecoderNew(&webpData, &options), WebPAnimDecoderDelete);
  if (!dec) return imageError(ImageErrorCode::corrupt, "WebP: the animation does not decode");
  if (!WebPAnimDecoderGetInfo(dec.get(), info)) return imageError(ImageErrorCode::corrupt, "WebP: no animation info");
  return dec;
}

foundation::Result<DecodedImage> decodeWebp(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) {
    return imageError(ImageErrorCode::corrupt, "WebP: unreadable header");
  }
  DecodedImage out;
  out.format = "webp";
  if (!features.has_animation) {
    if (auto e = checkSize(features.width, features.height)) return *e;
    out.width = features.width;
    out.height = features.height;
    ImageFrame frame;
    frame.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    if (!WebPDecodeRGBAInto(data, bytes.size(), frame.rgba.data(), frame.rgba.size(), out.width * 4)) {
      return imageError(ImageErrorCode::corrupt, "WebP: the data does not decode");
    }
    out.frames.push_back(std::move(frame));
    return out;
  }
  // The animation decoder allocates two canvases as soon as it is made: refuse a canvas
  // beyond the limit first (the header's canvas size is what features hold for animations).
  if (auto e = checkSize(features.width, features.height)) return *e;
  WebPAnimInfo info;
  auto opened = openWebpAnimation(bytes, &info);
  if (!opened) return opened.error();
  auto dec = std::move(*opened);
  if (auto e = checkSize(info.canvas_width, info.canvas_height, std::max<std::uint32_t>(info.frame_count, 1))) return *e;
  out.width = static_cast<int>(info.canvas_width);
  out.height = static_cast<int>(info.canvas_height);
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(dec.get())) {
    std::uint8_t* buffer = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(dec.get(), &buffer, &timestamp)) {
      return imageError(ImageErrorCode::corrupt, "WebP: a frame does not decode");
    }
    ImageFrame frame;
    frame.rgba.assign(buffer, buffer + static_cast<std::size_t>(out.width) * out.height * 4);
    frame.delaySeconds = std::max(0, timestamp - previous) / 1000.0;
    previous = timestamp;
    out.frames.push_back(std::move(frame));
  }
  if (out.frames.empty()) return imageError(ImageErrorCode::corrupt, "WebP: no frames");
  return out;
}

// --- HEIF ------------------------------------------------------------------------------

// An ISO base media file whose brand names a HEIF still picture (HEVC or AV1 coded).
bool isHeif(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(4, 4) != "ftyp") return false;
  const std::string_view brand = bytes.substr(8, 4);
  for (std::string_view known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"}) {
    if (brand == known) return true;
  }
  return false;
}

foundation::Result<DecodedImage> decodeHeif(std::string_view bytes) {
  std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
  if (!context) return imageError(ImageErrorCode::unknown, "HEIF: no decoder context");
  heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr);
  if (error.code != heif_error_Ok) return imageError(ImageErrorCode::corrupt, std::string("HEIF: ") + error.message);
  heif_image_handle* rawHandle = nullptr;
  error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
  if (error.code != heif_error_Ok) return imageError(ImageErrorCode::corrupt, std::string("HEIF: ") + error.message);
  std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(rawHandle, heif_image_handle_release);
  // The size as shown (rotations applied); checked before any pixel is decoded.
  if (auto e = checkSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()))) {
    return *e;
  }
  // The decoder applies the file's rotation and mirroring, so the picture comes out upright.
  heif_image* rawImage = nullptr;
  error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
  if (error.code != heif_error_Ok) return imageError(ImageErrorCode::corrupt, std::string("HEIF: ") + error.message);
  std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif_image_release);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  if (auto e = checkSize(width, height)) return *e;
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (!plane || stride < width * 4) return imageError(ImageErrorCode::corrupt, "HEIF: no pixels");
  DecodedImage out;
  out.format = "heif";
  out.width = width;
  out.height = height;
  ImageFrame frame;
  frame.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    std::memcpy(frame.rgba.data() + static_cast<std::size_t>(y) * width * 4,
                plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), static_cast<std::size_t>(width) * 4);
  }
  out.frames.push_back(std::move(frame));
  return out;
}

// --- Stills: the first frame, reduced and cut where the format allows ---------------------

// The rectangle of a w x h picture that `o` asks for, at the reduced scale m/8 and clipped;
// false when nothing of it lies inside.
bool stillRegion(const StillOptions& o, long w, long h, int m, long* x0, long* y0, long* x1, long* y1) {
  if (o.regionWidth > 0 && o.regionHeight > 0) {
    *x0 = std::clamp<long>(static_cast<long>(std::floor(o.regionX * m / 8.0)), 0, w);
    *y0 = std::clamp<long>(static_cast<long>(std::floor(o.regionY * m / 8.0)), 0, h);
    *x1 = std::clamp<long>(static_cast<long>(std::ceil((static_cast<double>(o.regionX) + o.regionWidth) * m / 8.0)), 0, w);
    *y1 = std::clamp<long>(static_cast<long>(std::ceil((static_cast<double>(o.regionY) + o.regionHeight) * m / 8.0)), 0, h);
  } else {
    *x0 = 0, *y0 = 0, *x1 = w, *y1 = h;
  }
  return *x1 > *x0 && *y1 > *y0;
}

// Converts one CMYK row (as libjpeg gives it) to RGBA in place.
void cmykToRgba(std::uint8_t* row, std::size_t width, bool inverted) {
  for (std::size_t x = 0; x < width; ++x) {
    std::uint8_t* p = row + x * 4;
    int c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    p[0] = static_cast<std::uint8_t>(c * k / 255);
    p[1] = static_cast<std::uint8_t>(m * k / 255);
    p[2] = static_cast<std::uint8_t>(y * k / 255);
    p[3] = 255;
  }
}

foundation::Result<DecodedImage> decodeJpegStill(std::string_view bytes, const StillOptions& o) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegMessage;
  // Made before setjmp, like decodeJpeg's: the error exit jumps over anything made after.
  DecodedImage out;
  out.format = "jpeg";
  ImageFrame frame;
  std::vector<std::uint8_t> row;
  std::optional<foundation::Error> refusal;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return imageError(ImageErrorCode::corrupt, std::string("JPEG: ") + err.message);
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxJpegWorkingBytes;
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  const int m = std::clamp(o.scaleEighths, 1, 8);
  cinfo.scale_num = static_cast<unsigned>(m);
  cinfo.scale_denom = 8;
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_calc_output_dimensions(&cinfo);
  long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!stillRegion(o, cinfo.output_width, cinfo.output_height, m, &x0, &y0, &x1, &y1)) {
    refusal = imageError(ImageErrorCode::corrupt, "the rectangle lies outside the picture");
  } else {
    refusal = checkSize(x1 - x0, y1 - y0);
  }
  if (refusal) {
    jpeg_destroy_decompress(&cinfo);
    return *refusal;
  }
  jpeg_start_decompress(&cinfo);
  JDIMENSION cropX = static_cast<JDIMENSION>(x0), cropWidth = static_cast<JDIMENSION>(x1 - x0);
  if (cropWidth < cinfo.output_width) jpeg_crop_scanline(&cinfo, &cropX, &cropWidth);
  out.width = static_cast<int>(x1 - x0);
  out.height = static_cast<int>(y1 - y0);
  const std::size_t outStride = static_cast<std::size_t>(out.width) * 4;
  frame.rgba.resize(outStride * static_cast<std::size_t>(out.height));
  row.resize(static_cast<std::size_t>(cinfo.output_width) * 4);
  if (y0 > 0) jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(y0));
  const std::size_t skip = static_cast<std::size_t>(x0 - static_cast<long>(cropX)) * 4;
  for (long y = y0; y < y1; ++y) {
    JSAMPROW rows[1] = {row.data()};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    if (cmyk) cmykToRgba(row.data(), cinfo.output_width, cinfo.saw_Adobe_marker);
    std::memcpy(frame.rgba.data() + static_cast<std::size_t>(y - y0) * outStride, row.data() + skip, outStride);
  }
  const bool truncated = err.truncated;
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (truncated) return imageError(ImageErrorCode::corrupt, "JPEG: the data ends early");
  out.frames.push_back(std::move(frame));
  return out;
}

// The first frame of a GIF, read record by record: the later frames are never decoded.
foundation::Result<DecodedImage> decodeGifFirstFrame(std::string_view bytes) {
  GifSource src{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, gifRead, &error);
  if (!gif) return imageError(ImageErrorCode::corrupt, "GIF: " + gifErrorText(error));
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* g) {
    int e = 0;
    DGifCloseFile(g, &e);
  });
  if (auto e = checkSize(gif->SWidth, gif->SHeight)) return *e;
  DecodedImage out;
  out.format = "gif";
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  const std::size_t stride = static_cast<std::size_t>(out.width) * 4;
  ImageFrame frame;
  frame.rgba.assign(stride * static_cast<std::size_t>(out.height), 0);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return imageError(ImageErrorCode::corrupt, "GIF: " + gifErrorText(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return imageError(ImageErrorCode::corrupt, "GIF: no frames");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return imageError(ImageErrorCode::corrupt, "GIF: " + gifErrorText(gif->Error));
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return imageError(ImageErrorCode::corrupt, "GIF: " + gifErrorText(gif->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return imageError(ImageErrorCode::corrupt, "GIF: " + gifErrorText(gif->Error));
    const GifImageDesc d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return imageError(ImageErrorCode::corrupt, "GIF: a frame has no colour table");
    if (d.Width <= 0 || d.Height <= 0) return imageError(ImageErrorCode::corrupt, "GIF: bad frame");
    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
    auto paint = [&](int y) {
      const int cy = d.Top + y;
      if (cy < 0 || cy >= out.height) return;
      for (int x = 0; x < d.Width; ++x) {
        const int cx = d.Left + x;
        if (cx < 0 || cx >= out.width) continue;
        const int index = line[static_cast<std::size_t>(x)];
        if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        std::uint8_t* p = frame.rgba.data() + static_cast<std::size_t>(cy) * stride + static_cast<std::size_t>(cx) * 4;
        p[0] = c.Red;
        p[1] = c.Green;
        p[2] = c.Blue;
        p[3] = 255;
      }
    };
    auto readLine = [&]() { return DGifGetLine(gif, line.data(), d.Width) == GIF_OK; };
    if (d.Interlace) {
      const int offsets[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = offsets[pass]; y < d.Height; y += steps[pass]) {
          if (!readLine()) return imageError(ImageErrorCode::corrupt, "GIF: " + gifErrorText(gif->Error));
          paint(y);
        }
      }
    } else {
      for (int y = 0; y < d.Height; ++y) {
        if (!readLine()) return imageError(ImageErrorCode::corrupt, "GIF: " + gifErrorText(gif->Error));
        paint(y);
      }
    }
    out.frames.push_back(std::move(frame));
    return out;
  }
}

// The first frame of an animated WebP (a still one decodes as usual).
foundation::Result<DecodedImage> decodeWebpFirstFrame(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) {
    return imageError(ImageErrorCode::corrupt, "WebP: unreadable header");
  }
  if (!features.has_animation) return decodeWebp(bytes);
  if (auto e = checkSize(features.width, features.height)) return *e;
  WebPAnimInfo info;
  auto opened = openWebpAnimation(bytes, &info);
  if (!opened) return opened.error();
  auto dec = std::move(*opened);
  if (auto e = checkSize(info.canvas_width, info.canvas_height)) return *e;
  std::uint8_t* buffer = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderHasMoreFrames(dec.get()) || !WebPAnimDecoderGetNext(dec.get(), &buffer, &timestamp)) {
    return imageError(ImageErrorCode::corrupt, "WebP: no frames");
  }
  DecodedImage out;
  out.format = "webp";
  out.width = static_cast<int>(info.canvas_width);
  out.height = static_cast<int>(info.canvas_height);
  ImageFrame frame;
  frame.rgba.assign(buffer, buffer + static_cast<std::size_t>(out.width) * out.height * 4);
  out.frames.push_back(std::move(frame));
  return out;
}

// A still WebP at scaleEighths / 8 and only the asked rectangle: libwebp crops, then scales
// row by row as it decodes, so a lossy picture costs what is asked for. A lossless one is
// decoded whole inside libwebp, so its full size stays under the pixel limit.
foundation::Result<DecodedImage> decodeWebpStill(std::string_view bytes, const StillOptions& o) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return imageError(ImageErrorCode::unknown, "WebP: no decoder");
  if (WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK) {
    return imageError(ImageErrorCode::corrupt, "WebP: unreadable header");
  }
  const long w = config.input.width, h = config.input.height;
  if (w <= 0 || h <= 0) return imageError(ImageErrorCode::corrupt, "the image has no pixels");
  if (config.input.format == 2) {
    if (auto e = checkSize(w, h)) return *e;
  }
  const int m = std::clamp(o.scaleEighths, 1, 8);
  long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!stillRegion(o, w, h, 8, &x0, &y0, &x1, &y1)) {
    return imageError(ImageErrorCode::corrupt, "the rectangle lies outside the picture");
  }
  const long cw = x1 - x0, ch = y1 - y0;
  const long ow = std::max(1L, (cw * m + 7) / 8), oh = std::max(1L, (ch * m + 7) / 8);
  if (auto e = checkSize(ow, oh)) return *e;
  if (cw != w || ch != h) {
    config.options.use_cropping = 1;
    config.options.crop_left = static_cast<int>(x0);
    config.options.crop_top = static_cast<int>(y0);
    config.options.crop_width = static_cast<int>(cw);
    config.options.crop_height = static_cast<int>(ch);
  }
  if (ow != cw || oh != ch) {
    config.options.use_scaling = 1;
    config.options.scaled_width = static_cast<int>(ow);
    config.options.scaled_height = static_cast<int>(oh);
  }
  config.options.use_threads = 0;
  DecodedImage out;
  out.format = "webp";
  out.width = static_cast<int>(ow);
  out.height = static_cast<int>(oh);
  ImageFrame frame;
  frame.rgba.resize(static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh) * 4);
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = frame.rgba.data();
  config.output.u.RGBA.stride = static_cast<int>(ow * 4);
  config.output.u.RGBA.size = frame.rgba.size();
  const VP8StatusCode status = WebPDecode(data, bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return imageError(ImageErrorCode::corrupt, "WebP: the data does not decode");
  out.frames.push_back(std::move(frame));
  return out;
}

// A PNG read row by row, only the asked rectangle kept and reduced to scaleEighths / 8 by
// averaging (premultiplied, so that clear pixels lend no colour): memory in proportion to
// what is asked for, whatever the picture's size. Not for an interlaced picture (its rows
// come in passes).
struct PngSource {
  std::string_view bytes;
  std::size_t at = 0;
};

void pngReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->bytes.size() - source->at) png_error(png, "the data ends early");
  std::memcpy(out, source->bytes.data() + source->at, length);
  source->at += length;
}

void pngFail(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message ? message : "corrupt data";
  png_longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp) {}

foundation::Result<DecodedImage> decodePngStill(std::string_view bytes, const StillOptions& o) {
  // Everything the error jump must free or keep is made before setjmp: the jump skips the
  // destructors of what is made after it.
  std::string message;
  PngSource source{bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, pngFail, pngWarn);
  if (!png) return imageError(ImageErrorCode::unknown, "PNG: no decoder");
  png_infop info = png_create_info_struct(png);
  DecodedImage out;
  out.format = "png";
  ImageFrame frame;
  std::vector<std::uint8_t> row;
  std::vector<std::uint32_t> sums;  // per output pixel of the row being made: r*a, g*a, b*a, a
  std::vector<std::uint32_t> counts;
  std::vector<long> columnStart;
  std::optional<foundation::Error> refusal;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return imageError(ImageErrorCode::corrupt, "PNG: " + (message.empty() ? std::string("corrupt data") : message));
  }
  png_set_read_fn(png, &source, pngReadFromMemory);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  const long w = static_cast<long>(png_get_image_width(png, info)), h = static_cast<long>(png_get_image_height(png, info));
  const int m = std::clamp(o.scaleEighths, 1, 8);
  long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!stillRegion(o, w, h, 8, &x0, &y0, &x1, &y1)) {
    refusal = imageError(ImageErrorCode::corrupt, "the rectangle lies outside the picture");
  }
  const long cw = x1 - x0, ch = y1 - y0;
  const long ow = std::max(1L, (cw * m + 7) / 8), oh = std::max(1L, (ch * m + 7) / 8);
  if (!refusal) refusal = checkSize(ow, oh);
  if (refusal) {
    png_destroy_read_struct(&png, &info, nullptr);
    return *refusal;
  }
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) png_error(png, "unexpected row layout");
  out.width = static_cast<int>(ow);
  out.height = static_cast<int>(oh);
  frame.rgba.resize(static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh) * 4);
  row.resize(static_cast<std::size_t>(w) * 4);
  sums.assign(static_cast<std::size_t>(ow) * 4, 0);
  counts.assign(static_cast<std::size_t>(ow), 0);
  columnStart.resize(static_cast<std::size_t>(ow) + 1);
  for (long ox = 0; ox <= ow; ++ox) columnStart[static_cast<std::size_t>(ox)] = x0 + ox * cw / ow;
  long oy = 0;
  const auto flush = [&] {
    std::uint8_t* dst = frame.rgba.data() + static_cast<std::size_t>(oy) * static_cast<std::size_t>(ow) * 4;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const std::uint32_t* s = &sums[i * 4];
      const std::uint32_t n = std::max<std::uint32_t>(counts[i], 1);
      dst[i * 4 + 3] = static_cast<std::uint8_t>((s[3] + n / 2) / n);
      for (int k = 0; k < 3; ++k) {
        dst[i * 4 + k] = s[3] == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (s[k] + s[3] / 2) / s[3]));
      }
    }
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
  };
  for (long y = 0; y < y1; ++y) {
    png_read_row(png, row.data(), nullptr);
    if (y < y0) continue;
    // The output row this source row falls in.
    const long target = (y - y0) * oh / ch;
    while (oy < target) {
      flush();
      ++oy;
    }
    for (long ox = 0; ox < ow; ++ox) {
      std::uint32_t* s = &sums[static_cast<std::size_t>(ox) * 4];
      for (long x = columnStart[static_cast<std::size_t>(ox)]; x < columnStart[static_cast<std::size_t>(ox) + 1]; ++x) {
        const std::uint8_t* p = &row[static_cast<std::size_t>(x) * 4];
        s[0] += p[0] * p[3];
        s[1] += p[1] * p[3];
        s[2] += p[2] * p[3];
        s[3] += p[3];
      }
      counts[static_cast<std::size_t>(ox)] += static_cast<std::uint32_t>(columnStart[static_cast<std::size_t>(ox) + 1] -
                                                                          columnStart[static_cast<std::size_t>(ox)]);
    }
  }
  flush();
  png_destroy_read_struct(&png, &info, nullptr);
  out.frames.push_back(std::move(frame));
  return out;
}

// Cuts the asked rectangle out of a full-size still.
foundation::Result<DecodedImage> cutStill(DecodedImage image, const StillOptions& o) {
  if (o.regionWidth <= 0 || o.regionHeight <= 0) return image;
  long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!stillRegion(o, image.width, image.height, 8, &x0, &y0, &x1, &y1)) {
    return imageError(ImageErrorCode::corrupt, "the rectangle lies outside the picture");
  }
  if (x0 == 0 && y0 == 0 && x1 == image.width && y1 == image.height) return image;
  ImageFrame cut;
  const std::size_t w = static_cast<std::size_t>(x1 - x0), stride = static_cast<std::size_t>(image.width) * 4;
  cut.rgba.resize(w * 4 * static_cast<std::size_t>(y1 - y0));
  for (long y = y0; y < y1; ++y) {
    std::memcpy(cut.rgba.data() + static_cast<std::size_t>(y - y0) * w * 4,
                image.frames.front().rgba.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x0) * 4, w * 4);
  }
  DecodedImage out;
  out.format = image.format;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(y1 - y0);
  out.frames.push_back(std::move(cut));
  return out;
}

std::optional<foundation::Error> checkEncodable(const DecodedImage& image) {
  if (image.frames.empty() || image.width <= 0 || image.height <= 0 ||
      image.frames[0].rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return imageError(ImageErrorCode::encode, "the image's pixels do not match its size");
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t DecodedImage::byteCost() const {
  std::uint64_t total = 0;
  for (const auto& f : frames) total += f.rgba.size();
  return total;
}

foundation::Result<DecodedImage> decodeImage(std::string_view bytes) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) return decodePng(bytes);
  if (startsWith(bytes, "\xFF\xD8\xFF")) return decodeJpeg(bytes);
  if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return decodeGif(bytes);
  if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return decodeWebp(bytes);
  if (isHeif(bytes)) return decodeHeif(bytes);
  return imageError(ImageErrorCode::unknownFormat,
                    bytes.empty() ? "no image data" : "not a PNG, JPEG, GIF, WebP or HEIF image");
}

foundation::Result<ImageHeader> readImageHeader(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  ImageHeader header;
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) {
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return imageError(ImageErrorCode::corrupt, "PNG: no header");
    header.width = static_cast<int>(std::min<std::uint32_t>((std::uint32_t(p[16]) << 24) | (p[17] << 16) | (p[18] << 8) | p[19], 1u << 30));
    header.height = static_cast<int>(std::min<std::uint32_t>((std::uint32_t(p[20]) << 24) | (p[21] << 16) | (p[22] << 8) | p[23], 1u << 30));
    header.format = "png";
  } else if (startsWith(bytes, "\xFF\xD8\xFF")) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegMessage;
    if (setjmp(err.jump)) {
      jpeg_destroy_decompress(&cinfo);
      return imageError(ImageErrorCode::corrupt, std::string("JPEG: ") + err.message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, p, static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    header.width = static_cast<int>(cinfo.image_width);
    header.height = static_cast<int>(cinfo.image_height);
    header.format = "jpeg";
    jpeg_destroy_decompress(&cinfo);
  } else if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) {
    if (bytes.size() < 10) return imageError(ImageErrorCode::corrupt, "GIF: no header");
    header.width = p[6] | (p[7] << 8);
    header.height = p[8] | (p[9] << 8);
    header.format = "gif";
  } else if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(p, bytes.size(), &features) != VP8_STATUS_OK) {
      return imageError(ImageErrorCode::corrupt, "WebP: unreadable header");
    }
    header.width = features.width;
    header.height = features.height;
    header.format = "webp";
  } else if (isHeif(bytes)) {
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    if (!context) return imageError(ImageErrorCode::unknown, "HEIF: no decoder context");
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr);
    if (error.code != heif_error_Ok) return imageError(ImageErrorCode::corrupt, std::string("HEIF: ") + error.message);
    heif_image_handle* rawHandle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    if (error.code != heif_error_Ok) return imageError(ImageErrorCode::corrupt, std::string("HEIF: ") + error.message);
    header.width = heif_image_handle_get_width(rawHandle);
    header.height = heif_image_handle_get_height(rawHandle);
    header.format = "heif";
    heif_image_handle_release(rawHandle);
  } else {
    return imageError(ImageErrorCode::unknownFormat, bytes.empty() ? "no image data" : "not a PNG, JPEG, GIF, WebP or HEIF image");
  }
  if (header.width <= 0 || header.height <= 0) return imageError(ImageErrorCode::corrupt, "the image has no pixels");
  return header;
}

foundation::Result<DecodedImage> decodeStillImage(std::string_view bytes, const StillOptions& options) {
  if (startsWith(bytes, "\xFF\xD8\xFF")) return decodeJpegStill(bytes, options);
  // A non-interlaced PNG reduced or larger than the limit is read row by row; else whole.
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n") && bytes.size() > 28 && bytes[28] == 0) {
    auto header = readImageHeader(bytes);
    if (!header.ok()) return header.error();
    if (options.scaleEighths < 8 ||
        static_cast<std::uint64_t>(header->width) * static_cast<std::uint64_t>(header->height) > kMaxPixels) {
      return decodePngStill(bytes, options);
    }
  }
  if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &features) == VP8_STATUS_OK &&
        !features.has_animation) {
      return decodeWebpStill(bytes, options);
    }
  }
  foundation::Result<DecodedImage> full = [&]() -> foundation::Result<DecodedImage> {
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return decodeGifFirstFrame(bytes);
    if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return decodeWebpFirstFrame(bytes);
    return decodeImage(bytes);
  }();
  if (!full.ok()) return full.error();
  DecodedImage image = std::move(full.value());
  image.frames.resize(1);
  return cutStill(std::move(image), options);
}

foundation::Result<std::string> encodePng(const DecodedImage& image) {
  if (auto e = checkEncodable(image)) return *e;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(image.width);
  img.height = static_cast<png_uint_32>(image.height);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  const void* pixels = image.frames[0].rgba.data();
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, pixels, 0, nullptr)) {
    return imageError(ImageErrorCode::encode, std::string("PNG: ") + img.message);
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, pixels, 0, nullptr)) {
    return imageError(ImageErrorCode::encode, std::string("PNG: ") + img.message);
  }
  out.resize(size);
  return out;
}

foundation::Result<std::string> encodeJpeg(const DecodedImage& image, double quality) {
  if (auto e = checkEncodable(image)) return *e;
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return imageError(ImageErrorCode::encode, std::string("JPEG: ") + err.message);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&cinfo);
  int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  jpeg_set_quality(&cinfo, std::max(q, 1), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const auto& rgba = image.frames[0].rgba;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row[1] = {const_cast<JSAMPLE*>(rgba.data() + static_cast<std::size_t>(cinfo.next_scanline) * image.width * 4)};
    jpeg_write_scanlines(&cinfo, row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

}  // namespace net
