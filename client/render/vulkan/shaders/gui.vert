#version 450
// gui.vert: the Vulkan twin of the GL vertex shader of the GUI (its plain uniforms in one block).
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uProjection;
    float uCutoff;
} u;
layout(location = 0) out vec2 vUV;
layout(location = 1) out vec4 vColor;
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
void main() {
    gl_Position = u.uProjection * vec4(aPos, 0.0, 1.0);
    vUV = aUV;
    vColor = aColor;
    // GL clips depth to [-w, w], Vulkan to [0, w].
    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
}
