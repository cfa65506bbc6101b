// The DICOM VOI window functions of one sample value, shared by the shaders that window grey values; the
// caller clamps the result to [0, 1] and draws a result that is not a number as 0. Then the sRGB decoding of
// the colour those shaders write to a target that encodes on write.

// LINEAR: a step at the centre for a width of at most 1.
float voi_linear(float value, float center, float width) {
  float diff = value - (center - 0.5);
  if (width <= 1.0) {
    return diff > 0.0 ? 1.0 : 0.0;
  }
  return diff / (width - 1.0) + 0.5;
}

float voi_linear_exact(float value, float center, float width) {
  return (value - center) / width + 0.5;
}

float voi_sigmoid(float value, float center, float width) {
  return 1.0 / (1.0 + exp(-4.0 * (value - center) / width));
}

// A colour in [0, 1] decoded from sRGB, so that a target encoding sRGB on write stores the colour as given.
vec3 srgb_decode(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}
