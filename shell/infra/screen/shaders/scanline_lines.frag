#version 330 core
// The scanline program's first pass, one texel per picture column and frame line: the line's
// colour with the horizontal blur and the aperture mask in rgb, the luma guard's share of its
// luma in a. All of it depends on the column and the line only, so the window's pixels read it
// once each instead of working it out three times a line. Presets without blur or without mask
// use builds with NO_BLUR or NO_MASK defined, which skip that part's reads and arithmetic (llvmpipe
// would run both sides of a branch on the uniforms).
in vec2 uv;
out vec4 color;
// The frame through the effect's sampler (the centre tap) and through the bilinear one (the
// blur's side taps).
uniform sampler2D screenTexture;
uniform sampler2D sideTexture;
// [0] frame width, height, strength, exponent; [1] blur, brightness, green, fade;
// [2] picture width, mask, luma guard, 0.
uniform vec4 scanParams[3];
const vec3 kLuma = vec3(0.299, 0.587, 0.114);
void main() {
    float frameWidth = scanParams[0].x;
    float blur = scanParams[1].x;
    float fade = scanParams[1].w;
    float pictureWidth = scanParams[2].x;
    float mask = scanParams[2].y;
    float lumaGuard = scanParams[2].z;

    // uv.y is the line's centre: the target has one row per frame line.
    vec3 centre = texture(screenTexture, uv).rgb;
#ifdef NO_BLUR
    vec3 c = centre;
#else
    float h = 0.5 / frameWidth;
    vec3 sides = 0.5 * (texture(sideTexture, vec2(uv.x - h, uv.y)).rgb +
                        texture(sideTexture, vec2(uv.x + h, uv.y)).rgb);
    vec3 c = centre + blur * (0.5 * (sides + centre) - centre);
#endif

#ifdef NO_MASK
    color = vec4(c, lumaGuard * dot(c, kLuma));
#else
    float t = fract(uv.x * pictureWidth / 3.0);
    vec3 aperture;
    for (int k = 0; k < 3; ++k) {
        aperture[k] = abs(3.0 * t - (float(k) + 0.5)) <= 0.5 ? 1.0 : 1.0 - mask * fade;
    }
    color = vec4(c * aperture, lumaGuard * dot(c, kLuma));
#endif
}
