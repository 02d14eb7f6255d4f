# The program as its user meets it: the command line, the composition root's adapters, and the
# whole program started as a process in an X session with a window manager and a sound server
# (its window, picture, keys, sound, second start, saved state and start-up failures).
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_bootstrap velbra_test_support GTest::gtest GTest::gtest_main GTest::gmock)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_PROGRAM_TEST_DEPS REQUIRED IMPORTED_TARGET sdl2 x11 xfixes cairo libpng libsystemd)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_PROGRAM_TEST_DEPS)
target_sources(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui-kit/support.cpp"
               "${CMAKE_SOURCE_DIR}/tests/ui-kit/gui_support.cpp"
               "${CMAKE_SOURCE_DIR}/tests/support/stand_in_portal.cpp"
               "${CMAKE_SOURCE_DIR}/tests/shell/infra/update/support.cpp")
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui-kit"
                           "${CMAKE_SOURCE_DIR}/tests")
# The update case: the local feed's server and keys (openssl), the stand-in it serves as the newer
# version, and the build's test signing key (a build without one has no such case).
pkg_check_modules(SHELL_PROGRAM_UPDATE_DEPS REQUIRED IMPORTED_TARGET libssl libcrypto)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_PROGRAM_UPDATE_DEPS)
add_dependencies(${VELBRA_TEST_TARGET} velbra_update_probe)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_UPDATE_PROBE="$<TARGET_FILE:velbra_update_probe>"
  VELBRA_UPDATE_TEST_KEY_FILE="${VELBRA_UPDATE_TEST_KEY_FILE}")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_PROGRAM="$<TARGET_FILE:velbra>"
  VELBRA_TEST_ROM_DIR="${VELBRA_TEST_ROM_DIR}"
  VELBRA_UI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
# The toolkit's and SDL's pkg-config flags define _REENTRANT: the precompiled header built with it.
velbra_reentrant_test_pch(${VELBRA_TEST_TARGET})
add_dependencies(${VELBRA_TEST_TARGET} velbra)
velbra_test_rom(${VELBRA_TEST_TARGET} beep "${CMAKE_CURRENT_LIST_DIR}/roms/beep.s"
                "${CMAKE_SOURCE_DIR}/tests/end_to_end/core_program/roms/nrom32.cfg")
# The SB-2000's keyboard probe, as the ROM of the machine a typed line goes to.
velbra_test_rom(${VELBRA_TEST_TARGET} typed_line_sb2000
                "${CMAKE_SOURCE_DIR}/tests/end_to_end/keyboard_probes/roms/sb2000_keys.s"
                "${CMAKE_SOURCE_DIR}/tests/end_to_end/keyboard_probes/roms/sb2000.cfg")

set(shell_program_lsan "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp")
add_test(NAME shell_program COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1 --gtest_filter=-Gui*)
set_tests_properties(shell_program PROPERTIES LABELS shell_program ENVIRONMENT "${shell_program_lsan}")
# Early, beside the other entries: each case waits for what it checks (the window manager's
# placing, the picture, the sound), so a busy machine only makes it slower. Its cases are dealt
# out among three entries (GoogleTest's sharding), each in an X session and with a sound server
# of its own, that run side by side: one after another they made the run's longest entry.
foreach(index RANGE 2)
  math(EXPR number "${index} + 1")
  add_test(NAME shell_program.gui.${number}
           COMMAND "${CMAKE_CURRENT_LIST_DIR}/program_session.sh" $<TARGET_FILE:${VELBRA_TEST_TARGET}>
                   --gtest_brief=1 --gtest_filter=Gui*)
  set_tests_properties(shell_program.gui.${number} PROPERTIES LABELS "shell_program;gui"
    TIMEOUT 1200 COST 340
    ENVIRONMENT "${shell_program_lsan};GTEST_TOTAL_SHARDS=3;GTEST_SHARD_INDEX=${index}")
endforeach()
