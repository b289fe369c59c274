#version 450
// world.frag: the Vulkan twin of the GL fragment shader of the world's section meshes (its plain uniforms in one block).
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
layout(set = 1, binding = 0) uniform sampler2DArray uTex;
layout(set = 1, binding = 1) uniform sampler3D uHeldLight;
layout(set = 1, binding = 2) uniform sampler2D uLightmap;
layout(location = 0) in vec4 vUvLight;
layout(location = 1) in vec4 vTintLayer;
layout(location = 2) in vec4 vPosDistance;
layout(location = 0) out vec4 frag;
// The GL source's #ifdef switches; the pipeline sets them from the defines the source carried.
layout(constant_id = 0) const bool LIGHT_LUT = true;
layout(constant_id = 1) const bool FLAT_NORMAL = true;

vec3 faceNormal(vec3 pos, float face) {
    if (FLAT_NORMAL && face > 0.5) {
        int f = int(face) - 1;
        if (f == 0) return vec3(1.0, 0.0, 0.0);
        if (f == 1) return vec3(-1.0, 0.0, 0.0);
        if (f == 2) return vec3(0.0, 1.0, 0.0);
        if (f == 3) return vec3(0.0, -1.0, 0.0);
        if (f == 4) return vec3(0.0, 0.0, 1.0);
        return vec3(0.0, 0.0, -1.0);
    }
    return normalize(cross(dFdx(pos), dFdy(pos)));
}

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
    // The layer and the face, interpolated from equal corners, are within a rounding of whole.
    float layerFace = floor(vTintLayer.w + 0.5);
    float layer = floor(layerFace / 8.0);
    float face = layerFace - 8.0 * layer;
    vec3 pos = vPosDistance.xyz;
    vec4 c = texture(uTex, vec3(vUvLight.xy, layer));
    if (c.a < u.uAlphaCut) discard;
    float blockLight = vUvLight.w;
    if (u.uHeldOn > 0.5) {
        vec3 n = faceNormal(pos, face);
        if (dot(n, pos) > 0.0) n = -n;
        blockLight = max(blockLight, texture(uHeldLight, (pos + 0.5 * n - u.uHeldOrigin) / 32.0).r);
    }
    vec3 l = lightColour(vUvLight.z, blockLight);
    float fog = max(clamp((vPosDistance.w - u.uFogRange.x) / (u.uFogRange.y - u.uFogRange.x), 0.0, 1.0),
                    clamp((vPosDistance.w - u.uEnvFog.x) / (u.uEnvFog.y - u.uEnvFog.x), 0.0, 1.0));
    frag = vec4(mix(c.rgb * vTintLayer.rgb * l, u.uFogColor, fog), c.a * u.uFade);
}
