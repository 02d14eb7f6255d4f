; Keyboard probe for the Apple family (Apple II, IIe, CEC): reads keys the way the monitor's
; key-in routine does, waiting for the strobe in bit 7 of $C000, taking the latch and
; clearing the strobe at $C010, and keeps every key it took in order at $0300 (count in $06).

        .setcpu "6502"

count   = $06
keys    = $0300

        .segment "CODE"
        .include "probe.inc"

reset:  probe_start
        lda #0
        sta count
wait:   lda $C000
        bpl wait
        ldx count
        sta keys,x
        inc count
        bit $C010
        jmp wait
