#pragma once
// The beauty filter's arithmetic in plain C++ (float, like the GPU's high precision), with
// the GPU's linear sampling and clamp-to-edge, over a packed BGRA picture. Tests only.
#include <array>
#include <cstdint>
#include <vector>

namespace beauty_reference {

// Filters `bgra` (width x height, packed rows) with the step offset and params; returns
// packed BGRA with alpha 255.
std::vector<std::uint8_t> filter(const std::vector<std::uint8_t>& bgra, int width, int height,
                                 std::array<float, 2> singleStepOffset, std::array<float, 4> params);

}  // namespace beauty_reference
