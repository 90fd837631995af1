/*
 * Turns RGBA buffers, encoded bytes, cairo surfaces and named files into images that pair
 * premultiplied ARGB32 pixels with a scale. Raw, decoded and single-colour pixels go through the
 * fromRGBA functions, which premultiply them; PNG files, drawn SVGs and handed-over surfaces go
 * through adopt(). Variants with another name, scale or cap insets are new Image objects over the
 * same Pixels, so those pixels must not change once an image holds them. A lookup by name runs
 * from named() to namedIfExists(), which tries the cache and then loadNamed(), and a miss ends in
 * a placeholder. One mutex guards the directory, the cache and the set of names already warned
 * about; it is not held while files load.
 */
#include "platform/ui/Image.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/Log.h"
#include "platform/ui/ImageDecoding.h"
#include "platform/ui/Screen.h"

#ifndef KWL_UI_IMAGE_DIR_FALLBACK
// Used only when the build defines no directory. The path is relative, so it resolves against the
// process's working directory.
#define KWL_UI_IMAGE_DIR_FALLBACK "resources/images"
#endif

namespace ui {

// Owns one surface and is shared by every Image made from it; the surface is released when the
// last of them goes.
struct Image::Pixels {
  cairo_surface_t* surface = nullptr;
  std::vector<std::uint8_t> storage;  // the surface's pixels when it was made over a buffer
  // The destructor body runs before the members are destroyed, so the surface is gone before the
  // buffer it points into is freed.
  ~Pixels() {
    if (surface) cairo_surface_destroy(surface);
  }
};

namespace {
// Guards the three statics below. It is not recursive: code holding it must not call
// imageDirectory(), which locks it too.
std::mutex& namedMutex() {
  static std::mutex m;
  return m;
}
std::string& imageDirSlot() {
  static std::string dir;
  return dir;
}
std::map<std::string, std::shared_ptr<const Image>>& namedCache() {
  static std::map<std::string, std::shared_ptr<const Image>> cache;
  return cache;
}
// Names that named() has already warned about, so a view that redraws does not fill the log.
std::set<std::string>& loggedMissing() {
  static std::set<std::string> names;
  return names;
}

// Cairo wants colour multiplied by alpha, packed as alpha, red, green, blue from the top byte
// down. Returns a surface in an error state when creation fails, so the caller has to check the
// status and still destroy it.
cairo_surface_t* surfaceFromRGBA(int w, int h, const std::uint8_t* rgba) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = rgba + (std::size_t(y) * w + x) * 4;
      const unsigned a = p[3];
      // Adding 127 before dividing rounds to nearest: colour 200 at alpha 128 gives (25600 + 127)
      // / 255 = 100.
      auto pm = [a](unsigned c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}
}  // namespace

// A zero or negative scale becomes 1, so size() never divides by zero.
Image::Image(std::shared_ptr<Pixels> pixels, double scale) : pixels_(std::move(pixels)), scale_(scale > 0 ? scale : 1) {}
Image::~Image() = default;

cairo_surface_t* Image::surface() const { return pixels_ ? pixels_->surface : nullptr; }
int Image::pixelWidth() const { return surface() ? cairo_image_surface_get_width(surface()) : 0; }
int Image::pixelHeight() const { return surface() ? cairo_image_surface_get_height(surface()) : 0; }
// Size in points: 40 pixels at scale 2 measure 20.
Size Image::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }

// Undoes the premultiplying and returns red in the top byte and alpha in the lowest. Outside the
// image, or without pixels, the result is 0, the same as for a transparent pixel.
std::uint32_t Image::pixelAt(int x, int y) const {
  if (!surface() || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return 0;
  cairo_surface_flush(surface());
  const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface()) +
                                                           y * cairo_image_surface_get_stride(surface()));
  const std::uint32_t p = row[x];
  const unsigned a = p >> 24;
  // Rounding loses a little at partial alpha: 200 at alpha 128 is stored as 100 and comes back as
  // (25500 + 64) / 128 = 199. Alpha 0 has no colour to recover and would divide by zero.
  auto un = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
  return (un((p >> 16) & 0xFF) << 24) | (un((p >> 8) & 0xFF) << 16) | (un(p & 0xFF) << 8) | a;
}

// Writes the pixels at full resolution without the scale; an animated image writes its first
// frame, whose pixels it holds.
foundation::Status Image::writePng(const std::string& path) const {
  if (!surface()) return foundation::Error{"ui.image", 3, "image has no pixels"};
  const cairo_status_t st = cairo_surface_write_to_png(surface(), path.c_str());
  if (st != CAIRO_STATUS_SUCCESS) {
    return foundation::Error{"ui.image", 4, std::string("could not write PNG: ") + cairo_status_to_string(st)};
  }
  return {};
}

