#version 450
// blur.vert: the Vulkan twin of the GL vertex shader of the box blur (its plain uniforms in one block).
layout(std140, set = 0, binding = 0) uniform Block {
    vec2 uInSize;
    vec2 uBlurDir;
    float uRadius;
} u;
layout(location = 0) out vec2 texCoord;
void main() {
    vec2 uv = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    texCoord = uv;
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
    // GL clips depth to [-w, w], Vulkan to [0, w].
    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
}
