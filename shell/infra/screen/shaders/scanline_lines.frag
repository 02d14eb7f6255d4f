#version 330 core
// The scanline program's first pass, one texel per picture column and visible frame line: the
// line's colour (with the horizontal blur when BLUR is defined, else read through the frame's
// sampler), through the aperture mask with APERTURE, and its luma before the mask in alpha.
in vec2 uv;
out vec4 color;
// The frame; read with the nearest texel for the blur.
uniform sampler2D screenTexture;
// [0] frame width, height, strength, exponent; [1] blur, brightness, green, fade;
// [2] picture width, mask, luma guard, 0.
uniform vec4 scanParams[3];
const vec3 kLuma = vec3(0.299, 0.587, 0.114);
void main() {
#ifdef BLUR
    float frameWidth = scanParams[0].x;
    float blur = scanParams[1].x;
    // The line bilinear at x, blended with its reads half a texel either side: (1 - blur / 2)
    // f(x) + blur / 4 (f(x - 1/2) + f(x + 1/2)). That touches only the texel under x and its two
    // neighbours, with weights from x's place f in its texel.
    float x = uv.x * frameWidth;
    float texel = 1.0 / frameWidth;
    float f = fract(x);
    float u = (x - f - 0.5) * texel;
    vec3 before = texture(screenTexture, vec2(u, uv.y)).rgb;
    vec3 under = texture(screenTexture, vec2(u + texel, uv.y)).rgb;
    vec3 after = texture(screenTexture, vec2(u + 2.0 * texel, uv.y)).rgb;
    float centre = 1.0 - 0.5 * blur, side = 0.25 * blur;
    float toBefore = side * (1.0 - f) + centre * max(0.5 - f, 0.0);
    float toAfter = side * f + centre * max(f - 0.5, 0.0);
    vec3 rgb = under + toBefore * (before - under) + toAfter * (after - under);
#else
    vec3 rgb = texture(screenTexture, uv).rgb;
#endif
    float luma = dot(rgb, kLuma);
#ifdef APERTURE
    // Each picture column passes one channel of three whole, the others less.
    float m = fract(uv.x * scanParams[2].x / 3.0);
    vec3 open = step(abs(3.0 * m - vec3(0.5, 1.5, 2.5)), vec3(0.5));
    rgb = rgb * (1.0 - scanParams[2].y * scanParams[1].w * (1.0 - open));
#endif
    color = vec4(rgb, luma);
}
