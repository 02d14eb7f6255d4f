# The built-in mapper plug-ins: each resources/plugins/<id>/ folder is packed into
# <build>/plugins/<id>.emap, the folder the core host is given as bundledPluginsPath.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELBRA_BUILTIN_PLUGINS_DIR "${CMAKE_BINARY_DIR}/plugins")
file(GLOB velbra_plugin_manifests CONFIGURE_DEPENDS
     "${CMAKE_SOURCE_DIR}/resources/plugins/*/manifest.json")
# Script pieces several boards share, inlined by the packer where a main.js names them.
file(GLOB velbra_plugin_library CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/plugin-lib/*.js")
set(velbra_plugin_packages)
foreach(manifest IN LISTS velbra_plugin_manifests)
  get_filename_component(folder "${manifest}" DIRECTORY)
  get_filename_component(id "${folder}" NAME)
  file(GLOB inputs CONFIGURE_DEPENDS "${folder}/manifest.json" "${folder}/main.js"
       "${folder}/icon.png")
  set(package "${VELBRA_BUILTIN_PLUGINS_DIR}/${id}.emap")
  add_custom_command(
    OUTPUT "${package}"
    COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/scripts/pack_emap.py" "${folder}" "${package}"
    DEPENDS ${inputs} ${velbra_plugin_library} "${CMAKE_SOURCE_DIR}/scripts/pack_emap.py"
    COMMENT "Packing built-in plug-in ${id}"
    VERBATIM)
  list(APPEND velbra_plugin_packages "${package}")
endforeach()
# A package whose folder was renamed or removed would stay behind in the folder and clash with
# its successor's match rules: the folder holds only what the sources make (checked at each
# configure, which a renamed folder brings about through the globs above).
file(GLOB velbra_packed_plugins "${VELBRA_BUILTIN_PLUGINS_DIR}/*.emap")
foreach(packed IN LISTS velbra_packed_plugins)
  if(NOT packed IN_LIST velbra_plugin_packages)
    file(REMOVE "${packed}")
  endif()
endforeach()
add_custom_target(velbra_builtin_plugins ALL DEPENDS ${velbra_plugin_packages})

# The core knows the packages this build made by their digests (the trial of one of them is not
# failed by the time limit alone on a busy machine).
set(velbra_shipped_plugins_source "${CMAKE_BINARY_DIR}/generated/shipped_plugins.cpp")
add_custom_command(
  OUTPUT "${velbra_shipped_plugins_source}"
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/scripts/plugin_digests.py"
          "${velbra_shipped_plugins_source}" ${velbra_plugin_packages}
  DEPENDS ${velbra_plugin_packages} "${CMAKE_SOURCE_DIR}/scripts/plugin_digests.py"
  COMMENT "Listing the digests of the built-in plug-ins"
  VERBATIM)
target_sources(velbra_requests PRIVATE "${velbra_shipped_plugins_source}")

# A few of those packages in a folder of their own, for the tests that start a core to reach
# something other than the plug-ins (the file manager, the machines, the media, a running NROM
# game): each core start trial-loads every package of its folder, and the whole set made each
# such start cost 6 CPU-seconds under AddressSanitizer and 11 under ThreadSanitizer, most of
# those tests' time. The program's own tests and the plug-in tests keep the whole set.
set(VELBRA_FEW_PLUGINS_DIR "${CMAKE_BINARY_DIR}/plugins-few")
set(velbra_few_plugin_packages)
foreach(id IN ITEMS nrom uxrom cnrom axrom mmc1 mmc3)
  set(package "${VELBRA_FEW_PLUGINS_DIR}/${id}.emap")
  add_custom_command(
    OUTPUT "${package}"
    COMMAND ${CMAKE_COMMAND} -E copy "${VELBRA_BUILTIN_PLUGINS_DIR}/${id}.emap" "${package}"
    DEPENDS "${VELBRA_BUILTIN_PLUGINS_DIR}/${id}.emap"
    VERBATIM)
  list(APPEND velbra_few_plugin_packages "${package}")
endforeach()
add_custom_target(velbra_few_plugins ALL DEPENDS ${velbra_few_plugin_packages})
add_dependencies(velbra_builtin_plugins velbra_few_plugins)
