#version 330 core
// The picture without effect, and the overlay bitmap: alpha passes through for the blend.
in vec2 uv;
out vec4 color;
uniform sampler2D screenTexture;
void main() {
    color = texture(screenTexture, uv);
}
