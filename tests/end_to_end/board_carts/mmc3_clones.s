; MMC3 clones whose glue logic moves the registers or adds its own. Each board's MMC3 writes go
; through `mw`, which names the real MMC3 register and writes the address (and bank index) the
; board wants for it, so the checks below read as plain MMC3 code; every board also runs the
; scanline IRQ through its own wiring.
;
; SL-5020B (12): a Huang-1 MMC3A; a GAL register at $4100 (mask $E100) holds CHR A18 for the
; left (bit 0) and right (bit 4) pattern table, chosen by PPU A12 after the MMC3's inversion;
; reading it gives the language bit.
;
;@ gouder_12   gouder-12   MAPPER=12 PRG=16 CHR=64 WRAM
;
; Sugar Softec (114, and 182 its older number): the MMC3's register addresses and its $8000
; bank index swapped, another way on submapper 1 (both checked with raw writes too); $6000
; (mask $E001) replaces the PRG banks with a 16 KiB bank, NROM-128 or NROM-256; $6001 bit 0 is
; CHR A18; neither goes through the MMC3's RAM enable. The IRQ is the MMC3A's.
;
;@ sugar_114   sugar-114   MAPPER=114 PRG=16 CHR=64
;@ sugar_114_1 sugar-114   MAPPER=114 SUB=1 PRG=16 CHR=64
;@ sugar_182   sugar-114   MAPPER=182 PRG=16 CHR=64
;
; Waixing T9552 (249): $5000 scrambles PRG A14-A17 (pattern in bits 1-0) and CHR A12-A17 (bits
; 2-0); mapper 249 files hold the banks as pattern 0 shows them, mapper 4 submapper 5 files as
; pattern 2 (straight). Checked against the published example (249, pattern 2: bank 2 is file
; bank 8) and the board's bank table (4.5, pattern 0: bank 8 is bank 2).
;
;@ waixing_249 waixing-249 MAPPER=249 PRG=16 CHR=32 WRAM
;@ waixing_4_5 waixing-249 MAPPER=4 SUB=5 PRG=16 CHR=32 WRAM
;
; MRCM (196): the MMC3's A0 input on CPU A1 (submappers 1, 3) or A2 (2), or (0) high when any of
; A0-A3 is; submapper 3 banks PRG as mapper 189 from $6000-$7FFF, submapper 0 from the first
; write there on.
;
;@ mrcm_196   mrcm-196   MAPPER=196 PRG=16 CHR=32
;@ mrcm_196_1 mrcm-196   MAPPER=196 SUB=1 PRG=16 CHR=32
;@ mrcm_196_2 mrcm-196   MAPPER=196 SUB=2 PRG=16 CHR=32
;@ mrcm_196_3 mrcm-196   MAPPER=196 SUB=3 PRG=16 CHR=32

.include "cart.inc"

LAST8 = PRG * 2 - 1

; Nibble k of W_PACK is the register (0 = $8000, 1 = $8001, 2 = $A000, ... 7 = $E001) to write
; for MMC3 register k; nibble r of I_PACK the $8000 index that selects bank register r.
.if (MAPPER = 114 || MAPPER = 182) && SUB = 1
  W_PACK = $76350412
  I_PACK = $64273150
.elseif MAPPER = 114 || MAPPER = 182
  W_PACK = $76530142
  I_PACK = $54371620
.else
  W_PACK = $76543210
  I_PACK = $76543210
.endif
; The CPU address line the board wires to the MMC3's A0.
.if MAPPER = 196 && (SUB = 1 || SUB = 3)
  A0_SHIFT = 1
.elseif MAPPER = 196 && SUB = 2
  A0_SHIFT = 2
.elseif MAPPER = 196
  A0_SHIFT = 3
.else
  A0_SHIFT = 0
.endif

; The write that reaches MMC3 register `real` ($8000, $8001, ... $E001) with `value`.
.macro mw real, value
  .local k, w
  k = (((real) >> 12) & 6) | ((real) & 1)
  w = (W_PACK >> (k * 4)) & 15
  wr $8000 + (w >> 1) * $2000 + ((w & 1) << A0_SHIFT), value
.endmacro

; Bank register `r` gets `v`, with the mode bits of $8000 in `mode`.
.macro bank r, v, mode
  .local index
  index = (I_PACK >> ((r) * 4)) & 7
  mw $8000, index | (mode)
  mw $8001, v
