// Post-process: the frame, its blur levels, and what the look and the lens need.
precision highp float;
uniform sampler2D original;
uniform sampler2D gaussianLevel1;
uniform sampler2D gaussianLevel2;
uniform sampler2D gaussianLevel3;
uniform sampler2D lens_auxilary;
uniform sampler2D lut;
uniform sampler2D style_auxilary;
uniform int mirror;
uniform int beautify;
uniform int imageWidth;
uniform int blurlevel;
uniform int localtonemappingtype;
uniform vec2 imagestep;
uniform vec2 wvh;
uniform float frameCount;
uniform vec2 tex1Idx;
uniform vec2 tex2Idx;
uniform vec2 tex3Idx;
uniform vec2 lensTexIdx;
uniform int direction;
uniform vec2 offset;
uniform float angle;
uniform float radius;
uniform float commonInput;
uniform float invZoom;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
