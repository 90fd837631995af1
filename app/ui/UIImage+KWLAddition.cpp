#include "app/ui/UIImage+KWLAddition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ui/KWLCoreImageContext.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

std::shared_ptr<const ui::Image> kwl_createImageWithColor(const ui::Color& color) {
  return ui::Image::withColor(color, {1, 1});
}

std::shared_ptr<const ui::Image> kwl_stretchImageNamed(std::string_view name, int leftCap, int topCap) {
  return ui::Image::named(name)->stretchable(leftCap, topCap);
}

namespace {
// Made on the first call, then the same object for the rest of the process.
#define KWL_SHARED_IMAGE(function, expression)          \
  std::shared_ptr<const ui::Image> function() {         \
    static const std::shared_ptr<const ui::Image> image = expression; \
    return image;                                       \
  }
}  // namespace

KWL_SHARED_IMAGE(kwl_defaultAvatarPlaceholder, ui::Image::named("default_user_icon"))
KWL_SHARED_IMAGE(kwl_defaultLiveCellCoverPlaceholder, ui::Image::named("live_cell_cover_placeholder"))
KWL_SHARED_IMAGE(kwl_defaultLabelShadowImage, kwl_stretchImageNamed("live_type_shadow_bg", 12, 10))
KWL_SHARED_IMAGE(kwl_photoCellBottomMaskImage, kwl_stretchImageNamed("photo_cell_bottom_mask", 15, 10))
KWL_SHARED_IMAGE(kwl_barragePopImage, kwl_stretchImageNamed("s_bg_live_chat", 15, 10))
KWL_SHARED_IMAGE(kwl_authAddImage, kwl_stretchImageNamed("authen_add", 15, 10))
#undef KWL_SHARED_IMAGE

KWLCoreImageContext& kwl_sharedCoreImageContext() {
  static KWLCoreImageContext* context = new KWLCoreImageContext();
  return *context;
}

std::shared_ptr<const ui::Image> kwl_imageForRank(long place) {
  switch (place) {
    case 0: return ui::Image::named("rank_gold_icon");
    case 1: return ui::Image::named("rank_silver_icon");
    case 2: return ui::Image::named("rank_bronze_icon");
    default: return nullptr;
  }
}

std::shared_ptr<const ui::Image> kwl_blurImageWithRadius(const std::shared_ptr<const ui::Image>& image, long radius) {
  const auto state = ui::Application::shared().state();
  if (!image || state == ui::ApplicationState::Inactive || state == ui::ApplicationState::Background) return image;
  return kwl_sharedCoreImageContext().gaussianBlur(image, static_cast<int>(std::clamp(radius, 0L, 256L)));
}

std::shared_ptr<const ui::Image> kwl_getImageFromView(ui::View& view) {
  return ui::Renderer::snapshot(view, ui::Screen::main().scale());
}

namespace {
struct Rgba {
  double r, g, b, a;
};
Rgba unpack(std::uint32_t p) {
  return {((p >> 24) & 0xFF) / 255.0, ((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0};
}
std::uint8_t byte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Every pixel through `f`, same size and scale.
template <class F>
std::shared_ptr<const ui::Image> mapPixels(const std::shared_ptr<const ui::Image>& image, F f) {
  if (!image) return nullptr;
  const int w = image->pixelWidth(), h = image->pixelHeight();
  if (w <= 0 || h <= 0) return image;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgba c = f(unpack(image->pixelAt(x, y)));
      std::uint8_t* o = &out[(static_cast<std::size_t>(y) * w + x) * 4];
      o[0] = byte(c.r), o[1] = byte(c.g), o[2] = byte(c.b), o[3] = byte(c.a);
    }
  }
  return ui::Image::fromRGBA(w, h, out.data(), image->scale());
}

double overlay(double src, double dst) { return dst < 0.5 ? 2 * src * dst : 1 - 2 * (1 - src) * (1 - dst); }
}  // namespace

std::shared_ptr<const ui::Image> kwl_imageWithTintColor(const std::shared_ptr<const ui::Image>& image,
                                                        const ui::Color& color, KWLBlendMode mode) {
  const Rgba tint{color.red, color.green, color.blue, color.alpha};
  return mapPixels(image, [&](Rgba px) {
    Rgba c = tint;  // the fill
    if (mode == KWLBlendMode::Normal || mode == KWLBlendMode::Overlay) {
      // The image drawn over the fill with the mode, weighted by its alpha.
      auto mix = [&](double s, double d) {
        const double blended = mode == KWLBlendMode::Overlay ? overlay(s, d) : s;
        return d + (blended - d) * px.a;
      };
      c = {mix(px.r, c.r), mix(px.g, c.g), mix(px.b, c.b), px.a + c.a * (1 - px.a)};
    }
    // Destination-in: the result keeps the image's shape.
    c.a *= px.a;
    return c;
  });
}

std::shared_ptr<const ui::Image> kwl_imageWithTintColor(const std::shared_ptr<const ui::Image>& image,
                                                        const ui::Color& color) {
  return kwl_imageWithTintColor(image, color, KWLBlendMode::DestinationIn);
}

