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
  WebPData webpData{data, bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> dec(WebPAnimDecoderNew(&webpData, &options),
                                                                  WebPAnimDecoderDelete);
  if (!dec) return imageError(ImageErrorCode::corrupt, "WebP: the animation does not decode");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(dec.get(), &info)) return imageError(ImageErrorCode::corrupt, "WebP: no animation info");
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
