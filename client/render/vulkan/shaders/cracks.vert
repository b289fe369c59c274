#version 450
// cracks.vert: the Vulkan twin of the GL vertex shader of the cracks on a block being broken (its plain uniforms in one block).
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uViewProj;
} u;
layout(location = 0) out vec2 vUv;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
void main() {
    gl_Position = u.uViewProj * vec4(aPos, 1.0);
    vUv = aUv;
    // GL clips depth to [-w, w], Vulkan to [0, w].
    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
}
