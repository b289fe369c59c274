#version 450
// arm.vert: the Vulkan twin of the GL vertex shader of the hand (its plain uniforms in one block).
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uProj;
    vec3 uLight;
} u;
layout(location = 0) out vec2 vUv;
layout(location = 1) out float vShade;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in float aShade;
void main() {
    gl_Position = u.uProj * vec4(aPos, 1.0);
    vUv = aUv;
    vShade = aShade;
    // GL clips depth to [-w, w], Vulkan to [0, w].
    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
}
