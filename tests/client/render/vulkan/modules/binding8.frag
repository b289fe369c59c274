#version 450
// A sampler beyond the eight bindings of the sampler set.
layout(set = 1, binding = 8) uniform sampler2D uNinth;
layout(location = 0) out vec4 frag;
void main() { frag = texture(uNinth, vec2(0.5)); }
