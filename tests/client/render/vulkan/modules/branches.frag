#version 450
// The reader's test module of branch members: a condition on a member read through a function's
// return, one through a local variable and an out parameter, a loop bound, a switch; and
// conditions that also read a varying, a texel or a local made from one, whose members do not
// count.
layout(std140, set = 0, binding = 0) uniform Block {
    float uByReturn;
    float uByLocal;
    float uByOut;
    int uLoops;
    int uChoice;
    float uWithVarying;
    float uWithTexel;
    float uWithMixedLocal;
    float uNeverInACondition;
} u;
layout(set = 1, binding = 0) uniform sampler2D uPicture;
layout(location = 0) in vec2 vUv;
layout(location = 0) out vec4 frag;

float twice(float x) { return x * 2.0; }
void copyOut(float x, out float y) { y = x + 1.0; }

void main() {
    vec4 c = vec4(u.uNeverInACondition);
    if (twice(u.uByReturn) > 1.0) c.r += 0.5;
    float local = u.uByLocal * 3.0;
    if (local > 2.0) c.g += 0.25;
    float copied;
    copyOut(u.uByOut, copied);
    if (copied > 0.0) c.b += 0.125;
    for (int i = 0; i < u.uLoops; ++i) c.a += 0.01;
    switch (u.uChoice) {
    case 1: c.r *= 0.5; break;
    default: break;
    }
    if (u.uWithVarying > vUv.x) c.g *= 0.5;
    if (texture(uPicture, vUv).r < u.uWithTexel) c.b *= 0.5;
    float mixed = u.uWithMixedLocal;
    mixed += vUv.y;
    if (mixed > 0.5) c.a *= 0.5;
    frag = c;
}
