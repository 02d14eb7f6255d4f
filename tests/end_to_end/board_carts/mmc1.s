; MMC1 (SxROM): the serial register and its four registers, the PRG modes, 4/8 KiB CHR, the
; mirroring, the RAM enable, the 512 KiB outer bank of SUROM/SXROM and the RAM banks of
; SOROM/SXROM, and the write on the cycle after a write being ignored. NES-EVENT (105): the
; PRG lock until CHR register 0 bit 4 goes 0 then 1, the two PRG chips and the timer held
; while that bit is set.
;
;@ nes_event   nes-event-105  MAPPER=105 PRG=16 CHR=0 WRAM
;@ snrom   mmc1  MAPPER=1 PRG=16 CHR=0 WRAM
;@ skrom   mmc1  MAPPER=1 PRG=8 CHR=16 WRAM
;@ surom   mmc1  MAPPER=1 PRG=32 CHR=0 WRAM
;@ sorom   mmc1  MAPPER=1 PRG=16 CHR=0 NES2 PRGRAM=0 PRGNV=8 BATTERY=1 WRAM RAMBANKS=2
;@ sxrom   mmc1  MAPPER=1 PRG=32 CHR=0 NES2 PRGRAM=0 PRGNV=9 BATTERY=1 WRAM RAMBANKS=4

.include "cart.inc"

; Five writes, bit 0 first; the fifth one's address picks the register.
.macro mmc1 reg, value
  lda #value
  sta reg
  lsr a
  sta reg
  lsr a
  sta reg
  lsr a
  sta reg
  lsr a
  sta reg
.endmacro

CTRL = $8000
CHR0 = $A000
CHR1 = $C000
PRGB = $E000
NB16 = (PRG > 16) * 16 + (PRG <= 16) * PRG   ; 16 KiB banks in the first 256 KiB
LAST8 = NB16 * 2 - 1

.segment "CODE"
run_test:
.if MAPPER = 105
  expect_prg32 0                 ; locked: the first 32 KiB
  mmc1 CTRL, $0E                 ; vertical, PRG mode 3
  mmc1 PRGB, $03
  mmc1 CHR0, $18                 ; the timer held, the second chip, but still locked
  expect_prg32 0
  sample_irq
  lda irq_seen
  expect_a 0
  mmc1 CHR0, $04                 ; bit 4 written 0: still locked, the timer runs
  expect_prg32 0
  mmc1 CHR0, $14                 ; then 1: unlocked; first chip, 32 KiB bank 2
  expect_prg32 2
  mmc1 CHR0, $06
  expect_prg32 3
  mmc1 CHR0, $18                 ; the second chip in MMC1 mode 3: $E000's bank 3 + 8, 15
  expect_prg 22, 23, 30, 31
  mmc1 CTRL, $0B                 ; mode 2: 8 fixed at $8000; horizontal
  expect_prg 16, 17, 22, 23
  expect_mirror MIR_H
  mmc1 CTRL, $02                 ; 32 KiB: bank 11 without its low bit
  expect_prg 20, 21, 22, 23
  expect_mirror MIR_V
  mmc1 CTRL, $00
  expect_mirror MIR_SINGLE
  wr $6000, $A5
  expect $6000, $A5
  mmc1 PRGB, $13                 ; bit 4 turns the RAM off
  expect $6000, $60
  expect_prg 20, 21, 22, 23
  ppu_wr $1FFF, $5A
  expect_ppu $1FFF, $5A
  sample_irq
  lda irq_seen
  expect_a 0
  rts
