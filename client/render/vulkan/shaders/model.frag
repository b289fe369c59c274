#version 450
// model.frag: the Vulkan twin of the GL fragment shader of instanced model meshes (world.frag
// without the fog and the held light; its plain uniforms in one block).
layout(std140, set = 0, binding = 0) uniform Block {
    float uAlphaCut;
    float uGamma;
} u;
layout(set = 1, binding = 0) uniform sampler2DArray uTex;
layout(set = 1, binding = 1) uniform sampler2D uLightmap;
layout(location = 0) in vec2 vUv;
layout(location = 1) flat in float vLayer;
layout(location = 2) in vec3 vTint;
layout(location = 3) in vec2 vLight;
layout(location = 4) in vec3 vBoard;
layout(location = 0) out vec4 frag;
// The GL source's #ifdef switch; the pipeline sets it from the defines the source carried.
layout(constant_id = 0) const bool LIGHT_LUT = true;

vec3 lightColour(float sky, float block) {
    if (LIGHT_LUT) return texture(uLightmap, vec2(sky, block) * (15.0 / 16.0) + 1.0 / 32.0).rgb;
    float bb = block / (4.0 - 3.0 * block) * 1.4;
    float sb = sky / (4.0 - 3.0 * sky);
    float k = (2.0 * block - 1.0) * (2.0 * block - 1.0);
    vec3 l = clamp(vec3(sb) + mix(vec3(1.0, 0.84705883, 0.54901963), vec3(1.0), 0.9 * k) * bb, 0.0, 1.0);
    float m = max(l.r, max(l.g, l.b));
    if (m > 0.0) {
        float i = 1.0 - m;
        l = mix(l, l * (1.0 - i * i * i * i) / m, u.uGamma);
    }
    return l;
}

void main() {
    vec4 c;
    if (vLayer >= 2048.0) {
        if (any(lessThan(vBoard, vec3(0.0, 0.0, 480.0))) || any(greaterThan(vBoard, vec3(1024.0, 1024.0, 544.0)))) discard;
        c = textureLod(uTex, vec3(vUv, vLayer - 2048.0), 0.0);
    }
    else c = texture(uTex, vec3(vUv, vLayer));
    if (c.a < u.uAlphaCut) discard;
    vec3 l = lightColour(vLight.x, vLight.y);
    frag = vec4(c.rgb * vTint * l, c.a);
}
