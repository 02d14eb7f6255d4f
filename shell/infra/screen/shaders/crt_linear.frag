#version 330 core
// The CRT program's input in linear light: each texel of the frame with its colour channels raised
// to the input gamma 2.4, drawn once per frame texel into a float texture. The CRT program reads
// eight of these per window pixel; raising them there cost most of its time.
in vec2 uv;
out vec4 color;
uniform sampler2D screenTexture;
void main() {
    color = vec4(pow(textureLod(screenTexture, uv, 0.0).rgb, vec3(2.4)), 1.0);
}
