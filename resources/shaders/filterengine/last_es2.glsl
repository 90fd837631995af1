  FRAG_OUT = vec4(rgb, 1.0);
}
