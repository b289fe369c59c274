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
    vec4 uGroundLayers0;
    vec4 uGroundLayers1;
    vec4 uGroundLayers2;
} u;
layout(set = 1, binding = 0) uniform sampler2DArray uTex;
layout(set = 1, binding = 2) uniform sampler2D uLightmap;
layout(location = 0) in vec4 vColorDist;
layout(location = 1) in vec4 vUvXz;
layout(location = 2) flat in vec4 vGroundFlat;
layout(location = 0) out vec4 frag;
bool outside(vec2 chunk) {
    return dot(chunk, chunk) > u.uHoleRadius2;
}
// The ground stripe of a land wall at height y, as the mesh of the rules stripes it: the side
// block, the kind's bands, stone down to 4 and deepslate below, top down from the ground height
// g, each clipped to the wall's bottom b and joining the one above when the mesh says it has its
// layer. Gives the stripe's layer and the darkening of its foot (0.82 at its bottom, none at its
// top).
float groundStripe(float y, vec4 l0, vec4 l1, vec4 l2, out float shade) {
    float g = vGroundFlat.x, b = vGroundFlat.y;
    int bits = int(vGroundFlat.z + 0.5);
    int code = bits & 15, joins = bits >> 4;
    float side = l2.y, band1 = 0.0, d1 = 0.0, band2 = 0.0, d2 = 0.0;
    if (code == 0) { side = l0.x; band1 = l0.y; d1 = 3.0; }
    else if (code == 1) { side = l0.z; band1 = l0.z; d1 = 3.0; band2 = l0.w; d2 = 6.0; }
    else if (code == 2) { side = l1.x; band1 = l1.x; d1 = 10.0; }
    else if (code == 3) { side = l1.z; band1 = l0.y; d1 = 3.0; }
    else if (code == 8) { side = l1.y; band1 = l1.y; d1 = 3.0; }
    else if (code == 5) { side = l1.w; band1 = l0.y; d1 = 3.0; }
    else if (code == 6) { side = l2.x; band1 = l2.x; d1 = 4.0; }
    else if (code == 7) { side = l0.z; }
    float tops[5], bottoms[5], layers[5];
    int joined[5];
    tops[0] = g; bottoms[0] = g - 1.0; layers[0] = side; joined[0] = 0;
    int count = 1;
    float e = g - 1.0;
    if (d1 > 0.0) { tops[count] = e; bottoms[count] = e - d1; layers[count] = band1; joined[count] = joins & 1; ++count; e -= d1; }
    if (d2 > 0.0) { tops[count] = e; bottoms[count] = e - d2; layers[count] = band2; joined[count] = (joins >> 1) & 1; ++count; e -= d2; }
    if (e > 4.0) { tops[count] = e; bottoms[count] = 4.0; layers[count] = l2.y; joined[count] = (joins >> 2) & 1; ++count; }
    tops[count] = min(e, 4.0); bottoms[count] = b; layers[count] = l2.z; joined[count] = (joins >> 3) & 1; ++count;
    float at = clamp(y, b, g);
    float lo = g, hi = g, layer = side;
    for (int i = 0; i < 5; ++i) {
        if (i >= count) break;
        float top = tops[i], bottom = max(bottoms[i], b);
        if (bottom >= top) break;  // below the wall's bottom, and so is every stripe after it
        if (i > 0 && joined[i] != 0) {
            lo = bottom;
        } else {
            if (i > 0 && at >= lo) break;  // in the stripe above
            hi = top; lo = bottom; layer = layers[i];
        }
    }
    shade = mix(0.82, 1.0, clamp((at - lo) / max(hi - lo, 0.001), 0.0, 1.0));
    return layer;
}
void main() {
    bool flatQuad = vGroundFlat.w > 0.5;
    float foot = 1.0;
    float layer = vGroundFlat.z >= 0.0 ? groundStripe(-vUvXz.y, u.uGroundLayers0, u.uGroundLayers1, u.uGroundLayers2, foot) : vGroundFlat.x;
    // Derivatives and the texel before any branch.
    float margin = 1.5 * max(fwidth(vUvXz.z), fwidth(vUvXz.w));
    vec4 t = texture(uTex, vec3(vUvXz.xy, layer), flatQuad ? 8.0 : -1.0);
    vec2 inChunks = (vUvXz.zw - u.uHoleOrigin) / 16.0;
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
    float d = max(0.0, vColorDist.w - u.uFogRange.x);
    float span = max(1.0, u.uFogRange.y - u.uFogRange.x);
    float n = clamp(d / span, 0.0, 1.0);
    float fog = 1.0 - exp(-3.5 * n * n);
    float env = clamp((vColorDist.w - u.uEnvFog.x) / max(1.0, u.uEnvFog.y - u.uEnvFog.x), 0.0, 1.0);
    fog = max(fog, env);
    vec3 col = rgb * vColorDist.rgb * foot;
    if (t.a > 0.25 && t.a < 0.85) {
        float k = clamp(vColorDist.w / max(100.0, u.uFogRange.y), 0.0, 1.0);
        col = mix(col, u.uFogColor, 0.35 * k * k * k);
    }
    vec3 lit = col * light;
    if (under) lit = vec3(0.065);
    else if (atTheEdge && flatQuad) lit = mix(vec3(0.065), lit, 0.5);
    frag = vec4(mix(lit, u.uFogColor, fog), 1.0);
}
