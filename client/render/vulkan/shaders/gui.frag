#version 450
// gui.frag: the Vulkan twin of the GL fragment shader of the GUI (its plain uniforms in one block).
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uProjection;
    float uCutoff;
} u;
layout(set = 1, binding = 0) uniform sampler2D uTexture;
layout(location = 0) in vec2 vUV;
layout(location = 1) in vec4 vColor;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 colour = texture(uTexture, vUV) * vColor;
    if (colour.a == 0.0 || colour.a < u.uCutoff) discard;
    fragColor = colour;
}
