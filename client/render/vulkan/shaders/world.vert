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
layout(location = 0) out vec4 vUvLight;
layout(location = 1) out vec4 vTintLayer;
layout(location = 2) out vec4 vPosDistance;
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLight;
layout(location = 4) in vec3 aSectionOffset;
void main() {
    float face = floor(aLight.z * 255.0 + 0.5);
    vec3 p = aPos.xyz / 1024.0 + (u.uInstanced > 0.5 ? aSectionOffset : u.uOffset);
    gl_Position = u.uViewProj * vec4(p, 1.0);
    vUvLight = vec4(aUv / 1024.0, aLight.xy);
    vTintLayer = vec4(aColor.rgb * aColor.a, aPos.w * 8.0 + face);
    vPosDistance = vec4(p, length(p));
    // GL clips depth to [-w, w], Vulkan to [0, w].
    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
}
