#pragma once
// The refusal of a file name, word for word, as the debug-file and screenshot tests expect it.

#include <string>

namespace velbra::outputtest {

inline const std::string kInvalidName =
    "output.invalidFileName "
    "文件名只能含字母、数字、点、下划线、短横线与空格，不能含目录，不能以点或空格开头与结尾";

}  // namespace velbra::outputtest
