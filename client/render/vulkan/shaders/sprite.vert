#version 450
// sprite.vert: the Vulkan twin of the GL vertex shader of the world's sprites (its plain uniforms in one block).
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uViewProj;
    vec3 uFogColor;
    float uFullbright;
    vec2 uFogRange;
} u;
layout(location = 0) out vec2 vUv;
layout(location = 1) out vec4 vColor;
layout(location = 2) out vec3 vDist;  // the offset from the eye: its length is taken per pixel
layout(location = 3) flat out float vLayer;
layout(location = 4) flat out float vFromBlocks;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aInfo;
void main() {
    gl_Position = u.uViewProj * vec4(aPos, 1.0);
    vUv = aUv;
    vColor = aColor;
    vDist = aPos;
    vLayer = aInfo.x;
    vFromBlocks = aInfo.y;
    // GL clips depth to [-w, w], Vulkan to [0, w].
    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
}
