#version 330 core
// Scanlines that darken between source lines, a horizontal blur, an aperture mask and a
// brightness lift; all but the blur fade in from 1x to 3x the source lines.
in vec2 uv;
out vec4 color;
uniform sampler2D screenTexture;
// The frame's texels each averaged with their right neighbour (read interpolated).
uniform sampler2D pairTexture;
// [0] frame width, height, strength, exponent; [1] blur, brightness, green, fade;
// [2] picture width, mask, luma guard, 0.
uniform vec4 scanParams[3];
const vec3 kLuma = vec3(0.299, 0.587, 0.114);
void main() {
    vec2 frame = scanParams[0].xy;
    float strength = scanParams[0].z;
    float exponent = scanParams[0].w;
    float blur = scanParams[1].x;
    float brightness = scanParams[1].y;
    float green = scanParams[1].z;
    float fade = scanParams[1].w;
    float pictureWidth = scanParams[2].x;
    float mask = scanParams[2].y;
    float lumaGuard = scanParams[2].z;

    float uL = uv.x - 0.5 / frame.x;
    float y = uv.y * frame.y;
    float vc = (floor(y) + 0.5) / frame.y;
    // 1 on the boundary between two source lines, 0 at a line's centre.
    float s = max(cos(6.283185307179586 * y) * 0.5 + 0.5, 0.0001);
    float dark = pow(s, exponent) * strength * fade;

    // The mean of the reads half a texel left and right, in one read of the pair texture.
    vec3 sides = texture(pairTexture, vec2(uL, vc)).rgb;
    vec3 centre = texture(screenTexture, vec2(uv.x, vc)).rgb;
    vec3 blurred = 0.5 * (sides + centre);
    vec3 c = centre + blur * (blurred - centre);

    c = c * (1.0 - dark * (1.0 - lumaGuard * dot(c, kLuma)));

    float t = fract(uv.x * pictureWidth / 3.0);
    vec3 aperture;
    for (int k = 0; k < 3; ++k) {
        aperture[k] = abs(3.0 * t - (float(k) + 0.5)) <= 0.5 ? 1.0 : 1.0 - mask * fade;
    }
    c = c * aperture;
    c = clamp(c * brightness, 0.0, 1.0);
    c = c + green * (dot(c, kLuma) * vec3(0.2, 1.0, 0.25) - c);
    color = vec4(c, 1.0);
}
