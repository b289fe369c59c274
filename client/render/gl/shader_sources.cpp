#include "client/render/gl/shader_sources.h"

#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace drovik {
namespace {

// The light colour of the world's fragment stages: the light map's texel for the sky and block
// light levels (0..1), or without the light map the formula it is baked from.
constexpr const char* kLightColour = R"(vec3 lightColour(float sky, float block) {
#ifdef LIGHT_LUT
    return texture(uLightmap, vec2(sky, block) * (15.0 / 16.0) + 1.0 / 32.0).rgb;
#else
    float bb = block / (4.0 - 3.0 * block) * 1.4;
    float sb = sky / (4.0 - 3.0 * sky);
    float k = (2.0 * block - 1.0) * (2.0 * block - 1.0);
    vec3 l = clamp(vec3(sb) + mix(vec3(1.0, 0.84705883, 0.54901963), vec3(1.0), 0.9 * k) * bb, 0.0, 1.0);
    float m = max(l.r, max(l.g, l.b));
    if (m > 0.0) {
        float i = 1.0 - m;
        l = mix(l, l * (1.0 - i * i * i * i) / m, uGamma);
    }
    return l;
#endif
}

)";

// The pieces as one text that lives as long as the process (the table's texts do).
const char* joined(std::initializer_list<const char*> pieces) {
    static std::deque<std::string> texts;
    std::string& text = texts.emplace_back();
    for (const char* piece : pieces) text += piece;
    return text.c_str();
}

