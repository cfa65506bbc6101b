// The "CT/MR reslicing" fragment stage: one sample of the volume on the pane's plane, a projection of the
// slab around it (maximum, minimum, mean), or a ray through the whole volume (shaded surface, absorption),
// all from exact texel loads of the voxels with padding left out of the interpolation. Compiled after the
// version line, the path's definition and the VOI window functions.

layout(binding = 0) uniform sampler3D volume;

layout(std140, binding = 1) uniform Params {
  vec4 origin;
  vec4 horizontal;
  vec4 vertical;
  vec4 ray;
  vec4 window;
  vec4 draw;
  vec4 flags;
}
p;

// The largest value of every 8 x 8 x 8 brick, its range reaching one voxel into the next brick.
layout(binding = 2) uniform sampler3D maxima;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 colour;

const int kMaxSteps = 2048;
const float kParallel = 1e-10;
const float kFar = 1e20;
const float kMinStep = 0.001;

// Tested on the bits: compilers may assume that no value is NaN or infinite.
bool valid(float x) {
  return (floatBitsToUint(x) & 0x7F800000u) != 0x7F800000u;
}

bool valid3(vec3 v) {
  return valid(v.x) && valid(v.y) && valid(v.z);
}

float not_a_number() {
  return uintBitsToFloat(0x7FC00000u);
}

// The unit vector along v; a zero vector stays zero.
vec3 unit(vec3 v) {
  float n = length(v);
  return n > 0.0 ? v / n : v;
}

// Trilinear value at a voxel position; NaN outside the volume or amid padding.
float sample_at(vec3 position) {
  ivec3 last = textureSize(volume, 0) - 1;
  vec3 top = vec3(last);
  if (!valid3(position) || any(lessThan(position, vec3(-0.001))) || any(greaterThan(position, top + 0.001))) {
    return not_a_number();
  }
  vec3 clamped = clamp(position, vec3(0.0), top);
  vec3 base = floor(clamped);
  vec3 fraction = clamped - base;
  ivec3 corner0 = ivec3(base);
  float weight_sum = 0.0;
  float value_sum = 0.0;
  for (int corner = 0; corner < 8; ++corner) {
    bvec3 upper = bvec3((corner & 1) != 0, (corner & 2) != 0, (corner & 4) != 0);
    float value = texelFetch(volume, min(last, corner0 + ivec3(upper)), 0).r;
    if (!valid(value)) {
      continue;
    }
    float weight = (upper.x ? fraction.x : 1.0 - fraction.x) * (upper.y ? fraction.y : 1.0 - fraction.y) *
                   (upper.z ? fraction.z : 1.0 - fraction.z);
    weight_sum += weight;
    value_sum += weight * value;
  }
  if (!(weight_sum > 0.0001)) {
    return not_a_number();
  }
  return value_sum / weight_sum;
}

// The window functions of the DICOM frame view, with a floor on the width; a lookup table arrives as
// linear exact, and so does any other number.
float gray(float value) {
  float width = max(p.window.y, 0.001);
  float y;
  if (p.flags.w == 0.0) {
    y = voi_linear(value, p.window.x, width);
  } else if (p.flags.w == 2.0) {
    y = voi_sigmoid(value, p.window.x, width);
  } else {
    y = voi_linear_exact(value, p.window.x, width);
  }
  // Only a centre that is not finite gives no number; it is drawn as 0.
  if ((floatBitsToUint(y) & 0x7FFFFFFFu) > 0x7F800000u) {
    y = 0.0;
  }
  y = clamp(y, 0.0, 1.0);
  if (p.flags.x != 0.0) {
    y = 1.0 - y;
  }
  return y;
}

// The colour written: clamped, and sRGB-decoded when the target encodes on write, so that the screen shows
// the computed value.
vec4 target_colour(vec3 c) {
  c = clamp(c, vec3(0.0), vec3(1.0));
  if (p.flags.y != 0.0) {
    c = srgb_decode(c);
  }
  return vec4(c, 1.0);
}

