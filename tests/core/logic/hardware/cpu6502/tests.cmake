# The long end-to-end runs get their own entries so they run side by side; the unit tests share
# one process (each process start costs more than most of them take).
set(cpu6502_groups
  "functional_nmos|FunctionalTest.Nmos6502*"
  "functional_cmos|FunctionalTest.Cmos65C02*"
  "singlestep_nmos|SingleStep.Nmos6502"
  "singlestep_cmos|SingleStep.Cmos65C02"
  "units|-FunctionalTest.*:SingleStep.*")
foreach(group IN LISTS cpu6502_groups)
  string(REPLACE "|" ";" parts "${group}")
  list(GET parts 0 name)
  list(GET parts 1 filter)
  add_test(NAME cpu6502.${name} COMMAND ${VELBRA_TEST_TARGET} --gtest_filter=${filter})
  set_tests_properties(cpu6502.${name} PROPERTIES LABELS cpu6502 TIMEOUT 600)
endforeach()
