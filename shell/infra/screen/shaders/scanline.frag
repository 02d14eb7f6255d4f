#version 330 core
// Scanlines that darken between source lines, a horizontal blur, an aperture mask and a
// brightness lift; all but the blur fade in from 1x to 3x the source lines. The blur and the
// mask come from the first pass (one texel per picture column and line), the darkening and
// the lift from one texel per picture row: two reads a pixel.
in vec2 uv;
out vec4 color;
// The first pass: colour with blur and mask, and the luma guard's share of its luma.
uniform sampler2D screenTexture;
// Per picture row: the lift where the row is not darkened and where it is (r, g).
uniform sampler2D rowTexture;
// [0] the picture's top v, 1 / its v span, green, 0.
uniform vec4 rowParams;
const vec3 kLuma = vec3(0.299, 0.587, 0.114);
void main() {
    vec4 line = texture(screenTexture, uv);
    vec2 lift = texture(rowTexture, vec2(0.5, (uv.y - rowParams.x) * rowParams.y)).rg;
    // c (1 - dark (1 - guard luma)) brightness, with the row's part worked out beforehand.
    vec3 c = clamp(line.rgb * (lift.r + lift.g * line.a), 0.0, 1.0);
    c = c + rowParams.z * (dot(c, kLuma) * vec3(0.2, 1.0, 0.25) - c);
    color = vec4(c, 1.0);
}
