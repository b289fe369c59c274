#version 450
// No block, no sampler: the reader finds nothing but the output.
layout(location = 0) out vec4 frag;
void main() { frag = vec4(1.0); }
