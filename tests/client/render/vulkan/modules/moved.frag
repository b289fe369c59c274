#version 450
// uFull of kinds.vert at another offset.
layout(std140, set = 0, binding = 0) uniform Block {
    vec4 uBefore;
    mat4 uFull;
} u;
layout(location = 0) out vec4 frag;
void main() { frag = u.uFull[0] + u.uBefore; }
