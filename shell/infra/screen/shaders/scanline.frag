#version 330 core
// Scanlines that darken between source lines, a horizontal blur, an aperture mask and a
// brightness lift; all but the blur fade in from 1x to 3x the source lines. One pass over the
// picture reads one texel a pixel: the frame, or (for presets with blur, or a bilinear read)
// the first pass's lines, one texel per picture column. The darkening comes from the row's place
// in its line as a short polynomial and the mask (built with APERTURE) from the column: a table
// read cost llvmpipe more.
in vec2 uv;
out vec4 color;
// The frame or the first pass's lines, read at the line's centre.
uniform sampler2D screenTexture;
// [0] frame height, strength x fade, brightness, green; [1] the weights of the line's cosine
// term to the powers 1, 1.5 and 2.5 (one of them 1), the luma guard; [2] picture width,
// mask x fade, 1 / frame height, 0.
uniform vec4 rowParams[3];
const vec3 kLuma = vec3(0.299, 0.587, 0.114);
void main() {
    // The line's centre, so that a bilinear read blends along the line only (no division: a
    // vector division is slow on the CPU).
    float lines = uv.y * rowParams[0].x;
    float line = floor(lines);
    vec2 at = vec2(uv.x, (line + 0.5) * rowParams[2].z);
    vec3 rgb = texture(screenTexture, at).rgb;
    float guard = rowParams[1].w * dot(rgb, kLuma);
#ifdef APERTURE
    // Each picture column passes one channel of three whole, the others less.
    float t = fract(uv.x * rowParams[2].x / 3.0);
    vec3 open = step(abs(3.0 * t - vec3(0.5, 1.5, 2.5)), vec3(0.5));
    rgb = rgb * (1.0 - rowParams[2].y * (1.0 - open));
#endif
    // The cosine term (cos 2 pi v h + 1) / 2 is sin^2 (pi u), u the distance from the line's
    // centre in lines (-0.5 to 0.5); sin by its odd series to x^9 (within 4e-6).
    float x = 3.14159265 * (lines - line - 0.5);
    float x2 = x * x;
    float s = x * (1.0 + x2 * (-1.0 / 6.0 + x2 * (1.0 / 120.0 + x2 * (-1.0 / 5040.0 + x2 / 362880.0))));
    float s2 = s * s;
    float s3 = s2 * abs(s);
    float term = dot(rowParams[1].xyz, vec3(s2, s3, s3 * s2));
    float dark = rowParams[0].y * max(term, 0.0001);
    // c (1 - dark (1 - guard luma)) brightness.
    vec3 c = clamp(rgb * (rowParams[0].z * (1.0 - dark + dark * guard)), 0.0, 1.0);
    c = c + rowParams[0].w * (dot(c, kLuma) * vec3(0.2, 1.0, 0.25) - c);
    color = vec4(c, 1.0);
}
