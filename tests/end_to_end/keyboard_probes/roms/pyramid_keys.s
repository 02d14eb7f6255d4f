; Keyboard probe for the Pyramid keyboard (as the machine's BIOS): reads the thirteen columns
; serially as the Pyramid software does, $00 to $4016 for column 0, then per column $02 to
; start at bit 0, eight reads of bit 1 of $4017 (bit 0 first; 1 on a held key) and $06 for
; the next column; keeps the thirteen bytes at $0300-$030C and reads again.

        .setcpu "6502"

scan    = $0300
bits    = $06

        .segment "CODE"
        .include "probe.inc"

reset:  probe_start_fc
again:  lda #$00
        sta $4016
        ldx #0
column: lda #$02
        sta $4016
        ldy #8
onebit: lda $4017
        lsr a
        lsr a                   ; bit 1 into the carry
        ror bits
        dey
        bne onebit
        lda bits
        sta scan,x
        lda #$06
        sta $4016
        inx
        cpx #13
        bne column
        jmp again
