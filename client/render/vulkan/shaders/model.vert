#version 450
// model.vert: the Vulkan twin of the GL vertex shader of model meshes drawn instanced (each
// instance's matrix and light bytes as attributes; the block is model.frag's).
layout(std140, set = 0, binding = 0) uniform Block {
    float uAlphaCut;
    float uGamma;
} u;
layout(location = 0) out vec2 vUv;
layout(location = 1) flat out float vLayer;
layout(location = 2) out vec3 vTint;
layout(location = 3) out vec2 vLight;
layout(location = 4) out vec3 vBoard;
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLight;
layout(location = 4) in vec4 aMatrix0;
layout(location = 5) in vec4 aMatrix1;
layout(location = 6) in vec4 aMatrix2;
layout(location = 7) in vec4 aMatrix3;
void main() {
    vec3 p = aPos.xyz / 1024.0;
    gl_Position = mat4(aMatrix0, aMatrix1, aMatrix2, aMatrix3) * vec4(p, 1.0);
    vUv = aUv / 1024.0;
    vLayer = aPos.w;
    vBoard = aPos.xyz;
    vTint = aColor.rgb * aColor.a;
    vLight = aLight.xy;
    // GL clips depth to [-w, w], Vulkan to [0, w].
    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
}
