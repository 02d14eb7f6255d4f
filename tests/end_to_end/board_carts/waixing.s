; Waixing's MMC3 boards whose CHR side is rewired. FS303 (195): a PPU write into a CHR ROM
; bank numbered $80 or above chooses which banks read the 8 KiB of CHR RAM instead (page =
; bank & 7): $80 banks $28-$2B (the power-on choice), $88 $4C-$4F, $C8 $0A-$0B, $CA none.
; F003 (245): 8 KiB of CHR RAM that the CHR registers do not bank, and bit 1 of the CHR
; register serving PPU $0000 as PRG A19 (1 MiB).
;
; FS305 (178): not an MMC3 at all: PRG modes and banks at $4800-$4802, the RAM bank at $4803.
;
;@ waixing_178 waixing-178 MAPPER=178 PRG=64 CHR=0 NES2 PRGRAM=9 WRAM
;@ waixing_195 waixing-195 MAPPER=195 PRG=8 CHR=32 WRAM
;@ waixing_245 waixing-245 MAPPER=245 PRG=64 CHR=0 WRAM BATTERY=1

.include "cart.inc"

LAST8 = PRG * 2 - 1

.macro bank r, v, mode
  wr $8000, (r) | (mode)
  wr $8001, v
.endmacro

; A PPU write into the bank R5 maps at $1C00: on FS303 a ROM bank of $80 and up sets the mode.
.macro ram_mode m
  bank 5, m, 0
  ppu_wr $1C00, 0
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 178
  expect_prg32 0                 ; power-on: NROM-256, bank 0
  wr $4801, 5
  wr $4802, 3                    ; 16 KiB bank 29
  expect_prg 56, 57, 58, 59
  wr $4800, 2                    ; UNROM: the block's 7 fixed above
  expect_prg 58, 59, 62, 63
  wr $4800, 4                    ; NROM-128
  expect_prg 58, 59, 58, 59
  wr $4800, 6                    ; UNROM, the fixed bank's bit 0 from $4801
  expect_prg 58, 59, 62, 63
  wr $4801, 4
  expect_prg 56, 57, 60, 61
  expect_mirror MIR_V
  wr $4800, 7
  expect_mirror MIR_H
  wr $4803, 0
  wr $6000, $11
  wr $4803, 3
  wr $6000, $22
  wr $4803, 0
  expect $6000, $11
  wr $4803, 3
  expect $6000, $22
  rts
.endif
  wr $A001, $80
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H

.if MAPPER = 195
  bank 6, 3, 0
  bank 7, 9, 0
  expect_prg 3, 9, LAST8 - 1, LAST8
  ; power-on: banks $28-$2B are RAM pages 0-3
  bank 2, $28, 0
  bank 3, $2B, 0
  bank 4, $2C, 0
  bank 5, $27, 0
  ppu_wr $1000, $71
  ppu_wr $1400, $74
  ppu_wr $1800, $AA              ; ROM below $80: nothing happens
  expect_ppu $1000, $71
  expect_ppu $1400, $74
  expect_ppu $1800, $2C
  expect_ppu $1C00, $27
  bank 0, $2A, 0                 ; $2A/$2B at $0000/$0400: pages 2 and 3
  expect_ppu $0400, $74
  ; $88: banks $4C-$4F, pages 4-7
  ram_mode $88
  expect_ppu $1000, $28
  bank 2, $4C, 0
  bank 3, $4F, 0
  ppu_wr $1000, $E4
  ppu_wr $1400, $E7
  expect_ppu $1000, $E4
  expect_ppu $1400, $E7
  ; back to $80: page 0 kept its byte
  ram_mode $80
  bank 2, $28, 0
  expect_ppu $1000, $71
  ; $C8: two banks, $0A-$0B (pages 2 and 3)
  ram_mode $C8
  bank 2, $0B, 0
  expect_ppu $1000, $74
  bank 2, $0C, 0
  expect_ppu $1000, $0C
  bank 2, $28, 0
  expect_ppu $1000, $28
  ; $CA: CHR ROM only
  ram_mode $CA
  bank 2, $0B, 0
  expect_ppu $1000, $0B

.else
  ; F003: the MMC3's banks in the 512 KiB half that R0 bit 1 picks
  bank 6, 3, 0
  bank 7, 9, 0
  expect_prg 3, 9, 62, 63
  bank 0, 2, 0
  expect_prg 64 + 3, 64 + 9, 64 + 62, 64 + 63
  bank 6, 20, $40                ; PRG mode 1
  expect_prg 64 + 62, 64 + 9, 64 + 20, 64 + 63
  ; CHR inversion: R2 serves $0000 now
  bank 2, 0, $C0
  expect_prg 62, 9, 20, 63
  bank 2, 2, $C0
  expect_bank $8000, 64 + 62
  wr $8000, 0
  bank 0, 0, 0
  expect_prg 20, 9, 62, 63
  ; the CHR RAM ignores the CHR registers
  ppu_wr $0000, $A0
  ppu_wr $0400, $A1
  ppu_wr $1C00, $A7
  bank 0, 6, 0
  bank 5, 3, 0
  expect_ppu $0000, $A0
  expect_ppu $0400, $A1
  expect_ppu $1C00, $A7
  bank 0, 0, 0
.endif
  rts
