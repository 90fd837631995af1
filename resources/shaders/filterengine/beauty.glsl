  // Smooth skin: blend in the first blur level, more for a higher setting (at most 0.6).
  if (blurlevel >= 1) {
    rgb = mix(rgb, texture(gaussianLevel1, buv).rgb, clamp(float(beautify) * 0.1, 0.0, 0.6));
  }
