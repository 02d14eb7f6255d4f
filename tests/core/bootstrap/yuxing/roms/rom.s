; A synthetic Yuxing ROM: fills character RAM and a nametable, then turns the Chinese-character
; text mode on ($4800 bit 7): background tiles of the lower half come from pattern table 1,
; and odd columns show the second bit plane, both in one colour.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
REG4800   = $4800

row = $00
col = $01

.segment "CODE"
reset:
        sei
        cld
        ldx #$FF
        txs
        lda #$00
        sta PPUCTRL
        sta PPUMASK
@w1:    bit PPUSTATUS
        bpl @w1
@w2:    bit PPUSTATUS
        bpl @w2

        lda #$00
        sta PPUADDR
        sta PPUADDR
        ldx #$00
@t0:    lda table0,x
        sta PPUDATA
        inx
        cpx #64
        bne @t0
        lda #$10
        sta PPUADDR
        lda #$00
        sta PPUADDR
        ldx #$00
@t1:    lda table1,x
        sta PPUDATA
        inx
        cpx #64
        bne @t1

        lda #$20
        sta PPUADDR
        lda #$00
        sta PPUADDR
        sta row
@rows:  lda #$00
        sta col
@cols:  lda col
        lsr
        lsr
        and #$01
        clc
        adc #$01
        sta PPUDATA
        inc col
        lda col
        cmp #32
        bne @cols
        inc row
        lda row
        cmp #30
        bne @rows
        ldx #$00
        lda #$00
@attr:  sta PPUDATA
        inx
        cpx #64
        bne @attr

        lda #$3F
        sta PPUADDR
        lda #$00
        sta PPUADDR
        ldx #$00
@pal:   lda palette,x
        sta PPUDATA
        inx
        cpx #4
        bne @pal

        lda #$80
        sta REG4800             ; text mode on, ROM page 0
        lda #$00
        sta PPUADDR
        sta PPUADDR
        sta PPUCTRL
        sta PPUSCROLL
        sta PPUSCROLL
        lda #$0A
        sta PPUMASK
@hang:  jmp @hang

nmi:
irq:    rti

table0:
        .byte $00,$00,$00,$00,$00,$00,$00,$00, $00,$00,$00,$00,$00,$00,$00,$00
        .byte $FF,$81,$81,$81,$81,$81,$81,$FF, $00,$3C,$3C,$3C,$3C,$3C,$3C,$00
        .byte $18,$18,$18,$FF,$FF,$18,$18,$18, $81,$42,$24,$18,$18,$24,$42,$81
        .byte $00,$00,$00,$00,$00,$00,$00,$00, $00,$00,$00,$00,$00,$00,$00,$00
table1:
        .byte $00,$00,$00,$00,$00,$00,$00,$00, $00,$00,$00,$00,$00,$00,$00,$00
        .byte $F0,$F0,$F0,$F0,$0F,$0F,$0F,$0F, $AA,$55,$AA,$55,$AA,$55,$AA,$55
        .byte $FF,$00,$FF,$00,$FF,$00,$FF,$00, $CC,$CC,$CC,$CC,$CC,$CC,$CC,$CC
        .byte $00,$00,$00,$00,$00,$00,$00,$00, $00,$00,$00,$00,$00,$00,$00,$00
palette:
        .byte $0F,$16,$2A,$30

.segment "VECTORS"
        .word nmi, reset, irq
