; The 2A03's 6502 on a plain NROM board: when the interrupt mask takes effect and what reads of
; undriven addresses return, as a program sees them. Each check names the hardware fact it
; follows (NESdev wiki page names).
;
;@ fc_cpu  nrom  MAPPER=0 PRG=2 MIRROR=1

.include "cart.inc"

APUSTATUS = $4015
OAMDMA    = $4014
FRAMECTR  = $4017
ptr       = $E0

; The frame IRQ flag set, the line held (I set meanwhile): 4-step mode, 30000 cycles on.
.macro frame_irq_up
  lda #$00
  sta FRAMECTR
  delay 30000
.endmacro

.segment "CODE"
run_test:
  ; ---- CPU interrupts (NESdev wiki): CLI, SEI and PLP change I after their last cycle's
  ; interrupt poll, so with the line already held the change shows one instruction late;
  ; RTI's restored I counts at once. The handler notes where it returns to and the flags
  ; pushed.
  frame_irq_up
  lda #0
  sta irq_seen
  cli
  nop                            ; polled with I still set: this NOP runs
cli_after:
  sei
  expect irq_seen, 1
  expect irq_ret, <cli_after
  lda irq_p
  and #$34
  expect_a $20                   ; pushed with I clear, B clear, bit 5 set
  ; CLI then SEI: SEI's poll still sees I clear, so the IRQ follows SEI.
  lda #0
  sta irq_seen
  cli
  sei
clisei_after:
  nop
  expect irq_seen, 1
  expect irq_ret, <clisei_after
  lda irq_p
  and #$34
  expect_a $24                   ; SEI set I before the flags were pushed
  ; PLP with I clear in the pulled byte: one instruction late, like CLI.
  lda #0
  sta irq_seen
  pha
  plp
  nop
plp_after:
  sei
  expect irq_seen, 1
  expect irq_ret, <plp_after
  ; RTI to flags with I clear: taken before the first instruction there.
  lda #0
  sta irq_seen
  lda #>rti_target
  pha
  lda #<rti_target
  pha
  lda #0
  pha
  rti
rti_target:
  nop
  sei
  expect irq_seen, 1
  expect irq_ret, <rti_target
  ; SEI then CLI with the mask set all along: SEI's own poll sees I set, CLI's too (it
  ; clears I only after it), and the IRQ follows the instruction after CLI.
  lda #0
  sta irq_seen
  sei
  cli
  nop
