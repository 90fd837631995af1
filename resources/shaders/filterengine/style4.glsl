  // Warm: more red, less blue.
  rgb = clamp(rgb * vec3(1.10, 1.02, 0.88) + vec3(0.02, 0.0, 0.0), 0.0, 1.0);