// Ray distances (enter, leave) through the box of voxel centres, entering no earlier than the clip depth;
// enter > leave when the ray misses, and for a ray without a finite direction.
vec2 interval(vec3 origin, vec3 ray) {
  vec3 top = vec3(textureSize(volume, 0) - 1);
  if (!valid3(origin) || !valid3(ray) || all(lessThan(abs(ray), vec3(kParallel)))) {
    return vec2(1.0, 0.0);
  }
  float enter = -kFar;
  float leave = kFar;
  for (int axis = 0; axis < 3; ++axis) {
    if (abs(ray[axis]) < kParallel) {
      if (origin[axis] < 0.0 || origin[axis] > top[axis]) {
        return vec2(1.0, 0.0);
      }
      continue;
    }
    float t0 = -origin[axis] / ray[axis];
    float t1 = (top[axis] - origin[axis]) / ray[axis];
    enter = max(enter, min(t0, t1));
    leave = min(leave, max(t0, t1));
  }
  float clip = valid(p.draw.z) ? p.draw.z : -kFar;
  return vec2(max(enter, clip), leave);
}

// The lit colour of a surface whose threshold the sample at distance t reached: the crossing refined by
// halving the last step, the normal from central differences one millimetre along the screen axes and the
// ray, diffuse and specular light from the upper left, darkened with depth.
vec3 surface_color(vec3 origin, vec3 ray, vec2 bounds, float t, float step) {
  float low = max(bounds.x, t - step);
  float high = t;
  for (int i = 0; i < 5; ++i) {
    float mid = (low + high) * 0.5;
    float value = sample_at(origin + ray * mid);
    if (valid(value) && value >= p.window.z) {
      high = mid;
    } else {
      low = mid;
    }
  }
  vec3 hit = origin + ray * high;
  vec3 du = unit(p.horizontal.xyz) * p.horizontal.w;
  vec3 dv = unit(p.vertical.xyz) * p.vertical.w;
  vec3 gradient = vec3(sample_at(hit + du) - sample_at(hit - du), sample_at(hit + dv) - sample_at(hit - dv),
                       sample_at(hit + ray) - sample_at(hit - ray));
  vec3 normal = vec3(0.0, 0.0, 1.0);
  float squared = dot(gradient, gradient);
  if (valid(squared) && sqrt(squared) > 0.001) {
    normal = unit(vec3(-gradient.x, -gradient.y, abs(gradient.z)));
  }
  vec3 light = unit(vec3(-0.45, -0.6, 0.8));
  float diffuse = max(0.0, dot(normal, light));
  float highlight = max(0.0, dot(normal, unit(light + vec3(0.0, 0.0, 1.0))));
  float specular = highlight > 0.0 ? pow(highlight, 18.0) : 0.0;
  float depth = 1.0 - 0.24 * clamp((high - bounds.x) / max(1.0, bounds.y - bounds.x), 0.0, 1.0);
  return vec3(0.98, 0.88, 0.76) * depth * (0.26 + 0.68 * diffuse) + 0.13 * specular;
}

const vec4 black = vec4(0.0, 0.0, 0.0, 1.0);

// Mode 0: the windowed sample on the plane.
vec4 plane_colour(vec3 position) {
  float value = sample_at(position);
  return valid(value) ? target_colour(vec3(gray(value))) : black;
}

