; Test ROM for the CEC machines: reads Chinese glyphs through the font window ($C003 on,
; the bank in $C0B0, $4000-$7FFF) and draws them at double size on the high-resolution
; screen, checks the $8000 window (character table or logo) and the write protection of
; $4000-$BFFF, and reports in the four text lines of mixed mode.

        .setcpu "6502"

ptr     = $06
line    = $08
gl      = $0A                   ; the glyph row being drawn, left and right byte
gr      = $0B
out     = $0C
cnt     = $0D
col     = $0E
row     = $0F
entry   = $10
bank    = $11
buf     = $40                   ; 32 bytes of glyph

        .segment "LOGO"
        .byte "LG"

        .segment "TABLE"
        .byte "HZ"

        .segment "CODE"

reset:  sei
        cld
        ldx #$FF
        txs
        lda $C050               ; graphics
        lda $C053               ; mixed: text lines 20-23 below
        lda $C054
        lda $C057               ; high resolution
        lda #$10
        sta $C0B0               ; colour allowed, font bank 0, character table at $8000

        ; clear the high-resolution page and the text page
        lda #$00
        ldx #$20
        ldy #$20
        jsr fill
        lda #$A0
        ldx #$04
        ldy #$04
        jsr fill

        ldx #0
title:  lda msg_title,x
        beq title_done
        ora #$80
        sta $0650,x             ; text line 20
        inx
        bne title
title_done:

        ; the glyphs, through the font window
        sta $C003
        lda #0
        sta entry
next:   ldx entry
        lda glyphs,x
        cmp #$FF
        beq glyphs_done
        ora #$10
        sta $C0B0               ; the glyph's 16 KB font bank
        lda glyphs+1,x
        sta ptr
        lda glyphs+2,x
        sta ptr+1
        lda glyphs+3,x
        sta col
        ldy #31
copy:   lda (ptr),y
        sta buf,y
        dey
        bpl copy
        jsr draw
        lda entry
        clc
        adc #4
        sta entry
        bne next
glyphs_done:

        ; the $8000 window: the character table, or the logo with bit 5
        lda #$10
        sta $C0B0
        ldx #0
        lda $8000
        cmp #'H'
        bne win_bad
        lda #$30
        sta $C0B0
        lda $8000
        cmp #'L'
        bne win_bad
        ldx #msg_win_ok - msg_win
win_bad:
        jsr line21
        lda #$10
        sta $C0B0
        sta $C002

        ; $C005 protects $4000-$BFFF; lower memory stays writable
        lda #$11
        sta $5000
        sta $1000
        sta $C005
        lda #$22
        sta $5000
        sta $1000
        sta $C004
        ldx #msg_wp_bad - msg_win
        lda $5000
        cmp #$11
        bne wp_done
        lda $1000
        cmp #$22
        bne wp_done
        ldx #msg_wp_ok - msg_win
wp_done:
        jsr line22

idle:   jmp idle

; Fills Y pages from page X with A.
fill:   sta out
        stx ptr+1
        sty cnt
        lda #0
        sta ptr
        tay
        lda out
@loop:  sta (ptr),y
        iny
        bne @loop
        inc ptr+1
        dec cnt
        bne @loop
        rts

line21: ldy #0
@loop:  lda msg_win,x
        beq @done
        ora #$80
        sta $06D0,y
        inx
        iny
        bne @loop
@done:  rts

line22: ldy #0
@loop:  lda msg_win,x
        beq @done
        ora #$80
        sta $0750,y
        inx
        iny
        bne @loop
@done:  rts

; Draws the glyph in buf at byte column col, lines 48-79, every dot two wide and two high.
draw:   lda #0
        sta row
@row:   lda row
        asl a
        tax
        lda buf,x
        sta gl
        lda buf+1,x
        sta gr
        lda row
        asl a
        clc
        adc #48
        sta line
        jsr drawline
        inc line
        jsr drawline
        inc row
        lda row
        cmp #16
        bne @row
        rts

; One line of the glyph row gl:gr, doubled across, at line `line`, byte column col.
drawline:
        ldx line
        lda hireslo,x
        sta ptr
        lda hireshi,x
        sta ptr+1
        ldy col
        lda gl
        pha
        lda gr
        pha
        lda #0
        sta out
        lda #7
        sta cnt
        ldx #16
@dot:   asl gr
        rol gl                  ; the leftmost dot left into C
        php
        jsr emit
        plp
        jsr emit
        dex
        bne @dot
@flush: lda cnt
        cmp #7
        beq @done
        clc
        jsr emit
        jmp @flush
@done:  pla
        sta gr
        pla
        sta gl
        rts

; Shifts C in as the next dot; every seventh dot stores a byte (bit 0 the leftmost dot).
emit:   ror out
        dec cnt
        bne @rts
        lsr out
        lda out
        sta (ptr),y
        iny
        lda #0
        sta out
        lda #7
        sta cnt
@rts:   rts

hireslo: .repeat 192, n
        .byte <($2000 + (n .mod 8) * $400 + ((n / 8) .mod 8) * $80 + (n / 64) * 40)
        .endrepeat
hireshi: .repeat 192, n
        .byte >($2000 + (n .mod 8) * $400 + ((n / 8) .mod 8) * $80 + (n / 64) * 40)
        .endrepeat

; A glyph of the GB 2312 table (row, cell): its font bank, window address and byte column.
.macro glyph qu, wei, column
        .byte (((qu - 1) * 94 + (wei - 1)) * 32) >> 14
        .word $4000 + ((((qu - 1) * 94 + (wei - 1)) * 32) & $3FFF)
        .byte column
.endmacro

glyphs: glyph 54, 48, 8                 ; zhong
        glyph 27, 10, 14                ; hua
        glyph 3, 33, 20                 ; full-width A
        .byte $FF

msg_title:  .byte "VELBRA CEC FONT WINDOW TEST", 0
msg_win:    .byte "$8000 WINDOW BAD", 0
msg_win_ok: .byte "$8000 WINDOW OK", 0
msg_wp_bad: .byte "WRITE PROTECT BAD", 0
msg_wp_ok:  .byte "WRITE PROTECT OK", 0

nmi:
irq:    rti

        .segment "VECTORS"
        .word nmi, reset, irq
