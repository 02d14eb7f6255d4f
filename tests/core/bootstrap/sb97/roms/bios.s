; A synthetic SB97 BIOS: fills character RAM and both nametables, turns the table switch on
; ($5200 := $02, so nametables 1, 2 and 3 take their background tiles from pattern table 1)
; and scrolls so that the lower half of the screen comes from nametable 2.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
CONTROL   = $5200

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

; Patterns: table 0 tiles 0-3 at $0000, table 1 tiles 0-3 at $1000.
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

; Nametable RAM: with vertical mirroring $2000 and $2800 are the same first KB, $2400 the
; second. Tiles 1-3 in bands of four columns; attributes by row band.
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
@attr:  txa
        lsr
        lsr
        lsr
        and #$03
        tay
        lda attributes,y
        sta PPUDATA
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
        cpx #16
        bne @pal

        lda #$02
        sta CONTROL             ; the table switch on, vertical mirroring
        lda #$00
        sta PPUADDR
        sta PPUADDR
        sta PPUCTRL
        sta PPUSCROLL
        lda #120
        sta PPUSCROLL
        lda #$0A
        sta PPUMASK
@hang:  jmp @hang

nmi:
irq:    rti

table0:
        .byte $00,$00,$00,$00,$00,$00,$00,$00, $00,$00,$00,$00,$00,$00,$00,$00
        .byte $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF, $00,$00,$00,$00,$00,$00,$00,$00
        .byte $00,$00,$00,$00,$00,$00,$00,$00, $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF
        .byte $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF, $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF
table1:
        .byte $00,$00,$00,$00,$00,$00,$00,$00, $00,$00,$00,$00,$00,$00,$00,$00
        .byte $81,$42,$24,$18,$18,$24,$42,$81, $81,$42,$24,$18,$18,$24,$42,$81
        .byte $FF,$81,$BD,$A5,$A5,$BD,$81,$FF, $00,$7E,$42,$5A,$5A,$42,$7E,$00
        .byte $AA,$55,$AA,$55,$AA,$55,$AA,$55, $55,$AA,$55,$AA,$55,$AA,$55,$AA
attributes:
        .byte $00,$55,$AA,$FF
palette:
        .byte $0F,$16,$2A,$30, $0F,$12,$27,$38, $0F,$19,$24,$3C, $0F,$15,$21,$29

.segment "VECTORS"
        .word nmi, reset, irq
