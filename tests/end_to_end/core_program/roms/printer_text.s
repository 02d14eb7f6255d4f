; Prints a line of text on a printer the cartridge declares on the parallel port, waits about
; 4.6 seconds (longer than the printer's 3 s before it shows the sheet so far), then prints a
; second line on the same sheet.
; $5000 data, $5001 strobe (bit 0, active low), $5002 status (bit 0 busy, active low).
; A 32 KB NROM-shaped image under mapper 99, which the test's plug-in claims.

LPT_DATA   = $5000
LPT_STROBE = $5001
LPT_STATUS = $5002

.segment "HEADER"
  .byte "NES", $1A
  .byte 2            ; 32 KB PRG
  .byte 1            ; 8 KB CHR
  .byte $30          ; mapper 99: low nibble 3
  .byte $60          ; mapper 99: high nibble 6
  .res 8, 0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #1
  sta LPT_STROBE
  ldx #0
  jsr print
  jsr pause
  ldx #(second - first)
  jsr print
done:
  jmp done

; Sends the text from first + X up to its zero byte.
print:
  lda first, x
  beq printed
wait:
  lda LPT_STATUS
  and #1
  beq wait           ; busy
  lda first, x
  sta LPT_DATA
  lda #0
  sta LPT_STROBE
  lda #1
  sta LPT_STROBE
  inx
  bne print
printed:
  rts

; 25 x 256 x 256 turns of a 5-cycle loop: about 4.6 s at 1.79 MHz.
COUNT = $00
pause:
  lda #25
  sta COUNT
  ldx #0
  ldy #0
spin:
  dey
  bne spin
  dex
  bne spin
  dec COUNT
  bne spin
  rts

irq:
  rti

first:
  .byte "VELBRA PRINTS", 13, 10, 0
second:
  .byte "LINE 2: OK!", 13, 10, 0

.segment "VECTORS"
  .word irq, reset, irq

.segment "CHARS"
  .res 8192, 0
