// The "DICOM view" pipeline: one triangle over the whole viewport whose fragments window the frame's float
// samples (a VOI function or lookup table), invert them, and decode sRGB when the target encodes it.
// Compiled once per stage, with CORVANE_VERTEX_STAGE or CORVANE_FRAGMENT_STAGE defined after the version
// line.

layout(binding = 0) uniform sampler2D pixels;

layout(std430, binding = 1) readonly buffer Lut {
  uint lut[];
};

layout(std140, binding = 2) uniform Params {
  vec4 image;  // the visible part in texture coordinates: min u, min v, max u, max v
  float center;
  float width;
  float first;
  float maximum;
  uint entries;
  uint voi_function;
  uint invert;
  uint srgb_target;
}
params;

#ifdef CORVANE_VERTEX_STAGE

layout(location = 0) out vec2 view_uv;

void vertex() {
  int i = gl_VertexID;
  vec2 coord = vec2(float((i << 1) & 2), float(i & 2));
  gl_Position = vec4(coord * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0);
  view_uv = coord;
}

void main() {
  vertex();
}

#endif

#ifdef CORVANE_FRAGMENT_STAGE

layout(location = 0) in vec2 view_uv;
layout(location = 0) out vec4 colour;

// Tested on the bits: compilers may assume that no value is NaN or infinite.
bool non_finite(float v) {
  return (floatBitsToUint(v) & 0x7F800000u) == 0x7F800000u;
}

bool not_a_number(float v) {
  return (floatBitsToUint(v) & 0x7FFFFFFFu) > 0x7F800000u;
}

float windowed(float value) {
  if (params.voi_function == 1u) {
    return voi_linear_exact(value, params.center, params.width);
  }
  if (params.voi_function == 2u) {
    return voi_sigmoid(value, params.center, params.width);
  }
  if (params.voi_function == 3u) {
    // Never past the buffer, whatever the entry count says.
    uint count = max(min(params.entries, uint(lut.length())), 1u);
    float index = clamp(roundEven(value - params.first), 0.0, float(count - 1u));
    return float(lut[uint(index)]) / params.maximum;
  }
  return voi_linear(value, params.center, params.width);
}

void fragment() {
  vec2 uv = params.image.xy + (params.image.zw - params.image.xy) * view_uv;
  ivec2 dims = textureSize(pixels, 0);
  // Clamped before the conversion, which gives the same texel as truncating first and is defined for any uv.
  ivec2 texel = ivec2(clamp(uv * vec2(dims), vec2(0.0), vec2(dims - 1)));
  float value = texelFetch(pixels, texel, 0).r;
  if (non_finite(value)) {
    colour = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  float y = windowed(value);
  // A zero width or lookup maximum gives NaN, which clamp leaves undefined: it is drawn as 0.
  if (not_a_number(y)) {
    y = 0.0;
  }
  y = clamp(y, 0.0, 1.0);
  if (params.invert != 0u) {
    y = 1.0 - y;
  }
  if (params.srgb_target != 0u) {
    y = srgb_decode(vec3(y)).x;
  }
  colour = vec4(y, y, y, 1.0);
}

void main() {
  fragment();
}

#endif
