#version 450
// sky.frag: the Vulkan twin of the GL fragment shader of the sky (its plain uniforms in one block).
layout(std140, set = 0, binding = 0) uniform Block {
    vec3 uForward;
    vec3 uRight;
    vec3 uUp;
    vec2 uTan;
    vec3 uHorizon;
    vec3 uZenith;
    vec3 uSunDir;
    vec2 uAngle;
    float uStars;
    vec4 uGlow;
    float uMoon;
} u;
layout(set = 1, binding = 0) uniform sampler2D uCelestial;
layout(location = 0) in vec2 vNdc;
layout(location = 0) out vec4 frag;
float hash(vec3 p) {
    p = fract(p * 0.1031);
    p = p + dot(p, p.zyx + 31.32);
    return fract((p.x + p.y) * p.z);
}
void main() {
    vec3 d = normalize(u.uForward + u.uRight * (vNdc.x * u.uTan.x) + u.uUp * (vNdc.y * u.uTan.y));
    vec3 colour = mix(u.uHorizon, u.uZenith, pow(clamp(d.y, 0.0, 1.0), 0.55));
    if (u.uStars > 0.0 && d.y > -0.02) {
        vec3 r = vec3(d.x * u.uAngle.y + d.y * u.uAngle.x, -d.x * u.uAngle.x + d.y * u.uAngle.y, d.z);
        float h = hash(floor(r * 160.0));
        if (h > 0.9955) colour += vec3(clamp(u.uStars * 2.0 * (0.7 + 0.3 * fract(h * 531.0)), 0.0, 1.0));
    }
    if (length(u.uSunDir) > 0.5) {
        vec3 hs = vec3(u.uSunDir.x, 0.0, u.uSunDir.z);
        float hl = length(hs);
        if (u.uGlow.a > 0.0 && hl > 0.0001) {
            vec3 s = hs / hl;
            float ds = dot(d, s);
            if (ds > 0.05) {
                vec3 pv = cross(vec3(0.0, 1.0, 0.0), s);
                vec2 q = vec2(dot(d, pv), d.y) * (100.0 / ds);
                float k = clamp(1.0 - length(q) / 120.0, 0.0, 1.0);
                colour = mix(colour, u.uGlow.rgb, u.uGlow.a * k);
            }
        }
        vec3 across = vec3(0.0, 0.0, 1.0);
        float toSun = dot(d, u.uSunDir);
        if (toSun > 0.0) {
            vec2 q = vec2(dot(d, across), dot(d, cross(across, u.uSunDir))) * (100.0 / toSun) / 30.0;
            if (abs(q.x) < 1.0 && abs(q.y) < 1.0) {
                vec4 texel = textureLod(uCelestial, vec2(q.x * 0.5 + 0.5, (q.y * 0.5 + 0.5) / 9.0), 0.0);
                colour += texel.rgb * texel.a;
            }
        }
        float toMoon = -toSun;
        if (toMoon > 0.0) {
            vec2 q = vec2(dot(d, across), dot(d, cross(across, -u.uSunDir))) * (100.0 / toMoon) / 20.0;
            if (abs(q.x) < 1.0 && abs(q.y) < 1.0) {
                vec4 texel = textureLod(uCelestial, vec2(0.5 - q.x * 0.5, (0.5 - q.y * 0.5 + 1.0 + u.uMoon) / 9.0), 0.0);
                colour += texel.rgb * texel.a;
            }
        }
    }
    frag = vec4(colour, 1.0);
}