seicli_after:
  sei
  expect irq_seen, 1
  expect irq_ret, <seicli_after
  lda #$40
  sta FRAMECTR                   ; frame IRQ off, the flag cleared
  lda APUSTATUS

  ; ---- Open bus behavior: an address nothing answers returns the last value on the bus,
  ; the high byte of the operand for absolute and indexed reads (the index not yet added)
  ; and the pointer's high byte for (indirect),Y.
  lda $5000
  expect_a $50
  ldx #$10
  lda $4FF0, x                   ; dummy read of $4F00, then $5000
  expect_a $4F
  lda #$80
  sta ptr
  lda #$50
  sta ptr + 1
  ldy #$90
  lda (ptr), y                   ; $5010 then $5110
  expect_a $50
  ; $4015's bit 5 is not driven: it is the bus's. After the operand's $40 it reads 0; after a
  ; dummy read of a PPU write-only register it is the PPU's I/O latch ($FF, from a write to
  ; the read-only $2002).
  lda APUSTATUS
  and #$20
  expect_a 0
  lda #$FF
  sta PPUSTATUS
  ldx #$16
  lda $3FFF, x                   ; dummy read of $3F15, then $4015
  and #$20
  expect_a $20
  ; $4015 sits inside the CPU chip: its value reaches the CPU's internal bus, not the
  ; external data bus, so an open-bus read right after it still finds the operand's $40
  ; (pulse 1's length counter makes $4015 read $01).
  lda #$01
  sta APUSTATUS
  lda #$08
  sta $4003
  lda APUSTATUS
  and #$1F
  expect_a $01
  ldx #$16
  lda $40FF, x                   ; dummy read of $4015, then $4115 (nothing there)
  expect_a $40
  lda #$00
  sta APUSTATUS

  ; ---- DMA: the sprite DMA halts the CPU on its next opcode fetch, which puts that opcode
  ; on the bus; a copy from a page nothing answers reads it back 256 times.
  lda #0
  sta $2003
  lda #$50
  sta OAMDMA
  nop                            ; $EA
  lda #0
  sta $2003
  lda $2004
  expect_a $EA
  lda #$FF
  sta $2003
  lda $2004
  expect_a $EA

  ; ---- DMA and open bus: a sample fetch leaves its byte on the bus. A one-byte sample
  ; ($C0, from $E1C0) started just before an open-bus read halts it on the read's own
  ; cycle for one kind of APU half-cycle (the read then returns the sample byte) and on the
  ; operand fetch before it for the other (the operand's $50). Two tries an odd number of
  ; cycles apart meet both kinds.
  lda #$0F
  sta $4010                      ; no interrupt, no loop
  lda #$87
  sta $4012                      ; $C000 + $87 * 64 = $E1C0
  lda #0
  sta $4013                      ; one byte
  lda #$10
  sta APUSTATUS
  lda $5000
  sta tmp + 1
  delay 601                      ; the sample has played out; 617 cycles between the writes
  lda #$10
  sta APUSTATUS
  lda $5000
  eor tmp + 1
  expect_a $C0 ^ $50             ; one of each
  lda #0
  sta APUSTATUS

  ; ---- APU frame counter: a $4017 write without the inhibit bit leaves a set frame IRQ
  ; flag set, one with it clears it, and a $4015 read clears it; the 5-step sequence never
  ; sets it.
  frame_irq_up
  lda #$00
  sta FRAMECTR
  lda APUSTATUS
  and #$40
  expect_a $40
  lda APUSTATUS
  and #$40
  expect_a 0
  frame_irq_up
  lda #$40
  sta FRAMECTR
  lda APUSTATUS
  and #$40
  expect_a 0
  lda #$80
  sta FRAMECTR
  delay 38000
  lda APUSTATUS
  and #$40
  expect_a 0
  lda #$40
  sta FRAMECTR

  ; ---- APU register activation (NESdev wiki, DMA: register conflicts): the 2A03 selects
  ; its registers from the 6502's own address bus and the register from the low five bits
  ; of the address a DMA drives. A sprite DMA of RAM page 0 started from ROM holds the CPU
  ; on a ROM opcode fetch: its reads of $0015, $0035, ... are RAM only, and the frame IRQ
  ; flag stays set.
  frame_irq_up
  lda #$00
  sta OAMDMA
  lda APUSTATUS
  and #$40
  expect_a $40
  ; The same copy started by code running at $3FFF holds the CPU on its opcode fetch at
  ; $4001, inside the range: every read whose low bits are $15 reads $4015 too and clears
  ; the flag. $3FFF is PPUDATA, whose read buffer holds $91 (STA (zp),Y); its operand at
  ; $4000 is open bus, $91 again; the pointer at $91 names $4014. The copy's last byte,
  ; $40 from $00FF, stays on the bus and the held fetch at $4001 reads it: RTI, back here.
  frame_irq_up
  ppu_wr $2400, $91
  ppu_at $2400
  lda PPUDATA                    ; the buffer takes $91
  lda #$14
  sta $91
  lda #$40
  sta $92
  sta $FF
  lda #>activation_back
  pha
  lda #<activation_back
  pha
  php
  lda #$00
  tay
  jmp $3FFF
activation_back:
  lda APUSTATUS
  and #$40
  expect_a 0
  lda #$40
  sta FRAMECTR
  rts
