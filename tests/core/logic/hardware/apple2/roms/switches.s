; Test ROM for the Apple II machine: exercises the display switches, the key latch, the
; language card and the $C011/$C012 status bits, and writes what it found on the text screen.
; Row 0 title, row 2 language card, row 3 status bits, row 4 RAM copy, row 6 keys typed.

        .setcpu "6502"

ptr     = $06
result  = $08
KBD     = $C000
KBDSTRB = $C010

        .segment "CODE"

reset:  sei
        cld
        ldx #$FF
        txs
        lda $C051               ; text on
        lda $C054               ; page 1
        lda $C052               ; mixed off
        lda $C056               ; lo-res
        lda $C082               ; read ROM, no writes

        ; clear the text page with normal spaces
        lda #$00
        sta ptr
        lda #$04
        sta ptr+1
        ldx #4
        ldy #0
        lda #$A0
clear:  sta (ptr),y
        iny
        bne clear
        inc ptr+1
        dex
        bne clear

        ldx #0
title:  lda msg_title,x
        beq title_done
        ora #$80
        sta $0400,x
        inx
        bne title
title_done:

        ; copy the language-card routine into RAM at $0300 and run it there, because the
        ; ROM disappears from $D000-$FFFF while the card is read
        ldx #0
copy:   lda lc_image,x
        sta $0300,x
        inx
        cpx #(lc_end - lc_start)
        bne copy
        jsr $0300
        sta result
        ldx #0
        lda result
        beq lc_bad
lc_ok:  lda msg_lc_ok,x
        beq lc_done
        ora #$80
        sta $0500,x             ; row 2
        inx
        bne lc_ok
lc_bad: lda msg_lc_bad,x
        beq lc_done
        ora #$80
        sta $0500,x
        inx
        bne lc_bad
lc_done:

        ; $C011 bit 7 = bank 2, $C012 bit 7 = reading RAM: now bank 2 and ROM
        ldx #0
        lda $C011
        bpl st_bad
        lda $C012
        bmi st_bad
st_ok:  lda msg_st_ok,x
        beq st_done
        ora #$80
        sta $0580,x             ; row 3
        inx
        bne st_ok
st_bad: lda msg_st_bad,x
        beq st_done
        ora #$80
        sta $0580,x
        inx
        bne st_bad
st_done:

        ; inverse and flashing samples on row 4
        ldx #0
inv:    lda msg_inv,x
        beq inv_done
        and #$3F                ; inverse
        sta $0600,x
        inx
        bne inv
inv_done:

        ; echo typed keys on row 6
        ldy #0
keys:   lda KBD
        bpl keys
        sta KBDSTRB
        sta $0700,y
        iny
        cpy #40
        bne keys
        ldy #0
        beq keys

; The language-card routine, assembled for $0300. A = 1 when every check passed.
lc_image:
        .org $0300
lc_start:
        lda $C081
        lda $C081               ; two odd reads: writes go into the card, reads from ROM
        lda #$55
        sta $D000               ; bank 2
        lda #$AA
        sta $E000
        lda $D000
        cmp #$55
        beq lc_fail             ; must still read the ROM here
        lda $C080               ; read the card, writes off, bank 2
        lda $D000
        cmp #$55
        bne lc_fail
        lda $E000
        cmp #$AA
        bne lc_fail
        lda #$11
        sta $D000               ; write-protected now
        lda $D000
        cmp #$55
        bne lc_fail
        lda $C012
        bpl lc_fail             ; reading RAM
        lda $C08B
        lda $C08B               ; bank 1, read and write the card
        lda #$66
        sta $D000
        lda $D000
        cmp #$66
        bne lc_fail
        lda $C011
        bmi lc_fail             ; bank 1 now
        lda $C083               ; bank 2 again
        lda $D000
        cmp #$55
        bne lc_fail
        lda $C082
        lda #1
        rts
lc_fail:
        lda $C082
        lda #0
        rts
lc_end:
        .reloc

msg_title:  .byte "VELBRA APPLE II TEST ROM", 0
msg_lc_ok:  .byte "LANGUAGE CARD OK", 0
msg_lc_bad: .byte "LANGUAGE CARD BAD", 0
msg_st_ok:  .byte "STATUS BITS OK", 0
msg_st_bad: .byte "STATUS BITS BAD", 0
msg_inv:    .byte "INVERSE 0123456789", 0

nmi:
irq:    rti

        .segment "VECTORS"
        .word nmi, reset, irq
