; Reads pad 1 over and over and keeps the last reading at $00 (bit 7 A, 6 B, 5 Select, 4 Start,
; 3 Up, 2 Down, 1 Left, 0 Right). While Select is held the program runs into a JAM opcode ($02),
; which halts the CPU until a reset; $01 counts the readings, so it stands still once halted.
; The count also goes to $6000, the cartridge's battery RAM, and $6001 holds $A5 from the reset on
; (a mark that a save was written, where the count may stand at 0). A 32 KB NROM image.

PAD1 = $4016

.segment "HEADER"
  .byte "NES", $1A
  .byte 2            ; 32 KB PRG
  .byte 1            ; 8 KB CHR
  .byte $02          ; mapper 0, horizontal mirroring, battery RAM at $6000
  .byte $00
  .res 8, 0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta $00
  sta $01
  lda #$A5
  sta $6001
loop:
  lda #1
  sta PAD1
  lda #0
  sta PAD1
  sta $02
  ldx #8
next:
  lda PAD1
  lsr a
  rol $02
  dex
  bne next
  lda $02
  sta $00
  inc $01
  ldy $01
  sty $6000
  and #$20
  beq loop
halt:
  .byte $02          ; JAM
  jmp loop           ; never reached

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .res 8192, 0
