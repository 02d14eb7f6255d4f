# The maker's facts on the About page are settings of the build, as the update server is: a build
# that names no address shows no link for it. Only the author has a value by default.
set(VELBRA_MAKER_AUTHOR "Velbra 开发组" CACHE STRING "The maker's name on the About page")
set(VELBRA_MAKER_EMAIL "" CACHE STRING "The maker's e-mail address on the About page, empty for none")
set(VELBRA_MAKER_QQ "" CACHE STRING "The maker's QQ number on the About page, empty for none")
set(VELBRA_HOME_URL "" CACHE STRING "The maker's home page (About: 主页地址), empty for none")
set(VELBRA_PROJECT_URL "" CACHE STRING "The project page (About: 项目地址), empty for none")
set(VELBRA_ISSUES_URL "" CACHE STRING "The issue tracker (About: 问题反馈), empty for none")
set(velbra_maker_facts "${CMAKE_BINARY_DIR}/generated/shell_logic/maker_facts.cpp")
set(velbra_maker_lines "")
foreach(setting AUTHOR EMAIL QQ)
  string(REPLACE "\\" "\\\\" value "${VELBRA_MAKER_${setting}}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(APPEND velbra_maker_lines "  facts.${setting} = \"${value}\";\n")
endforeach()
foreach(setting HOME PROJECT ISSUES)
  string(REPLACE "\\" "\\\\" value "${VELBRA_${setting}_URL}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(APPEND velbra_maker_lines "  facts.${setting} = \"${value}\";\n")
endforeach()
string(REPLACE "facts.AUTHOR" "facts.author" velbra_maker_lines "${velbra_maker_lines}")
string(REPLACE "facts.EMAIL" "facts.email" velbra_maker_lines "${velbra_maker_lines}")
string(REPLACE "facts.QQ" "facts.qq" velbra_maker_lines "${velbra_maker_lines}")
string(REPLACE "facts.HOME" "facts.homeUrl" velbra_maker_lines "${velbra_maker_lines}")
string(REPLACE "facts.PROJECT" "facts.projectUrl" velbra_maker_lines "${velbra_maker_lines}")
string(REPLACE "facts.ISSUES" "facts.issuesUrl" velbra_maker_lines "${velbra_maker_lines}")
file(CONFIGURE OUTPUT "${velbra_maker_facts}" CONTENT
"// Generated at configure time from the build's VELBRA_MAKER_* and VELBRA_*_URL settings.
#include \"velbra/shell/logic/system/about_controller.hpp\"

namespace velbra::win32::logic {

MakerFacts buildMakerFacts() {
  MakerFacts facts;
@velbra_maker_lines@  return facts;
}

}  // namespace velbra::win32::logic
" @ONLY)
target_sources(velbra_shell_logic PRIVATE "${velbra_maker_facts}")
