; MMC5 (ExROM): the four PRG modes with RAM in the $8000-$DFFF windows, the PRG RAM bank and
; its two protect registers, the four CHR modes with the set written last and the upper bits,
; the nametable sources (CIRAM pages, ExRAM, fill) with the ExRAM modes, the multiplier, and
; the scanline IRQ with its status register (the count steps at the start of each rendered
; line; line N raises the IRQ set for N; 0 never does). The 16 KiB board has two 8 KiB RAM
; chips picked by bank bit 2.
;
;@ exrom      mmc5   MAPPER=5 PRG=32 CHR=64
;@ exrom_16k  mmc5   MAPPER=5 PRG=32 CHR=64 NES2 PRGRAM=8

.include "cart.inc"

LAST8 = PRG * 2 - 1

.macro ack_irq
  lda $5204
.endmacro

IRQ_LINE .set 0
.macro arm_irq
  lda $5204
  wr $5203, IRQ_LINE
  wr $5204, $80
.endmacro

; Line N's IRQ: not yet late on line N-1, seen early on line N.
.macro expect_irq_line n
  IRQ_LINE .set n
  sample_irq_at n - 1, 300, arm_irq, 16
  lda irq_seen
  expect_a 0
  sample_irq_at n, 20, arm_irq, 16
  lda irq_seen
  expect_a 1
  expect $5204, $C0             ; pending and in the frame; the read acknowledges
  expect $5204, $40
.endmacro

.segment "CODE"
run_test:
  ; the multiplier powers on as $FF x $FF
  expect $5205, $01
  expect $5206, $FE
  wr $5205, $12
  wr $5206, $34
  expect $5205, $A8
  expect $5206, $03

  ; PRG mode 3: four 8 KiB banks
  wr $5100, 3
  wr $5114, $80 | 5
  wr $5115, $80 | 9
  wr $5116, $80 | 20
  expect_prg 5, 9, 20, LAST8
  wr $5117, $80 | 33
  expect_bank $E000, 33
  ; mode 2: 16 KiB at $8000 from $5115, 8 KiB at $C000 and $E000
  wr $5100, 2
  expect_prg 8, 9, 20, 33
  ; mode 1: two 16 KiB banks
  wr $5100, 1
  expect_prg 8, 9, 32, 33
  ; mode 0: 32 KiB from $5117
  wr $5117, $80 | 13
  wr $5100, 0
  expect_prg 12, 13, 14, 15
  wr $5117, $FF
  wr $5100, 3
  expect_bank $E000, LAST8

  ; PRG RAM: writable only with $5102 = 2 and $5103 = 1
  wr $5113, 0
  wr $6000, $11
  expect $6000, $00
  wr $5102, 2
  wr $5103, 1
  wr $6000, $A0
  wr $5113, 5
  wr $6000, $A5
  wr $7FFF, $B5
  wr $5113, 0
  expect $6000, $A0
  wr $5113, 5
  expect $6000, $A5
.ifdef PRGRAM
  wr $5113, 1                   ; chip 0 again
  expect $6000, $A0
  wr $5113, 7
  expect $6000, $A5
.else
  wr $5113, 1
  wr $6000, $A1
  wr $5113, 0
  expect $6000, $A0