.endif
  expect_bank $C000, LAST8 - 1   ; power-on: PRG mode 3, the last 16 KiB at $C000
  expect_bank $E000, LAST8
  wr $8000, $80                  ; reset: PRG mode 3
  mmc1 CTRL, $0F                 ; horizontal, mode 3, 8 KiB CHR
  mmc1 CHR0, $00
  .repeat 8, b
    B .set (b * 2 + 1) .mod NB16
    mmc1 PRGB, B
    expect_prg 2 * B, 2 * B + 1, LAST8 - 1, LAST8
  .endrepeat
  mmc1 CTRL, $0B                 ; mode 2: first bank fixed at $8000
  .repeat 4, b
    B .set (b * 3) .mod NB16
    mmc1 PRGB, B
    expect_prg 0, 1, 2 * B, 2 * B + 1
  .endrepeat
  mmc1 CTRL, $03                 ; mode 0: 32 KiB, bit 0 of the bank ignored
  mmc1 PRGB, $05
  expect_prg 8, 9, 10, 11
  mmc1 CTRL, $07                 ; mode 1 is mode 0 too
  mmc1 PRGB, $02
  expect_prg 4, 5, 6, 7

  ; a write with bit 7 set clears the shift and sets mode 3; the next five start afresh
  mmc1 CTRL, $0F
  lda #1
  sta PRGB
  sta PRGB
  wr PRGB, $80
  mmc1 PRGB, $04
  expect_prg 8, 9, LAST8 - 1, LAST8
  mmc1 CTRL, $03
  wr $8000, $80
  expect_prg 8, 9, LAST8 - 1, LAST8

  ; INC writes the old value, then the new on the next cycle: only the first counts
  mmc1 CTRL, $0F
  inc $E100                      ; shifts in 0 (ROM byte $00), not also 1
  lda #1
  sta PRGB
  sta PRGB
  lda #0
  sta PRGB
  sta PRGB                       ; bits 0, 1, 1, 0, 0: bank 6
  expect_prg 12, 13, LAST8 - 1, LAST8

  mmc1 CTRL, $0C
  expect_mirror MIR_SINGLE
  ppu_wr $2000, $A0
  mmc1 CTRL, $0D
  expect_mirror MIR_SINGLE
  ppu_wr $2000, $B0
  mmc1 CTRL, $0C
  expect_ppu $2400, $A0
  mmc1 CTRL, $0D
  expect_ppu $2800, $B0
  mmc1 CTRL, $0E
  expect_mirror MIR_V
  mmc1 CTRL, $0F
  expect_mirror MIR_H

.if CHR > 0
  mmc1 CTRL, $1F                 ; two 4 KiB CHR banks
  mmc1 CHR0, 5
  mmc1 CHR1, 9
  expect_chr8 20, 21, 22, 23, 36, 37, 38, 39
  mmc1 CHR0, 31
  expect_ppu $0C00, 127
  mmc1 CTRL, $0F                 ; 8 KiB: CHR0 without bit 0, CHR1 unused
  mmc1 CHR0, 7
  expect_chr8 24, 25, 26, 27, 28, 29, 30, 31
.else
  ppu_wr $0000, $5A
  ppu_wr $1FFF, $A5
  expect_ppu $0000, $5A
  expect_ppu $1FFF, $A5
.endif

.if PRG = 32
  ; CHR0 bit 4 picks the 256 KiB half, for both PRG windows
  mmc1 CTRL, $0F
  mmc1 CHR0, $10
  mmc1 PRGB, $03
  expect_prg 38, 39, 62, 63
  mmc1 CTRL, $0B
  expect_prg 32, 33, 38, 39
  mmc1 CHR0, $00
  expect_prg 0, 1, 6, 7
  mmc1 CTRL, $0F
.endif

  mmc1 PRGB, $00
  wr $6000, $5A
  expect $6000, $5A
.ifdef RAMBANKS
  ; SOROM: CHR0 bit 3 picks the 8 KiB RAM bank, SXROM bits 2-3
  .repeat RAMBANKS, b
    mmc1 CHR0, b * 16 / RAMBANKS
    wr $6123, $C0 + b
  .endrepeat
  .repeat RAMBANKS, b
    mmc1 CHR0, b * 16 / RAMBANKS
    expect $6123, $C0 + b
  .endrepeat
  mmc1 CHR0, $00
.endif
  mmc1 PRGB, $10                 ; PRG bit 4 disables the RAM
  wr $6000, $A5
  lda $6000
  expect_not_a $A5
  mmc1 PRGB, $00
  expect $6000, $5A
  rts
