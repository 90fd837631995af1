  vec3 rgb = texture(original, src).rgb;
