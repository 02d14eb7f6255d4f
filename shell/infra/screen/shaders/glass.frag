#version 330 core
// Frosted glass: a 17-tap blur of the picture inside a rounded panel.
in vec2 uv;
out vec4 color;
uniform sampler2D screenTexture;
// [0] step x, step y, texture origin x, y (window pixels); [1] texture size in window pixels,
// panel centre; [2] panel half size less the radius, radius, 0; [3] green, 0, 0, 0.
uniform vec4 glassParams[4];
const vec3 kLuma = vec3(0.299, 0.587, 0.114);
vec3 tap(vec2 offset) {
    return texture(screenTexture, uv + offset).rgb;
}
void main() {
    vec2 p = uv * glassParams[1].xy + glassParams[0].zw;
    vec2 q = max(abs(p - glassParams[1].zw) - glassParams[2].xy, 0.0);
    if (glassParams[2].z - length(q) < 0.0) discard;

    float sx = glassParams[0].x;
    float sy = glassParams[0].y;
    vec3 sum = 4.0 * tap(vec2(0.0));
    sum += 2.0 * (tap(vec2(sx, 0.0)) + tap(vec2(-sx, 0.0)) + tap(vec2(0.0, sy)) + tap(vec2(0.0, -sy)));
    vec2 d1 = 0.7071 * vec2(sx, sy);
    sum += 2.0 * (tap(d1) + tap(-d1) + tap(vec2(d1.x, -d1.y)) + tap(vec2(-d1.x, d1.y)));
    sum += tap(vec2(2.0 * sx, 0.0)) + tap(vec2(-2.0 * sx, 0.0)) + tap(vec2(0.0, 2.0 * sy)) + tap(vec2(0.0, -2.0 * sy));
    vec2 d2 = 1.4142 * vec2(sx, sy);
    sum += tap(d2) + tap(-d2) + tap(vec2(d2.x, -d2.y)) + tap(vec2(-d2.x, d2.y));
    vec3 c = sum / 28.0;
    c = c + glassParams[3].x * (dot(c, kLuma) * vec3(0.2, 1.0, 0.25) - c);
    color = vec4(c, 1.0);
}