std::shared_ptr<const Image> Image::fromRGBA(int w, int h, const std::uint8_t* rgba, double scale) {
  // The side limit also keeps y * stride within an int: at most 16383 * 65536, just under 2^31.
  if (w <= 0 || h <= 0 || !rgba || w > 16384 || h > 16384) return nullptr;
  auto px = std::make_shared<Pixels>();
  px->surface = surfaceFromRGBA(w, h, rgba);
  if (cairo_surface_status(px->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  return std::shared_ptr<const Image>(new Image(std::move(px), scale));
}

// Converts the caller's buffer in place and keeps it as the surface's memory, which spares a
// second copy of the pixels. The rows must be packed with no padding, hence the exact length and
// stride checks; a buffer they reject is left unchanged.
std::shared_ptr<const Image> Image::fromRGBA(int w, int h, std::vector<std::uint8_t>&& rgba, double scale) {
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || rgba.size() != std::size_t(w) * std::size_t(h) * 4 ||
      cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w) != w * 4) {
    return nullptr;
  }
  // Premultiplied native-endian ARGB32 in the same bytes, row after row.
  auto* pixels = reinterpret_cast<std::uint32_t*>(rgba.data());
  const std::size_t n = std::size_t(w) * std::size_t(h);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = rgba.data() + i * 4;
    const unsigned a = p[3];
    auto pm = [a](unsigned c) { return (c * a + 127) / 255; };
    // All four bytes are read before this store overwrites them, so source and destination can be
    // the same memory.
    pixels[i] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
  }
  auto px = std::make_shared<Pixels>();
  // The buffer moves into Pixels first, so that the surface is made over memory that lives as long
  // as it does.
  px->storage = std::move(rgba);
  px->surface = cairo_image_surface_create_for_data(px->storage.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
  if (cairo_surface_status(px->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  return std::shared_ptr<const Image>(new Image(std::move(px), scale));
}

std::shared_ptr<const Image> Image::adoptSurface(cairo_surface_t* surface, double scale) { return adopt(surface, scale); }

foundation::Result<std::shared_ptr<const Image>> Image::fromBytes(std::string_view bytes, double scale) {
  auto decoded = detail::decodeImageBytes(bytes);
  if (!decoded.ok()) return decoded.error();
  std::vector<std::shared_ptr<const Image>> frames;
  double total = 0;
  for (std::size_t i = 0; i < decoded->rgba.size(); ++i) {
    auto img = fromRGBA(decoded->width, decoded->height, decoded->rgba[i].data(), scale);
    if (!img) return foundation::Error{"ui.image", 2, "image too large or empty"};
    frames.push_back(std::move(img));
    // A frame without a positive delay counts as a tenth of a second: delays of 0 and 0.05 total
    // 0.15.
    total += decoded->delaySeconds[i] > 0 ? decoded->delaySeconds[i] : 0.1;
  }
  if (frames.size() == 1) return frames.front();
  return animated(std::move(frames), total);
}

std::shared_ptr<const Image> Image::withColor(const Color& color, Size size) {
  // Rounds to whole pixels and keeps at least one, so a size of 0.4 by 2.5 gives 1 by 3. Sides
  // beyond fromRGBA's limit give null.
  const int w = std::max(1, int(std::lround(size.width))), h = std::max(1, int(std::lround(size.height)));
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  const std::uint32_t c = color.rgba8();
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = std::uint8_t(c >> 24);
    rgba[i + 1] = std::uint8_t(c >> 16);
    rgba[i + 2] = std::uint8_t(c >> 8);
    rgba[i + 3] = std::uint8_t(c);
  }
  return fromRGBA(w, h, rgba.data(), 1);
}

// The result borrows the first frame's pixels and scale, so code that knows nothing of frames
// draws a still picture. The frames must not be null.
std::shared_ptr<const Image> Image::animated(std::vector<std::shared_ptr<const Image>> frames, double duration) {
  if (frames.empty()) return nullptr;
  auto first = frames.front();
  auto img = std::shared_ptr<Image>(new Image(first->pixels_, first->scale_));
  img->frames_ = std::move(frames);
  img->duration_ = duration;
  return img;
}

std::shared_ptr<const Image> Image::placeholder() {
  static std::shared_ptr<const Image> image = [] {
    // A 40 x 40 pixel magenta and grey check with a dark frame: easy to spot on any screen.
    const int n = 40;
    std::vector<std::uint8_t> rgba(n * n * 4);
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        std::uint8_t* p = &rgba[(y * n + x) * 4];
        const bool edge = x < 2 || y < 2 || x >= n - 2 || y >= n - 2;
        // Squares of 10 pixels alternate by the parity of their column plus row: pixel (12, 25) is
        // in column 1, row 2, and the odd sum makes it grey.
        const bool check = ((x / 10) + (y / 10)) % 2 == 0;
        p[0] = edge ? 60 : check ? 255 : 200;
        p[1] = edge ? 60 : check ? 0 : 200;
        p[2] = edge ? 60 : check ? 255 : 200;
        p[3] = 255;
      }
    }
    auto img = std::shared_ptr<Image>(new Image(fromRGBA(n, n, rgba.data(), 2)->pixels_, 2));
    img->placeholder_ = true;
    return std::shared_ptr<const Image>(img);
  }();
  return image;
}

