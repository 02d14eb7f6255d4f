#pragma once
// Toolkit-internal: the window's GL context and the two textures it composites
// (opaque content, then the premultiplied popup layer).
#include <SDL.h>

#include <cstdint>

namespace lumet::ui {

class GlCompositor {
public:
    // False when the context or the program cannot be made.
    bool create(SDL_Window* window);
    void destroy();
    ~GlCompositor() { destroy(); }

    // Rows of 4 x width bytes with the given stride, BGRA premultiplied.
    void present(const std::uint8_t* content, int contentStride, const std::uint8_t* layer, int layerStride, int width,
                 int height);

private:
    void upload(unsigned texture, const std::uint8_t* pixels, int stride, int width, int height, int& w, int& h);

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    unsigned program_ = 0;
    unsigned vao_ = 0;
    unsigned textures_[2] = {0, 0};
    int sizes_[2][2] = {{0, 0}, {0, 0}};
};

}  // namespace lumet::ui
