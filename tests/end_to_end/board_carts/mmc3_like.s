; Scanline counters after the MMC3's pattern: Tengen RAMBO-1 (64), whose bank select adds a PRG
; register (RF), two 1 KiB CHR registers (R8, R9) and whose counter gets the reload value plus
; one after $C001, its interrupt one M2 later than the MMC3's; and Taito TC0690 (48), with the
; banks in plain registers, the reload value written inverted and the interrupt 4 CPU cycles
; later than the MMC3's. The line checks run with rendering on; the cycle checks clock the
; counter by setting PPU A12 through $2006, which the MMC3 answers on the write's own cycle.
;
;@ rambo_1   tengen-rambo-1  MAPPER=64 PRG=16 CHR=32
;@ tc0690    taito-tc0690    MAPPER=48 PRG=16 CHR=64

.include "cart.inc"

LAST8 = PRG * 2 - 1

; PPU A12 low, then high through v; the second write of each pair is the one that moves v.
.macro a12_low
  lda #0
  sta PPUADDR
  sta PPUADDR
.endmacro

.macro a12_high
  lda #$10
  sta PPUADDR
  lda #0
  sta PPUADDR
.endmacro

; `setup` arms the counter so that the next A12 rise raises the IRQ; the rise's write is cycle
; 0 and the mask stays open until the SEI, whose poll is cycle `poll` (1, or 3 and later).
.macro irq_by_poll setup, poll
  sei
  setup
  lda #0
  sta irq_seen
  lda #$10
  sta PPUADDR
  lda #0
  cli
  sta PPUADDR
  delay (poll) - 1
  sei
.endmacro

; The IRQ is seen by the poll at cycle `poll`, not by the one `early` cycles before it.
.macro expect_irq_by_poll setup, poll, early
  irq_by_poll setup, (poll) - (early)
  lda irq_seen
  expect_a 0
  ack_irq
  irq_by_poll setup, poll
  lda irq_seen
  expect_a 1
  ack_irq
.endmacro

.segment "CODE"
run_test:
  bit PPUSTATUS
.if MAPPER = 64
  .macro bank r, v, mode
    wr $8000, (r) | (mode)
    wr $8001, v
  .endmacro
  expect_bank $E000, LAST8
  ; P=0: R6, R7, RF at $8000, $A000, $C000; P=1: RF, R7, R6
  bank 6, 3, 0
  bank 7, 9, 0
  bank 15, 22, 0
  expect_prg 3, 9, 22, LAST8
  wr $8000, $40
  expect_prg 22, 9, 3, LAST8
  bank 7, 30, $40
  bank 6, 17, $40
  expect_prg 22, 30, 17, LAST8
  bank 12, 5, $40                ; R10-R14 do not exist
  expect_prg 22, 30, 17, LAST8
  wr $8000, 0
  expect_prg 17, 30, 22, LAST8

  ; K=0: R0 and R1 are 2 KiB banks (low bit ignored), R2-R5 1 KiB; C swaps the halves
  .repeat 10, r
    bank r, r * 25 + 5, 0
  .endrepeat
  ; R0 5, R1 30, R2 55, R3 80, R4 105, R5 130, R8 205, R9 230
  expect_chr8 4, 5, 30, 31, 55, 80, 105, 130
  wr $8000, $80
  expect_chr8 55, 80, 105, 130, 4, 5, 30, 31
  ; K=1: R0, R8, R1, R9 are the four 1 KiB banks of that half
  wr $8000, $20
  expect_chr8 5, 205, 30, 230, 55, 80, 105, 130
  wr $8000, $A0
  expect_chr8 55, 80, 105, 130, 5, 205, 30, 230
  wr $8000, 0

  ; $A000 bit 0: 1 horizontal
  wr $A000, 0
  expect_mirror MIR_V
  wr $A001, 1                    ; the odd register is not the mirroring
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H

  .macro ack_irq
    wr $E000, 0
  .endmacro
  IRQ_LINE .set 0
  .macro arm_irq
    wr $E000, 0
    wr $C000, IRQ_LINE
    wr $C001, 0                  ; scanline mode, reload on the next clock
    wr $E001, 0
  .endmacro
  .macro reenable
    wr $E000, 0
    wr $E001, 0
  .endmacro
  ; the latch 0 plus one: the second rise takes it to 0
  .macro setup_a12
    a12_low
    wr $E000, 0
    wr $C000, 0
    wr $C001, 0
    wr $E001, 0
    a12_high
    a12_low
  .endmacro
  IRQ_DELAY = 1
  ; after $C001 the counter starts at N+1: the IRQ comes on line N, and N+1 lines later
  LINE_FIRST = 0
  LINE_AGAIN = 1

