; Test ROM for the Apple IIe machines: turns on 80 columns, 80STORE and the alternate
; character set, checks the memory switches, auxiliary memory, the $C800 expansion ROM and
; which processor runs it, and writes all of it across the 80-column text screen (even
; columns in auxiliary memory, odd ones in main memory).

        .setcpu "6502"

ptr     = $06
col     = $08
base    = $0A
andmask = $0C
ormask  = $0D

        .segment "SLOT3"
        .byte "C3"              ; the internal slot-3 firmware (only its presence matters)

        .segment "C8ROM"
c8mark: .byte $C8, $5A

        .segment "CODE"

reset:  sei
        cld
        ldx #$FF
        txs
        sta $C00D               ; 80 columns
        sta $C001               ; 80STORE: PAGE2 now picks aux or main text memory
        sta $C00F               ; alternate set: no flashing, MouseText on the enhanced IIe
        lda $C051               ; text
        lda $C054
        lda $C052
        lda $C056
        lda $C055               ; aux text memory
        jsr clear
        lda $C054               ; main text memory
        jsr clear

        lda #<messages
        ldy #>messages
        jsr print

        ; which processor: $1A is INC A on the 65C02 and a one-byte NOP on the NMOS 6502
        lda #0
        .byte $1A
        beq nmos
        lda #<msg_cmos
        ldy #>msg_cmos
        bne cpu_done
nmos:   lda #<msg_nmos
        ldy #>msg_nmos
cpu_done:
        jsr print

        ; the switch read-back bits: 80COL, 80STORE and ALTCHARSET on, RAMRD off
        lda $C01F
        and $C018
        and $C01E
        bpl sw_bad
        lda $C013
        bmi sw_bad
        lda #<msg_sw_ok
        ldy #>msg_sw_ok
        bne sw_done
sw_bad: lda #<msg_sw_bad
        ldy #>msg_sw_bad
sw_done:
        jsr print

        ; auxiliary memory: $0300 differs when written through RAMWRT and read through RAMRD
        lda #$11
        sta $0300
        sta $C005               ; RAMWRT
        lda #$22
        sta $0300
        sta $C004
        lda $0300
        cmp #$11
        bne aux_bad
        sta $C003               ; RAMRD
        lda $0300
        sta $C002
        cmp #$22
        bne aux_bad
        lda #<msg_aux_ok
        ldy #>msg_aux_ok
        bne aux_done
aux_bad:
        lda #<msg_aux_bad
        ldy #>msg_aux_bad
aux_done:
        jsr print

        ; the expansion ROM answers after slot 3 is touched and floats again after $CFFF
        lda $CFFF
        lda $C300
        lda c8mark+1
        cmp #$5A
        bne c8_bad
        lda $CFFF
        lda #<msg_c8_ok
        ldy #>msg_c8_ok
        bne c8_done
c8_bad: lda #<msg_c8_bad
        ldy #>msg_c8_bad
c8_done:
        jsr print

idle:   jmp idle

; Clears the 1 KB text page the PAGE2 switch selects.
clear:  lda #$00
        sta ptr
        lda #$04
        sta ptr+1
        ldx #4
        ldy #0
        lda #$A0
@loop:  sta (ptr),y
        iny
        bne @loop
        inc ptr+1
        dex
        bne @loop
        rts

; Prints the entries at A (low), Y (high) until a $FF row: row, column, and-mask, or-mask,
; the text, 0.
print:  sta ptr
        sty ptr+1
@entry: ldy #0
        lda (ptr),y
        cmp #$FF
        beq @done
        tax
        lda rowlo,x
        sta base
        lda rowhi,x
        sta base+1
        iny
        lda (ptr),y
        sta col
        iny
        lda (ptr),y
        sta andmask
        iny
        lda (ptr),y
        sta ormask
        lda #4
        jsr skip
@char:  ldy #0
        lda (ptr),y
        beq @end
        and andmask
        ora ormask
        jsr putc
        lda #1
        jsr skip
        jmp @char
@end:   lda #1
        jsr skip
        jmp @entry
@done:  rts

; ptr += A
skip:   clc
        adc ptr
        sta ptr
        bcc @done
        inc ptr+1
@done:  rts

; Puts A at column col of the row at base: even columns live in aux memory, odd in main.
putc:   pha
        lda col
        lsr a
        tay
        bcs @main
        lda $C055
        bcc @store
@main:  lda $C054
@store: pla
        sta (base),y
        inc col
        rts

rowlo:  .repeat 24, r
        .byte <($0400 + (r .mod 8) * 128 + (r / 8) * 40)
        .endrepeat
rowhi:  .repeat 24, r
        .byte >($0400 + (r .mod 8) * 128 + (r / 8) * 40)
        .endrepeat

NORMAL  = $FF80                 ; and $FF, or $80
INVERSE = $3F00                 ; upper case and signs, inverse
INVLOW  = $7F00                 ; lower case, inverse (alternate set)
MOUSE   = $1F40                 ; $40-$5F: MouseText on the enhanced IIe

.macro entry row, column, mode, text
        .byte row, column, >mode, <mode, text, 0
.endmacro

messages:
        entry 0, 22, NORMAL, "VELBRA APPLE IIE 80-COLUMN TEST ROM"
        entry 2, 0, NORMAL, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz01234567"
        entry 4, 0, NORMAL, "The quick brown fox jumps over the lazy dog. {curly} [square] <angle> ~tilde|bar"
        entry 6, 0, INVERSE, " INVERSE UPPER CASE "
        entry 6, 24, INVLOW, " inverse lower case "
        entry 6, 48, MOUSE, "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_"
        entry 23, 0, NORMAL, "--------------------------------------------------------------------------------"
        .byte $FF

msg_cmos:   entry 8, 0, NORMAL, "CPU: 65C02"
        .byte $FF
msg_nmos:   entry 8, 0, NORMAL, "CPU: 6502"
        .byte $FF
msg_sw_ok:  entry 9, 0, NORMAL, "SWITCH READ-BACK OK"
        .byte $FF
msg_sw_bad: entry 9, 0, INVERSE, "SWITCH READ-BACK BAD"
        .byte $FF
msg_aux_ok: entry 10, 0, NORMAL, "AUXILIARY MEMORY OK"
        .byte $FF
msg_aux_bad: entry 10, 0, INVERSE, "AUXILIARY MEMORY BAD"
        .byte $FF
msg_c8_ok:  entry 11, 0, NORMAL, "EXPANSION ROM OK"
        .byte $FF
msg_c8_bad: entry 11, 0, INVERSE, "EXPANSION ROM BAD"
        .byte $FF

nmi:
irq:    rti

        .segment "VECTORS"
        .word nmi, reset, irq
