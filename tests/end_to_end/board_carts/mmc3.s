; MMC3 (TxROM) and its relatives: the eight bank registers in both PRG and CHR modes, the
; mirroring, the RAM protect bits, and the scanline interrupt on its line (PPU A12 rising
; clocks the counter: at dot 260 of each rendered line with the background at $0000 and the
; sprites at $1000, at dot 324 the other way round). The MMC3A (NES 2.0 submapper 4) and the
; MMC6 raise no IRQ when the counter reloads 0 on its own. MMC6 adds its 1 KiB RAM with per-half enables, TxSROM takes the nametable page from
; CHR bank bit 7, TQROM maps CHR RAM for banks with bit 6, mapper 191 its 2 KiB for banks with
; bit 7.
;
;@ tkrom   mmc3    MAPPER=4 PRG=16 CHR=32 WRAM
;@ tkrom_a mmc3a   MAPPER=4 SUB=4 PRG=16 CHR=32 WRAM
;@ tgrom   mmc3    MAPPER=4 PRG=32 CHR=0 MIRROR=1 WRAM
;@ hkrom   mmc6    MAPPER=4 SUB=1 PRG=16 CHR=32 PRGRAM=0 PRGNV=4 BATTERY=1
;@ tlsrom  txsrom  MAPPER=118 PRG=16 CHR=16 WRAM
;@ tqrom   tqrom   MAPPER=119 PRG=8 CHR=8 NES2 CHRRAM=7 PRGRAM=0
;@ waixing_74  waixing-74  MAPPER=74 PRG=8 CHR=16 WRAM RAM_FIRST=8 RAM_PAGES=2
;@ waixing_192 waixing-192 MAPPER=192 PRG=8 CHR=16 WRAM RAM_FIRST=8 RAM_PAGES=4
;@ waixing_194 waixing-194 MAPPER=194 PRG=8 CHR=16 WRAM RAM_FIRST=0 RAM_PAGES=2
;@ mmc3_191    waixing-191 MAPPER=191 PRG=8 CHR=16 WRAM RAM_MIRRORED=1

.include "cart.inc"


LAST8 = PRG * 2 - 1

; Bank register r gets v (with the mode bits of $8000 in `mode`).
.macro bank r, v, mode
  wr $8000, (r) | (mode)
  wr $8001, v
.endmacro

.macro ack_irq
  wr $E000, 0
.endmacro

IRQ_LINE .set 0
.macro arm_irq
  wr $E000, 0
  wr $C000, IRQ_LINE
  wr $C001, 0
  wr $E001, 0
.endmacro

; The counter reloaded with N on the pre-render line reaches 0 on line N-1: at dot 260 with
; the sprites at $1000 (not yet at `before`, 150), at dot 324 with the background there (280).
.macro expect_irq_line n, before
  IRQ_LINE .set n
  sample_irq_at n - 1, before, arm_irq, 24
  lda irq_seen
  expect_a 0
  sample_irq_at n, 20, arm_irq, 24
  lda irq_seen
  expect_a 1
  ack_irq
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 4 && SUB = 1
  MODE = $20                     ; keeps the MMC6's RAM enabled
.else
  MODE = 0
.endif
  bank 6, 3, MODE
  bank 7, 9, MODE
  expect_prg 3, 9, LAST8 - 1, LAST8
  bank 6, LAST8 - 4, MODE | $40  ; PRG mode 1: R6 at $C000, second-last at $8000
  expect_prg LAST8 - 1, 9, LAST8 - 4, LAST8
  bank 6, 0, MODE
  expect_prg 0, 9, LAST8 - 1, LAST8

.if MAPPER = 119
  ; banks 0-63 of CHR ROM; bit 6 picks the 8 KiB CHR RAM
  bank 0, 4, 0
  bank 1, 10, 0
  bank 2, $41, 0
  bank 3, $40, 0
  bank 4, 63, 0
  bank 5, $47, 0
  ppu_wr $1000, $71
  ppu_wr $1400, $70
  ppu_wr $1C00, $77
  expect_ppu $0000, 4
  expect_ppu $0400, 5
  expect_ppu $0800, 10
  expect_ppu $0C00, 11
  expect_ppu $1000, $71
  expect_ppu $1400, $70
  expect_ppu $1800, 63
  expect_ppu $1C00, $77
  bank 2, $47, 0                 ; the same RAM through another window
  expect_ppu $1000, $77
