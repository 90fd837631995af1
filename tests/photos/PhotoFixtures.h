#pragma once
// Picture files for the photo tests, made by ImageMagick: a picture of four coloured
// quadrants, and the same picture stored turned with the EXIF orientation that turns it
// upright again (the segment is written here; ImageMagick reads it back as a check).
#include <cstdint>
#include <string>

namespace phototest {

// Colours of the upright picture's quadrants: top left, top right, bottom left, bottom right.
inline constexpr std::uint32_t kQuadrants[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00FF};

// Runs a shell command; true when it exits with 0.
bool run(const std::string& command);
// Writes the upright picture (width x height, PNG) to `path`.
bool makeQuadrants(const std::string& path, int width, int height);
// The same four quadrants as a baseline JPEG written row by row (any size, little memory).
bool makeQuadrantJpeg(const std::string& path, int width, int height);
// The same as a non-interlaced PNG written row by row, and as a lossy still WebP.
bool makeQuadrantPng(const std::string& path, int width, int height);
bool makeQuadrantWebp(const std::string& path, int width, int height);
// A JPEG at `path` whose stored pixels are the upright picture turned so that EXIF
// orientation `orientation` (1, 3, 6 or 8) shows it upright.
bool makeOrientedJpeg(const std::string& uprightPng, const std::string& path, int orientation);
// What ImageMagick reads as the file's orientation ("TopLeft", "RightTop", ...).
std::string identifyOrientation(const std::string& path);
// Whether two RGBA colours are within `tolerance` per channel.
bool near(std::uint32_t a, std::uint32_t b, int tolerance = 40);

}  // namespace phototest
