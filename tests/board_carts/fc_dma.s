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
