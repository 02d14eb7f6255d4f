#version 330 core
// The scanline program's first pass, one texel per picture column and visible frame line: the
// line's colour (with the horizontal blur when BLUR is defined, else read through the frame's
// sampler) through the aperture mask, and its luma before the mask in alpha.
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
    // The four texels around the column: the centre and the side taps half a texel either side
    // are the bilinear reads of their pairs (the sampler clamps to the edge), and three filtered
    // reads cost llvmpipe more than four plain ones.
    float texel = 1.0 / frameWidth;
    float at = uv.x * frameWidth - 0.5;
    float left = floor(at);
    float t = at - left;
    float u = (left - 0.5) * texel;
    vec3 a = texture(screenTexture, vec2(u, uv.y)).rgb;
    vec3 b = texture(screenTexture, vec2(u + texel, uv.y)).rgb;
    vec3 c = texture(screenTexture, vec2(u + 2.0 * texel, uv.y)).rgb;
    vec3 d = texture(screenTexture, vec2(u + 3.0 * texel, uv.y)).rgb;
    vec3 centre = mix(b, c, t);
    bool late = t >= 0.5;
    vec3 before = late ? mix(b, c, t - 0.5) : mix(a, b, t + 0.5);
    vec3 after = late ? mix(c, d, t - 0.5) : mix(b, c, t + 0.5);
    vec3 sides = 0.5 * (before + after);
    vec3 rgb = centre + blur * (0.5 * (sides + centre) - centre);
#else
    vec3 rgb = texture(screenTexture, uv).rgb;
#endif
    float luma = dot(rgb, kLuma);
    float mask = scanParams[2].y * scanParams[1].w;
    if (mask != 0.0) {
        // Each picture column passes one channel of three whole, the others less.
        float m = fract(uv.x * scanParams[2].x / 3.0);
        vec3 open = step(abs(3.0 * m - vec3(0.5, 1.5, 2.5)), vec3(0.5));
        rgb = rgb * (1.0 - mask * (1.0 - open));
    }
    color = vec4(rgb, luma);
}
