#pragma once
// A block of zeroed memory for large tables that are mostly empty and built often (a mapper
// chip's address maps, built once per plug-in trial load), taken the cheapest way the build's
// allocator allows (see the source).

#include <cstddef>

namespace velbra::platform {

class ZeroedPages {
 public:
  ZeroedPages() = default;
  // Throws std::bad_alloc when the system refuses the mapping.
  explicit ZeroedPages(std::size_t bytes);
  ~ZeroedPages();
  ZeroedPages(ZeroedPages&& other) noexcept;
  ZeroedPages& operator=(ZeroedPages&& other) noexcept;
  ZeroedPages(const ZeroedPages&) = delete;
  ZeroedPages& operator=(const ZeroedPages&) = delete;

  void* data() const noexcept { return data_; }

 private:
  void release() noexcept;
  void* data_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace velbra::platform