// Copies every field but the insets; the pixels and frames are shared, not duplicated.
std::shared_ptr<const Image> Image::resizable(const EdgeInsets& capInsets) const {
  auto img = std::shared_ptr<Image>(new Image(pixels_, scale_));
  img->name_ = name_;
  img->placeholder_ = placeholder_;
  img->capInsets_ = capInsets;
  img->frames_ = frames_;
  img->duration_ = duration_;
  return img;
}

std::shared_ptr<const Image> Image::stretchable(int leftCapWidth, int topCapHeight) const {
  // The platform's old form: the cap on the far side is size - cap - 1.
  const Size s = size();
  // Leaves one point to stretch between the caps: a width of 21 with a left cap of 10 gets a right
  // cap of 10. A cap of 0 gives 0 on the far side too, so that whole axis stretches.
  return resizable({double(topCapHeight), double(leftCapWidth),
                    topCapHeight > 0 ? std::max(0.0, s.height - topCapHeight - 1) : 0,
                    leftCapWidth > 0 ? std::max(0.0, s.width - leftCapWidth - 1) : 0});
}

std::shared_ptr<const Image> Image::withName(std::string name) const {
  // Casting const away is allowed here because resizable() has just created this object as
  // non-const and nobody else holds it yet.
  auto img = std::const_pointer_cast<Image>(resizable(capInsets_));
  img->name_ = std::move(name);
  return img;
}

std::shared_ptr<const Image> Image::withScale(double scale) const {
  std::shared_ptr<Image> img(new Image(pixels_, scale));
  img->name_ = name_;
  img->capInsets_ = capInsets_;
  return img;
}

void Image::setImageDirectory(std::string dir) {
  std::lock_guard<std::mutex> lock(namedMutex());
  imageDirSlot() = std::move(dir);
  // Cache keys are names without the directory, so old entries would otherwise answer for the new
  // one.
  namedCache().clear();
}

// A directory set in code wins, then KWL_IMAGE_DIR, then the images under KWL_SOURCE_DIR, then the
// built-in path. An empty variable counts as unset.
std::string Image::imageDirectory() {
  {
    std::lock_guard<std::mutex> lock(namedMutex());
    if (!imageDirSlot().empty()) return imageDirSlot();
  }
  if (const char* d = std::getenv("KWL_IMAGE_DIR"); d && *d) return d;
  if (const char* s = std::getenv("KWL_SOURCE_DIR"); s && *s) return std::string(s) + "/resources/images";
  return KWL_UI_IMAGE_DIR_FALLBACK;
}

// Also lets missing names be warned about again. Images already handed out stay valid through
// their shared pointers.
void Image::clearNamedCache() {
  std::lock_guard<std::mutex> lock(namedMutex());
  namedCache().clear();
  loggedMissing().clear();
}

// Takes over the caller's reference on every path: a failed surface is destroyed, a converted one
// is replaced, and any other belongs to the new Pixels.
std::shared_ptr<const Image> Image::adopt(cairo_surface_t* s, double scale) {
  if (!s) return nullptr;
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // Always hand out ARGB32 surfaces.
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    s = argb;
  }
  auto px = std::make_shared<Pixels>();
  px->surface = s;
  return std::shared_ptr<const Image>(new Image(std::move(px), scale));
}