.elseif .defined(RAM_MIRRORED)
  ; every CHR page with bit 7 set is one of the two 1 KiB of CHR RAM
  bank 2, $80, 0
  bank 3, $81, 0
  ppu_wr $1000, $71
  ppu_wr $1400, $72
  expect_ppu $1000, $71
  expect_ppu $1400, $72
  bank 4, $FE, 0                 ; a mirror of the first
  expect_ppu $1800, $71
  bank 5, $7F, 0                 ; bit 7 clear: CHR ROM
  expect_ppu $1C00, $7F
  ppu_wr $1C00, $73
  expect_ppu $1C00, $7F
  bank 0, 4, 0
  expect_ppu $0000, 4
  expect_ppu $0400, 5
.elseif .defined(RAM_FIRST)
  ; CHR pages RAM_FIRST .. RAM_FIRST + RAM_PAGES - 1 are CHR RAM, the others CHR ROM
  bank 2, RAM_FIRST, 0
  bank 3, RAM_FIRST + 1, 0
  bank 4, 20, 0
  bank 5, 21, 0
  ppu_wr $1000, $71
  ppu_wr $1400, $72
  ppu_wr $1800, $73              ; ROM: not written
  expect_ppu $1000, $71
  expect_ppu $1400, $72
  expect_ppu $1800, 20
  expect_ppu $1C00, 21
  bank 0, 4, 0
  expect_ppu $0000, 4
  expect_ppu $0400, 5
  bank 5, RAM_FIRST + 1, 0       ; the same RAM through another window
  expect_ppu $1C00, $72
  bank 4, RAM_FIRST + RAM_PAGES, 0  ; the page after the RAM is ROM again
  expect_ppu $1800, <(RAM_FIRST + RAM_PAGES)
  .if RAM_PAGES = 4
    bank 4, RAM_FIRST + 3, 0
    ppu_wr $1800, $74
    expect_ppu $1800, $74
    expect_ppu $1000, $71
  .endif
.elseif CHR > 0
  bank 0, 4, MODE                ; 2 KiB: bit 0 ignored
  bank 1, 11, MODE
  bank 2, 100, MODE
  bank 3, 101, MODE
  bank 4, 255 .mod (CHR * 8), MODE
  bank 5, 7, MODE
  expect_chr8 4, 5, 10, 11, 100, 101, 255 .mod (CHR * 8), 7
  wr $8000, $80 | MODE           ; CHR inversion: 1 KiB banks at $0000
  expect_chr8 100, 101, 255 .mod (CHR * 8), 7, 4, 5, 10, 11
  wr $8000, MODE
.else
  ; 8 KiB of CHR RAM banked as 1 KiB
  .repeat 8, b
    bank 2, b, 0
    ppu_wr $1000, $E0 + b
  .endrepeat
  bank 0, 6, 0
  expect_ppu $0000, $E6
  expect_ppu $0400, $E7
  bank 5, 3, 0
  expect_ppu $1C00, $E3
.endif

.if MAPPER = 118
  ; CHR bank bit 7 is CIRAM A10: R0 gives $2000-$27FF, R1 $2800-$2FFF
  bank 0, $00, 0
  bank 1, $00, 0
  expect_mirror MIR_SINGLE
  bank 0, $80, 0
  expect_mirror MIR_H            ; page 1 holds $11, page 0 $13
  ppu_wr $2400, $B0
  expect_ppu $2800, $13
  bank 1, $80, 0
  expect_ppu $2800, $B0
  wr $8000, $80                  ; inverted: R2-R5 give the four nametables
  bank 2, $80, $80
  bank 3, $00, $80
  bank 4, $80, $80
  bank 5, $00, $80
  expect_ppu $2000, $B0
  expect_ppu $2400, $13
  expect_ppu $2800, $B0
  expect_ppu $2C00, $13
  wr $8000, 0
.else
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H
.endif

.if MAPPER = 4 && SUB = 1
  ; MMC6: $A001 bits 7/6 read/write $7200-$73FF, bits 5/4 the same for $7000-$71FF
  wr $A001, $F0
  wr $7000, $11
  wr $7200, $22
  expect $7400, $11
  expect $7E00, $22
  wr $A001, $30                  ; high half off: reads 0
  expect $7000, $11
  expect $7200, $00
  wr $A001, $A0                  ; both readable, neither writable
  wr $7000, $33
  wr $7200, $44
  expect $7000, $11
  expect $7200, $22
