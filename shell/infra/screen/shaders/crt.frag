#version 330 core
// A CRT after the CRT-Geom model: the picture on a sphere (curved, effect 5) or flat (effect 6),
// a Lanczos2 filter along each line, Gaussian-like beams across two lines, a dot mask. Built
// twice: with FLAT_LINES defined it is the flat picture, which meets one column of the line
// pass's texture per window pixel and so reads its lines filtered already; without, it filters
// them itself. (llvmpipe runs both sides of a branch, so the two are not one program.)
// Origin: CRT-Geom (credited with its licence in the open-source notices)
in vec2 uv;
out vec4 color;
uniform sampler2D screenTexture;
#ifdef FLAT_LINES
// The frame's lines in linear light filtered along x, one texel per picture column.
uniform sampler2D lineTexture;
#endif
// [0] frame width, height, filter width, picture width; [1] vTop, v span, interlace, curvature;
// [2] aspect x, aspect y, stretch x, stretch y; [3] stretch scale, green, 0, 0.
uniform vec4 crtParams[4];

const float R = 2.0;
const float d = 1.6;
const vec2 ts = vec2(0.001);
const vec2 tc = vec2(1.001);
const float PI = 3.141592653589793;
const vec3 kLuma = vec3(0.299, 0.587, 0.114);

// screenTexture holds the frame in linear light already (each channel to the power 2.4).
vec3 linearTexel(vec2 p) {
    return textureLod(screenTexture, p, 0.0).rgb;
}

// One line's beam profile for a colour: exp(-(s / 0.3 / sqrt(wid / 2))^wid) scaled, wid = 2 + 2c^4,
// split into what the colour alone gives (once a line) and what the distance adds (once a beam).
struct Beam {
    vec3 wid;
    vec3 offset;
    vec3 scale;
};

Beam beamOf(vec3 c) {
    vec3 c2 = c * c;
    vec3 wid = 2.0 + 2.0 * c2 * c2;
    Beam b;
    b.wid = wid;
    b.offset = wid * (-0.5 * log2(0.5 * wid) - log2(0.3));
    b.scale = 1.4 / 3.0 / (0.6 + 0.2 * wid);
    return b;
}

vec3 beam(float s, Beam b) {
    return exp2(-1.4426950408889634 * exp2(b.wid * log2(max(s, 1e-20)) + b.offset));
}

void main() {
    vec2 frame = crtParams[0].xy;
    float g = crtParams[0].z;
    float pictureWidth = crtParams[0].w;
    float vTop = crtParams[1].x;
    float vSpan = crtParams[1].y;
    float interlace = crtParams[1].z;
    vec2 aspect = crtParams[2].xy;
    vec2 stretch = crtParams[2].zw;
    float stretchScale = crtParams[3].x;
    float green = crtParams[3].y;

    vec2 xy = vec2(uv.x, (uv.y - vTop) / vSpan);
    float corner = 1.0;
#ifndef FLAT_LINES
    if (crtParams[1].w > 0.5) {
        xy = (xy - 0.5) * aspect * stretchScale + stretch;
        float qa = dot(xy, xy) + d * d;
        float qb = 2.0 * (R * (dot(xy, ts) - d * tc.x * tc.y) - d * d);
        float qc = d * d + 2.0 * R * d * tc.x * tc.y;
        float t = (-qb - sqrt(qb * qb - 4.0 * qa * qc)) / (2.0 * qa);
        vec2 pt = (t * xy + R * ts) / R;
        vec2 tn = ts / tc;
        vec2 pc = pt / tc;
        float ka = dot(tn, tn) + 1.0;
        float kb = -2.0 * dot(pc, tn);
        float kc = dot(pc, pc) - 1.0;
        float a = (-kb + sqrt(kb * kb - 4.0 * ka * kc)) / (2.0 * ka);
        vec2 uvs = (pt - a * ts) / tc;
        float r = max(R * acos(a), 0.00001);
        xy = uvs * r / sin(r / R);
        xy = xy / aspect + 0.5;
        vec2 cc = min(xy, 1.0 - xy) * aspect;
        vec2 e = 0.03 - min(cc, vec2(0.03));
        corner = clamp((0.03 - length(e)) * 1000.0, 0.0, 1.0) * 1.0001;
    }
#endif
    vec2 texel = vec2(xy.x, xy.y * vSpan + vTop);

    vec2 stepSize = vec2(1.0, interlace);
    vec2 ratio = (texel * frame - 0.5) / stepSize;
    vec2 f = fract(ratio);
    vec2 base = (floor(ratio) * stepSize + 0.5) / frame;
    vec2 one = stepSize / frame;

    vec3 col, col2;
    vec2 below = base + vec2(0.0, one.y);
#ifndef FLAT_LINES
    {
        // Lanczos2 at the four taps, 2 sin(k) sin(k / 2) / k^2: with a = pi f / 2 the sines are
        // -sin 2a, sin 2a, sin 2a, -sin 2a and cos a, sin a, cos a, sin a, and the common
        // 4 sin a cos a goes with the normalisation.
        vec4 k = PI * vec4(1.0 + f.x, f.x, 1.0 - f.x, 2.0 - f.x);
        k = max(k, vec4(0.00001));
        float a = 0.5 * k.y;
        vec4 w = vec4(-cos(a), sin(a), cos(a), -sin(a)) / (k * k);
        w = w / dot(w, vec4(1.0));

        col = clamp(w.x * linearTexel(base + vec2(-one.x, 0.0)) + w.y * linearTexel(base) +
                    w.z * linearTexel(base + vec2(one.x, 0.0)) + w.w * linearTexel(base + vec2(2.0 * one.x, 0.0)),
                    0.0, 1.0);
        col2 = clamp(w.x * linearTexel(below + vec2(-one.x, 0.0)) + w.y * linearTexel(below) +
                     w.z * linearTexel(below + vec2(one.x, 0.0)) + w.w * linearTexel(below + vec2(2.0 * one.x, 0.0)),
                     0.0, 1.0);
    }
#else
    col = textureLod(lineTexture, vec2(texel.x, base.y), 0.0).rgb;
    col2 = textureLod(lineTexture, vec2(texel.x, below.y), 0.0).rgb;
#endif

    Beam b1 = beamOf(col);
    Beam b2 = beamOf(col2);
    vec3 w1 = b1.scale * (beam(f.y, b1) + beam(abs(f.y + g / 3.0), b1) + beam(abs(f.y - g / 3.0), b1));
    vec3 w2 = b2.scale * (beam(1.0 - f.y, b2) + beam(abs(1.0 - (f.y + g / 3.0)), b2) +
                          beam(abs(1.0 - (f.y - g / 3.0)), b2));
    vec3 m = (col * w1 + col2 * w2) * corner;

    float dotColumn = floor(mod(uv.x * pictureWidth, 2.0));
    m = m * (dotColumn < 0.5 ? vec3(1.0, 0.7, 1.0) : vec3(0.7, 1.0, 0.7));

    // The bound keeps the square root real where bright beams overlap past 2.
    vec3 c = sqrt(m) + 1.056805 * (sqrt(max(1.0 - (m - 1.0) * (m - 1.0), 0.0)) - sqrt(m));
    c = c + green * (dot(c, kLuma) * vec3(0.2, 1.0, 0.25) - c);
    color = vec4(clamp(c, 0.0, 1.0), 1.0);
}
