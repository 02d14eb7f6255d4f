; Keyboard probe for the Family BASIC keyboard on the FC (an NROM cartridge): scans the nine
; rows as Family BASIC does, $05 to $4016 for row 0, column 0, then for each row column 0 and,
; after $06, column 1, $04 stepping to the next row; keeps bits 1-4 of each $4017 read (0 on a
; held key's line) at $0300-$0311 and scans again.

        .setcpu "6502"

scan    = $0300

        .segment "HEADER"
        .byte "NES", $1A, 2, 1, $00, $00
        .res 8, 0

        .segment "CODE"
        .include "probe.inc"

reset:  probe_start_fc
again:  lda #$05
        sta $4016
        ldx #0
row:    keep_lines scan
        lda #$06
        sta $4016
        keep_lines scan
        lda #$04
        sta $4016
        cpx #18
        bne row
        jmp again
