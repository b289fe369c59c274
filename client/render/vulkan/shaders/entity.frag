#version 450
// entity.frag: the Vulkan twin of the GL fragment shader of the entity models and the player's
// body (its plain uniforms in one block): the skin's texel shaded by its face, lit, tinted and
// reddened while hurt.
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uProj;
    vec3 uLight;
    vec3 uTint;
    float uHurt;
} u;
layout(set = 1, binding = 0) uniform sampler2D uSkin;
layout(location = 0) in vec2 vUv;
layout(location = 1) in float vShade;
layout(location = 0) out vec4 frag;
void main() {
    vec4 c = texture(uSkin, vUv);
    if (c.a < 0.1) discard;
    vec3 rgb = c.rgb * u.uTint * u.uLight * vShade;
    frag = vec4(mix(rgb, vec3(1.0, 0.0, 0.0), clamp(u.uHurt, 0.0, 1.0) * 0.3), c.a);
}
