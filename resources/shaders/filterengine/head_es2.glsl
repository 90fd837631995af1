varying highp vec2 vUV;
#define FRAG_OUT gl_FragColor
