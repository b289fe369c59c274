#version 450
// lines.frag: the Vulkan twin of the GL fragment shader of the world's lines (its plain uniforms in one block).
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uViewProj;
} u;
layout(location = 0) in vec4 vColor;
layout(location = 0) out vec4 frag;
void main() {
    frag = vColor;
}
