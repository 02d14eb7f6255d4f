# What the program carries inside its file: the resource archive (help site, built-in plug-ins,
# skill package, open-source notices) and the application icon PNGs, as read-only blobs of a
# generated assembly unit (GCC 12 has no #embed). The program links velbra_shell_resources; the
# shell's platform layer finds the blobs by their symbols and carries on without them.
# Included after builtin_plugins.cmake, whose package list it packs, and open_source_notices.cmake,
# whose notices file it packs.

enable_language(ASM)

# The icon, drawn by tools/app-icon-gen.
set(velbra_icon_sizes 16 24 32 48 256)
set(velbra_icon_files)
foreach(size IN LISTS velbra_icon_sizes)
  list(APPEND velbra_icon_files "${velbra_resource_dir}/velbra-icon-${size}.png")
endforeach()
add_custom_command(
  OUTPUT ${velbra_icon_files}
  # cairo keeps its caches to the end; a sanitizer build must not call that a leak.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:app-icon-gen>
          "${velbra_resource_dir}"
  DEPENDS app-icon-gen
  COMMENT "Drawing the application icon"
  VERBATIM)

# The archive (scripts/pack-resources.py: sorted entries, one fixed time, so the same inputs give
# the same bytes).
file(GLOB_RECURSE velbra_help_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/help/*")
file(GLOB_RECURSE velbra_skill_files CONFIGURE_DEPENDS
     "${CMAKE_SOURCE_DIR}/resources/skills/velbra-emulator/*")
set(velbra_resource_archive "${velbra_resource_dir}/velbra-resources.zip")
add_custom_command(
  OUTPUT "${velbra_resource_archive}"
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/scripts/pack-resources.py"
          "${velbra_resource_archive}" "${CMAKE_SOURCE_DIR}/resources/help"
          "${CMAKE_SOURCE_DIR}/resources/skills/velbra-emulator" "${velbra_notices_text}"
          ${velbra_plugin_packages}
  DEPENDS ${velbra_help_files} ${velbra_skill_files} ${velbra_plugin_packages}
          "${velbra_notices_text}" "${CMAKE_SOURCE_DIR}/scripts/pack-resources.py"
  COMMENT "Packing the resource archive"
  VERBATIM)
add_custom_target(velbra_resource_files DEPENDS "${velbra_resource_archive}" ${velbra_icon_files})

# The blobs.
set(velbra_blobs "${velbra_resource_dir}/velbra_blobs.S")
set(blob_text "")
set(blob_inputs "${velbra_resource_archive}")
foreach(name IN ITEMS resources ${velbra_icon_sizes})
  if(name STREQUAL "resources")
    set(symbol velbra_resources)
    set(input "${velbra_resource_archive}")
  else()
    set(symbol velbra_icon_${name})
    set(input "${velbra_resource_dir}/velbra-icon-${name}.png")
    list(APPEND blob_inputs "${input}")
  endif()
  string(APPEND blob_text ".section .rodata\n.balign 16\n.globl ${symbol}_begin\n${symbol}_begin:\n"
         ".incbin \"${input}\"\n.globl ${symbol}_end\n${symbol}_end:\n")
endforeach()
string(APPEND blob_text ".section .note.GNU-stack,\"\",@progbits\n")
file(GENERATE OUTPUT "${velbra_blobs}" CONTENT "${blob_text}")
set_source_files_properties("${velbra_blobs}" PROPERTIES OBJECT_DEPENDS "${blob_inputs}")
add_library(velbra_shell_resources OBJECT "${velbra_blobs}")
add_dependencies(velbra_shell_resources velbra_resource_files)
