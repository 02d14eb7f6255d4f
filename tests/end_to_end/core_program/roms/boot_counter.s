; Counts its starts in the battery RAM: each reset adds one to $6000 (which starts at 1 when
; $6001-$6002 do not yet hold the mark "VB"), and then the program only waits, writing nothing
; more, as a game does after it has saved. A 32 KB NROM image.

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
  lda $6001
  cmp #'V'
  bne first
  lda $6002
  cmp #'B'
  bne first
  inc $6000
  jmp idle
first:
  lda #1
  sta $6000
  lda #'V'
  sta $6001
  lda #'B'
  sta $6002
idle:
  jmp idle

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .res 8192, 0
