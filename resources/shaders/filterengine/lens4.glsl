  // Background blur: the third blur level takes over away from the centre.
  {
    vec2 d = (uv - 0.5) * vec2(wvh.x, 1.0);
    rgb = mix(rgb, texture(gaussianLevel3, buv).rgb, smoothstep(0.15, 0.45, length(d)));
  }