.endmacro

; Both bytes of the 1 KiB CHR tag at `addr`.
.macro chr1k addr, b
  expect_ppu addr, <(b)
  expect_ppu addr + 1, >(b)
.endmacro

.macro ack_irq
  mw $E000, 0
.endmacro

IRQ_LINE .set 0
.macro arm_irq
  mw $E000, 0
  mw $C000, IRQ_LINE
  mw $C001, 0
  mw $E001, 0
.endmacro

; The counter reloaded with N on the pre-render line reaches 0 at dot 260 of line N-1 (sprites
; at $1000): not yet at dot 150, taken by dot 20 of line N.
.macro expect_irq_line n
  IRQ_LINE .set n
  sample_irq_at n - 1, 150, arm_irq, 24
  lda irq_seen
  expect_a 0
  sample_irq_at n, 20, arm_irq, 24
  lda irq_seen
  expect_a 1
  ack_irq
.endmacro

; The scanline IRQ on lines 10 and 100, then latch 0: the reload $C001 asks for raises it on
; every revision, the later clocks that reload 0 again only on the MMC3B/C (`rev_a` 0).
.macro check_irq rev_a
  wr PPUCTRL, $88
  wait_nmi
  wr PPUMASK, $18
  expect_irq_line 10
  expect_irq_line 100
  IRQ_LINE .set 0
  sample_irq_at 0, 20, arm_irq, 24
  lda irq_seen
  expect_a 1
  ack_irq
  mw $E001, 0
  delay 1200                     ; ten lines on
  sample_irq
  lda irq_seen
  expect_a (rev_a) ^ 1
  ack_irq
  wait_nmi
  wr PPUMASK, 0
  wr PPUCTRL, 0
.endmacro

; Both mirrorings from $A000.
.macro check_mirroring
  mw $A000, 0
  expect_mirror MIR_V
  mw $A000, 1
  expect_mirror MIR_H
.endmacro

; PRG RAM behind the MMC3's $A001 enable and write protect.
.macro check_wram
  mw $A001, $80
  wr $6000, $5A
  wr $7FFF, $A5
  expect $6000, $5A
  expect $7FFF, $A5
  mw $A001, $C0
  wr $6000, $33
  expect $6000, $5A
  mw $A001, $80
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 12
  bank 6, 3, 0
  bank 7, 9, 0
  expect_prg 3, 9, LAST8 - 1, LAST8
  bank 6, 5, $40
  expect_prg LAST8 - 1, 9, 5, LAST8
  bank 0, $24, 0
  bank 2, $10, 0
  bank 5, $13, 0
  chr1k $0000, $24
  chr1k $0400, $25
  chr1k $1000, $10
  wr $4132, $01                  ; CHR A18 for the left pattern table
  chr1k $0000, $124
  chr1k $0400, $125
  chr1k $1000, $10
  wr $4132, $10                  ; for the right one only
  chr1k $0000, $24
  chr1k $1C00, $113
  bank 0, $24, $80               ; the MMC3's inversion moves the banks, not A18
  chr1k $0000, $10
  chr1k $1000, $124
  chr1k $1400, $125
  wr $4232, $00                  ; A8 clear: not the register
  chr1k $1000, $124
  wr $5F00, $01                  ; a mirror of it
  chr1k $0000, $110
  chr1k $1000, $24
  expect $4132, 0                ; the language bit
  wr $4132, 0
  bank 0, $24, 0
  check_mirroring
  check_wram
  check_irq 1

