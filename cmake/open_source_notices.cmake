# The open-source notices, from one data file: the resource archive's THIRD_PARTY_NOTICES.txt and
# the program's notices table. The table belongs to velbra_shell_bootstrap in every tree, the
# ThreadSanitizer tree's too (which packs no archive): the start-up code in that library reads
# it, and a library without it linked only where the linker happened not to pull the start-up in.
set(velbra_resource_dir "${CMAKE_BINARY_DIR}/generated/resources")
file(MAKE_DIRECTORY "${velbra_resource_dir}")
set(velbra_notices_table "${CMAKE_SOURCE_DIR}/resources/notices/notices.json")
set(velbra_notices_text "${velbra_resource_dir}/THIRD_PARTY_NOTICES.txt")
set(velbra_notices_source "${velbra_resource_dir}/open_source_notices_table.cpp")
file(GLOB velbra_notice_licences CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/notices/licenses/*")
file(READ "${velbra_notices_table}" velbra_notices_json)
string(JSON velbra_notice_count LENGTH "${velbra_notices_json}" notices)
set(velbra_notice_inputs)
math(EXPR velbra_notice_last "${velbra_notice_count} - 1")
foreach(row RANGE ${velbra_notice_last})
  string(JSON files_count LENGTH "${velbra_notices_json}" notices ${row} licenseFiles)
  math(EXPR files_last "${files_count} - 1")
  foreach(index RANGE ${files_last})
    string(JSON licence GET "${velbra_notices_json}" notices ${row} licenseFiles ${index})
    if(NOT IS_ABSOLUTE "${licence}")
      set(licence "${CMAKE_SOURCE_DIR}/${licence}")
    endif()
    list(APPEND velbra_notice_inputs "${licence}")
  endforeach()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${velbra_notices_table}")
add_custom_command(
  OUTPUT "${velbra_notices_text}" "${velbra_notices_source}"
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/scripts/gen-notices.py" "${CMAKE_SOURCE_DIR}"
          "${velbra_notices_table}" "${velbra_notices_text}" "${velbra_notices_source}"
  DEPENDS "${velbra_notices_table}" ${velbra_notice_inputs} "${CMAKE_SOURCE_DIR}/scripts/gen-notices.py"
  COMMENT "Writing the open-source notices"
  VERBATIM)
add_custom_target(velbra_notices DEPENDS "${velbra_notices_text}" "${velbra_notices_source}")
target_sources(velbra_shell_bootstrap PRIVATE "${velbra_notices_source}")
add_dependencies(velbra_shell_bootstrap velbra_notices)
