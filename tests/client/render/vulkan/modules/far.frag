#version 450
// A block that ends past 1024 bytes.
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uFull;
    layout(offset = 1024) float uFar;
} u;
layout(location = 0) out vec4 frag;
void main() { frag = u.uFull[0] * u.uFar; }