.elseif MAPPER <> 119                ; TQROM has no PRG RAM
  wr $A001, $80
  wr $6000, $5A
  expect $6000, $5A
  wr $A001, $C0                  ; write-protected
  wr $6000, $A5
  expect $6000, $5A
  wr $A001, $80
.endif

  ; the interrupt, with rendering on
  wr PPUCTRL, $88
  wait_nmi
  wr PPUMASK, $18
  expect_irq_line 10, 150
  expect_irq_line 100, 150
  expect_irq_line 239, 150
  ; latch 0 (MMC3, "IRQ Specifics"): the reload that $C001 asked for raises the IRQ on every
  ; revision; each later clock finds the counter 0 and reloads 0 again, which raises it on
  ; the MMC3B/C but not on the MMC3A or the MMC6
  IRQ_LINE .set 0
  sample_irq_at 0, 20, arm_irq, 24
  lda irq_seen
  expect_a 1
  ack_irq
  wr $E001, 0
  delay 1200                     ; ten lines on
  sample_irq
  lda irq_seen
.if MAPPER = 4 && (SUB = 1 || SUB = 4)
  expect_a 0
.else
  expect_a 1
.endif
  ack_irq
  ; $E000 alone: the counter runs, no IRQ
  .macro arm_off
    arm_irq
    wr $E000, 0
  .endmacro
  IRQ_LINE .set 10
  sample_irq_at 11, 20, arm_off, 30
  lda irq_seen
  expect_a 0
  ; $C001 during the frame: the counter reloads at the next clock (line 20), 10 lines on it
  ; reaches 0 (line 30, dot 260)
  .macro arm_mid
    arm_irq                      ; latch 100
    delay 4646                   ; to line 20, dot 100
    wr $C000, 10
    wr $C001, 0
  .endmacro
  IRQ_LINE .set 100
  sample_irq_at 30, 150, arm_mid, 24 + 4646 + 12
  lda irq_seen
  expect_a 0
  sample_irq_at 31, 20, arm_mid, 24 + 4646 + 12
  lda irq_seen
  expect_a 1
  ack_irq
  ; background at $1000, sprites at $0000: A12 rises for the next line's first tiles
  wr PPUCTRL, $90
  expect_irq_line 10, 280
  expect_irq_line 200, 280
  wait_nmi
  wr PPUMASK, 0
  ; rendering off: nothing clocks the counter
  IRQ_LINE .set 10
  sample_irq_at 20, 20, arm_irq, 24
  lda irq_seen
  expect_a 0
  wr PPUCTRL, 0
  ; but A12 set through $2006 does, as the chip's own initialisation sequence relies on:
  ; reload to 2, then 1, then 0 and the IRQ on the third rise
  wr $E000, 0
  wr $C000, 2
  wr $C001, 0
  wr $E001, 0
  .repeat 3, i
    lda #$10
    sta PPUADDR
    sta PPUADDR
    lda #$00
    sta PPUADDR
    sta PPUADDR
    sample_irq
    lda irq_seen
    expect_a i / 2
  .endrepeat
  ack_irq

  ; The IRQ reaches the CPU on the cycle A12 rises: with the sprites at $1000 the first rise
  ; of a frame is the pre-render line's first sprite pattern fetch (PPU rendering: dots
  ; 261-262), 7080 PPU clocks (2360 cycles) after the vertical-blank flag rose. It lands in
  ; the middle of a six-cycle INC (two cycles of margin either way) and is taken as that
  ; instruction ends, the 6502 polling at the end of an instruction's next-to-last cycle; not
  ; one instruction later.
  ppu_at $0000                   ; A12 low until rendering starts
  jsr sync_vbl
  wr PPUCTRL, $08
  wr PPUMASK, $18
  IRQ_LINE .set 0                ; $C001's reload to 0 raises the IRQ on every revision
  arm_irq
  lda #0
  sta irq_seen
  cli
  delay 2307                     ; 51 cycles after the read so far
  inc tmp + 1
after_timed_inc:
  sei
  lda irq_seen
  expect_a 1
  lda irq_ret
  expect_a <after_timed_inc
  ack_irq
  wr PPUMASK, 0
  rts
