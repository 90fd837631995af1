#pragma once
// Picture files made in memory for the decoder tests and the image fuzz target's seeds:
// ordinary ones (PNG, JPEG and WebP through their libraries, GIF by a small LZW writer) and
// the hostile shapes that once cost gigabytes or seconds, each a few kilobytes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace imagetest {

// A pixel of the test pattern at (x, y): colourful, different in every channel.
std::uint32_t patternAt(int x, int y);  // 0xRRGGBBAA

struct GifFrame {
  int left = 0, top = 0, width = 1, height = 1;
  int colour = 1;        // index into the four-colour table: 0 black, 1 red, 2 green, 3 blue
  long rowsCoded = -1;   // rows whose pixels the file holds (-1: all); the data ends after them
};
std::string gif(int canvasWidth, int canvasHeight, const std::vector<GifFrame>& frames);

// A PNG of bitDepth and colourType (libpng's PNG_COLOR_TYPE_*), rows from `sample`: the
// value of channel c of pixel (x, y) at that depth; every sample 0 when it is empty.
using PngSample = std::function<unsigned(int x, int y, int channel)>;
std::string png(int width, int height, int bitDepth, int colourType, bool interlaced, const PngSample& sample);

// A JPEG of the pattern: 4:2:0 or 4:4:4, baseline or progressive (libjpeg's usual
// progression); with scans > 0, a grey one in that many scans, up to 128 (DC in two steps,
// then each AC coefficient on its own, refined as far as the count goes); flat, one grey all
// over (quick to make at any size); arithmetic, arithmetic-coded.
std::string jpeg(int width, int height, bool subsampled, bool progressive, int scans = 0, bool flat = false,
                 bool arithmetic = false);
// The same bytes with the frame header's size changed (a picture that claims more pixels
// than it codes).
std::string withJpegSize(std::string bytes, int width, int height);
// The same PNG with its header's size changed (and the header's checksum made again).
std::string withPngSize(std::string bytes, int width, int height);

// The same PNG with `count` copies of one compressed text chunk (zTXt) inserted after its
// header, each inflating to `inflatedBytes`: chunks no header bound sees.
std::string withPngTextChunks(const std::string& bytes, int count, std::size_t inflatedBytes);

// The same HEVC sequence parameter set (its NAL unit, header included) stating another
// picture size; empty when it has sub-layers (not written here).
std::string withHevcSpsSize(const std::string& nal, unsigned width, unsigned height);

// The rise of live heap bytes at its highest while `work` runs, over those live before it;
// nullopt where the build cannot count them (it counts under AddressSanitizer).
std::optional<std::uint64_t> heapPeakDuring(const std::function<void()>& work);

// A lossy WebP of the pattern (flat: one grey, made quickly), with alpha when `alpha` (a
// smooth slope along both x and y, which libwebp's alpha filters code, so that a row or
// column shifted shows); and
// the same claiming another size.
std::string webp(int width, int height, bool alpha, bool flat = false);
std::string withWebpSize(std::string bytes, int width, int height);

}  // namespace imagetest
