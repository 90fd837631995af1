void main() {
  // uv: the (cropped) place in the frame; buv: the same seen through the mirror, where the
  // blur levels are read; src: buv zoomed about the centre, where the frame is read.
  vec2 uv = vUV;
  vec2 buv = mirror == 1 ? vec2(1.0 - uv.x, uv.y) : uv;
  vec2 src = (buv - 0.5) * invZoom + 0.5;
