#version 330 core
// The scanline program's first pass for presets with blur, one texel per picture column and
// frame line: the line's colour with the horizontal blur, worked out once there rather than
// three times a line in the window.
in vec2 uv;
out vec4 color;
// The frame, read by texel number.
uniform sampler2D screenTexture;
// [0] frame width, height, strength, exponent; [1] blur, brightness, green, fade;
// [2] picture width, mask, luma guard, 0.
uniform vec4 scanParams[3];
void main() {
    float frameWidth = scanParams[0].x;
    float blur = scanParams[1].x;
    // The four texels around the column, read by number: the centre and the side taps half a
    // texel either side are the bilinear reads of their pairs (clamped to the edge), and three
    // filtered reads cost llvmpipe more than four plain ones.
    ivec2 size = textureSize(screenTexture, 0);
    float at = uv.x * frameWidth - 0.5;
    float left = floor(at);
    float t = at - left;
    int i = int(left), y = min(int(uv.y * float(size.y)), size.y - 1), last = size.x - 1;
    vec3 a = texelFetch(screenTexture, ivec2(clamp(i - 1, 0, last), y), 0).rgb;
    vec3 b = texelFetch(screenTexture, ivec2(clamp(i, 0, last), y), 0).rgb;
    vec3 c = texelFetch(screenTexture, ivec2(clamp(i + 1, 0, last), y), 0).rgb;
    vec3 d = texelFetch(screenTexture, ivec2(clamp(i + 2, 0, last), y), 0).rgb;
    vec3 centre = mix(b, c, t);
    bool late = t >= 0.5;
    vec3 before = late ? mix(b, c, t - 0.5) : mix(a, b, t + 0.5);
    vec3 after = late ? mix(c, d, t - 0.5) : mix(b, c, t + 0.5);
    vec3 sides = 0.5 * (before + after);
    color = vec4(centre + blur * (0.5 * (sides + centre) - centre), 1.0);
}
