#version 450
// panorama.vert: the Vulkan twin of the GL vertex shader of the menu panorama (its plain uniforms in one block).
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uProjection;
    mat4 uView;
} u;
layout(location = 0) out vec3 vDirection;
layout(location = 0) in vec3 aPos;
void main() {
    gl_Position = u.uProjection * u.uView * vec4(aPos, 1.0);
    vDirection = aPos;
    // GL clips depth to [-w, w], Vulkan to [0, w].
    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
}