.endif
  ; RAM in the $8000 window (bit 7 clear), then ROM again
  wr $5114, 5
  expect $8000, $A5
  expect $9FFF, $B5
  wr $9000, $C5
  wr $5113, 5
  expect $7000, $C5
  wr $5114, $80 | 5
  expect_bank $8000, 5
  ; mode 1: RAM for 16 KiB at $8000
  wr $5115, 4
  wr $5100, 1
  expect $A000, $A5
  wr $5100, 3
  ; protected again: the write is lost
  wr $5103, 0
  wr $6000, $EE
  expect $6000, $A5
  wr $5103, 1

  ; nametables: $5105 gives each quarter its source
  wr $5105, $44
  expect_mirror MIR_V
  wr $5105, $50
  expect_mirror MIR_H
  wr $5105, $FF & $55           ; all page 1
  expect_mirror MIR_SINGLE
  ; fill: one tile everywhere, the palette in every attribute
  wr $5106, $21
  wr $5107, 2
  wr $5105, $03
  expect_ppu $2000, $21
  expect_ppu $23BF, $21
  expect_ppu $23C0, $AA
  expect_ppu $23FF, $AA
  ; ExRAM as CPU RAM (mode 2); as a nametable it then reads 0
  wr $5104, 2
  wr $5C00, $5A
  wr $5FFF, $A5
  expect $5C00, $5A
  expect $5FFF, $A5
  wr $5105, $02
  expect_ppu $2000, $00
  ; mode 0: the nametable, written by the PPU; the CPU writes 0 outside the picture
  wr $5104, 0
  expect_ppu $2000, $5A
  expect_ppu $23FF, $A5
  ppu_wr $2001, $77
  wr $5C02, $66
  wr $5104, 2
  expect $5C01, $77
  expect $5C02, $00
  ; mode 3: read only
  wr $5104, 3
  wr $5C00, $11
  expect $5C00, $5A
  wr $5105, 0

  ; CHR mode 3: eight 1 KiB banks
  wr $5101, 3
  wr $5120, 4
  wr $5121, 5
  wr $5122, 10
  wr $5123, 11
  wr $5124, 100
  wr $5125, 101
  wr $5126, 200
  wr $5127, 7
  expect_chr8 4, 5, 10, 11, 100, 101, 200, 7
  ; mode 2: 2 KiB from $5121, $5123, $5125, $5127
  wr $5101, 2
  expect_chr8 10, 11, 22, 23, 202, 203, 14, 15
  ; mode 1: 4 KiB from $5123 and $5127
  wr $5101, 1
  expect_chr8 44, 45, 46, 47, 28, 29, 30, 31
  ; mode 0: 8 KiB from $5127
  wr $5101, 0
  expect_chr8 56, 57, 58, 59, 60, 61, 62, 63
  ; set B ($5128-$512B, the same four at $1000) once written last
  wr $5101, 3
  wr $5128, 20
  wr $5129, 21
  wr $512A, 22
  wr $512B, 23
  expect_chr8 20, 21, 22, 23, 20, 21, 22, 23
  wr $5120, 4
  expect_chr8 4, 5, 10, 11, 100, 101, 200, 7
  ; one register of the set in force moves just the windows it feeds in the mode, or none
  wr $5101, 1
  wr $5123, 9
  expect_chr8 36, 37, 38, 39, 28, 29, 30, 31
  wr $5121, 60
  expect_chr8 36, 37, 38, 39, 28, 29, 30, 31
  wr $5101, 2
  wr $5125, 30
  expect_chr8 120, 121, 18, 19, 60, 61, 14, 15
  wr $5101, 0
  wr $5127, 2
  expect_chr8 16, 17, 18, 19, 20, 21, 22, 23
  wr $5101, 1
  wr $512B, 5
  expect_chr8 20, 21, 22, 23, 20, 21, 22, 23
  wr $512B, 6
  expect_chr8 24, 25, 26, 27, 24, 25, 26, 27
  wr $5129, 9
  expect_chr8 24, 25, 26, 27, 24, 25, 26, 27
  wr $5101, 3
  ; $5130: the upper bits of the banks written after it
  wr $5130, 1
  wr $5120, 2
  expect_ppu $0000, 2
  expect_ppu $0001, 1
  wr $5130, 0

  ; the scanline IRQ, with rendering on (background $0000, sprites $1000)
  wr PPUCTRL, $88
  wait_nmi
  wr PPUMASK, $18
  expect_irq_line 10
  expect_irq_line 100
  expect_irq_line 239
  wait_nmi
  expect $5204, $00             ; vertical blank: out of the frame
  ; the line is only compared: 0 never raises it
  IRQ_LINE .set 0
  sample_irq_at 200, 20, arm_irq, 16
  lda irq_seen
  expect_a 0
  ; disabled, the flag still rises; enabling then raises the IRQ
  .macro arm_quiet
    lda $5204
    wr $5203, 50
    wr $5204, 0
  .endmacro
  sample_irq_at 60, 20, arm_quiet, 16
  lda irq_seen
  expect_a 0
  wr $5204, $80
  sample_irq
  lda irq_seen
  expect_a 1
  ack_irq
  ; rendering off: no lines are counted
  wait_nmi
  wr PPUMASK, 0
  IRQ_LINE .set 10
  sample_irq_at 20, 20, arm_irq, 16
  lda irq_seen
  expect_a 0
  expect $5204, $00
  wr PPUCTRL, 0
  rts
