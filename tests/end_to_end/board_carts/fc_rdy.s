; What the 2A03's sample fetch does to the instruction it halts, on a plain NROM board: a
; reload fetch timed onto each cycle around the one that matters, with the result checked for
; each. Each check names the hardware fact it follows (NESdev wiki page names).
;
; Timing (APU DMC, DMA): at the fastest rate ($F, 54 cycles a bit) the output unit takes a
; byte every 432 cycles; a one-byte sample started again each time is reloaded at every such
; boundary, and the reload halts the CPU on a fixed cycle before it (halt, dummy, alignment
; and the read: four cycles). sync_dmc finds that halt by reading $4015 (bit 4: bytes left)
; one cycle earlier, then one later, each round.
;
;@ fc_rdy_stores  nrom  MAPPER=0 PRG=2 MIRROR=1 PART=1
;@ fc_rdy_reads   nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 PART=2

.include "cart.inc"

DMCFREQ   = $4010
DMCADDR   = $4012
DMCLEN    = $4013
APUSTATUS = $4015
JOY1      = $4016
FRAMECTR  = $4017

table     = $0600             ; the stores' targets, and what each try read
saved_s   = $E0
pointer   = $E2

.segment "CODE"

; Returns (its RTS's last cycle) 10 cycles after the CPU's read of $4015 that a reload's halt
; held; the next reload's halt comes 428 cycles after that read, if the sample is started
; again before it (the caller's first write, see restart). Clobbers A, X, Y.
sync_dmc:
  lda #$0F
  sta DMCFREQ                    ; rate $F, no interrupt, no loop
  lda #0
  sta DMCADDR                    ; $C000
  sta DMCLEN                     ; one byte
  ldy #3                         ; the first round may be the load of an empty buffer
@round:
  lda #$10
  sta APUSTATUS
@coarse:
  lda APUSTATUS
  and #$10
  bne @coarse                    ; 9 cycles a poll: within 13 cycles after the halt
  dey
  bne @round
@early:                          ; 427 cycles and the reload's 4: one cycle earlier a round
  lda #$10
  sta APUSTATUS
  delay 412
  lda APUSTATUS
  and #$10
  beq @early                     ; until the read comes before the halt
@late:                           ; 429 cycles and 4: one cycle later a round
  lda #$10
  sta APUSTATUS
  delay 414
  lda APUSTATUS
  and #$10
  bne @late                      ; until the halt holds the read itself
  rts
  .assert >@round = >@late, error, "sync loops cross a page"

; The sample started again (the write's last cycle 16 cycles after the sync read), then
; `wait` cycles: the next instruction starts 17 + wait cycles after that read.
.macro restart_then wait
  lda #$10
  sta APUSTATUS
  delay wait
.endmacro

.if PART = 1
; ---- The unstable stores (CPU unofficial opcodes; DMA: a halt on the cycle before the write
; of SHA, SHS, SHY and SHX drops the H+1 term: the register value is stored as it is, at the
; address formed as usual). `opcode` with its operand, the registers loaded (6 cycles), the
; store's dummy read `dummy` cycles into it, the halt `off` cycles before that read (-1: on
; the write, where it waits for the next read; 1: on the read before). The target, $0600 +
; index, is cleared first; the byte stored goes to table + `slot`.
.macro store_try slot, off, dummy, la, lx, ly
  lda #0
  sta table + (slot)
  jsr sync_dmc
  restart_then 428 - 17 - 6 - (dummy) + (off)
  lda #la
  .if lx < 0
    ldx #slot                    ; the index
  .else
    ldx #lx
  .endif
  .if ly < 0
    ldy #slot
  .else
    ldy #ly
  .endif
.endmacro

; Five tries of one store: the halt two cycles before its dummy read to two after.
.macro store_sweep first, dummy, la, lx, ly, code
  .repeat 5, i
    store_try first + i, i - 2, dummy, la, lx, ly
    code first + i
  .endrepeat
.endmacro

.macro sha_ind slot                ; $93: SHA (zp),Y, Y the index
  .byte $93, pointer
.endmacro
.macro sha_abs slot
  .byte $9F, <table, >table      ; SHA abs,Y
.endmacro
.macro shs_abs slot             ; (saved_s: the stack pointer run_test runs with)
  .byte $9B, <table, >table      ; SHS abs,Y: S = A AND X, stores S AND (H+1)
  ldx saved_s
  txs
.endmacro
.macro shy_abs slot
  .byte $9C, <table, >table      ; SHY abs,X
.endmacro
.macro shx_abs slot
  .byte $9E, <table, >table      ; SHX abs,Y
.endmacro

; Loads for each store (-1: the index, the slot): A AND X, or the register stored, and its masked form
; with H = $06.
run_test:
  tsx
  stx saved_s
  lda #<table
  sta pointer
  lda #>table
  sta pointer + 1
  store_sweep 0, 4, $EF, $7F, -1, sha_ind
  store_sweep 5, 3, $FB, $DF, -1, sha_abs
  store_sweep 10, 3, $F7, $BF, -1, shs_abs
  store_sweep 15, 3, $00, -1, $FE, shy_abs
  store_sweep 20, 3, $00, $FD, -1, shx_abs
  lda #0
  sta APUSTATUS
  ; Only the halt on the dummy read (the third of each five) stores the value unmasked.
  .macro expect_sweep first, whole
    expect table + first, whole & 7
    expect table + first + 1, whole & 7
    expect table + first + 2, whole
    expect table + first + 3, whole & 7
    expect table + first + 4, whole & 7
  .endmacro
  expect_sweep 0, $6F
  expect_sweep 5, $DB
  expect_sweep 10, $B7
  expect_sweep 15, $FE
  expect_sweep 20, $FD
  rts
.endif

.if PART = 2
; ---- Reads a halt repeats (DMA: the halt, dummy and alignment cycles of a DMC DMA that halts
; a read repeat it; PPU registers: each $2007 read moves the buffer and the address on; Standard
; controller: the pad's output enable stays asserted over reads in consecutive cycles, so the
; run of them clocks it once and the CPU's own read after the DMA's once more; APU Frame
; Counter: a $4015 read clears the frame interrupt flag). The read is `read` cycles into its
; instruction and the halt `off` cycles before it, as in the stores' tries.

; Fills $200F-$2017 with $0F-$17 and reads $200F: the buffer holds $0F and v is $2010.
prime_ppu:
  ppu_at $200F
  ldx #$0F
@fill:
  stx PPUDATA
  inx
  cpx #$18
  bne @fill
  ppu_at $200F
  lda PPUDATA
  rts

.macro six_cycles
  nop
  nop
  nop
.endmacro

; LDA $2007: the CPU reads the buffer as the held cycles left it ($0F and one for each).
.macro ppu_read_try slot, off
  jsr prime_ppu
  jsr sync_dmc
  restart_then 428 - 17 - 6 - 3 + (off)
  six_cycles
  lda PPUDATA
  sta table + (slot)
.endmacro

; INC $2007 (CPU: a read-modify-write reads, writes the byte back, then writes the result;
; DMA: a halt on either write waits for the next read): what landed at $2014, $14 when only
; the instruction's read moved the address, its written-back byte when the halt's reads did.
.macro ppu_rmw_try slot, off
  jsr prime_ppu
  jsr sync_dmc
  restart_then 428 - 17 - 6 - 3 + (off)
  six_cycles
  inc PPUDATA
  ppu_rd $2014
  sta table + (slot)
.endmacro

; The eighth read of a pad after its strobe: bit 0 is the eighth button (no button is held:
; 0) unless the halt's reads clocked the pad on to the ninth (an official pad: 1).
.macro pad_try slot, off, port
  lda #1
  sta JOY1
  lda #0
  sta JOY1
  .repeat 7
    lda port
  .endrepeat
  jsr sync_dmc
  restart_then 428 - 17 - 6 - 3 + (off)
  six_cycles
  lda port
  and #$01
  sta table + (slot)
.endmacro

; LDA $4015 with the frame interrupt flag set: bit 6 is clear only when the halt's reads of
; $4015 cleared it first. The frame counter restarts after the sync and sets its flag 29830
; cycles on; meanwhile the sample is started again after each of 69 reloads (432-cycle rounds,
; the halt within the delay's reads), and the 70th halts the try.
.macro status_try slot, off
  .local round
  jsr sync_dmc
  lda #$10
  sta APUSTATUS
  lda #0
  sta FRAMECTR
  ldy #69
round:
  delay 417
  lda #$10
  sta APUSTATUS
  dey
  bne round
  .assert >round = >*, error, "round crosses a page"
  delay 30236 - 29832 - 9 + (off)
  six_cycles
  lda APUSTATUS
  and #$40
  sta table + (slot)
  lda #$40
  sta FRAMECTR
  lda APUSTATUS
.endmacro

run_test:
  .repeat 5, i
    ppu_read_try i, 2 - i
  .endrepeat
  .repeat 5, i
    ppu_rmw_try 5 + i, 2 - i
  .endrepeat
  .repeat 5, i
    pad_try 10 + i, 2 - i, JOY1
  .endrepeat
  .repeat 5, i
    pad_try 15 + i, 2 - i, FRAMECTR
  .endrepeat
  .repeat 5, i
    status_try 20 + i, 2 - i
  .endrepeat
  lda #0
  sta APUSTATUS
  ; Only the halt on the read itself (the third of each five) changes what it finds.
  .macro expect_five first, other, held
    expect table + first, other
    expect table + first + 1, other
    expect table + first + 2, held
    expect table + first + 3, other
    expect table + first + 4, other
  .endmacro
  expect_five 0, $0F, $12          ; three held reads: the buffer moved on three times
  expect_five 5, $14, $12
  expect_five 10, 0, 1
  expect_five 15, 0, 1
  expect_five 20, $40, 0
  rts
.endif