// One entry per stage of every program: {program, stage, prelude, text}. Each text is a raw
// string whose first line is its "// vk: " tag.
const std::vector<ShaderSource>& table() {
    static const std::vector<ShaderSource> sources = {
        // The GUI: textured, tinted quads in GUI units; a texel is dropped when its alpha is 0
        // or below the cutoff (0.1 while text is drawn).
        {"gui", GL_VERTEX_SHADER, false, R"(// vk: gui.vert
#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec2 vUV;
out vec4 vColor;
void main() {
    gl_Position = uProjection * vec4(aPos, 0.0, 1.0);
    vUV = aUV;
    vColor = aColor;
}
)"},
        {"gui", GL_FRAGMENT_SHADER, false, R"(// vk: gui.frag
#version 330 core
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTexture;
uniform float uCutoff;
out vec4 fragColor;
void main() {
    vec4 colour = texture(uTexture, vUV) * vColor;
    if (colour.a == 0.0 || colour.a < uCutoff) discard;
    fragColor = colour;
}
)"},
        // The sky: one full-screen triangle at the far plane; each pixel rebuilds its view
        // direction from the camera's axes and computes the gradient, the stars, the sunrise glow
        // and the pictures of the sun and the moon.
        {"sky", GL_VERTEX_SHADER, false, R"(// vk: sky.vert
#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vNdc = p * 2.0 - 1.0;
    gl_Position = vec4(vNdc, 1.0, 1.0);
}
)"},
        {"sky", GL_FRAGMENT_SHADER, false, R"(// vk: sky.frag
#version 330 core
in vec2 vNdc;
uniform vec3 uForward;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec2 uTan;
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform vec3 uSunDir;
uniform vec2 uAngle;
uniform float uStars;
uniform vec4 uGlow;
uniform float uMoon;
uniform sampler2D uCelestial;
out vec4 fragColor;
float hash(vec3 p) {
    p = fract(p * 0.1031);
    p = p + dot(p, p.zyx + 31.32);
    return fract((p.x + p.y) * p.z);
}
void main() {
    vec3 d = normalize(uForward + uRight * (vNdc.x * uTan.x) + uUp * (vNdc.y * uTan.y));
    vec3 colour = mix(uHorizon, uZenith, pow(clamp(d.y, 0.0, 1.0), 0.55));
    if (uStars > 0.0 && d.y > -0.02) {
        vec3 r = vec3(d.x * uAngle.y + d.y * uAngle.x, -d.x * uAngle.x + d.y * uAngle.y, d.z);
        float h = hash(floor(r * 160.0));
        if (h > 0.9955) colour += vec3(clamp(uStars * 2.0 * (0.7 + 0.3 * fract(h * 531.0)), 0.0, 1.0));
    }
    if (length(uSunDir) > 0.5) {
        vec3 hs = vec3(uSunDir.x, 0.0, uSunDir.z);
        float hl = length(hs);
        if (uGlow.a > 0.0 && hl > 0.0001) {
            vec3 s = hs / hl;
            float ds = dot(d, s);
            if (ds > 0.05) {
                vec3 pv = cross(vec3(0.0, 1.0, 0.0), s);
                vec2 q = vec2(dot(d, pv), d.y) * (100.0 / ds);
                float k = clamp(1.0 - length(q) / 120.0, 0.0, 1.0);
                colour = mix(colour, uGlow.rgb, uGlow.a * k);
            }
        }
        vec3 across = vec3(0.0, 0.0, 1.0);
        float toSun = dot(d, uSunDir);
        if (toSun > 0.0) {
            vec2 q = vec2(dot(d, across), dot(d, cross(across, uSunDir))) * (100.0 / toSun) / 30.0;
            if (abs(q.x) < 1.0 && abs(q.y) < 1.0) {
                vec4 texel = textureLod(uCelestial, vec2(q.x * 0.5 + 0.5, (q.y * 0.5 + 0.5) / 9.0), 0.0);
                colour += texel.rgb * texel.a;
            }
        }
        float toMoon = -toSun;
        if (toMoon > 0.0) {
            vec2 q = vec2(dot(d, across), dot(d, cross(across, -uSunDir))) * (100.0 / toMoon) / 20.0;
            if (abs(q.x) < 1.0 && abs(q.y) < 1.0) {
                vec4 texel = textureLod(uCelestial, vec2(0.5 - q.x * 0.5, (0.5 - q.y * 0.5 + 1.0 + uMoon) / 9.0), 0.0);
                colour += texel.rgb * texel.a;
            }
        }
    }
    fragColor = vec4(colour, 1.0);
}
)"},
        // The menu panorama: the cube map seen from the cube's centre, sampled along the corner
        // direction.
        {"panorama", GL_VERTEX_SHADER, false, R"(// vk: panorama.vert
#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uProjection;
uniform mat4 uView;
out vec3 vDirection;
void main() {
    gl_Position = uProjection * uView * vec4(aPos, 1.0);
    vDirection = aPos;
}
)"},
        {"panorama", GL_FRAGMENT_SHADER, false, R"(// vk: panorama.frag
#version 330 core
in vec3 vDirection;
uniform samplerCube uSky;
out vec4 fragColor;
void main() {
    fragColor = texture(uSky, vDirection);
}
)"},
        // The world's section meshes: 20-byte vertices placed at their section's corner (a
        // uniform, or an instance attribute in the multi-draw path); the light map (or its
        // formula) colours the texel, the held light brightens the cell in front of a face, and
        // the render-distance fog and the medium's fog blend towards the fog colour. The vertex
        // stage hands on three vec4s: llvmpipe's drawing thread works per triangle on every
        // varying slot (the frame's opaque draws alone took 5 to 10 % less of its time with
        // three than with the four that seven varyings with a flat pair made), so the texture
        // layer and the face (whole numbers, the same at every corner) ride in one interpolated
        // float as layer x 8 + face, which the fragment stage rounds back.
        {"world", GL_VERTEX_SHADER, true, R"(// vk: world.vert
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLight;
layout(location = 4) in vec3 aSectionOffset;
uniform mat4 uViewProj;
uniform vec3 uOffset;
uniform float uInstanced;
out vec4 vUvLight;
out vec4 vTintLayer;
out vec4 vPosDistance;
void main() {
    float face = floor(aLight.z * 255.0 + 0.5);
    vec3 p = aPos.xyz / 1024.0 + (uInstanced > 0.5 ? aSectionOffset : uOffset);
    gl_Position = uViewProj * vec4(p, 1.0);
    vUvLight = vec4(aUv / 1024.0, aLight.xy);
    vTintLayer = vec4(aColor.rgb * aColor.a, aPos.w * 8.0 + face);
    vPosDistance = vec4(p, length(p));
}
)"},
        {"world", GL_FRAGMENT_SHADER, true, joined({R"(// vk: world.frag
in vec4 vUvLight;
in vec4 vTintLayer;
in vec4 vPosDistance;
uniform sampler2DArray uTex;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform vec2 uEnvFog;
uniform float uAlphaCut;
uniform float uGamma;
uniform float uFade;
uniform sampler3D uHeldLight;
uniform vec3 uHeldOrigin;
uniform float uHeldOn;
uniform sampler2D uLightmap;
out vec4 fragColor;

vec3 faceNormal(vec3 pos, float face) {
#ifdef FLAT_NORMAL
    if (face > 0.5) {
        int f = int(face) - 1;
        if (f == 0) return vec3(1.0, 0.0, 0.0);
        if (f == 1) return vec3(-1.0, 0.0, 0.0);
        if (f == 2) return vec3(0.0, 1.0, 0.0);
        if (f == 3) return vec3(0.0, -1.0, 0.0);
        if (f == 4) return vec3(0.0, 0.0, 1.0);
        return vec3(0.0, 0.0, -1.0);
    }
#endif
    return normalize(cross(dFdx(pos), dFdy(pos)));
}

)", kLightColour, R"(void main() {
    // The layer and the face, interpolated from equal corners, are within a rounding of whole.
    float layerFace = floor(vTintLayer.w + 0.5);
    float layer = floor(layerFace / 8.0);
    float face = layerFace - 8.0 * layer;
    vec3 pos = vPosDistance.xyz;
    vec4 c = texture(uTex, vec3(vUvLight.xy, layer));
    if (c.a < uAlphaCut) discard;
    float blockLight = vUvLight.w;
    if (uHeldOn > 0.5) {
        vec3 n = faceNormal(pos, face);
        if (dot(n, pos) > 0.0) n = -n;
        blockLight = max(blockLight, texture(uHeldLight, (pos + 0.5 * n - uHeldOrigin) / 32.0).r);
    }
    vec3 l = lightColour(vUvLight.z, blockLight);
    float fog = max(clamp((vPosDistance.w - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0),
                    clamp((vPosDistance.w - uEnvFog.x) / (uEnvFog.y - uEnvFog.x), 0.0, 1.0));
    fragColor = vec4(mix(c.rgb * vTintLayer.rgb * l, uFogColor, fog), c.a * uFade);
}
)"})},
        // Model meshes drawn many times in one instanced draw (dropped items, items in hands,
        // falling blocks): the world program's vertex stage with each instance's matrix and
        // light bytes in place of the view-projection uniform and the vertices' own light, and
        // without what only the fog and the held light read.
        {"model", GL_VERTEX_SHADER, true, R"(// vk: model.vert
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLight;
layout(location = 4) in vec4 aMatrix0;
layout(location = 5) in vec4 aMatrix1;
layout(location = 6) in vec4 aMatrix2;
layout(location = 7) in vec4 aMatrix3;
out vec2 vUv;
flat out float vLayer;
out vec3 vTint;
out vec2 vLight;
out vec3 vBoard;
void main() {
    vec3 p = aPos.xyz / 1024.0;
    gl_Position = mat4(aMatrix0, aMatrix1, aMatrix2, aMatrix3) * vec4(p, 1.0);
    vUv = aUv / 1024.0;
    vLayer = aPos.w;
    vBoard = aPos.xyz;
    vTint = aColor.rgb * aColor.a;
    vLight = aLight.xy;
}
)"},
        // The world program's fragment stage without the fog and the held light, which model
        // meshes are drawn without: the same colour. A layer raised by 2048 (kModelLevelZero) is
        // read at its full-size level, and only within the item board's box (x and y 0 to 1024,
        // z 480 to 544, in 1/1024 block: kModelBoardBack to kModelBoardFront), so that a joined
        // side drawn as one triangle whose legs run past its rectangle shows the rectangle.
        {"model", GL_FRAGMENT_SHADER, true, joined({R"(// vk: model.frag
in vec2 vUv;
flat in float vLayer;
in vec3 vTint;
in vec2 vLight;
in vec3 vBoard;
uniform sampler2DArray uTex;
uniform float uAlphaCut;
uniform float uGamma;
uniform sampler2D uLightmap;
out vec4 fragColor;

)", kLightColour, R"(void main() {
    vec4 c;
    if (vLayer >= 2048.0) {
        if (any(lessThan(vBoard, vec3(0.0, 0.0, 480.0))) || any(greaterThan(vBoard, vec3(1024.0, 1024.0, 544.0)))) discard;
        c = textureLod(uTex, vec3(vUv, vLayer - 2048.0), 0.0);
    }
    else c = texture(uTex, vec3(vUv, vLayer));
    if (c.a < uAlphaCut) discard;
    vec3 l = lightColour(vLight.x, vLight.y);
    fragColor = vec4(c.rgb * vTint * l, c.a);
}
)"})},
        // The world's coloured lines and bands (block outline, debug lines, mod shapes): positions
        // relative to the camera, unlit and unfogged.
        {"lines", GL_VERTEX_SHADER, false, R"(// vk: lines.vert
#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    gl_Position = uViewProj * vec4(aPos, 1.0);
    vColor = aColor;
}
)"},
        {"lines", GL_FRAGMENT_SHADER, false, R"(// vk: lines.frag
#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor;
}
)"},
        // The cracks on a block being broken: the crack picture over the block's boxes, blended
        // with the framebuffer by the caller.
        {"cracks", GL_VERTEX_SHADER, false, R"(// vk: cracks.vert
#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
uniform mat4 uViewProj;
out vec2 vUv;
void main() {
    gl_Position = uViewProj * vec4(aPos, 1.0);
    vUv = aUv;
}
)"},
        {"cracks", GL_FRAGMENT_SHADER, false, R"(// vk: cracks.frag
#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTex, vUv);
    if (c.a < 0.01) discard;
    fragColor = c;
}
)"},
        // The world's sprites (clouds, mob shadows, block particles, rain): a picture or a layer
        // of the block texture array, or for layer -2 a soft round spot; lit as full sky light
        // through the light map and fogged by distance. The distance is taken per pixel: a cloud
        // quad spans the whole cloud area, and its corners' distances, interpolated, would fog the
        // clouds right overhead as if they were at the area's edge.
        {"sprite", GL_VERTEX_SHADER, false, R"(// vk: sprite.vert
#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aInfo;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
out vec3 vOffset;
flat out float vLayer;
flat out float vFromBlocks;
void main() {
    gl_Position = uViewProj * vec4(aPos, 1.0);
    vUv = aUv;
    vColor = aColor;
    vOffset = aPos;
    vLayer = aInfo.x;
    vFromBlocks = aInfo.y;
}
)"},
        {"sprite", GL_FRAGMENT_SHADER, false, R"(// vk: sprite.frag
#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec3 vOffset;
flat in float vLayer;
flat in float vFromBlocks;
uniform sampler2D uPicture;
uniform sampler2DArray uPictures;
uniform sampler2D uLightmap;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform float uFullbright;
out vec4 fragColor;
void main() {
    vec3 col;
    float alpha;
    if (vLayer < -1.5) {
        vec2 d = vUv * 2.0 - 1.0;
        alpha = vColor.a * clamp(1.0 - dot(d, d), 0.0, 1.0);
        col = vColor.rgb;
    } else {
        vec4 t = vFromBlocks > 0.5 ? texture(uPictures, vec3(vUv, vLayer)) : texture(uPicture, vUv);
        alpha = t.a * vColor.a;
        col = t.rgb * vColor.rgb;
    }
    if (alpha < 0.02) discard;
    if (uFullbright < 0.5) col *= texture(uLightmap, vec2(15.5 / 16.0, 0.5 / 16.0)).rgb;
    float fog = clamp((length(vOffset) - uFogRange.x) / max(1.0, uFogRange.y - uFogRange.x), 0.0, 1.0);
    fragColor = vec4(mix(col, uFogColor, fog), alpha);
}
)"},
        // One direction of a box blur over a full-screen triangle made from the vertex number.
        // Each linear sample between two texels averages them; half a sample closes the box at
        // +radius, so radius 0 copies the input.
        {"box_blur", GL_VERTEX_SHADER, false, R"(// vk: blur.vert
#version 330 core
out vec2 vUV;
void main() {
    vec2 uv = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    vUV = uv;
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
)"},
        {"box_blur", GL_FRAGMENT_SHADER, false, R"(// vk: blur.frag
#version 330 core
in vec2 vUV;
uniform sampler2D uInput;
uniform vec2 uInSize;
uniform vec2 uBlurDir;
uniform float uRadius;
out vec4 fragColor;
void main() {
    vec2 texel = 1.0 / uInSize;
    vec2 stepUV = texel * uBlurDir;
    vec4 sum = vec4(0.0);
    for (float a = -uRadius + 0.5; a <= uRadius; a += 2.0) sum += texture(uInput, vUV + stepUV * a);
    sum += texture(uInput, vUV + stepUV * uRadius) * 0.5;
    fragColor = sum / (uRadius + 0.5);
}
)"},
        // Far terrain: tiles of 12-byte vertices in cells, grown a little against cracks, their
        // wall feet darkened, cut away under the chunks drawn as chunks (the sea stays, dark),
        // lit as full sky light and fogged towards the horizon.
        {"lod", GL_VERTEX_SHADER, false, R"(// vk: lod.vert
#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uOffset;
uniform float uCell;
// Handed on in three slots: the colour and the distance, the texture and world coordinates, and
// flat the layer (the ground height of a ground quad), a ground quad's bottom and code (-1 for
// any other quad) and the flat-quad flag.
out vec4 vColorDist;
out vec4 vUvXz;
flat out vec4 vGroundFlat;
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
    vColorDist = vec4((face != 0 && !ground && (corner == 0 || corner == 3)) ? rgb * 0.82 : rgb, dist);
    vec3 bytes = floor(aColor.rgb * 255.0 + 0.5);
    vec2 uv;
    if (face == 0) uv = block.xz;
    else if (face == 1 || face == 2) uv = vec2(block.x, -block.y);
    else uv = vec2(block.z, -block.y);
    vUvXz = vec4(uv, p.xz);
    vGroundFlat = vec4(aPos.w, ground ? vec2(bytes.g + bytes.b * 256.0 - 1024.0, bytes.r) : vec2(0.0, -1.0), float((bits >> 5) & 1));
}
)"},
        {"lod", GL_FRAGMENT_SHADER, false, R"(// vk: lod.frag
#version 330 core
in vec4 vColorDist;
in vec4 vUvXz;
flat in vec4 vGroundFlat;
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
    float layer = vGroundFlat.z >= 0.0 ? groundStripe(-vUvXz.y, uGroundLayers0, uGroundLayers1, uGroundLayers2, foot) : vGroundFlat.x;
    // Derivatives and the texel before any branch.
    float margin = 1.5 * max(fwidth(vUvXz.z), fwidth(vUvXz.w));
    vec4 t = texture(uTex, vec3(vUvXz.xy, layer), flatQuad ? 8.0 : -1.0);
    vec2 inChunks = (vUvXz.zw - uHoleOrigin) / 16.0;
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
    float d = max(0.0, vColorDist.w - uFogRange.x);
    float span = max(1.0, uFogRange.y - uFogRange.x);
    float n = clamp(d / span, 0.0, 1.0);
    float fog = 1.0 - exp(-3.5 * n * n);
    float env = clamp((vColorDist.w - uEnvFog.x) / max(1.0, uEnvFog.y - uEnvFog.x), 0.0, 1.0);
    fog = max(fog, env);
    vec3 col = rgb * vColorDist.rgb * foot;
    if (t.a > 0.25 && t.a < 0.85) {
        float k = clamp(vColorDist.w / max(100.0, uFogRange.y), 0.0, 1.0);
        col = mix(col, uFogColor, 0.35 * k * k * k);
    }
    vec3 lit = col * light;
    if (under) lit = vec3(0.065);
    else if (atTheEdge && flatQuad) lit = mix(vec3(0.065), lit, 0.5);
    fragColor = vec4(mix(lit, uFogColor, fog), 1.0);
}
)"},
        // Entity models (the "mob" program; the player body compiles the same two sources as
        // "player_body"): camera-relative positions, the skin texel times tint and face shade,
        // the red hurt mix, then the light colour. Texels below alpha 0.1 are dropped.
        {"mob", GL_VERTEX_SHADER, false, R"(// vk: entity.vert
#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in float aShade;
uniform mat4 uProj;
out vec2 vUv;
out float vShade;
void main() {
    gl_Position = uProj * vec4(aPos, 1.0);
    vUv = aUv;
    vShade = aShade;
}
)"},
        {"mob", GL_FRAGMENT_SHADER, false, R"(// vk: entity.frag
#version 330 core
in vec2 vUv;
in float vShade;
uniform sampler2D uSkin;
uniform vec3 uLight;
uniform vec3 uTint;
uniform float uHurt;
out vec4 fragColor;
void main() {
    vec4 colour = texture(uSkin, vUv);
    if (colour.a < 0.1) discard;
    vec3 lit = colour.rgb * uTint * vShade;
    lit = 0.3 * uHurt * vec3(1.0, 0.0, 0.0) + (1.0 - 0.3 * uHurt) * lit;
    fragColor = vec4(lit * uLight, 1.0);
}
)"},
        // The first-person arm (the "hand" program): view-space positions, the skin texel times
        // its face shade and the light colour; texels below alpha 0.1 are dropped.
        {"hand", GL_VERTEX_SHADER, false, R"(// vk: arm.vert
#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in float aShade;
uniform mat4 uProj;
out vec2 vUv;
out float vShade;
void main() {
    gl_Position = uProj * vec4(aPos, 1.0);
    vUv = aUv;
    vShade = aShade;
}
)"},
        {"hand", GL_FRAGMENT_SHADER, false, R"(// vk: arm.frag
#version 330 core
in vec2 vUv;
in float vShade;
uniform sampler2D uSkin;
uniform vec3 uLight;
out vec4 fragColor;
void main() {
    vec4 c = texture(uSkin, vUv);
    if (c.a < 0.1) discard;
    fragColor = vec4(c.rgb * vShade * uLight, 1.0);
}
)"},
    };
    return sources;
}

}  // namespace

std::span<const ShaderSource> shaderSources() { return table(); }

const char* shaderSource(std::string_view program, GLenum stage) {
    for (const ShaderSource& source : table())
        if (program == source.program && stage == source.stage) return source.text;
    throw std::logic_error("no shader source for " + std::string(program));
}

}  // namespace drovik
