// The far-terrain program as it was before its values were packed into three slots: seven
// values handed on, one a slot. bench_far_terrain --program draws it against the packed one.
#pragma once

namespace drovik::lodbench {

// Draws far-terrain quads in two GLSL 3.30 stages that have to be linked together, since the
// fragment inputs match the vertex outputs by name and type. The vertex stage unpacks the flags
// held in the colour's alpha, places the corner relative to the camera and widens the quad a
// little against cracks. The fragment stage picks a texture layer, cuts the hole under the loaded
// chunks, then applies the light map and the fog. Layer, flat flag and ground data are not
// interpolated but come from one vertex of each triangle, so a quad's vertices must agree on them.
inline const char* const kSevenSlotVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uOffset;
uniform float uCell;
out vec3 vColor;
out vec2 vUv;
out float vDist;
out vec2 vXz;
flat out float vLayer;
flat out float vFlat;
flat out vec3 vGround;
void main() {
    vec3 block = vec3(aPos.x * uCell, aPos.y, aPos.z * uCell);
    vec3 p = block + uOffset;
    float dist = length(p);
    int bits = int(aColor.a * 255.0 + 0.5);
    int face = bits & 7;
    int corner = (bits >> 3) & 3;
    float grow = min(0.04, 0.005 + 0.00002 * dist);
    float alongX = (corner == 2 || corner == 3) ? 1.0 : -1.0;
    float alongZ = (corner == 1 || corner == 2) ? 1.0 : -1.0;
    float down = (corner == 0 || corner == 3) ? -1.0 : 0.0;
    vec3 offset;
    if (face == 0) offset = vec3(alongX, 0.0, alongZ) * grow;
    else if (face == 1 || face == 2) offset = vec3(alongX * grow, down * grow, 0.0);
    else offset = vec3(0.0, down * grow, alongX * grow);
    gl_Position = uViewProj * vec4(p + offset, 1.0);
    // The ground of a land wall in one quad (bit 6): its layer field the ground height, r the
    // kind's code, g and b the bottom + 1024; white in the face's shade, its stripes and their
    // darkened feet worked out by the fragment stage.
    bool ground = (bits & 64) != 0;
    vec3 rgb = ground ? vec3((face == 1 || face == 2) ? 204.0 / 255.0 : 153.0 / 255.0) : aColor.rgb;
    vColor = (face != 0 && !ground && (corner == 0 || corner == 3)) ? rgb * 0.82 : rgb;
    vec3 bytes = floor(aColor.rgb * 255.0 + 0.5);
    vGround = ground ? vec3(aPos.w, bytes.g + bytes.b * 256.0 - 1024.0, bytes.r) : vec3(0.0, 0.0, -1.0);
    if (face == 0) vUv = block.xz;
    else if (face == 1 || face == 2) vUv = vec2(block.x, -block.y);
    else vUv = vec2(block.z, -block.y);
    vDist = dist;
    vXz = p.xz;
    vLayer = aPos.w;
    vFlat = float((bits >> 5) & 1);
}
)";

// groundStripe fills at most five stripes, the size of its arrays. With code 0, ground 70, bottom
// 40 and no joins, height 67.5 falls in the band from 69 to 66, giving layer l0.y and shade 0.91.
// A joined stripe only lowers lo, so the layer above and its darkening run on through it. In main,
// a chunk is in the hole when its squared distance is at most uHoleRadius2, so a negative radius
// cuts nothing. Pixels within the margin of an outside neighbour are kept, so no gap opens at the
// rim; flat quads in the hole turn dark instead of being discarded.
inline const char* const kSevenSlotFragmentShader = R"(#version 330 core
in vec3 vColor;
in vec2 vUv;
in float vDist;
in vec2 vXz;
flat in float vLayer;
flat in float vFlat;
flat in vec3 vGround;
uniform vec4 uGroundLayers0;
uniform vec4 uGroundLayers1;
uniform vec4 uGroundLayers2;
uniform vec2 uHoleOrigin;
uniform float uHoleRadius2;
uniform sampler2DArray uTex;
uniform sampler2D uLightmap;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform vec2 uEnvFog;
out vec4 fragColor;
bool outside(vec2 chunk) {
    return dot(chunk, chunk) > uHoleRadius2;
}
// The ground stripe of a land wall at height y, as the mesh of the rules stripes it: the side
// block, the kind's bands, stone down to 4 and deepslate below, top down from the ground height
// g, each clipped to the wall's bottom b and joining the one above when the mesh says it has its
// layer. Gives the stripe's layer and the darkening of its foot (0.82 at its bottom, none at its
// top).
float groundStripe(float y, vec4 l0, vec4 l1, vec4 l2, out float shade) {
    float g = vGround.x, b = vGround.y;
    int bits = int(vGround.z + 0.5);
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
    bool flatQuad = vFlat > 0.5;
    float foot = 1.0;
    float layer = vGround.z >= 0.0 ? groundStripe(-vUv.y, uGroundLayers0, uGroundLayers1, uGroundLayers2, foot) : vLayer;
    // Derivatives and the texel before any branch.
    float margin = 1.5 * max(fwidth(vXz.x), fwidth(vXz.y));
    vec4 t = texture(uTex, vec3(vUv, layer), flatQuad ? 8.0 : -1.0);
    vec2 inChunks = (vXz - uHoleOrigin) / 16.0;
    vec2 chunk = floor(inChunks);
    bool under = dot(chunk, chunk) <= uHoleRadius2;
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
    float d = max(0.0, vDist - uFogRange.x);
    float span = max(1.0, uFogRange.y - uFogRange.x);
    float n = clamp(d / span, 0.0, 1.0);
    float fog = 1.0 - exp(-3.5 * n * n);
    float env = clamp((vDist - uEnvFog.x) / max(1.0, uEnvFog.y - uEnvFog.x), 0.0, 1.0);
    fog = max(fog, env);
    vec3 col = rgb * vColor * foot;
    if (t.a > 0.25 && t.a < 0.85) {
        float k = clamp(vDist / max(100.0, uFogRange.y), 0.0, 1.0);
        col = mix(col, uFogColor, 0.35 * k * k * k);
    }
    vec3 lit = col * light;
    if (under) lit = vec3(0.065);
    else if (atTheEdge && flatQuad) lit = mix(vec3(0.065), lit, 0.5);
    fragColor = vec4(mix(lit, uFogColor, fog), 1.0);
}
)";

}  // namespace drovik::lodbench
