; A cartridge whose picture changes every frame: the backdrop steps through black, dark grey,
; light grey and white, one step per frame, so a watcher of one screen pixel can tell a frame
; shown twice (the same shade for two periods) from one never shown (a shade skipped).
; The colour is written in vertical blank from the NMI handler; nothing else runs.

.segment "HEADER"
  .byte "NES", $1A
  .byte 2            ; 32 KB PRG
  .byte 1            ; 8 KB CHR
  .byte $00          ; mapper 0
  .byte $00
  .res 8, 0

.segment "ZEROPAGE"
step: .res 1

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta $2000
  sta $2001
  sta step
wait1:
  bit $2002
  bpl wait1
wait2:
  bit $2002
  bpl wait2
  lda #$08           ; background on; its tiles are blank, so only the backdrop shows
  sta $2001
  lda #$80           ; NMI at each vertical blank
  sta $2000
forever:
  jmp forever

nmi:
  pha
  txa
  pha
  lda step
  and #3
  tax
  lda #$3F
  sta $2006
  lda #$00
  sta $2006
  lda shades, x
  sta $2007
  lda #$00
  sta $2006
  sta $2006
  inc step
  pla
  tax
  pla
irq:
  rti

shades:
  .byte $0F, $00, $10, $30

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .res 8192, 0