.else
  expect_bank $C000, LAST8 - 1
  expect_bank $E000, LAST8
  wr $8000, 7
  wr $8001, 19
  expect_prg 7, 19, LAST8 - 1, LAST8
  wr $9FFD, 24                   ; the registers decode A14-A13 and A1-A0
  expect_prg 7, 24, LAST8 - 1, LAST8
  ; 2 KiB banks numbered in 2 KiB, all 8 bits; 1 KiB banks at $1000-$1C00
  wr $8002, 11
  wr $8003, $85                  ; the 1 KiB banks 266 and 267
  wr $A000, 200
  wr $A001, 201
  wr $A002, 3
  wr $A003, 255
  expect_chr8 22, 23, <266, <267, 200, 201, 3, 255
  expect_ppu $0801, 1            ; the tag's high byte
  expect_ppu $1001, 0

  ; $E000 bit 6: 1 horizontal
  wr $E000, $00
  expect_mirror MIR_V
  wr $E000, $40
  expect_mirror MIR_H
  wr $E001, $00                  ; not a mirroring register
  expect_mirror MIR_H
  wr $E000, $BF
  expect_mirror MIR_V

  .macro ack_irq
    wr $C003, 0
  .endmacro
  IRQ_LINE .set 0
  .macro arm_irq
    wr $C003, 0
    wr $C000, IRQ_LINE ^ $FF
    wr $C001, 0                  ; clear: reload on the next clock
    wr $C002, 0
  .endmacro
  .macro reenable
    wr $C003, 0
    wr $C002, 0
  .endmacro
  ; reload value 0: the first rise raises it
  .macro setup_a12
    a12_low
    wr $C003, 0
    wr $C000, $FF
    wr $C001, 0
    wr $C002, 0
  .endmacro
  IRQ_DELAY = 4
  ; as on the MMC3: the IRQ on line N-1, and N+1 lines later
  LINE_FIRST = -1
  LINE_AGAIN = 0
.endif

  ; the cycle: the board's delay after the rise, not one earlier; the first poll after the
  ; rise's write comes one cycle after it
.if IRQ_DELAY > 1
  expect_irq_by_poll setup_a12, IRQ_DELAY, 1
.else
  irq_by_poll setup_a12, 1
  lda irq_seen
  expect_a 1
  ack_irq
.endif

  ; the line, with rendering on: sprites at $1000 rise A12 at dot 260, the background at
  ; $1000 at dot 324 (for the next line's tiles)
  .macro expect_irq_line n, before, after
    IRQ_LINE .set n
    sample_irq_at n + LINE_FIRST, before, arm_irq, 24
    lda irq_seen
    expect_a 0
    sample_irq_at n + LINE_FIRST + (after < before), after, arm_irq, 24
    lda irq_seen
    expect_a 1
    ack_irq
  .endmacro
  wr PPUCTRL, $88
  wait_nmi
  wr PPUMASK, $18
  expect_irq_line 10, 220, 290
  expect_irq_line 100, 220, 290
  expect_irq_line 200, 220, 290
  ; after the IRQ the counter reloads N on the next clock: N+1 lines to the next one
  .macro arm_again
    arm_irq
    delay 3200                   ; to line 7 (the first IRQ on line 4 or 5)
    reenable
  .endmacro
  IRQ_LINE .set 5
  sample_irq_at 2 * 5 + LINE_AGAIN, 220, arm_again, 24 + 3200 + 12
  lda irq_seen
  expect_a 0
  sample_irq_at 2 * 5 + LINE_AGAIN, 290, arm_again, 24 + 3200 + 12
  lda irq_seen
  expect_a 1
  ack_irq
  wr PPUCTRL, $90
  expect_irq_line 10, 290, 10
  expect_irq_line 150, 290, 10
  wait_nmi
  wr PPUMASK, 0
  wr PPUCTRL, 0
.if MAPPER = 64
  ; CPU cycle mode ($C001 bit 0), rendering off: the $C001 write resets the prescaler, whose
  ; first clock 4 cycles later loads the latch plus one; the clock that counts down to 0
  ; raises the IRQ one cycle after it: (latch + 2) * 4 + 1 cycles after the write.
  .macro cycle_irq latch
    wr $E000, 0
    wr $C000, latch
    wr $E001, 0
    wr $C001, 1
  .endmacro
  .macro cycle_irq_30
    cycle_irq 30
  .endmacro
  .macro cycle_irq_62
    cycle_irq 62
  .endmacro
  expect_irq_at cycle_irq_30, 32 * 4 + 1
  expect_irq_at cycle_irq_62, 64 * 4 + 1
  ; A12 rises do not clock the counter in cycle mode
  .macro cycle_irq_with_a12
    cycle_irq 30
    a12_high
    a12_low
    a12_high
    a12_low
  .endmacro
  expect_irq_at cycle_irq_with_a12, 32 * 4 + 1 - 44   ; the A12 writes take 44 cycles
  ; back in scanline mode, cycles no longer count
  .macro scanline_again
    cycle_irq 2
    wr $C001, 0
  .endmacro
  expect_no_irq_at scanline_again, 200
  wr $E000, 0
.endif
  rts
