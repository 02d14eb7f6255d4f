#pragma once
// A fresh library root in the temporary folder, with helpers to lay out files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "text_files.hpp"

namespace velbra::testsupport {

class LibraryFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::filesystem::temp_directory_path() /
            ("velbra-library-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_ / "root");
  }
  void TearDown() override { std::filesystem::remove_all(base_); }

  std::string root() const { return (base_ / "root").string(); }
  std::filesystem::path at(const std::string& relative) const { return base_ / "root" / relative; }
  std::filesystem::path outside(const std::string& relative) const {
    return base_ / "outside" / relative;
  }
  void file(const std::string& relative, const std::string& text = "x") const {
    writeText(at(relative), text);
  }
  void sized(const std::filesystem::path& path, std::uintmax_t size) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, size);
  }
  void folder(const std::string& relative) const {
    std::filesystem::create_directories(at(relative));
  }

  std::filesystem::path base_;
};

}  // namespace velbra::testsupport
