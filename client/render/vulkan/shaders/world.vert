#version 450
// world.vert: the Vulkan twin of the GL vertex shader of the world's section meshes (its plain uniforms in one block).
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uViewProj;
    vec3 uOffset;
    float uInstanced;
    vec3 uFogColor;
    vec2 uFogRange;
    vec2 uEnvFog;
    float uAlphaCut;
    float uGamma;
    float uFade;
    vec3 uHeldOrigin;
    float uHeldOn;
} u;
layout(location = 0) out vec2 vUv;
layout(location = 1) flat out float vLayer;
layout(location = 2) flat out float vFace;
layout(location = 3) out vec3 vTint;
layout(location = 4) out vec2 vLight;
layout(location = 5) out vec3 vPos;
layout(location = 6) out float vDist;
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLight;
layout(location = 4) in vec3 aSectionOffset;
void main() {
    vFace = floor(aLight.z * 255.0 + 0.5);
    vec3 p = aPos.xyz / 1024.0 + (u.uInstanced > 0.5 ? aSectionOffset : u.uOffset);
    gl_Position = u.uViewProj * vec4(p, 1.0);
    vUv = aUv / 1024.0;
    vLayer = aPos.w;
    vTint = aColor.rgb * aColor.a;
    vLight = aLight.xy;
    vPos = p;
    vDist = length(p);
    // GL clips depth to [-w, w], Vulkan to [0, w].
    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
}