.elseif MAPPER = 114 || MAPPER = 182
  bank 6, 3, 0
  bank 7, 9, 0
  expect_prg 3, 9, LAST8 - 1, LAST8
  .if SUB = 1
    wr $A000, 4                  ; the index register, where index 4 is R6
    wr $8001, 7                  ; the data register
  .else
    wr $A000, 4
    wr $C000, 7
  .endif
  expect_prg 7, 9, LAST8 - 1, LAST8
  bank 6, 5, $40
  expect_prg LAST8 - 1, 9, 5, LAST8
  bank 0, $24, 0
  bank 1, $30, 0
  bank 2, $10, 0
  bank 3, $11, 0
  bank 4, $12, 0
  bank 5, $13, 0
  expect_chr8 $24, $25, $30, $31, $10, $11, $12, $13
  wr $6001, 1                    ; CHR A18
  chr1k $0000, $124
  chr1k $1C00, $113
  mw $A001, $00                  ; the RAM enable does not gate the registers
  wr $7FFF, 0                    ; $6001's mirror
  chr1k $0000, $24
  wr $6000, $83                  ; NROM-128: 16 KiB bank 3 twice
  expect_prg 6, 7, 6, 7
  wr $6000, $A5                  ; NROM-256: banks 4 and 5
  expect_prg 8, 9, 10, 11
  wr $7FFE, $8C                  ; $6000's mirror
  expect_prg 24, 25, 24, 25
  wr $6002, $00                  ; bit 7 clear: the MMC3's banks (the CHR writes left PRG mode 0)
  expect_prg 5, 9, LAST8 - 1, LAST8
  check_mirroring
  check_irq 1

.elseif MAPPER = 249 || MAPPER = 4
  bank 6, 2, 0
  bank 7, 9, 0
  bank 0, $24, 0
  bank 2, $10, 0
  bank 5, $13, 0
  .if MAPPER = 249
    expect_prg 2, 9, 30, 31      ; power-on pattern 0: the file's own order
    chr1k $0000, $24
    chr1k $1000, $10
    wr $5000, 2                  ; what every game writes
    expect_prg 8, 5, 30, 31
    chr1k $0000, $A0
    chr1k $0400, $A1
    chr1k $1000, $40
    chr1k $1C00, $43
    wr $5000, 1
    expect_prg 4, $11, 30, 31
    chr1k $0000, $84
    wr $5FFF, 3                  ; $5000's mirror
    expect_prg $10, 3, 30, 31
    chr1k $0000, $48
    chr1k $1000, $04
    wr $5000, 4                  ; the PRG pattern is bits 1-0 only
    expect_prg 2, 9, 30, 31
    chr1k $0000, $30
    chr1k $1C00, $0B
    wr $5000, 0                  ; the file's order again for the checks below
  .else
    expect_prg $10, 3, 30, 31    ; power-on pattern 0 over a straight file
    chr1k $0000, $0C
    chr1k $1000, $40
    wr $5000, 2                  ; straight
    expect_prg 2, 9, 30, 31
    chr1k $0000, $24
    chr1k $0400, $25
    chr1k $1000, $10
    chr1k $1C00, $13
    wr $5000, 6
    chr1k $0000, $60
    chr1k $1000, $10
    expect_prg 2, 9, 30, 31      ; PRG pattern 6 is 2
    bank 6, 8, 0
    wr $5000, 0                  ; bank 8 reaches the file's bank 2
    expect_bank $8000, 2
    wr $5000, 2
  .endif
  bank 6, 5, $40
  expect_prg 30, 9, 5, 31
  check_mirroring
  check_wram
  check_irq 0

.elseif MAPPER = 196
  wr $8000, 6
  wr $8000 | (1 << A0_SHIFT), 3  ; the data register through the board's A0 line
  bank 7, 9, 0
  .if SUB = 3
    expect_prg32 0               ; 189-style from power-on
  .else
    expect_prg 3, 9, 30, 31
  .endif
  .if SUB <> 0
    wr $8000, 1
    wr $8001, $24                ; CPU A0 alone is not the MMC3's A0: a select, of R4
    wr $8000 | (1 << A0_SHIFT), $14
    chr1k $1800, $14
  .else
    wr $8000, 1
    wr $8001, $14                ; A0 counts too
    chr1k $0800, $14
    wr $8000, 1
    wr $8002, $16                ; and A1
    chr1k $0800, $16
  .endif
  bank 0, $24, 0
  bank 5, $13, 0
  chr1k $0000, $24
  chr1k $0400, $25
  chr1k $1C00, $13
  wr $6000, $21
  .if SUB = 1 || SUB = 2
    expect_prg 3, 9, 30, 31      ; no such register
  .else
    expect_prg32 3               ; nibbles ORed: 32 KiB bank 3
    wr $7FFF, $10
    expect_prg32 1
    bank 6, 5, 0                 ; the MMC3's PRG banks drive nothing
    expect_prg32 1
  .endif
  check_mirroring
  check_irq 0
.endif
  rts
