#define GL_GLEXT_PROTOTYPES 1
#include "sdl/gl_compositor.hpp"

#include <GL/glcorearb.h>

namespace lumet::ui {

namespace {

const char* const kVertex = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 2 - 1), float((gl_VertexID & 2) - 1));
    uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
})";

const char* const kFragment = R"(#version 330 core
in vec2 uv;
out vec4 color;
uniform sampler2D image;
void main() { color = texture(image, uv); })";

GLuint compile(GLenum kind, const char* source) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

bool GlCompositor::create(SDL_Window* window) {
    window_ = window;
    context_ = SDL_GL_CreateContext(window);
    if (!context_) return false;
    SDL_GL_MakeCurrent(window, context_);
    SDL_GL_SetSwapInterval(0);
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertex);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragment);
    if (!vs || !fs) return false;
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) return false;
    glGenVertexArrays(1, &vao_);
    glGenTextures(2, textures_);
    for (GLuint t : textures_) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return true;
}

void GlCompositor::destroy() {
    if (!context_) return;
    SDL_GL_MakeCurrent(window_, context_);
    glDeleteTextures(2, textures_);
    glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    program_ = vao_ = textures_[0] = textures_[1] = 0;
}

void GlCompositor::upload(unsigned texture, const std::uint8_t* pixels, int stride, int width, int height, int& w,
                          int& h) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    if (w != width || h != height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        w = width, h = height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GlCompositor::present(const std::uint8_t* content, int contentStride, const std::uint8_t* layer, int layerStride,
                           int width, int height) {
    if (!context_ || width <= 0 || height <= 0) return;
    SDL_GL_MakeCurrent(window_, context_);
    glViewport(0, 0, width, height);
    glUseProgram(program_);
    glBindVertexArray(vao_);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(glGetUniformLocation(program_, "image"), 0);
    glDisable(GL_BLEND);
    upload(textures_[0], content, contentStride, width, height, sizes_[0][0], sizes_[0][1]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (layer) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        upload(textures_[1], layer, layerStride, width, height, sizes_[1][0], sizes_[1][1]);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisable(GL_BLEND);
    }
    SDL_GL_SwapWindow(window_);
}

}  // namespace lumet::ui
