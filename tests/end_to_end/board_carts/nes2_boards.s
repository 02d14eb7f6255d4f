; Boards numbered above 255 (NES 2.0 headers) that are no multicarts.
;
; KOF97 (263): an MMC3 whose A0 is CPU A12 (mask $F000) and whose data lines are crossed
; (written bits 5, 2, 1, 0 reach the MMC3 as bits 1, 5, 0, 2). `mw` names the real MMC3
; register and writes the address and byte the board wants for it; raw writes check the
; decoding and the crossing on their own: banks, PRG and CHR modes, mirroring and the
; scanline IRQ to the dot.
;
;@ kof97_263   kof97-263   MAPPER=263 NES2=1 PRG=16 CHR=32
;
; City Fighter IV (266): a VRC4 with CPU A13/A14 swapped and A2/A3 on its register selects,
; a 32 KiB PRG bank at $900C (mask $F80C; $980C is the DAC) instead of the VRC4's PRG banks:
; every CHR bank with its 5-bit high nibble, the register mirrors, the four mirrorings and
; the VRC4 interrupt in cycle and scanline mode to the cycle.
;
;@ cityfight_266 cityfight-266 MAPPER=266 NES2=1 PRG=8 CHR=64
;
; 810544-C-A1 (261): an address latch over $8000-$FFFF (A9-A0 only): 8 KiB CHR bank,
; mirroring, NROM-128 with a 16 KiB bank or NROM-256 with a 32 KiB bank; the data is ignored.
;
;@ bmc_261     bmc-261     MAPPER=261 NES2=1 PRG=16 CHR=16
;
; GS-2013 / GS-2004 (283): a data latch picks the 32 KiB bank; $6000-$7FFF is the last 8 KiB
; of the first 256 KiB, or on the GS-2004 the extra 8 KiB chip stored after a power of two
; (its second copy, as the image repeats it). CHR RAM, mirroring from the header.
;
;@ bmc_283     bmc-283     MAPPER=283 NES2=1 PRG=16 CHR=0 MIRROR=1
;@ bmc_283_big bmc-283     MAPPER=283 NES2=1 PRG=64 CHR=0
;@ bmc_283_x   bmc-283     MAPPER=283 NES2=1 PRG=17 CHR=0
;
; Kasheng 2-in-1 (291): an MMC3 with an outer register at $6000-$7FFF that ignores the RAM
; enable: PRG A17 and CHR A18, and a 32 KiB mode over the MMC3's PRG banks.
;
;@ kasheng_291 kasheng-291 MAPPER=291 NES2=1 PRG=16 CHR=64
;
; New Star 6-in-1 (345): an MMC3 with banked CHR RAM and an outer register at $6000-$7FFF
; behind the RAM enable: 128 KiB outer bank, AxROM or MMC3 PRG, and one-screen mirroring on
; either page over the MMC3's.
;
;@ bmc_345     bmc-345     MAPPER=345 NES2=1 PRG=32 CHR=0
;
; TF1201 (298): a VRC4 wired as VRC4b (CPU A1 to the chip's A0, A0 to A1): PRG banks and the
; swap, mirroring, every CHR bank, and the VRC4 interrupt whose acknowledge ($F003) leaves
; an IRQ enabled right before it running.
;
;@ tf1201_298  tf1201-298  MAPPER=298 NES2=1 PRG=16 CHR=64
;
; Kaiser KS7016 (306): a fixed 32 KiB bank 3 and an 8 KiB bank at $6000 from the address of
; writes matching $D903 (bank 8-11, or 0-15 with A6, 12-15 reading 11); the decoding and
; that the data does not count. CHR RAM, vertical mirroring.
;
;@ kaiser_306  kaiser-306  MAPPER=306 NES2=1 PRG=8 CHR=0
;
; Farid's UNROM 8-in-1 (324): the UNROM bank from every write, the outer bank and its lock
; only on a rising bit 7 while unlocked; bus conflicts; CHR RAM, mirroring from the header.
;
;@ farid_324   farid-324   MAPPER=324 NES2=1 PRG=64 CHR=0 MIRROR=1
;
; Farid's SLROM 8-in-1 (323): an MMC1 with an outer register at $6000-$7FFF in place of its
; RAM (taken while the MMC1 enables the RAM, until locked): 128 KiB of PRG and of CHR.
;
;@ farid_323   farid-323   MAPPER=323 NES2=1 PRG=64 CHR=128

.include "cart.inc"

; Both bytes of the 1 KiB CHR tag at `addr`.
.macro chr1k addr, b
  expect_ppu addr, <(b)
  expect_ppu addr + 1, >(b)
.endmacro

LAST8 = PRG * 2 - 1

.macro chr_ram_holds
  ppu_wr $0010, $5A
  ppu_wr $1FF0, $A5
  expect_ppu $0010, $5A
  expect_ppu $1FF0, $A5
.endmacro

.if MAPPER = 263
  ; the byte to write for an MMC3 byte `v`: MMC3 bits 1, 5, 0, 2 come from written 5, 2, 1, 0
  .define SCR(v) (((v) & $D8) | (((v) & $02) << 4) | (((v) & $20) >> 3) | (((v) & $01) << 1) | (((v) & $04) >> 2))

  .macro mw real, value
    wr $8000 | ((real) & $6000) | (((real) & 1) << 12), SCR(value)
  .endmacro

  .macro bank r, v, mode
    mw $8000, (r) | (mode)
    mw $8001, v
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

  ; The counter reloaded with N on the pre-render line reaches 0 at dot 260 of line N-1
  ; (sprites at $1000): not yet at dot 150, taken by dot 20 of line N.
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
.endif

.if MAPPER = 298
  .macro ack_irq
    wr $F003, 0
  .endmacro
  .macro irq_latch v
    wr $F000, (v) & $0F
    wr $F002, (v) >> 4
  .endmacro
  .macro cycle_mode
    wr $F001, $06
  .endmacro
  .macro line_mode
    wr $F001, $02
  .endmacro
  ; enabled with A clear, then acknowledged at once: it keeps running
  .macro cycle_mode_acked
    wr $F001, $06
    wr $F003, 0
  .endmacro
  .macro tf_chr reg, v
    wr reg, (v) & $0F
    wr reg + 2, (v) >> 4
  .endmacro
.endif

.if MAPPER = 266
  .macro ack_irq
    wr $F00C, 0
  .endmacro
  .macro irq_latch v
    wr $F000, (v) & $0F
    wr $F004, (v) >> 4
  .endmacro
  .macro cycle_mode
    wr $F008, $06
  .endmacro
  .macro line_mode
    wr $F008, $02
  .endmacro
  .macro cycle_mode_repeat
    wr $F008, $07
    delay 140
    wr $F00C, 0
  .endmacro
  .macro cycle_mode_once
    wr $F008, $06
    delay 140
    wr $F00C, 0
  .endmacro
  ; the 1 KiB CHR bank at `slot` ($0000, $0400, ...) through its low and high registers
  .macro cf_chr reg, v
    wr reg, (v) & $0F
    wr reg + 4, (v) >> 4
  .endmacro
.endif

.segment "CODE"
run_test:
.if MAPPER = 263
  expect_bank $E000, LAST8
  bank 6, 3, 0
  bank 7, 9, 0
  expect_prg 3, 9, LAST8 - 1, LAST8
  bank 6, $15, 0
  bank 7, $1A, 0
  expect_prg $15, $1A, LAST8 - 1, LAST8
  ; raw: $8001 is still the index register (A0 is CPU A12), $9FFF the data register
  wr $8001, SCR(6)
  wr $9FFF, $22                  ; bits 5 and 1 reach bits 1 and 0: bank 3
  expect_prg 3, $1A, LAST8 - 1, LAST8
  wr $8FFF, SCR(7)               ; $8000's last mirror
  wr $9000, $04                  ; bit 2 reaches bit 5: bank $20, 0 of 32
  expect_prg 3, 0, LAST8 - 1, LAST8
  bank 6, 5, $40                 ; PRG mode 1 swaps $8000 and $C000
  expect_prg LAST8 - 1, 0, 5, LAST8
  bank 6, 5, 0
  bank 0, $24, 0
  bank 1, $33, 0
  bank 2, $10, 0
  bank 3, $27, 0
  bank 4, $C5, 0
  bank 5, $FE, 0
  chr1k $0000, $24
  chr1k $0400, $25
  chr1k $0800, $32
  chr1k $0C00, $33
  chr1k $1000, $10
  chr1k $1400, $27
  chr1k $1800, $C5
  chr1k $1C00, $FE
  mw $8000, $80                  ; CHR mode 1 swaps the halves
  chr1k $0000, $10
  chr1k $1C00, $33
  chr1k $1000, $24
  mw $8000, 0
  mw $A000, 0
  expect_mirror MIR_V
  mw $A000, 1
  expect_mirror MIR_H
  wr $A000, $01                  ; bit 0 goes to the MMC3's bit 2: vertical
  expect_mirror MIR_V
  wr $AFFF, $02                  ; bit 1 to bit 0, through a mirror: horizontal
  expect_mirror MIR_H
  wr $B000, $01                  ; $A001, not $A000
  expect_mirror MIR_H
  ; the scanline IRQ: lines 10 and 100 (latch bits crossed), then latch 0 raises it again
  ; on the next lines (MMC3B/C)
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
  expect_a 1
  ack_irq
  wait_nmi
  wr PPUMASK, 0
  wr PPUCTRL, 0

.elseif MAPPER = 266
  wr $900C, $08                  ; 32 KiB bank 2
  expect_prg32 2
  wr $900C, $0C
  expect_prg32 3
  wr $900C, $F3                  ; only bits 3-2
  expect_prg32 0
  wr $970C, $04                  ; A11 clear: a mirror
  expect_prg32 1
  wr $9F0C, $08                  ; A11 set: the DAC
  expect_prg32 1
  wr $8000, $02                  ; the VRC4's PRG registers do nothing
  wr $C000, $03
  wr $9008, $02
  expect_prg32 1
  cf_chr $D000, $024
  cf_chr $D008, $035
  cf_chr $A000, $046
  cf_chr $A008, $057
  cf_chr $B000, $168
  cf_chr $B008, $179
  cf_chr $E000, $18A
  cf_chr $E008, $1FF
  chr1k $0000, $024
  chr1k $0400, $035
  chr1k $0800, $046
  chr1k $0C00, $057
  chr1k $1000, $168
  chr1k $1400, $179
  chr1k $1800, $18A
  chr1k $1C00, $1FF
  wr $D804, $0F                  ; A11 ignored: $0000's high nibble, 5 bits
  chr1k $0000, $0F4
  wr $A803, $01                  ; A1-A0 ignored: $0800's low nibble
  chr1k $0800, $041
  wr $9000, 0
  expect_mirror MIR_V
  wr $9000, 1
  expect_mirror MIR_H
  wr $9000, 2
  expect_mirror MIR_SINGLE
  ppu_wr $2000, $44              ; page 0: a byte at $2000 shows at $2C00
  wr $9800, 3                    ; $9800 is still the mirroring register
  expect_mirror MIR_SINGLE
  wr $9000, 2
  expect_ppu $2400, $44
  wr $9000, 0
  expect_mirror MIR_V
  irq_latch $80
  expect_irq_at cycle_mode, 128
  irq_latch $00
  expect_irq_at cycle_mode, 256
  irq_latch $80
  expect_irq_at cycle_mode_repeat, 256 - 146
  expect_no_irq_at cycle_mode_once, 256 - 146 + 20
  irq_latch $FE
  expect_irq_at line_mode, 228
  irq_latch $FD
  expect_irq_at line_mode, 341
  irq_latch $F0
  expect_irq_at line_mode, (16 * 341 + 2) / 3

.elseif MAPPER = 261
  .macro aw addr
    lda #0
    sta addr
  .endmacro
  expect_prg 0, 1, 0, 1          ; address 0: NROM-128, bank 0
  expect_chr_8k 0
  expect_mirror MIR_V
  aw $8000 | (3 << 7) | $20      ; 16 KiB bank 7, twice
  expect_prg 14, 15, 14, 15
  aw $8000 | (6 << 7)            ; 16 KiB bank 12
  expect_prg 24, 25, 24, 25
  aw $8000 | (5 << 7) | $40      ; NROM-256: 32 KiB bank 5
  expect_prg32 5
  aw $8000 | (2 << 7) | $60      ; A5 does not count in NROM-256
  expect_prg32 2
  aw $8000 | $0B                 ; CHR bank 11, vertical
  expect_chr_8k 11
  expect_prg 0, 1, 0, 1
  expect_mirror MIR_V
  aw $8000 | $10 | $05           ; horizontal, CHR bank 5
  expect_mirror MIR_H
  expect_chr_8k 5
  aw $FC00 | (7 << 7) | $40      ; A15-A10 do not count: 32 KiB bank 7
  expect_prg32 7
  expect_chr_8k 0
  expect_mirror MIR_V
  lda #$FF                       ; the data does not count
  sta $8000 | (1 << 7)
  expect_prg 4, 5, 4, 5
  expect_chr_8k 0

.elseif MAPPER = 283
  expect_prg32 0
  .if PRG = 17
    expect_bank $6000, 33        ; the extra chip
  .else
    expect_bank $6000, 31        ; the last 8 KiB of the first 256 KiB
  .endif
  wbc $8000, 5
  expect_prg32 5
  wbc $FFFF, 3
  expect_prg32 3
  .if PRG = 64
    wbc $C000, 30
    expect_prg32 30
    wbc $C000, 3
  .endif
  .if PRG = 17
    expect_bank $6000, 33
  .else
    expect_bank $6000, 31        ; not moved by the latch
  .endif
  wr $6000, 6                    ; ROM: no register
  expect_prg32 3
  .if MIRROR = 1
    expect_mirror MIR_V
  .else
    expect_mirror MIR_H
  .endif
  chr_ram_holds

.elseif MAPPER = 291
  .macro bank r, v
    wr $8000, r
    wr $8001, v
  .endmacro
  bank 6, $15
  bank 7, $0A
  bank 0, $C4
  bank 5, $3B
  expect_prg $05, $0A, $0E, $0F  ; the first 128 KiB
  chr1k $0000, $C4
  chr1k $0400, $C5
  chr1k $1C00, $3B
  wr $A001, $00                  ; RAM off: taken all the same
  wr $6000, $40
  expect_prg $15, $1A, $1E, $1F
  chr1k $0000, $1C4
  chr1k $1C00, $13B
  wr $7FFF, $20 | (2 << 1)       ; a mirror; 32 KiB bank 2 of the first 128 KiB
  expect_prg32 2
  chr1k $0000, $C4
  wr $6000, $60 | (3 << 1) | $01 ; bank 3 of the second (bit 0 unused)
  expect_prg32 7
  chr1k $0400, $1C5
  bank 6, $12                    ; the MMC3's PRG banks do not show in 32 KiB mode
  expect_prg32 7
  wr $6000, $80                  ; bit 7 does not count: the MMC3's banks, first 128 KiB
  expect_prg $02, $0A, $0E, $0F
  wr $8000, $40                  ; the MMC3's PRG swap
  expect_prg $0E, $0A, $02, $0F
  wr $8000, $00
  wr $A000, 1
  expect_mirror MIR_H
  wr $A000, 0
  expect_mirror MIR_V

.elseif MAPPER = 345
  .macro bank r, v
    wr $8000, r
    wr $8001, v
  .endmacro
  expect_prg32 0                 ; AxROM, bank 0
  bank 6, $15
  bank 7, $0A
  wr $6000, $04                  ; the MMC3's banks in the first 128 KiB
  expect_prg $05, $0A, $0E, $0F
  wr $A001, $00                  ; RAM off: not taken
  wr $6000, $44
  expect_prg $05, $0A, $0E, $0F
  wr $A001, $C0                  ; write-protected: not taken
  wr $6000, $44
  expect_prg $05, $0A, $0E, $0F
  wr $A001, $80
  wr $7FFF, $48                  ; a mirror; the second 128 KiB
  expect_prg $15, $1A, $1E, $1F
  wr $6000, $C2                  ; AxROM: 32 KiB bank 2 of the fourth 128 KiB
  expect_prg32 14
  wr $6000, $8C                  ; MMC3 mode 3, the third
  expect_prg $25, $2A, $2E, $2F
  wr $8000, $40
  expect_prg $2E, $2A, $25, $2F
  wr $8000, $00
  wr $A000, 1
  expect_mirror MIR_H
  wr $A000, 0
  expect_mirror MIR_V
  wr $6000, $AC                  ; one screen, page 0
  expect_mirror MIR_SINGLE
  wr $6000, $BC                  ; page 1
  expect_mirror MIR_SINGLE
  ppu_wr $2000, $44
  wr $6000, $AC
  expect_ppu $2000, $13
  wr $6000, $BC
  expect_ppu $2C00, $44
  wr $A000, 1                    ; the MMC3's mirroring waits underneath
  expect_ppu $2400, $44
  wr $6000, $8C
  expect_mirror MIR_H
  ; 8 KiB of CHR RAM in the MMC3's 1 KiB banks
  bank 0, 0
  bank 1, 2
  bank 2, 4
  bank 3, 5
  bank 4, 6
  bank 5, 7
  chr_ram_holds
  ppu_wr $0000, $11
  ppu_wr $1000, $55
  bank 2, 0
  expect_ppu $1000, $11
  bank 2, 12                     ; modulo the 8 banks
  expect_ppu $1000, $55

.elseif MAPPER = 298
  expect_bank $C000, LAST8 - 1
  expect_bank $E000, LAST8
  wr $8000, 5
  wr $A000, 9
  expect_prg 5, 9, LAST8 - 1, LAST8
  wr $8FFF, $E3                  ; 5 bits: bank 3
  expect_prg 3, 9, LAST8 - 1, LAST8
  wr $9001, 2                    ; A0 is the chip's A1: $9002, the swap
  expect_prg LAST8 - 1, 9, 3, LAST8
  wr $9002, 2                    ; A1 is the chip's A0: not the swap register
  expect_prg LAST8 - 1, 9, 3, LAST8
  wr $9001, 0
  expect_prg 3, 9, LAST8 - 1, LAST8
  tf_chr $B000, $024
  tf_chr $B001, $035
  tf_chr $C000, $046
  tf_chr $C001, $057
  tf_chr $D000, $168
  tf_chr $D001, $179
  tf_chr $E000, $18A
  tf_chr $E001, $1FF
  chr1k $0000, $024
  chr1k $0400, $035
  chr1k $0800, $046
  chr1k $0C00, $057
  chr1k $1000, $168
  chr1k $1400, $179
  chr1k $1800, $18A
  chr1k $1C00, $1FF
  wr $9000, 1
  expect_mirror MIR_H
  wr $9000, 0
  expect_mirror MIR_V
  wr $9000, 3
  expect_mirror MIR_SINGLE
  wr $9000, 0
  irq_latch $80
  expect_irq_at cycle_mode, 128
  irq_latch $00
  expect_irq_at cycle_mode, 256
  irq_latch $80
  expect_irq_at cycle_mode_acked, 128 - 6
  irq_latch $FE
  expect_irq_at line_mode, 228

.elseif MAPPER = 306
  .macro aw addr
    lda #0
    sta addr
  .endmacro
  expect_prg32 3
  aw $D903 | $04
  expect_bank $6000, 9
  aw $D903 | $40 | $20 | $08     ; A6: A5-A4 count
  expect_bank $6000, 10
  aw $D903 | $40 | $10 | $0C
  expect_bank $6000, 7
  aw $D903 | $40 | $0C
  expect_bank $6000, 3
  aw $D903 | $30 | $00           ; A6 clear: A5-A4 do not count, bank 8
  expect_bank $6000, 8
  aw $D903 | $40 | $30 | $04     ; 13 reads 11
  expect_bank $6000, 11
  aw $D903 | $40 | $0C           ; 3
  aw $D902 | $04                 ; A0 clear: not the register
  expect_bank $6000, 3
  aw $9903 | $08                 ; A14 clear
  expect_bank $6000, 3
  aw $D803 | $08                 ; A8 clear
  expect_bank $6000, 3
  aw $D103 | $08                 ; A11 clear
  expect_bank $6000, 3
  lda #$FF                       ; the data does not count: bank 9
  sta $DB07
  expect_bank $6000, 9
  aw $FFFF                       ; 15 reads 11
  expect_bank $6000, 11
  expect_prg32 3
  expect_mirror MIR_V
  chr_ram_holds

.elseif MAPPER = 324
  expect_bank $C000, 14          ; outer 0, inner bank 7 fixed
  expect_bank $E000, 15
  wbc $8000, $03
  expect_prg 6, 7, 14, 15
  wbc $8000, $A2                 ; bit 7 rises: outer 2
  expect_prg 36, 37, 46, 47
  wbc $8000, $C1                 ; no edge: outer stays
  expect_prg 34, 35, 46, 47
  wbc $8000, $61                 ; bit 7 falls: still outer 2
  expect_prg 34, 35, 46, 47
  wbc $8000, $C9                 ; rises again: outer 4 and the lock
  expect_prg 66, 67, 78, 79
  wbc $8000, $00
  wbc $8000, $F2                 ; locked: the outer bank stays
  expect_prg 68, 69, 78, 79
  wconflict $8000, $05, $03      ; bus conflict: 5 AND 3
  expect_prg 66, 67, 78, 79
  expect_mirror MIR_V
  chr_ram_holds

.elseif MAPPER = 323
  ; five serial writes, bit 0 first
  .macro mmc1 addr, v
    .repeat 5, i
      lda #((v) >> i) & 1
      sta addr
    .endrepeat
  .endmacro
  mmc1 $8000, $0F                ; mode 3, 8 KiB CHR, horizontal
  expect_bank $C000, 14          ; the last 16 KiB of the first 128 KiB
  mmc1 $E000, 3
  expect_prg 6, 7, 14, 15
  wr $6000, $20                  ; outer bank 2
  expect_prg 38, 39, 46, 47
  mmc1 $8000, $1F                ; 4 KiB CHR
  mmc1 $A000, 5
  mmc1 $C000, 9
  chr1k $0000, 4 * (64 + 5)
  chr1k $1000, 4 * (64 + 9)
  expect_mirror MIR_H
  mmc1 $E000, $13                ; RAM disabled: the register is not written
  wr $6000, $40
  expect_prg 38, 39, 46, 47
  mmc1 $E000, $03
  wr $7FFF, $48                  ; a mirror: outer bank 4 and the lock
  expect_prg 70, 71, 78, 79
  wr $6000, $10                  ; locked
  expect_prg 70, 71, 78, 79
  mmc1 $8000, $0A                ; mode 2: first bank fixed, 8 KiB CHR, vertical
  expect_prg 64, 65, 70, 71
  chr1k $0000, 4 * (128 + 4)
  chr1k $1000, 4 * (128 + 5)
  expect_mirror MIR_V
.endif
  rts
