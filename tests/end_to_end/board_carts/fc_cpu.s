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

; A sprite DMA ends on a fixed half of the APU cycle: `align` (2 or 3) cycles later the code
; after it runs on one half or the other.
.macro apu_align align
  lda #$02
  sta OAMDMA
  delay align
.endmacro

; A taken branch that crosses a page polls before its second cycle and again before its
; fourth; an IRQ the first poll found is taken even when the line is gone by the second.
; branch_poll runs, with I set, PLAs from $3FFF on: the opcode at $3FFF is PPUDATA's buffer
; ($68), every later one in the undriven $40xx range is the byte the last PLA pulled. The PLA
; at $4011 pulls PLP's opcode; PLP at $4012 pulls $90, clearing I, and that byte is the
; opcode at $4013: BCC, its offset ($90 again) from $4014. Its first poll sees the frame IRQ,
; its dummy read of $4015 acknowledges it, and the page crossing to $3FA5 polls again. There,
; the I/O latch ($68) makes two PLAs and PPUDATA ($60) an RTS back. `align` puts the
; dummy read on either half of the APU cycle.
.macro branch_poll_case align
  frame_irq_up
  ppu_at $2400
  lda #$68
  sta PPUDATA
  sta PPUDATA                    ; $2401: taken by the dummy read before $3FA7
  lda #$60
  sta PPUDATA
  ppu_at $2400
  lda PPUDATA                    ; the buffer takes $68
  lda #0
  sta irq_seen
  apu_align align
  lda #$68
  sta PPUSTATUS                  ; the I/O latch, after the copy's writes to $2004
  jsr branch_poll
  sei
  expect irq_seen, 1
  expect irq_ret, $A5
  expect irq_p, $A0              ; N from the pulled $90, I clear
.endmacro

; SLO $4015,X reads $4015 in two cycles in a row. The first read clears the frame IRQ flag as
; the APU enters its next get cycle: from a put cycle the second read sees it clear, from a get
; cycle still set. Bit 6 of the second read ends up in bit 7 of A.
.macro double_status_read align
  frame_irq_up
  apu_align align
  lda #0
  ldx #0
  .byte $1F, <APUSTATUS, >APUSTATUS
  and #$80
.endmacro

; A dummy read of $3F15 (write-only, so the PPU's I/O latch answers: $FF after a write to
; the read-only $2002) just before $4015: its undriven bit 5 is the bus's, set.
.macro status_bit5_after_latch
  lda #$FF
  sta PPUSTATUS
  ldx #$16
  lda $3FFF, x                   ; dummy read of $3F15, then $4015
  and #$20
  expect_a $20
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
  branch_poll_case 2
  branch_poll_case 3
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
  ; dummy read of a PPU write-only register it is the PPU's I/O latch.
  lda APUSTATUS
  and #$20
  expect_a 0
  status_bit5_after_latch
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

  ; ---- Open bus ($4015 bit 5) against a sample fetch: the 2A03's CPU core has a data bus
  ; of its own inside the chip, joined to the pins on its own reads and writes. $4015 drives
  ; that inner bus alone, and bit 5, which it leaves undriven, keeps the inner bus's value; a
  ; DMA drives the pins alone. So a sample fetch (a byte with bit 5 set) that halts a $4015
  ; read leaves the read's bit 5 at the operand's $40: clear. The same two tries as above,
  ; with the frame IRQ flag set: on the try whose halt falls on the read itself, the halted
  ; cycles read $4015 first and clear the flag, so the CPU's read finds bit 6 clear; on the
  ; other (the halt on the operand fetch) the read sees bit 6 set. Either way bit 5 is 0.
  lda #<((sample_b5 - $C000) / 64)
  sta $4012
  frame_irq_up
  lda #$10
  sta APUSTATUS
  lda APUSTATUS                  ; halted on its read or on its operand fetch
  and #$60
  sta tmp + 1
  frame_irq_up
  delay 3                        ; 30027 cycles between the writes, the DMA's three included
  lda #$10
  sta APUSTATUS
  lda APUSTATUS
  and #$60
  clc
  adc tmp + 1
  expect_a $40                   ; bit 6 from one try, bit 5 from neither
  ; Past the halted read the inner bus follows the pins again, as before the fetches.
  status_bit5_after_latch
  lda #$40
  sta FRAMECTR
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
  ; A read clears the flag as the APU enters its next get cycle: of
  ; two double reads a cycle apart, one sees the flag on its second read.
  double_status_read 2
  sta tmp + 1
  double_status_read 3
  eor tmp + 1
  expect_a $80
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
  lda #$FF
  sta $16
  sta $17
  lda #1
  sta $4016
  lsr a
  sta $4016                      ; the pads give their (released) buttons from here on
  sta $2003                      ; the copy fills OAM from byte 0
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
  ; The reads whose low bits are $16 and $17 meet a pad too: the pad drives its low bits over
  ; the RAM's $FF (a released button reads 0), the RAM keeps the bits the pad leaves open.
  lda #$16
  sta $2003
  lda $2004
  and #$E1
  expect_a $E0
  lda #$17
  sta $2003
  lda $2004
  and #$E1
  expect_a $E0
  lda #$40
  sta FRAMECTR
  rts

; The stack for branch_poll_case, pulled from the top: 18 PLAs, PLP's opcode, PLP's $90, two
; bytes for the PLAs at $3FA5, then the return address.
branch_poll:
  lda #0
  pha
  pha
  lda #$90
  pha
  lda #$28
  pha
  lda #$68
  ldx #18
@fill:
  pha
  dex
  bne @fill
  jmp $3FFF

; A one-byte sample with bit 5 set, where a sample may start (every 64 bytes from $C000).
.align 64
sample_b5:
  .byte $20
