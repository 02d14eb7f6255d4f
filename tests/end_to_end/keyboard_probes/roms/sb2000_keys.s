; Keyboard probe for the SB-2000's serial keyboard (as its BIOS): unmasks the interrupt
; controller ($4032), asks the keyboard for scan set 2 (0xF0, 0x02, each sent through the
; UM6576 keyboard port: the byte in $4021, bit 7 of $4022 rising with bit 0 set, and its 0xFA
; awaited) and then takes every byte the keyboard sends as its interrupt handler would, with
; interrupts off: pending bit $20 in $4033, the byte in $4020, acknowledged by masking and
; unmasking $20. It keeps every byte in order at $0300 (count in $06).

        .setcpu "6502"

count   = $06
keys    = $0300
DATA    = $4020
COMMAND = $4021
CONTROL = $4022
MASK    = $4032
PENDING = $4033

        .segment "CODE"
        .include "probe.inc"

reset:  probe_start_fc
        sta count
        sta MASK                ; every source unmasked
        lda #$F0
        jsr send
        lda #$02
        jsr send
loop:   jsr take
        jmp loop

; send: the byte in A to the keyboard, then its answer taken.
send:   sta COMMAND
        lda #$00
        sta CONTROL
        lda #$81
        sta CONTROL
        ; fall through
; take: waits for the keyboard interface's interrupt and keeps its byte.
take:   lda PENDING
        and #$20
        beq take
        lda DATA
        ldx count
        sta keys,x
        inc count
        lda #$20
        sta MASK
        lda #$00
        sta MASK
        rts
