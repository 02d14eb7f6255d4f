#version 330 core
// The CRT program's first pass: each line of the frame (in linear light) through the Lanczos2
// filter once, at one texel per column of the picture, so the beams read two texels a window
// pixel instead of filtering eight again.
in vec2 uv;
out vec4 color;
uniform sampler2D screenTexture;
// [0] frame width.
uniform vec4 lineParams;

const float PI = 3.141592653589793;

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
    float width = lineParams.x;
    float ratio = uv.x * width - 0.5;
    float f = fract(ratio);
    vec2 base = vec2((floor(ratio) + 0.5) / width, uv.y);
    float one = 1.0 / width;

    // Lanczos2 at the four taps, 2 sin(k) sin(k / 2) / k^2: with a = pi f / 2 the sines are
    // -sin 2a, sin 2a, sin 2a, -sin 2a and cos a, sin a, cos a, sin a, and the common 4 sin a cos a
    // goes with the normalisation.
    vec4 k = PI * vec4(1.0 + f, f, 1.0 - f, 2.0 - f);
    k = max(k, vec4(0.00001));
    float a = 0.5 * k.y;
    vec2 sc = sinCosQuarter(a);
    vec4 w = vec4(-sc.y, sc.x, sc.y, -sc.x) / (k * k);
    w = w / dot(w, vec4(1.0));

    vec3 col = w.x * linearTexel(base + vec2(-one, 0.0)) + w.y * linearTexel(base) +
               w.z * linearTexel(base + vec2(one, 0.0)) + w.w * linearTexel(base + vec2(2.0 * one, 0.0));
    color = vec4(clamp(col, 0.0, 1.0), 1.0);
}
