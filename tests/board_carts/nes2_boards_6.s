; Boards numbered 450 and above (NES 2.0 headers).
; Lord of King (524): a VRC2 on CPU A2/A3: both PRG banks and the two fixed ones, every CHR
; register (both nibbles, all eight bits), the mirroring bit, the $F00C register mask, and the
; 1024-cycle interrupt: raised to the cycle, let go by itself 1024 cycles later and raised
; again, stopped and cleared by $F00C.
;
;@ btl_524    btl-524    MAPPER=524 NES2=1 PRG=16 CHR=32

.include "cart.inc"

.macro chr_at addr, b
  expect_ppu addr, <(b)
  expect_ppu addr + 1, >(b)
.endmacro

.macro chr_ram_holds
  ppu_wr $0010, $5A
  ppu_wr $1FF0, $A5
  expect_ppu $0010, $5A
  expect_ppu $1FF0, $A5
.endmacro

; `start`, then one poll `cycle` cycles after its last write: the IRQ is seen `seen` times.
.macro irq_at start, cycle, seen
  sei
  start
  delay (cycle) - 10
  sample_irq
  lda irq_seen
  expect_a seen
  ack_irq
.endmacro

; The same with `poke`, one six-cycle register write, made `mid` cycles after `start`.
.macro irq_at_with start, mid, poke, cycle, seen
  sei
  start
  delay mid
  poke
  delay (cycle) - (mid) - 16
  sample_irq
  lda irq_seen
  expect_a seen
  ack_irq
.endmacro

; The line, raised before, falls `cycle` cycles after `start`: a poll one cycle later still
; takes the IRQ, one two cycles later does not (the CPU sees the fall a cycle late).
.macro expect_irq_until start, cycle
  irq_at start, (cycle) + 1, 1
  irq_at start, (cycle) + 2, 0
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 524
  .macro ack_irq
    wr $F00C, 0
  .endmacro
  .macro start_irq
    wr $F008, 0
  .endmacro
  .macro start_mirror            ; A11-A4 are not decoded
    wr $FFF8, 0
  .endmacro
  .macro ack_mirror
    wr $F3FC, 0
  .endmacro
  ack_irq
  wr $8000, 5
  wr $A000, 9
  expect_prg 5, 9, 30, 31
  wr $8FF3, $1A                  ; A11-A0 are not decoded for the PRG registers
  wr $AFFC, $1F
  expect_prg $1A, $1F, 30, 31
  wr $8000, $E3                  ; five bits
  expect_prg 3, $1F, 30, 31
  wr $9000, 0
  expect_mirror MIR_V
  wr $9000, 1
  expect_mirror MIR_H
  wr $9FFE, 2                    ; one bit only
  expect_mirror MIR_V
  wr $900C, $FF
  expect_mirror MIR_H
  ; CHR: each register's low nibble at +0 and high nibble at +4 (A2), the next bank at +8 (A3)
  wr $B000, $5
  wr $B004, $A
  wr $B008, $F
  wr $B00C, $0
  wr $C000, $1
  wr $C004, $2
  wr $C008, $3
  wr $C00C, $4
  wr $D000, $6
  wr $D004, $7
  wr $D008, $8
  wr $D00C, $9
  wr $E000, $C
  wr $E004, $D
  wr $E008, $E
  wr $E00C, $F
  chr_at $0000, $A5
  chr_at $0400, $0F
  chr_at $0800, $21
  chr_at $0C00, $43
  chr_at $1000, $76
  chr_at $1400, $98
  chr_at $1800, $DC
  chr_at $1C00, $FE
  wr $BFF4, $F1                  ; A11-A4 ignored; the high nibble keeps four bits
  wr $EFF0, $F3
  chr_at $0000, $15
  chr_at $1800, $D3
  expect_prg 3, $1F, 30, 31      ; the CHR writes moved no PRG bank
  expect_mirror MIR_H
  wr $F000, $FF                  ; the VRC4's latch and control addresses raise nothing
  wr $F004, $FF
  expect_irq_at start_irq, 1024
  expect_irq_at start_mirror, 1024
  expect_irq_until start_irq, 2048 ; held for 1024 cycles, then let go without an acknowledge
  irq_at start_irq, 3071, 0
  irq_at start_irq, 3072, 1      ; and raised again
  irq_at_with start_irq, 600, ack_irq, 1100, 0 ; stopped before it rose
  irq_at_with start_irq, 1100, ack_irq, 1200, 0 ; acknowledged
  irq_at_with start_irq, 1100, ack_mirror, 1200, 0
  irq_at_with start_irq, 1100, ack_irq, 3100, 0 ; and stopped: nothing at 3072
  expect_prg 3, $1F, 30, 31
.endif
  rts
