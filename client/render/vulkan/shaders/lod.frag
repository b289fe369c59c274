#version 450
// lod.frag: the Vulkan twin of the GL fragment shader of far terrain (its plain uniforms in one block).
layout(std140, set = 0, binding = 0) uniform Block {
    mat4 uViewProj;
    vec3 uOffset;
    float uCell;
    vec3 uFogColor;
    vec2 uFogRange;
    vec2 uEnvFog;
    vec2 uHoleOrigin;
    float uHoleRadius2;
} u;
layout(set = 1, binding = 0) uniform sampler2DArray uTex;
layout(set = 1, binding = 2) uniform sampler2D uLightmap;
layout(location = 0) in vec3 vColor;
layout(location = 1) in float vDist;
layout(location = 2) in vec2 vUv;
layout(location = 3) flat in float vLayer;
layout(location = 4) flat in float vFlat;
layout(location = 5) in vec2 vXZ;
layout(location = 0) out vec4 frag;
bool outside(vec2 chunk) {
    return dot(chunk, chunk) > u.uHoleRadius2;
}
void main() {
    bool flatQuad = vFlat > 0.5;
    // Derivatives and the texel before any branch.
    float margin = 1.5 * max(fwidth(vXZ.x), fwidth(vXZ.y));
    vec4 t = texture(uTex, vec3(vUv, vLayer), flatQuad ? 8.0 : -1.0);
    vec2 inChunks = (vXZ - u.uHoleOrigin) / 16.0;
    vec2 chunk = floor(inChunks);
    bool under = dot(chunk, chunk) <= u.uHoleRadius2;
    bool atTheEdge = false;
    if (under) {
        vec2 e = (inChunks - chunk) * 16.0;
        if ((e.x < margin && outside(chunk + vec2(-1.0, 0.0))) || (e.x > 16.0 - margin && outside(chunk + vec2(1.0, 0.0))) ||
            (e.y < margin && outside(chunk + vec2(0.0, -1.0))) || (e.y > 16.0 - margin && outside(chunk + vec2(0.0, 1.0)))) {
            under = false;
            atTheEdge = true;
        }
    }
    if (under && !flatQuad) discard;
    vec3 rgb = t.a < 0.25 ? t.rgb * 0.45 : t.rgb;
    vec3 light = texture(uLightmap, vec2(15.5 / 16.0, 0.5 / 16.0)).rgb;
    float d = max(0.0, vDist - u.uFogRange.x);
    float span = max(1.0, u.uFogRange.y - u.uFogRange.x);
    float n = clamp(d / span, 0.0, 1.0);
    float fog = 1.0 - exp(-3.5 * n * n);
    float env = clamp((vDist - u.uEnvFog.x) / max(1.0, u.uEnvFog.y - u.uEnvFog.x), 0.0, 1.0);
    fog = max(fog, env);
    vec3 col = rgb * vColor;
    if (t.a > 0.25 && t.a < 0.85) {
        float k = clamp(vDist / max(100.0, u.uFogRange.y), 0.0, 1.0);
        col = mix(col, u.uFogColor, 0.35 * k * k * k);
    }
    vec3 lit = col * light;
    if (under) lit = vec3(0.065);
    else if (atTheEdge && flatQuad) lit = mix(vec3(0.065), lit, 0.5);
    frag = vec4(mix(lit, u.uFogColor, fog), 1.0);
}
