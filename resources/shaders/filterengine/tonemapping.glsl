  // Local tone mapping: lift what sits in a dark neighbourhood, pull down what sits in a bright one.
  if (blurlevel >= 3) {
    float local = luma(texture(gaussianLevel3, buv).rgb);
    rgb = clamp(rgb + (0.5 - local) * 0.4 * rgb, 0.0, 1.0);
  }
