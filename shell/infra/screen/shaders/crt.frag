#version 330 core
// A CRT after the CRT-Geom model: the picture on a sphere (curved, effect 5) or flat (effect 6),
// a Lanczos2 filter along each line, Gaussian-like beams across two lines, a dot mask. Built
// three times: with FLAT_LINES defined it is the flat picture, which meets one column of the line
// pass's texture per window pixel and so reads its lines filtered already; without, it filters
// them itself, at the place on the sphere that the CURVE_MAP build wrote for each window pixel
// once per picture size. (llvmpipe runs both sides of a branch, so they are not one program.)
// The beams' weights come from a table of two cubics per distance from the line, made once per
// filter width: worked out here they cost most of the program's time, read from a table of
// values and distances six reads a pixel.
// Origin: CRT-Geom (credited with its licence in the open-source notices)
in vec2 uv;
out vec4 color;
uniform sampler2D screenTexture;
#ifdef FLAT_LINES
// The frame's lines in linear light filtered along x, one texel per picture column.
uniform sampler2D lineTexture;
#elif !defined(CURVE_MAP)
// Per picture pixel: the point of the frame it shows (x, y) and the rounded corners' cover (z).
uniform sampler2D curveTexture;
#endif
// Per distance from a line, 0 to 1 over the rows' centres, read at the nearest row: the cubic in
// c^4 whose square is a channel's beam weight at that distance (x) and at 1 minus it (y).
uniform sampler2D beamTexture;
const float kBeamTableSize = 256.0;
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
// sin a and cos a for a in [0, pi / 2] by their Taylor series (within 4e-6): llvmpipe's own
// reduce the angle first and cost several times as much.
vec2 sinCosQuarter(float a) {
    float a2 = a * a;
    float s = a * (1.0 + a2 * (-1.0 / 6.0 + a2 * (1.0 / 120.0 + a2 * (-1.0 / 5040.0 + a2 / 362880.0))));
    float c = 1.0 + a2 * (-0.5 + a2 * (1.0 / 24.0 + a2 * (-1.0 / 720.0 + a2 * (1.0 / 40320.0 - a2 / 3628800.0))));
    return vec2(s, c);
}

vec3 linearTexel(vec2 p) {
    return textureLod(screenTexture, p, 0.0).rgb;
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
#ifdef CURVE_MAP
    {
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
    color = vec4(xy, corner, 1.0);
    return;
#elif !defined(FLAT_LINES)
    vec3 curve = textureLod(curveTexture, xy, 0.0).xyz;
    xy = curve.xy;
    corner = curve.z;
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
        vec2 sc = sinCosQuarter(a);
        vec4 w = vec4(-sc.y, sc.x, sc.y, -sc.x) / (k * k);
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

    // The weights at f.y below this line and 1 - f.y above the next: q(u), u = c^4, squared.
    float row = (f.y * (kBeamTableSize - 1.0) + 0.5) / kBeamTableSize;
    vec4 a = textureLod(beamTexture, vec2(0.25, row), 0.0);
    vec4 b = textureLod(beamTexture, vec2(0.75, row), 0.0);
    vec3 u = col * col;
    u = u * u;
    vec3 v = col2 * col2;
    v = v * v;
    vec3 q1 = a.x + u * (a.y + u * (a.z + u * a.w));
    vec3 q2 = b.x + v * (b.y + v * (b.z + v * b.w));
    vec3 m = (col * q1 * q1 + col2 * q2 * q2) * corner;

    float dotColumn = floor(mod(uv.x * pictureWidth, 2.0));
    m = m * (dotColumn < 0.5 ? vec3(1.0, 0.7, 1.0) : vec3(0.7, 1.0, 0.7));

    // The bound keeps the square root real where bright beams overlap past 2.
    vec3 c = sqrt(m) + 1.056805 * (sqrt(max(1.0 - (m - 1.0) * (m - 1.0), 0.0)) - sqrt(m));
    c = c + green * (dot(c, kLuma) * vec3(0.2, 1.0, 0.25) - c);
    color = vec4(clamp(c, 0.0, 1.0), 1.0);
}
