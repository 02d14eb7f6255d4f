; Test ROM for the Pyramid machines (512 KB). Every 8 KB page is filled with its own number,
; except ROM $41C00 (the boot image's first byte) which holds $C3, and the last 1 KB: the
; program at CPU $FC00 with the vectors. Both models see ROM $7FC00-$7FFFF at $FC00-$FFFF
; after power-on (the PEC-9588 through its ROM windows, the PEC-586 through the boot image).

        .setcpu "6502"

        .segment "PAGES"
        .repeat 63, page
        .if page = 32
        .res $1C00, page
        .byte $C3
        .res $2000 - $1C01, page
        .else
        .res $2000, page
        .endif
        .endrepeat
        .res $1C00, 63

        .segment "CODE"

reset:  sei
        cld
        ldx #$FF
        txs
        lda #$00
        sta $5000               ; reg0: vertical mirroring, text mode off
        jsr draw_screen
        lda #$42
        sta $F0                 ; done
idle:   jmp idle

nmi:
irq:    rti

glyph:  .byte $FC, $66, $66, $7C, $60, $60, $F0, $00   ; P

        .include "screen.inc"

        .segment "VECTORS"
        .word nmi, reset, irq
