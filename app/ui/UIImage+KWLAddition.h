#pragma once
// Image helpers shared by the screens: one-point colour images, stretchable named images,
// the shared placeholders (each made once and then the same object), rank medals, blur and
// view snapshots on real pixels, tinting and resizing. Main thread only, except the pixel
// functions (tint, resize, blur through the context), which any thread may call.
#include <memory>
#include <string_view>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace ui {
class Image;
class View;
enum class ContentMode : unsigned char;
}  // namespace ui
class KWLCoreImageContext;

// 1 by 1 point filled with the colour.
std::shared_ptr<const ui::Image> kwl_createImageWithColor(const ui::Color& color);
std::shared_ptr<const ui::Image> kwl_stretchImageNamed(std::string_view name, int leftCap, int topCap);

std::shared_ptr<const ui::Image> kwl_defaultAvatarPlaceholder();        // "default_user_icon"
std::shared_ptr<const ui::Image> kwl_defaultLiveCellCoverPlaceholder();  // "live_cell_cover_placeholder"
std::shared_ptr<const ui::Image> kwl_defaultLabelShadowImage();         // "live_type_shadow_bg", caps 12, 10
std::shared_ptr<const ui::Image> kwl_photoCellBottomMaskImage();        // "photo_cell_bottom_mask", caps 15, 10
std::shared_ptr<const ui::Image> kwl_barragePopImage();                 // "s_bg_live_chat", caps 15, 10
std::shared_ptr<const ui::Image> kwl_authAddImage();                    // "authen_add", caps 15, 10
KWLCoreImageContext& kwl_sharedCoreImageContext();

// 0 gold, 1 silver, 2 bronze; null for any other place.
std::shared_ptr<const ui::Image> kwl_imageForRank(long place);

// A Gaussian-blurred copy (radius in pixels); the image itself while the application is
// inactive or in the background.
std::shared_ptr<const ui::Image> kwl_blurImageWithRadius(const std::shared_ptr<const ui::Image>& image, long radius);
// The view drawn into an image of its bounds size at the main screen's scale, not opaque.
std::shared_ptr<const ui::Image> kwl_getImageFromView(ui::View& view);

// Blend modes of the tint functions.
enum class KWLBlendMode { Normal = 0, DestinationIn, Overlay };
// The colour drawn under the image with `mode`, then cut to the image's shape.
std::shared_ptr<const ui::Image> kwl_imageWithTintColor(const std::shared_ptr<const ui::Image>& image,
                                                        const ui::Color& color, KWLBlendMode mode);
std::shared_ptr<const ui::Image> kwl_imageWithTintColor(const std::shared_ptr<const ui::Image>& image,
                                                        const ui::Color& color);
std::shared_ptr<const ui::Image> kwl_imageWithGradientTintColor(const std::shared_ptr<const ui::Image>& image,
                                                                const ui::Color& color);
// The image's shape in the colour.
std::shared_ptr<const ui::Image> kwl_changeImageColor(const std::shared_ptr<const ui::Image>& image,
                                                      const ui::Color& color);
// The colour over the image's whole area, only where the image has pixels (source-atop).
std::shared_ptr<const ui::Image> kwl_colorImageWithColor(const std::shared_ptr<const ui::Image>& image,
                                                         const ui::Color& color);
// At scale 1, at most 640 points wide when width / height > 2/3, else at most 960 high.
std::shared_ptr<const ui::Image> kwl_scaleFromImage(const std::shared_ptr<const ui::Image>& image);
// Bilinear resizing to `size` points at the image's scale.
std::shared_ptr<const ui::Image> kwl_resizedImage(const std::shared_ptr<const ui::Image>& image, ui::Size size);
// To fit (ScaleAspectFit) or fill (ScaleAspectFill) `bounds` at the main screen's scale; any
// other mode logs "Unsupported content mode: %ld" and gives null.
std::shared_ptr<const ui::Image> kwl_resizedImageWithContentMode(const std::shared_ptr<const ui::Image>& image,
                                                                 ui::ContentMode mode, ui::Size bounds);
// Scaled on both sides so that its RGBA pixels take about `megabytes` (factor
// megabytes * 262144 / (width * height) pixels, square-rooted per side).
std::shared_ptr<const ui::Image> kwl_resizedImageWithUncompressedSizeInMB(const std::shared_ptr<const ui::Image>& image,
                                                                         double megabytes);
