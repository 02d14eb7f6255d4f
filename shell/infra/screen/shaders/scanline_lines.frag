#version 330 core
// The scanline program's first pass for presets with blur, one texel per picture column and
// frame line: the line's colour with the horizontal blur, worked out once there rather than
// three times a line in the window.
in vec2 uv;
out vec4 color;
// The frame through the effect's sampler (the centre tap) and through the bilinear one (the
// blur's side taps).
uniform sampler2D screenTexture;
uniform sampler2D sideTexture;
// [0] frame width, height, strength, exponent; [1] blur, brightness, green, fade;
// [2] picture width, mask, luma guard, 0.
uniform vec4 scanParams[3];
void main() {
    float frameWidth = scanParams[0].x;
    float blur = scanParams[1].x;
    // uv.y is the line's centre: the target has one row per frame line.
    vec3 centre = texture(screenTexture, uv).rgb;
    float h = 0.5 / frameWidth;
    vec3 sides = 0.5 * (texture(sideTexture, vec2(uv.x - h, uv.y)).rgb +
                        texture(sideTexture, vec2(uv.x + h, uv.y)).rgb);
    color = vec4(centre + blur * (0.5 * (sides + centre) - centre), 1.0);
}
