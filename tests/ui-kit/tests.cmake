# The UI toolkit: drawing, text, fonts, icons, offscreen surfaces, keys, the event loop
# and (under Xvfb) the clipboard. Tests may reach the toolkit's internal headers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(UI_KIT_TEST_DEPS REQUIRED IMPORTED_TARGET cairo pangocairo freetype2 fontconfig libpng sdl2 opengl)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE lumet_ui_kit velbra_ui_gallery_scenes PkgConfig::UI_KIT_TEST_DEPS)
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/ui-kit/src")
# The toolkit's and SDL's pkg-config flags define _REENTRANT: the precompiled header built with it.
velbra_reentrant_test_pch(${VELBRA_TEST_TARGET})
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_UI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden"
  VELBRA_UI_FONT_DIR="${CMAKE_SOURCE_DIR}/ui-kit/src/generated/fonts")
# X11's headers (through SDL_syswm.h) declare KeyCode, None and the like at file scope, which
# clash with the toolkit's names in a unity batch: that source compiles on its own.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/gui_support.cpp" PROPERTIES
                            SKIP_UNITY_BUILD_INCLUSION ON)

# fontconfig and pango keep process-wide caches that they never free.
set(ui_kit_env "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp"
               "SDL_VIDEODRIVER=dummy")

add_test(NAME ui_kit COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1 --gtest_filter=-Gui*:FontFallbackDejaVu*)
set_tests_properties(ui_kit PROPERTIES LABELS ui_kit ENVIRONMENT "${ui_kit_env}")

# With a fontconfig set-up that lists only the DejaVu folder, every slot falls back.
add_test(NAME ui_kit.dejavu_only COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1 --gtest_filter=FontFallbackDejaVu*)
set_tests_properties(ui_kit.dejavu_only PROPERTIES LABELS ui_kit ENVIRONMENT
  "${ui_kit_env};FONTCONFIG_FILE=${CMAKE_CURRENT_LIST_DIR}/dejavu-only.conf;VELBRA_EXPECT_DEJAVU_ONLY=1")

# Window-system tests run in their own X server, without a window manager.
set(ui_kit_session "${CMAKE_SOURCE_DIR}/tests/shell/platform/gui_session.sh" --no-wm)
add_test(NAME ui_kit.gui COMMAND ${ui_kit_session}
         $<TARGET_FILE:${VELBRA_TEST_TARGET}> --gtest_brief=1 --gtest_filter=Gui*:-GuiIbus*)
set_tests_properties(ui_kit.gui PROPERTIES LABELS "ui_kit;gui" TIMEOUT 600 ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp;SDL_VIDEODRIVER=x11")

# A real input method: an IBus daemon with the pinyin engine on a session bus of its own.
find_program(DBUS_RUN_SESSION dbus-run-session REQUIRED)
add_test(NAME ui_kit.gui_ibus COMMAND ${ui_kit_session}
         ${DBUS_RUN_SESSION} -- bash "${CMAKE_CURRENT_LIST_DIR}/with-ibus.sh"
         $<TARGET_FILE:${VELBRA_TEST_TARGET}> --gtest_brief=1 --gtest_filter=GuiIbus*)
# No leak scan at its end: LeakSanitizer's stop-the-world tracer crashed there once (signal 11
# after every case had passed) while IBus's client threads were ending; the toolkit's own
# entries above scan the same code.
set_tests_properties(ui_kit.gui_ibus PROPERTIES LABELS "ui_kit;gui" TIMEOUT 600 ENVIRONMENT
  "LSAN_OPTIONS=detect_leaks=0;SDL_VIDEODRIVER=x11")

# The icon ids' names are written by the icon table's generator; the header must match it.
add_test(NAME ui_kit.icon_ids COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/scripts/gen-icon-data.py"
         --check-header "${CMAKE_SOURCE_DIR}/ui-kit/include/lumet/ui/icon_ids.hpp")
set_tests_properties(ui_kit.icon_ids PROPERTIES LABELS ui_kit)
