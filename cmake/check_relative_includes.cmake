# cmake -DROOT=<dir> -P check_relative_includes.cmake: fails when a source under ROOT includes a
# path that starts with "..".
file(GLOB_RECURSE files "${ROOT}/*.hpp" "${ROOT}/*.h" "${ROOT}/*.cpp" "${ROOT}/*.c")
set(found "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]\\.\\.")
  foreach(line IN LISTS lines)
    string(APPEND found "  ${file}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "relative includes step round the layer include roots:\n${found}")
endif()
