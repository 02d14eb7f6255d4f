; The FC's own chips on a plain NROM board: behaviours of the 2A03's DMA and register decode
; and of the picture unit's data port that a program can see. Each check names the hardware
; fact it follows (NESdev wiki page names).
;
;@ fc_chips  nrom  MAPPER=0 PRG=2 MIRROR=1

.include "cart.inc"

APUSTATUS = $4015
OAMDMA    = $4014
JOY1      = $4016
FRAMECTR  = $4017

; 66 cycles and `d` more; counts in tmp+1 whether INC $4016's pulse reloaded pad 1.
.macro strobe_pulse d
  lda #1
  sta JOY1
  lda #0
  sta JOY1
  .repeat 8
    lda JOY1                     ; the eight buttons, none held
  .endrepeat
  delay d
  inc JOY1
  lda JOY1                       ; 0: reloaded (button A, not held); 1: past the buttons
  and #1
  eor #1
  clc
  adc tmp + 1
  sta tmp + 1
.endmacro

.segment "CODE"
run_test:
  ; ---- PPU registers (PPUDATA): a $2007 read on the CPU cycle right after another, as an
  ; indexed read crossing a page makes (LDA $20F7,X reads $2007 on its dummy cycle, then
  ; $2107), finds the read buffer still waiting for the first read's fetch: it answers what
  ; the first one did, the address has moved on twice, and the buffer ends up with the byte
  ; the second fetch read.
  ppu_at $2400
  ldx #$22
@fill:
  stx PPUDATA
  txa
  clc
  adc #$11
  tax
  cpx #$99
  bne @fill
  ppu_at $2400
  lda PPUDATA                    ; the buffer takes $22
  ldx #$10
  lda $20F7, x
  expect_a $22
  lda PPUDATA
  expect_a $44                   ; $33 was passed over
  lda PPUDATA
  expect_a $55
  ; two reads a cycle apart or more are ordinary
  ppu_at $2400
  lda PPUDATA
  lda PPUDATA
  expect_a $22
  lda PPUDATA
  expect_a $33

  ; ---- DMA (register activation): the 2A03 selects $4000-$401F from the 6502's own address
  ; bus. A sprite DMA of page $40 holds the CPU on its next opcode fetch, outside that range,
  ; so its reads of $4015-$4017 reach no register: the frame IRQ flag stays set and pad 1 is
  ; not clocked.
  lda #$00
  sta FRAMECTR                   ; 4-step mode, frame IRQ on (I stays set)
  delay 30000                    ; the flag rises 29830 cycles on
  lda #1
  sta JOY1
  lda #0
  sta JOY1                       ; pad 1 latched, nothing held: eight 0 bits, then 1s
  lda #$40
  sta OAMDMA
  lda APUSTATUS
  and #$40
  expect_a $40
  lda #0
  sta tmp
  ldy #8
@pad:
  lda JOY1
  and #1
  ora tmp
  sta tmp
  dey
  bne @pad
  lda tmp
  expect_a 0                     ; the eighth bit is still a button's, not the 1 after them
  lda #$40
  sta FRAMECTR                   ; frame IRQ off again (clears the flag)

  ; ---- Standard controller (the 2A03's OUT latch): the chip moves its output latch only as
  ; a get cycle turns into a put cycle. INC $4016 past the eight buttons reads $41 and writes
  ; $41, then $42, on consecutive cycles: a strobe pulse one cycle long, which reaches the pad
  ; only when the first write falls in a get cycle. Two tries 69 cycles apart (odd) meet both
  ; parities, and exactly one of them reloads the pad.
  lda #0
  sta tmp + 1
  strobe_pulse 2
  strobe_pulse 3
  lda tmp + 1
  expect_a 1
  rts
