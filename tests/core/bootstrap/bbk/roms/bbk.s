; Test BIOS for the BBK machines. Every 8 KB bank but the last is filled with its own number
; (bank AND $FF), so tests can tell which bank a window shows; the last bank holds the program
; at $E000, the bytes $A5 $5A at $FF08/$FF09 and the vectors. The program maps character pages
; 0-7 straight through, draws the test screen and waits with interrupts off.

        .setcpu "6502"

        .segment "BANKS"
        .repeat BANKS - 1, bank
        .res $2000, bank .mod 256
        .endrepeat

        .segment "CODE"

reset:  sei
        cld
        ldx #$FF
        txs
        lda #$00
        sta $FF01               ; vertical mirroring, no line interrupt, BIOS windows
        .repeat 8, k
        lda #k
        sta $FF23 + 8 * k       ; character slot k shows page k
        .endrepeat
        jsr draw_screen
        lda #$42
        sta $F0                 ; done
idle:   jmp idle

nmi:
irq:    rti

glyph:  .byte $FC, $66, $66, $7C, $66, $66, $FC, $00   ; B

        .include "screen.inc"

        .segment "MARKS"
        .byte $A5, $5A

        .segment "VECTORS"
        .word nmi, reset, irq
