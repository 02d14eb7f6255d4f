; Discrete-logic boards and multicarts, third family. Each board's checks sit in its own block below.
;
; Teletubbies 420-in-1 (237): a write to $8000-$FFFF latches A2-A0 (outer bank top bit, lock,
; PRG A1 held high) and the data (NROM mode, CPU A14, mirroring, outer bank, inner bank).
; Checked: the power-on banks and mirroring, the four modes of the data's bits 7-6, every outer
; bank bit, both mirrorings, that the address above A2 is not decoded and a read latches
; nothing, the A0 bit (from RAM: every PRG read comes from the address with A1 set) and the
; lock (only the inner bank changes after it).
;
; JY043 (122): 32 KiB of PRG; even addresses in $8000-$FFFF set the 4 KiB CHR bank at PPU $0000,
; odd ones the bank at $1000, from the data's bits 2-0; the header gives the mirroring.
; Checked: the fixed PRG, both CHR registers with eight different banks between them, the A0 decoding
; across $8000-$FFFF, that data bits 7-3 are ignored, and both header mirrorings.
;
;@ bmc_237           bmc-237           MAPPER=237 PRG=64 CHR=0
;@ jy043_122_v       jy043-122         MAPPER=122 PRG=2 CHR=4 MIRROR=1
;@ jy043_122_h       jy043-122         MAPPER=122 PRG=2 CHR=4 MIRROR=0

.include "cart.inc"

.segment "CODE"
run_test:
.if MAPPER = 237
  expect_prg 0, 1, 14, 15        ; power-on: UNROM, inner bank 0 and 7 of outer bank 0
  expect_mirror MIR_H
  wr $8000, $35                  ; UNROM, outer 2, inner 5, vertical
  expect_prg 42, 43, 46, 47
  expect_mirror MIR_V
  wr $8004, $0D                  ; A2: outer 5, inner 5, horizontal
  expect_prg 90, 91, 94, 95
  expect_mirror MIR_H
  wr $8000, $05                  ; UNROM, inner 5
  expect_prg 10, 11, 14, 15
  wr $8000, $45                  ; bit 6 alone: the inner bank's bit 0 reads as 0
  expect_prg 8, 9, 14, 15
  wr $8000, $83                  ; NROM-128: inner 3 in both halves
  expect_prg 6, 7, 6, 7
  wr $8000, $C3                  ; NROM-256: the pair 2 and 3
  expect_prg 4, 5, 6, 7
  wr $8000, $C2
  expect_prg 4, 5, 6, 7
  wr $8004, $DB                  ; NROM-256 in outer 7
  expect_prg 116, 117, 118, 119
  expect_mirror MIR_H
  wr $8004, $FB
  expect_prg 116, 117, 118, 119
  expect_mirror MIR_V
  wr $FFF8, $A6                  ; A15-A3 are not decoded
  expect_prg 12, 13, 12, 13
  expect_mirror MIR_V
  wr $FFFC, $A6                  ; A2 there too
  expect_prg 76, 77, 76, 77
  lda $8005                      ; a read latches nothing
  expect_prg 76, 77, 76, 77
  ; A0: every PRG read sees A1 set, so the code runs from RAM
  ldx #a1_end - a1_test - 1
@copy:
  lda a1_test, x
  sta $0300, x
  dex
  bpl @copy
  jsr $0300
  expect $E0, 2                  ; $8100 read from $8102
  expect $E1, 7                  ; $C105 from $C107
  expect $E2, $FE                ; $A1FC from $A1FE
  expect $E3, $FB                ; $E1FB stays: A1 already set
  expect $8100, 0                ; A0 clear again
  expect_prg 0, 1, 0, 1
  ; the lock: afterwards only the inner bank bits change
  wr $8002, $85                  ; lock, NROM-128, inner 5, horizontal
  expect_prg 10, 11, 10, 11
  wr $8004, $FB                  ; A2, mode, mirroring and outer bits ignored
  expect_prg 6, 7, 6, 7
  expect_mirror MIR_H
  expect $8100, 0
  wr $8000, $40
  expect_prg 0, 1, 0, 1
.endif
.if MAPPER = 122
  .macro chr4 lo, hi               ; the 1 KiB tags of two 4 KiB banks
    expect_chr8 4 * (lo), 4 * (lo) + 1, 4 * (lo) + 2, 4 * (lo) + 3, 4 * (hi), 4 * (hi) + 1, 4 * (hi) + 2, 4 * (hi) + 3
  .endmacro
  .if MIRROR = 1
    expect_mirror MIR_V
  .else
    expect_mirror MIR_H
  .endif
  wr $8000, 5                    ; even: $0000
  wr $8001, 3                    ; odd: $1000
  chr4 5, 3
  expect_prg 0, 1, 2, 3
  wr $FFFE, 7                    ; A14-A1 are not decoded
  chr4 7, 3
  wr $C001, 6
  chr4 7, 6
  wr $A002, $F8                  ; bits 7-3 ignored: bank 0
  chr4 0, 6
  wr $E7FF, $F9
  chr4 0, 1
  wr $9554, 2
  wr $B553, 4
  chr4 2, 4
  expect_prg 0, 1, 2, 3
  lda $8001                      ; a read changes nothing
  chr4 2, 4
  .if MIRROR = 1
    expect_mirror MIR_V
  .else
    expect_mirror MIR_H
  .endif
.endif
  rts

.if MAPPER = 237
; Copied to $0300: sets A0 (NROM-128, bank 0), reads four bytes, clears A0.
a1_test:
  lda #$80
  sta $8001
  lda $8100
  sta $E0
  lda $C105
  sta $E1
  lda $A1FC
  sta $E2
  lda $E1FB
  sta $E3
  lda #$80
  sta $8000
  rts
a1_end:
.endif