namespace {
cairo_surface_t* rasteriseSvg(const std::string& path, double scale) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
  if (!handle) {
    foundation::logWarning("Image", "unreadable SVG " + path + ": " + (error ? error->message : "unknown"));
    if (error) g_error_free(error);
    return nullptr;
  }
  double w = 0, h = 0;
  // Without a usable size of its own, the drawing gets its logical bounds, and 24 for a side that
  // is still zero.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
    RsvgRectangle ink{}, logical{};
    rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr);
    w = logical.width > 0 ? logical.width : 24;
    h = logical.height > 0 ? logical.height : 24;
  }
  // Rounds up so that no edge is cut off: 10.3 at scale 2 needs 21 pixels.
  const int pw = std::max(1, int(std::ceil(w * scale))), ph = std::max(1, int(std::ceil(h * scale)));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  cairo_t* cr = cairo_create(s);
  RsvgRectangle viewport{0, 0, double(pw), double(ph)};
  if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
    foundation::logWarning("Image", "SVG could not be drawn: " + path);
    if (error) g_error_free(error);
    error = nullptr;
  }
  cairo_destroy(cr);
  g_object_unref(handle);
  return s;
}

// Only .png and .svg count as extensions, so "icon.v2" stays whole. The caller's ext is left
// untouched when there is none.
std::string stripExtension(std::string_view name, std::string* ext) {
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos && (name.substr(dot) == ".png" || name.substr(dot) == ".svg")) {
    *ext = std::string(name.substr(dot));
    return std::string(name.substr(0, dot));
  }
  return std::string(name);
}
}  // namespace

std::shared_ptr<const Image> Image::loadNamed(std::string_view name) {
  // Refuses two dots anywhere, so a name cannot climb to a parent directory; "a..b" is refused as
  // well. Subdirectories such as "icons/add" work.
  if (name.empty() || name.find("..") != std::string_view::npos) return nullptr;
  std::string ext;
  const std::string base = stripExtension(name, &ext);
  const std::string dir = imageDirectory() + "/";
  struct Candidate {
    std::string suffix;
    double scale;
    bool svg;
  };
  std::vector<Candidate> order;
  if (ext != ".svg") order = {{"@2x.png", 2, false}, {".png", 1, false}, {"@3x.png", 3, false}};
  if (ext != ".png") order.push_back({".svg", 0, true});
  for (const auto& c : order) {
    const std::string path = dir + base + c.suffix;
    if (!fileExists(path)) continue;
    // The 0 in the SVG candidate is never used: a vector file is drawn at the main screen's scale,
    // and at no less than 1.
    const double scale = c.svg ? std::max(1.0, Screen::main().scale()) : c.scale;
    cairo_surface_t* s = c.svg ? rasteriseSvg(path, scale) : cairo_image_surface_create_from_png(path.c_str());
    auto img = adopt(s, scale);
    if (!img) {
      foundation::logWarning("Image", "could not load " + path);
      // A damaged file does not end the search; the next candidate may still load.
      continue;
    }
    // adopt() returns a const image, so the name goes on a fresh one over the same pixels. It is
    // the name as asked for, extension included.
    auto named = std::shared_ptr<Image>(new Image(img->pixels_, scale));
    named->name_ = std::string(name);
    return named;
  }
  return nullptr;
}

// Loads and caches the image to find out, so a named() call after a true answer normally comes
// from the cache.
bool Image::exists(std::string_view name) { return namedIfExists(name) != nullptr; }

std::shared_ptr<const Image> Image::namedIfExists(std::string_view name) {
  const std::string key(name);
  {
    std::lock_guard<std::mutex> lock(namedMutex());
    auto it = namedCache().find(key);
    if (it != namedCache().end()) return it->second->isPlaceholder() ? nullptr : it->second;
  }
  // Runs unlocked, since loadNamed() calls imageDirectory(), which takes the same mutex. Two
  // threads may therefore load one name at once; the later result replaces the earlier in the
  // cache. Misses are not cached, so a file added afterwards is found on the next call.
  auto img = loadNamed(name);
  if (!img) return nullptr;
  std::lock_guard<std::mutex> lock(namedMutex());
  namedCache()[key] = img;
  return img;
}

std::shared_ptr<const Image> Image::named(std::string_view name) {
  if (auto img = namedIfExists(name)) return img;
  const std::string key(name);
  // Fetched before the lock below, because it locks the same mutex.
  const std::string dir = imageDirectory();
  bool first;
  {
    std::lock_guard<std::mutex> lock(namedMutex());
    // insert() reports true only for a name not yet in the set, which limits the warning to one
    // per name until clearNamedCache().
    first = loggedMissing().insert(key).second;
  }
  if (first) foundation::logWarning("Image", "no image named \"" + key + "\" in " + dir + "; drawing a placeholder");
  // The shared placeholder has no name and must stay that way, so each miss gets its own Image
  // over the same pixels.
  auto ph = std::shared_ptr<Image>(new Image(placeholder()->pixels_, placeholder()->scale_));
  ph->name_ = key;
  ph->placeholder_ = true;
  return ph;
}

}  // namespace ui
