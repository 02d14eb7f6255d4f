#version 330 core
// Scanlines that darken between source lines, a horizontal blur, an aperture mask and a
// brightness lift; all but the blur fade in from 1x to 3x the source lines. The blur and the
// mask come from the first pass (one texel per picture column and line), the darkening and
// the lift from one texel per picture row: two reads a pixel, each of a whole texel by its
// number (a filtered read works its texel out of the coordinate first).
in vec2 uv;
out vec4 color;
// The first pass: colour with blur and mask, and the luma guard's share of its luma.
uniform sampler2D screenTexture;
// Per picture row: the lift where the row is not darkened and where it is (r, g).
uniform sampler2D rowTexture;
// [0] the picture's left edge and top edge in framebuffer pixels (GL's y, from the bottom),
// green, 0.
uniform vec4 rowParams;
const vec3 kLuma = vec3(0.299, 0.587, 0.114);
void main() {
    int column = int(gl_FragCoord.x - rowParams.x);
    int row = int(rowParams.y - gl_FragCoord.y);
    int lines = textureSize(screenTexture, 0).y;
    int at = clamp(int(uv.y * float(lines)), 0, lines - 1);
    vec4 line = texelFetch(screenTexture, ivec2(column, at), 0);
    vec2 lift = texelFetch(rowTexture, ivec2(0, row), 0).rg;
    // c (1 - dark (1 - guard luma)) brightness, with the row's part worked out beforehand.
    vec3 c = clamp(line.rgb * (lift.r + lift.g * line.a), 0.0, 1.0);
    c = c + rowParams.z * (dot(c, kLuma) * vec3(0.2, 1.0, 0.25) - c);
    color = vec4(c, 1.0);
}