// Modes 1 to 5: samples on a lattice along the ray, across the slab (modes 1 to 3) or through the whole
// volume (`whole_ray`, modes 4 and 5). Each compiled path passes `whole_ray` as a constant, so that it
// holds only its own half of the walk.
vec4 march(vec3 position, float mode, bool whole_ray) {
  vec3 ray = p.ray.xyz;
  float step = valid(p.ray.w) && p.ray.w > 0.0 ? p.ray.w : kMinStep;
  vec2 bounds;
  int last_index = kMaxSteps - 1;
  if (whole_ray) {
    bounds = interval(position, ray);
    step = max(step, (bounds.y - bounds.x) / float(kMaxSteps - 1));
  } else {
    // The slab lattice: 2 pairs + 1 samples from face to face, the plane among them.
    float slab = valid(p.draw.y) && p.draw.y > 0.0 ? p.draw.y : 0.0;
    float pairs = clamp(ceil(slab / (2.0 * step)), 1.0, 1023.0);
    step = slab / (2.0 * pairs);
    bounds = vec2(-0.5 * slab, 0.5 * slab);
    last_index = 2 * int(pairs);
  }

  float threshold = p.window.z;
  // Interpolation normalised by the weight sum may round just past a brick's maximum.
  float skip_below = threshold - max(abs(threshold), 1.0) * 0.00001;
  vec3 brick_last = vec3(textureSize(maxima, 0) - 1);
  int count = 0;
  float signal = 0.0;
  vec3 rgb = vec3(0.0);
  float opacity = 0.0;
  bool hit = false;
  float hit_at = 0.0;
  for (int i = 0; i < kMaxSteps && i <= last_index; ++i) {
    float t = bounds.x + float(i) * step;
    if (t > bounds.y + 0.0001) {
      break;
    }
    vec3 at = position + t * ray;
    if (whole_ray) {
      // No sample inside a brick whose maximum lies below the threshold can reach it: resume on the ray's
      // own lattice at or before the brick's far face.
      vec3 brick = clamp(floor(at / 8.0), vec3(0.0), brick_last);
      if (texelFetch(maxima, ivec3(brick), 0).r < skip_below) {
        vec3 edge = brick * 8.0 + 8.0 * vec3(greaterThan(ray, vec3(0.0)));
        float distance = kFar;
        for (int axis = 0; axis < 3; ++axis) {
          if (abs(ray[axis]) >= kParallel) {
            distance = min(distance, (edge[axis] - at[axis]) / ray[axis]);
          }
        }
        i += int(clamp(floor(distance / step) - 1.0, 0.0, float(kMaxSteps)));
        continue;
      }
    }
    float value = sample_at(at);
    if (!valid(value)) {
      continue;
    }
    if (!whole_ray) {
      if (count == 0) {
        signal = value;
      } else if (mode == 1.0) {
        signal = max(signal, value);
      } else if (mode == 2.0) {
        signal = min(signal, value);
      } else {
        signal += value;
      }
      ++count;
      continue;
    }
    if (value < threshold) {
      continue;
    }
    if (mode == 4.0) {
      hit = true;
      hit_at = t;
      break;
    }
    float intensity = clamp((value - threshold) / max(1.0, p.window.y), 0.0, 1.0);
    float absorption = 1.0 - exp(-step * p.draw.w * (0.1 + intensity));
    float contribution = (1.0 - opacity) * absorption;
    rgb += contribution * mix(vec3(0.58, 0.25, 0.17), vec3(1.0, 0.96, 0.86), intensity);
    opacity += contribution;
    if (opacity > 0.985) {
      break;
    }
  }
  if (whole_ray) {
    // Shaded once after the walk: the shading reads the volume a dozen times.
    return target_colour(hit ? surface_color(position, ray, bounds, hit_at, step) : rgb);
  }
  if (count == 0) {
    return black;
  }
  if (mode == 3.0) {
    signal /= float(count);
  }
  return target_colour(vec3(gray(signal)));
}

// Three paths are compiled from this text, by CORVANE_RESLICE_PATH: 0 the plane, 1 the slabs, 2 the rays;
// each draws black for the modes of the others.
void main() {
  vec3 position = p.origin.xyz + p.horizontal.xyz * (uv.x - 0.5) + p.vertical.xyz * (uv.y - 0.5);
  float mode = trunc(p.draw.x);
#if CORVANE_RESLICE_PATH == 0
  colour = mode == 0.0 ? plane_colour(position) : black;
#elif CORVANE_RESLICE_PATH == 1
  colour = mode >= 1.0 && mode <= 3.0 ? march(position, mode, false) : black;
#else
  colour = mode == 4.0 || mode == 5.0 ? march(position, mode, true) : black;
#endif
}
