#version 450
// The reader's test module: every sampler kind at scattered bindings, and a member that only the
// fragment stage has.
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uFull;
    vec3 uFragmentOnly;
    float uTail;
} u;
layout(set = 1, binding = 3) uniform sampler2D uFlat;
layout(set = 1, binding = 1) uniform sampler2DArray uLayers;
layout(set = 1, binding = 5) uniform sampler3D uVolume;
layout(set = 1, binding = 7) uniform samplerCube uSky;
layout(location = 0) in vec4 vColour;
layout(location = 0) out vec4 frag;
void main() {
    frag = vColour * u.uFull[0] + texture(uFlat, vColour.xy) + texture(uLayers, vColour.xyz) +
           texture(uVolume, vColour.xyz) + texture(uSky, vColour.xyz) + vec4(u.uFragmentOnly, u.uTail);
}
