#version 450
// blur.frag: the Vulkan twin of the GL fragment shader of the box blur (its plain uniforms in one block).
layout(std140, set = 0, binding = 0) uniform Block {
    vec2 uInSize;
    vec2 uBlurDir;
    float uRadius;
} u;
layout(set = 1, binding = 0) uniform sampler2D uInput;
layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 fragColor;
void main() {
    vec2 texel = 1.0 / u.uInSize;
    vec2 stepUV = texel * u.uBlurDir;
    vec4 sum = vec4(0.0);
    for (float a = -u.uRadius + 0.5; a <= u.uRadius; a += 2.0) sum += texture(uInput, texCoord + stepUV * a);
    sum += texture(uInput, texCoord + stepUV * u.uRadius) * 0.5;
    fragColor = sum / (u.uRadius + 0.5);
}
