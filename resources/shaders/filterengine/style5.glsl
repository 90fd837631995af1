  // Mono.
  rgb = vec3(luma(rgb));
