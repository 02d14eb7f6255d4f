; The 2A03's sample DMA and sound status register on a plain NROM board, as a program sees
; them. Each check names the hardware fact it follows (NESdev wiki page names).
;
;@ fc_dma  nrom  MAPPER=0 PRG=2 MIRROR=1

.include "cart.inc"

DMCFREQ   = $4010
FRAMECTR  = $4017
DMCADDR   = $4012
DMCLEN    = $4013
APUSTATUS = $4015

; Starts a one-byte sample from $C000 and reads PPUSTATUS right after; A = bit 7 it read.
.macro dmc_then_status
  lda #$10
  sta APUSTATUS                  ; the load DMA halts on the get cycle of the 2nd APU cycle on
  lda PPUSTATUS
  and #$80
.endmacro

; With the frame IRQ flag set: a sprite DMA, `late` cycles (0 or 1) more, then A = the
; second of SLO $4015,X's reads, shifted; 6 cycles (7 when late) pass between the DMA and
; the SLO.
.macro double_read_after_sprite_dma late
  lda #$00
  sta FRAMECTR
  delay 30000                    ; the flag rose at 29829 (the I flag is set)
  lda #0
  sta $4014
  .if late
    bit tmp
  .else
    nop
  .endif
  lda #0
  ldx #0
  .byte $1F, $15, $40            ; SLO $4015,X
  tax
  lda #$40
  sta FRAMECTR
  txa
.endmacro

; In the next vertical blank, with its flag set and unread: a sprite DMA, then `dmc_then_status`
; with its $4015 write in a get cycle (`get` 1) or a put cycle (0).
.macro dmc_after_sprite_dma get
  bit PPUSTATUS
: bit PPUSTATUS
  bpl :-                         ; the flag rose 0-6 cycles ago; this read cleared it
  delay 29781 + 100              ; the next one rose about 100 cycles ago
  lda #0
  sta $4014                      ; the CPU goes on in a get cycle
  .if get
    bit tmp                      ; get put get
  .else
    nop                          ; get put
  .endif
  dmc_then_status                ; lda # (2 cycles), then the write on the 4th cycle of sta
.endmacro

.segment "CODE"
run_test:
  lda #$0F
  sta DMCFREQ                    ; no interrupt, no loop
  lda #0
  sta DMCADDR                    ; $C000
  sta DMCLEN                     ; one byte

  ; ---- DMA (DMC DMA during a register read): the halted CPU keeps its read on the bus, and
  ; the PPU takes each halted cycle as a read of its own. A sample's load DMA that halts a
  ; PPUSTATUS read repeats it: the repeat clears the vertical-blank flag, and the CPU's read,
  ; after the DMA, finds it clear. Two tries in consecutive vertical blanks 29781 cycles
  ; apart (odd) put the $4015 write on both kinds of APU half-cycle; on one the halt falls on
  ; the PPUSTATUS read, on the other on the cycle before it (the operand fetch). Either way
  ; the DMA takes three cycles (halt, dummy, get).
  jsr sync_vbl                   ; the flag rose 8 cycles ago
  delay 29780 + 40 - 18
  dmc_then_status                ; the read 40 cycles into the next vertical blank
  sta tmp + 1
  delay 29781 - 15 - 3            ; the next read 29781 cycles on (the DMA took 3)
  dmc_then_status
  clc
  adc tmp + 1
  expect_a $80                   ; exactly one read saw the flag

  ; ---- DMA (NESdev wiki, DMA: a sprite DMA reads on get cycles and writes on put cycles, so
  ; the CPU goes on in a get cycle; a load DMA asked for by a $4015 write in a get cycle
  ; halts on the get cycle of the second APU cycle after it): a PPUSTATUS read right after
  ; that write is the cycle halted, and the halt's reads clear the vertical-blank flag before
  ; the CPU's own: it reads the flag clear. With the write in a put cycle the halt falls on
  ; the read's operand fetch instead, and the read finds the flag set.
  dmc_after_sprite_dma 1
  expect_a 0
  dmc_after_sprite_dma 0
  expect_a $80
  ; ---- APU Frame Counter (a $4015 read clears the frame IRQ flag as the APU enters its next
  ; get cycle) against the sprite DMA's cycles: SLO $4015,X reads $4015 in two cycles in a
  ; row. The CPU goes on from a sprite DMA in a get cycle: the first read ten cycles on is in
  ; a put cycle and the second finds the flag clear; a cycle later the first is in a get cycle
  ; and the second still sees it (bit 6 lands in bit 7 of A).
  double_read_after_sprite_dma 0
  expect_a 0
  double_read_after_sprite_dma 1
  expect_a $80
  ; The same found by the frame flag instead (APU Frame Counter: a $4015 read in a get cycle
  ; clears the flag only as the next cycle ends): SLO $4015,X reads it twice, in consecutive
  ; cycles, and sees it set twice (A = $80) only with the first read in a get cycle. A taken
  ; branch then adds the cycle that puts the $4015 write in a get cycle either way.
  bit PPUSTATUS
: bit PPUSTATUS
  bpl :-
  lda #$00
  sta FRAMECTR                   ; its flag rises 29829 cycles on (the I flag is set)
  delay 30000                    ; and the next vertical blank's about 220 cycles ago
  lda #0
  ldx #0
  .byte $1F, $15, $40            ; SLO $4015,X
  bmi :+
  .assert >* = >:+, error, "branch crosses a page"
: dmc_then_status
  expect_a 0
  lda #$40
  sta FRAMECTR
  lda APUSTATUS

  ; ---- DMA (NESdev wiki, DMA: a DMC DMA halts only on a read cycle, else it tries again
  ; on the next cycle; a sample turned off is seen by the DMA two cycles late, and only a DMA
  ; not yet past its halt then stops): a one-byte sample started and stopped at once (STA
  ; then STX $4015, four cycles apart). With the start on a get cycle, the load's halt
  ; attempt falls on the stop's write cycle and fails; it halts on the next (put) cycle,
  ; before the stop arrives, and runs whole with an alignment cycle: four cycles. With the
  ; start on a put cycle, the halt falls on the STX's operand fetch: the whole load, three
  ; cycles. Two such pairs an odd number of cycles apart meet both kinds of cycle: seven
  ; cycles in all. Counted by the frame IRQ flag, which a $4015 read sees and leaves set only
  ; on two reads 29831-29833 cycles after a $4017 write, the one at 29832 whichever half of
  ; the APU cycle the write fell in.
  ldx #0
  lda #$40
  sta FRAMECTR
  lda #$00
  sta FRAMECTR                   ; the sequence restarts
  delay 100
  lda #$10
  sta APUSTATUS
  stx APUSTATUS
  delay 600                      ; the output unit empties the buffer meanwhile
  lda #$10
  sta APUSTATUS
  stx APUSTATUS
  delay 29832 - 4 - 100 - 10 - 600 - 10 - 7
  lda APUSTATUS                  ; 29832 cycles after the $4017 write, less the seven lost
  and #$40
  sta tmp + 3
  lda APUSTATUS
  and tmp + 3
  expect_a $40
  lda #$40
  sta FRAMECTR
  rts
