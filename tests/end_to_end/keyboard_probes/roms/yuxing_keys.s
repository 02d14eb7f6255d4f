; Keyboard probe for the Yuxing keyboard matrix (as the machine's ROM): selects the fourteen
; rows one at a time through $4202 (rows 0-7) and $4203 (rows 8-13) and reads each at $4207
; (1 on a held key), keeping the fourteen bytes at $0300-$030D, and scans again.

        .setcpu "6502"

scan    = $0300
select  = $06                   ; the row select, low and high byte

        .segment "CODE"
        .include "probe.inc"

reset:  probe_start_fc
again:  lda #1
        sta select
        lda #0
        sta select+1
        ldx #0
row:    lda select
        sta $4202
        lda select+1
        sta $4203
        lda $4207
        sta scan,x
        asl select
        rol select+1
        inx
        cpx #14
        bne row
        jmp again
