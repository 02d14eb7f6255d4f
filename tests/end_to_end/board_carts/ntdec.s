; NTDEC's boards. ASDER (112): a register select at $8000 and its data at $A000 (A14-A13 and
; A0 decode): two 8 KiB PRG banks, two 2 KiB and four 1 KiB CHR banks, the mirroring at $E000.
; TC-112 (193): registers at $6000-$6004 (A2-A0): a 4 KiB and two 2 KiB CHR banks, the 8 KiB
; PRG bank at $8000 with the last three fixed, the mirroring.
;
;@ ntdec_112  ntdec-112  MAPPER=112 PRG=16 CHR=32
;@ ntdec_193  ntdec-193  MAPPER=193 PRG=8 CHR=16

.include "cart.inc"

LAST8 = PRG * 2 - 1

.macro r112 r, v
  wr $8000, r
  wr $A000, v
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 112
  r112 0, 5
  r112 1, 9
  expect_prg 5, 9, LAST8 - 1, LAST8
  r112 2, 11                     ; 2 KiB: bit 0 ignored
  r112 3, 100
  r112 4, 7
  r112 5, 8
  r112 6, 222
  r112 7, 255
  expect_chr8 10, 11, 100, 101, 7, 8, 222, 255
  wr $8000, 0
  wr $8001, 1                    ; A0 set: not the select register
  wr $A000, 3
  expect_bank $8000, 3
  wr $A001, 20                   ; nor the data port
  expect_bank $8000, 3
  wr $C000, 1                    ; nothing at $C000
  expect_prg 3, 9, LAST8 - 1, LAST8
  wr $E000, 1
  expect_mirror MIR_H
  wr $E000, 0
  expect_mirror MIR_V
  wr $E001, 1
  expect_mirror MIR_V
.else
  wr $6003, 5
  expect_prg 5, LAST8 - 2, LAST8 - 1, LAST8
  wr $6000, 22                   ; 4 KiB: bits 0-1 ignored
  wr $6001, 41                   ; 2 KiB: bit 0 ignored
  wr $6002, 126
  expect_chr8 20, 21, 22, 23, 40, 41, 126, 127
  wr $7FFB, 7                    ; A2-A0 = 3 again
  expect_bank $8000, 7
  wr $6004, 1
  expect_mirror MIR_H
  wr $6004, 0
  expect_mirror MIR_V
.endif
  rts
