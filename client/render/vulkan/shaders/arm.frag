#version 450
// arm.frag: the Vulkan twin of the GL fragment shader of the hand (its plain uniforms in one
// block): the skin's texel shaded by its face and lit.
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uProj;
    vec3 uLight;
} u;
layout(set = 1, binding = 0) uniform sampler2D uSkin;
layout(location = 0) in vec2 vUv;
layout(location = 1) in float vShade;
layout(location = 0) out vec4 frag;
void main() {
    vec4 c = texture(uSkin, vUv);
    if (c.a < 0.1) discard;
    frag = vec4(c.rgb * u.uLight * vShade, c.a);
}