std::shared_ptr<const ui::Image> kwl_imageWithGradientTintColor(const std::shared_ptr<const ui::Image>& image,
                                                                const ui::Color& color) {
  return kwl_imageWithTintColor(image, color, KWLBlendMode::Overlay);
}

std::shared_ptr<const ui::Image> kwl_changeImageColor(const std::shared_ptr<const ui::Image>& image,
                                                      const ui::Color& color) {
  return kwl_imageWithTintColor(image, color, KWLBlendMode::DestinationIn);
}

std::shared_ptr<const ui::Image> kwl_colorImageWithColor(const std::shared_ptr<const ui::Image>& image,
                                                         const ui::Color& color) {
  return mapPixels(image, [&](Rgba px) {
    const double a = color.alpha;
    return Rgba{px.r + (color.red - px.r) * a, px.g + (color.green - px.g) * a, px.b + (color.blue - px.b) * a, px.a};
  });
}

namespace {
std::shared_ptr<const ui::Image> resample(const ui::Image& image, int w, int h, double scale) {
  w = std::max(1, w), h = std::max(1, h);
  const int sw = image.pixelWidth(), sh = image.pixelHeight();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const double fy = std::clamp((y + 0.5) * sh / h - 0.5, 0.0, sh - 1.0);
    const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
    const double ty = fy - y0;
    for (int x = 0; x < w; ++x) {
      const double fx = std::clamp((x + 0.5) * sw / w - 0.5, 0.0, sw - 1.0);
      const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, sw - 1);
      const double tx = fx - x0;
      const Rgba p00 = unpack(image.pixelAt(x0, y0)), p10 = unpack(image.pixelAt(x1, y0));
      const Rgba p01 = unpack(image.pixelAt(x0, y1)), p11 = unpack(image.pixelAt(x1, y1));
      auto lerp = [&](double a, double b, double c, double d) {
        return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
      };
      // Premultiplied interpolation.
      const double a = lerp(p00.a, p10.a, p01.a, p11.a);
      auto ch = [&](double Rgba::*m) {
        const double v = lerp(p00.*m * p00.a, p10.*m * p10.a, p01.*m * p01.a, p11.*m * p11.a);
        return a > 0 ? v / a : 0.0;
      };
      std::uint8_t* o = &out[(static_cast<std::size_t>(y) * w + x) * 4];
      o[0] = byte(ch(&Rgba::r)), o[1] = byte(ch(&Rgba::g)), o[2] = byte(ch(&Rgba::b)), o[3] = byte(a);
    }
  }
  return ui::Image::fromRGBA(w, h, out.data(), scale);
}
}  // namespace

std::shared_ptr<const ui::Image> kwl_resizedImage(const std::shared_ptr<const ui::Image>& image, ui::Size size) {
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return image;
  const double s = image->scale();
  return resample(*image, static_cast<int>(std::lround(size.width * s)), static_cast<int>(std::lround(size.height * s)),
                  s);
}

std::shared_ptr<const ui::Image> kwl_scaleFromImage(const std::shared_ptr<const ui::Image>& image) {
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return image;
  const ui::Size size = image->size();
  double factor = 1;
  if (size.width / size.height > 2.0 / 3) {
    factor = std::min(1.0, 640 / size.width);
  } else {
    factor = std::min(1.0, 960 / size.height);
  }
  return resample(*image, static_cast<int>(std::lround(size.width * factor)),
                  static_cast<int>(std::lround(size.height * factor)), 1);
}

std::shared_ptr<const ui::Image> kwl_resizedImageWithContentMode(const std::shared_ptr<const ui::Image>& image,
                                                                 ui::ContentMode mode, ui::Size bounds) {
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return image;
  const double horizontal = bounds.width / image->size().width, vertical = bounds.height / image->size().height;
  double ratio = 0;
  if (mode == ui::ContentMode::ScaleAspectFit) {
    ratio = std::min(horizontal, vertical);
  } else if (mode == ui::ContentMode::ScaleAspectFill) {
    ratio = std::max(horizontal, vertical);
  } else {
    foundation::logError("UIImage", "Unsupported content mode: " + std::to_string(static_cast<long>(mode)));
    return nullptr;
  }
  const double scale = ui::Screen::main().scale();
  return resample(*image, static_cast<int>(std::lround(image->size().width * ratio * scale)),
                  static_cast<int>(std::lround(image->size().height * ratio * scale)), scale);
}

std::shared_ptr<const ui::Image> kwl_resizedImageWithUncompressedSizeInMB(const std::shared_ptr<const ui::Image>& image,
                                                                         double megabytes) {
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0 || megabytes <= 0) return image;
  const double pixels = static_cast<double>(image->pixelWidth()) * image->pixelHeight();
  const double side = std::sqrt(megabytes * 262144 / pixels);
  return resample(*image, static_cast<int>(std::lround(image->pixelWidth() * side)),
                  static_cast<int>(std::lround(image->pixelHeight() * side)), image->scale());
}
