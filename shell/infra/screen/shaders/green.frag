#version 330 core
// A green monochrome monitor.
in vec2 uv;
out vec4 color;
uniform sampler2D screenTexture;
void main() {
    float luma = dot(texture(screenTexture, uv).rgb, vec3(0.299, 0.587, 0.114));
    color = vec4(0.2 * luma, luma, 0.25 * luma, 1.0);
}
