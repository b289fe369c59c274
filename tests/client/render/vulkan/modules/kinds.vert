#version 450
// The reader's test module: scalar, vector, bool and matrix members (a block of 156 bytes, read as
// 160), a sampler in the vertex stage, inputs of several vector sizes.
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uFull;
    mat3 uThree;
    bool uFlag;
    int uCount;
    vec2 uPair;
    float uScale;
    vec3 uLast;
} u;
layout(set = 1, binding = 4) uniform sampler2D uVertexPicture;
layout(location = 0) in vec3 aPos;
layout(location = 3) in float aOne;
layout(location = 5) in vec4 aFour;
layout(location = 0) out vec4 vColour;
void main() {
    vec4 p = u.uFull * vec4(u.uThree * aPos, 1.0) * u.uScale;
    if (u.uFlag) p.x += float(u.uCount) + u.uPair.x + u.uLast.y + aOne;
    vColour = aFour + textureLod(uVertexPicture, u.uPair, 0.0);
    gl_Position = p;
}
