; Saves a block of bytes to tape through the cassette port ($4016 bit 0) or loads it back
; ($4016 bit 1, with the input gate of bit 2 open), by the length of each high pulse:
; about 400 CPU cycles for a 0, 800 for a 1. A leader of zeros, one 1 as the sync mark, then
; the bytes most significant bit first. MODE=0 saves, MODE=1 loads into $0400. Either way
; $0300 holds $A5 when done.

LENGTH = 16
cur  = $10
bits = $11

.segment "HEADER"
  .byte "NES", $1A, 1, 1, $00, $00

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
.if MODE = 0
  lda #0
  sta $4016
  ldx #64
leader:
  lda #0
  jsr sendbit
  dex
  bne leader
  lda #1
  jsr sendbit
  ldx #0
sendbyte:
  lda payload,x
  sta cur
  lda #8
  sta bits
sendnext:
  lda #0
  asl cur
  rol a
  jsr sendbit
  dec bits
  bne sendnext
  inx
  cpx #LENGTH
  bne sendbyte
  lda #0
  jsr sendbit
.else
  lda #$04
  sta $4016
sync:
  jsr readbit
  bcc sync
  ldx #0
readbyte:
  lda #8
  sta bits
readnext:
  jsr readbit
  rol cur
  dec bits
  bne readnext
  lda cur
  sta $0400,x
  inx
  cpx #LENGTH
  bne readbyte
.endif
  lda #$A5
  sta $0300
done:
  jmp done

; One bit of A (0 or 1): the line high, then low, each for the bit's time.
sendbit:
  pha
  lda #1
  sta $4016
  pla
  pha
  jsr wait
  lda #0
  sta $4016
  pla
wait:
  ldy #80
  cmp #0
  beq waitloop
  ldy #160
waitloop:
  dey
  bne waitloop
  rts

; Carry: the next high pulse was a long one. 11 cycles a count.
readbit:
  lda $4016
  and #2
  bne readbit
waithigh:
  lda $4016
  and #2
  beq waithigh
  ldy #0
count:
  iny
  lda $4016
  and #2
  bne count
  cpy #55
  rts

payload:
  .byte $00, $FF, $55, $AA, $01, $80, $7E, $81
  .byte "FAMIBASE"

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
