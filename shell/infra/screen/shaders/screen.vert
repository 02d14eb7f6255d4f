#version 330 core
// One quad: clip-space corners with their texture coordinates, passed through, and the place in
// the drawn rectangle (0 to 1 from its top left) for programs that read a table per row.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
out vec2 uv;
out vec2 place;
void main() {
    uv = texcoord;
    place = vec2(position.x, -position.y) * 0.5 + 0.5;
    gl_Position = vec4(position, 0.0, 1.0);
}
