; A cartridge that sounds while button A is held: the main loop reads the first pad without
; pause and turns pulse 1 (a steady 440 Hz square at full volume) on the moment A goes down and
; off the moment it comes up, so the tone starts within a few CPU cycles of the pad's change
; wherever in the frame that falls. The picture is one black backdrop; no NMI.

.segment "HEADER"
  .byte "NES", $1A
  .byte 2            ; 32 KB PRG
  .byte 1            ; 8 KB CHR
  .byte $00          ; mapper 0
  .byte $00
  .res 8, 0

.segment "ZEROPAGE"
held: .res 1

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta $2000
  sta $2001
  sta held
  sta $4015          ; silent until A is pressed
wait1:
  bit $2002
  bpl wait1
wait2:
  bit $2002
  bpl wait2
  lda #$08
  sta $2001
poll:
  lda #1             ; strobe the pad, then read A (its first bit)
  sta $4016
  lda #0
  sta $4016
  lda $4016
  and #1
  cmp held
  beq poll
  sta held
  cmp #0             ; the compare above left Z for "changed", not for "released"
  beq off
  lda #$01
  sta $4015
  lda #$BF           ; duty 50 %, constant volume 15
  sta $4000
  lda #$08
  sta $4001
  lda #253           ; about 440 Hz
  sta $4002
  lda #$00
  sta $4003
  jmp poll
off:
  lda #$00
  sta $4015
  jmp poll

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .res 8192, 0
