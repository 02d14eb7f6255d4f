; A cartridge that beeps and shows it: pulse 1 plays a steady 440 Hz square wave at constant
; volume, the picture is one backdrop colour (a light blue), and battery RAM at $6000 holds
; "VELBRA-SAVE" followed by a count of frames, so a saved battery file can be told apart.

.segment "HEADER"
  .byte "NES", $1A
  .byte 2            ; 32 KB PRG
  .byte 1            ; 8 KB CHR
  .byte $02          ; mapper 0, battery RAM at $6000
  .byte $00
  .res 8, 0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta $2000          ; no NMI
  sta $2001          ; rendering off while the palette is written
wait1:
  bit $2002
  bpl wait1
wait2:
  bit $2002
  bpl wait2
  ; backdrop colour $21 (light blue)
  lda #$3F
  sta $2006
  lda #$00
  sta $2006
  lda #$21
  sta $2007
  lda #$00
  sta $2006
  sta $2006
  lda #$08           ; background on (its tiles are all blank: only the backdrop shows)
  sta $2001
  ; pulse 1: duty 50 %, constant volume 15; timer for about 440 Hz (1789773 / (16 * 440) - 1 = 253)
  lda #$01
  sta $4015
  lda #$BF
  sta $4000
  lda #$08           ; sweep off (negate set so no mute from the sweep unit)
  sta $4001
  lda #253
  sta $4002
  lda #$00
  sta $4003
  ; the signature in battery RAM
  ldx #0
sig:
  lda signature, x
  sta $6000, x
  inx
  cpx #11
  bne sig
forever:
  bit $2002
  bpl forever
  inc $600B
  jmp forever

signature:
  .byte "VELBRA-SAVE"

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .res 8192, 0
