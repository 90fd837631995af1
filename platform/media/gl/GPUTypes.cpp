/*
 * Turns a rotation code into texture coordinates and tells whether it exchanges width and height.
 * The two switches must agree: the codes whose tables take s from v and t from u are the ones that
 * swap. An unlisted code counts as no rotation in both.
 */
#include "platform/media/gl/GPUTypes.h"

namespace media {

const std::array<float, 8>& textureCoordinatesForRotation(GPURotationMode mode) {
  // Output corner (u, v), v = 0 the first row, maps to input (s, t):
  static const std::array<float, 8> kNone = {0, 0, 1, 0, 0, 1, 1, 1};          // (u, v)
  // Corners run (0,0), (1,0), (0,1), (1,1). For the second, u = 1 and v = 0 give (1 - 0, 1) = (1,
  // 1), the table's second pair.
  static const std::array<float, 8> kLeft = {1, 0, 1, 1, 0, 0, 0, 1};          // (1 - v, u)
  static const std::array<float, 8> kRight = {0, 1, 0, 0, 1, 1, 1, 0};         // (v, 1 - u)
  static const std::array<float, 8> kFlipV = {0, 1, 1, 1, 0, 0, 1, 0};         // (u, 1 - v)
  static const std::array<float, 8> kFlipH = {1, 0, 0, 0, 1, 1, 0, 1};         // (1 - u, v)
  static const std::array<float, 8> kRightFlipV = {1, 1, 1, 0, 0, 1, 0, 0};    // (1 - v, 1 - u)
  static const std::array<float, 8> kRightFlipH = {0, 0, 0, 1, 1, 0, 1, 1};    // (v, u)
  static const std::array<float, 8> k180 = {1, 1, 0, 1, 1, 0, 0, 0};           // (1 - u, 1 - v)
  switch (mode) {
    case GPURotationMode::RotateLeft: return kLeft;
    case GPURotationMode::RotateRight: return kRight;
    case GPURotationMode::FlipVertical: return kFlipV;
    case GPURotationMode::FlipHorizontal: return kFlipH;
    case GPURotationMode::RotateRightFlipVertical: return kRightFlipV;
    case GPURotationMode::RotateRightFlipHorizontal: return kRightFlipH;
    case GPURotationMode::Rotate180: return k180;
    case GPURotationMode::NoRotation: break;
  }
  return kNone;
}

// A quarter turn makes a 1280 by 720 picture 720 by 1280; flips and half turns keep the size.
bool rotationSwapsWidthAndHeight(GPURotationMode mode) {
  switch (mode) {
    case GPURotationMode::RotateLeft:
    case GPURotationMode::RotateRight:
    case GPURotationMode::RotateRightFlipVertical:
    case GPURotationMode::RotateRightFlipHorizontal:
      return true;
    default:
      return false;
  }
}

}  // namespace media
