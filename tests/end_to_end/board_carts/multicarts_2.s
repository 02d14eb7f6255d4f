; Multicarts, second family: the 150-in-1 (202), whose written address names one number for
; the 16 KiB PRG bank and the 8 KiB CHR bank (A3-A1) and the mirroring (A0), with 32 KiB mode
; when A3 and A0 are both set. Checked: the power-on banks and mirroring, every mode with both
; mirrorings, the pair 32 KiB mode maps for an odd and an even number, that the data and the
; address bits above A3 are not decoded, and that the register answers across $8000-$FFFF.
;
;@ bmc_202           bmc-202           MAPPER=202 PRG=8 CHR=8

.include "cart.inc"

.segment "CODE"
run_test:
.if MAPPER = 202
  ; $8000 | A3-A1 bank | A0 mirroring (1 H); A3 and A0 set: 32 KiB
  .macro m202 base, bank, mir, value
    lda #value
    sta base | ((bank) << 1) | (mir)
  .endmacro
  expect_prg 0, 1, 0, 1          ; power-on: bank 0 in both halves
  expect_chr_8k 0
  expect_mirror MIR_V
  m202 $8000, 5, 0, $00          ; 16 KiB: bank 5 twice
  expect_prg 10, 11, 10, 11
  expect_chr_8k 5
  expect_mirror MIR_V
  m202 $8000, 2, 1, $00          ; A0 without A3: still 16 KiB
  expect_prg 4, 5, 4, 5
  expect_chr_8k 2
  expect_mirror MIR_H
  m202 $8000, 7, 1, $00          ; A3 and A0: 32 KiB, banks 6 and 7
  expect_prg 12, 13, 14, 15
  expect_chr_8k 7
  expect_mirror MIR_H
  m202 $A000, 6, 1, $FF          ; an even number gives the same pair; the data is ignored
  expect_prg 12, 13, 14, 15
  expect_chr_8k 6
  m202 $C000, 4, 1, $00
  expect_prg 8, 9, 10, 11
  expect_chr_8k 4
  m202 $8000, 7, 0, $00          ; A3 without A0: 16 KiB
  expect_prg 14, 15, 14, 15
  expect_chr_8k 7
  expect_mirror MIR_V
  m202 $FFF0, 3, 0, $0F          ; A15-A4 are not decoded
  expect_prg 6, 7, 6, 7
  expect_chr_8k 3
  expect_mirror MIR_V
  lda $8000 | (6 << 1) | 1       ; a read changes nothing
  expect_prg 6, 7, 6, 7
.endif
  rts
