#version 430 core
// One triangle over the whole viewport from the vertex index alone (no vertex buffers): uv runs from (0, 0)
// at the viewport's top-left corner to (1, 1) at its bottom-right corner.
layout(location = 0) out vec2 uv;

void main() {
  vec2 coord = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(coord * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0);
  uv = coord;
}
