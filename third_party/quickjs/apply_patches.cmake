# Copies the engine's sources into OUT and applies PATCHES (a ;-list) there, so the fetched
# package stays as npm checked it. Run by the velbra_quickjs target's custom command.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(GLOB sources "${SRC}/*.c" "${SRC}/*.h")
file(COPY ${sources} DESTINATION "${OUT}")
foreach(p IN LISTS PATCHES)
  execute_process(COMMAND patch -p1 --forward --batch --silent -d "${OUT}" -i "${p}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "QuickJS patch ${p} does not apply")
  endif()
endforeach()
# Fresh times, so the build sees every copy as newer than the patches.
file(GLOB copies "${OUT}/*")
file(TOUCH ${copies} "${OUT}/.patched")
