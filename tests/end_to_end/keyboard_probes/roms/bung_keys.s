; Keyboard probe for the Bung machine's PC/AT keyboard link (as its BIOS): with the host's
; clock enabled and data high ($03 to $418E) the keyboard clocks its scan codes out; the
; program takes each 11-bit frame as the AT host does, sampling the data line (bit 0 of
; $418E) while the keyboard holds the clock (bit 1) low: start bit, eight data bits from the
; lowest, parity, stop bit. It keeps the bytes in order at $0300 (count in $06), interrupts off.

        .setcpu "6502"

count   = $06
value   = $07
keys    = $0300
LINK    = $418E

        .segment "CODE"
        .include "probe.inc"

reset:  probe_start_fc
        sta count
        lda #$03
        sta LINK                ; host data 1, clock enabled
next:   jsr edge                ; start bit
        ldy #8
data:   jsr edge
        ror value
        dey
        bne data
        jsr edge                ; parity
        jsr edge                ; stop bit
        lda value
        ldx count
        sta keys,x
        inc count
        jmp next

; edge: waits for the clock to fall and returns the data line in the carry once it is up again.
edge:   lda LINK
        and #$02
        bne edge
        lda LINK
        lsr a
        php
high:   lda LINK
        and #$02
        beq high
        plp
        rts
