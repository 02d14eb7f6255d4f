#version 330 core
// Scanlines that darken between source lines, with a brightness lift that fades in from 1x to 3x
// the source lines. Each pixel is one read of its colour and one of its row's weights, worked
// out on the CPU once per size and preset: the darkening per pixel cost llvmpipe most of the
// picture's time. The colour is the frame's or, with FROM_LINES, the first pass's (one texel
// per picture column and line, the blur, mask or bilinear read done there, the line's luma in
// alpha). GREEN makes the green screen of it.
in vec2 uv;
in vec2 place;
out vec4 color;
uniform sampler2D screenTexture;
// Per picture row from the top: b (1 - dark) and b dark guard, each as the high and low byte
// of half its value.
uniform sampler2D rowTexture;
const vec3 kLuma = vec3(0.299, 0.587, 0.114);
const vec2 kHalves = vec2(2.0 * 65280.0 / 65535.0, 2.0 * 255.0 / 65535.0);
void main() {
#ifdef FROM_LINES
    vec4 line = texture(screenTexture, place);
    vec3 rgb = line.rgb;
    float luma = line.a;
#else
    vec3 rgb = texture(screenTexture, uv).rgb;
    float luma = dot(rgb, kLuma);
#endif
    vec4 w = texture(rowTexture, place);
    // c (1 - dark (1 - guard luma)) brightness; the framebuffer clamps.
    vec3 c = rgb * (dot(w.rg, kHalves) + dot(w.ba, kHalves) * luma);
#ifdef GREEN
    c = dot(clamp(c, 0.0, 1.0), kLuma) * vec3(0.2, 1.0, 0.25);
#endif
    color = vec4(c, 1.0);
}
