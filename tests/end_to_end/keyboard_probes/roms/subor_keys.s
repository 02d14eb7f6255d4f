; Keyboard probe for the Subor keyboard on the SB97 (as its BIOS): scans the thirteen rows as
; Subor software does, $05 then $04 to start at row 1, and for each row $04 (low half) and $06
; (high half), the next $04 stepping on; keeps bits 1-4 of each $4017 read (0 on a held key's
; line) at $0300-$0319 and scans again.

        .setcpu "6502"

scan    = $0300

        .segment "CODE"
        .include "probe.inc"

reset:  probe_start_fc
again:  lda #$05
        sta $4016
        ldx #0
row:    lda #$04
        sta $4016
        keep_lines scan
        lda #$06
        sta $4016
        keep_lines scan
        cpx #26
        bne row
        jmp again
