in highp vec2 vUV;
out vec4 fragColor;
#define FRAG_OUT fragColor
