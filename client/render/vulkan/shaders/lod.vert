#version 450
// lod.vert: the Vulkan twin of the GL vertex shader of far terrain (its plain uniforms in one block).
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
// Handed on in three slots: the colour and the distance, the texture and world coordinates, and
// flat the layer (the ground height of a ground quad), a ground quad's bottom and code (-1 for
// any other quad) and the flat-quad flag.
layout(location = 0) out vec4 vColorDist;
layout(location = 1) out vec4 vUvXz;
layout(location = 2) flat out vec4 vGroundFlat;
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aColor;
void main() {
    vec3 block = vec3(aPos.x * u.uCell, aPos.y, aPos.z * u.uCell);
    vec3 p = block + u.uOffset;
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
    gl_Position = u.uViewProj * vec4(p + offset, 1.0);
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
    // GL clips depth to [-w, w], Vulkan to [0, w].
    gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
}
