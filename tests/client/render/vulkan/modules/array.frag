#version 450
// A block member of array type: the reader does not know it.
layout(std140, set = 0, binding = 0) uniform Block {
    float uBefore;
    vec4 uWeights[4];
} u;
layout(location = 0) out vec4 frag;
void main() { frag = u.uWeights[1] * u.uBefore; }
