; A synthetic SB2000 BIOS: draws a native-mode screen on the UM6576 picture unit, prepares an
; FC program (code in extended RAM, patterns in extended video RAM, a nametable in character
; RAM), waits a few frames and switches to FC mode by writing $55 to $4301.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
GFXMODE   = $2008
PALETTE   = $2040
PAGE0     = $4040
VIDEOPAGE = $4300
FCSWITCH  = $4301

row  = $00
col  = $01
src  = $02
dst  = $04
tmp  = $06
wait = $07

.segment "CODE"
reset:
        sei
        cld
        ldx #$FF
        txs
        lda #$00
        sta PPUCTRL
        sta PPUMASK
        sta GFXMODE
        sta $0300               ; FC-mode marker, set by the FC program

; Native nametable at video $0000: 32x32 two-byte entries, tiles $80-$83, palette by column.
        lda #$00
        sta PPUADDR
        sta PPUADDR
        sta row
@rows:  lda #$00
        sta col
@cols:  lda row
        lsr
        lsr
        sta tmp
        lda col
        lsr
        lsr
        clc
        adc tmp
        and #$03
        ora #$80
        sta PPUDATA             ; tile bits 0-7
        lda col
        lsr
        lsr
        lsr
        and #$03
        asl
        asl
        asl
        asl
        sta PPUDATA             ; bits 12-13: palette
        inc col
        lda col
        cmp #32
        bne @cols
        inc row
        lda row
        cmp #32
        bne @rows

; Native patterns of tiles $80-$83 at video $0800.
        lda #$08
        sta PPUADDR
        lda #$00
        sta PPUADDR
        ldx #$00
@pat:   lda native_tiles,x
        sta PPUDATA
        inx
        cpx #64
        bne @pat

; Native palette: 16 background entries.
        ldx #$00
@pal:   lda native_palette,x
        sta PALETTE,x
        inx
        cpx #16
        bne @pal

; FC patterns: tiles 0-3 at extended video RAM 0 (video $8000, page 0).
        lda #$00
        sta VIDEOPAGE
        lda #$80
        sta PPUADDR
        lda #$00
        sta PPUADDR
        ldx #$00
@fcpat: lda fc_tiles,x
        sta PPUDATA
        inx
        cpx #64
        bne @fcpat

; FC nametable 0 in character RAM $2000: diagonal bands of tiles 0-3, attributes by row band.
        lda #$20
        sta PPUADDR
        lda #$00
        sta PPUADDR
        sta row
@fcrow: lda #$00
        sta col
@fccol: lda row
        lsr
        sta tmp
        lda col
        lsr
        clc
        adc tmp
        and #$03
        sta PPUDATA
        inc col
        lda col
        cmp #32
        bne @fccol
        inc row
        lda row
        cmp #30
        bne @fcrow
        ldx #$00
@attr:  txa
        lsr
        lsr
        lsr
        lsr
        and #$03
        tay
        lda attribute_rows,y
        sta PPUDATA
        inx
        cpx #64
        bne @attr

; The FC program: BIOS $9000-$9FFF into extended RAM page $1F, which the MMC3's last bank
; shows at FC $F000-$FFFF.
        lda #$9F
        sta PAGE0
        lda #$00
        sta src
        sta dst
        lda #$90
        sta src+1
        lda #$80
        sta dst+1
        ldy #$00
        ldx #$10
@copy:  lda (src),y
        sta (dst),y
        iny
        bne @copy
        inc src+1
        inc dst+1
        dex
        bne @copy
        lda #$00
        sta PAGE0               ; window 0 back to BIOS page 0

; Show the native screen for a few frames, then switch.
        lda #$00
        sta PPUSCROLL
        sta PPUSCROLL
        lda #$0A
        sta PPUMASK
        lda #8
        sta wait
@frame: bit PPUSTATUS
        bpl @frame
        dec wait
        bne @frame
        lda #$55
        sta FCSWITCH
@hang:  jmp @hang

nmi:
irq:    rti

native_tiles:
        .byte $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF, $00,$00,$00,$00,$00,$00,$00,$00
        .byte $00,$00,$00,$00,$00,$00,$00,$00, $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF
        .byte $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF, $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF
        .byte $AA,$55,$AA,$55,$AA,$55,$AA,$55, $CC,$CC,$33,$33,$CC,$CC,$33,$33
native_palette:
        .byte $0F,$16,$27,$30, $0F,$11,$2A,$38, $0F,$14,$21,$3C, $0F,$05,$19,$26
fc_tiles:
        .byte $00,$00,$00,$00,$00,$00,$00,$00, $00,$00,$00,$00,$00,$00,$00,$00
        .byte $FF,$81,$81,$81,$81,$81,$81,$FF, $00,$00,$00,$00,$00,$00,$00,$00
        .byte $00,$00,$00,$00,$00,$00,$00,$00, $18,$3C,$7E,$FF,$FF,$7E,$3C,$18
        .byte $F0,$F0,$F0,$F0,$0F,$0F,$0F,$0F, $FF,$00,$FF,$00,$FF,$00,$FF,$00
attribute_rows:
        .byte $00,$55,$AA,$FF

.segment "VECTORS"
        .word nmi, reset, irq

; ---- FC mode, running at $F000 from extended RAM ----
.segment "FCCODE"
fc_reset:
        sei
        cld
        ldx #$FF
        txs
        lda #$A5
        sta $0300
        lda #$00
        sta PPUCTRL
        sta PPUMASK
@w1:    bit PPUSTATUS
        bpl @w1
@w2:    bit PPUSTATUS
        bpl @w2
        lda #$3F
        sta PPUADDR
        lda #$00
        sta PPUADDR
        ldx #$00
@pal:   lda fc_palette,x
        sta PPUDATA
        inx
        cpx #16
        bne @pal
        lda #$00
        sta PPUADDR
        sta PPUADDR
        sta PPUSCROLL
        sta PPUSCROLL
        lda #$0A
        sta PPUMASK
@hang:  jmp @hang

fc_nmi:
fc_irq: rti

fc_palette:
        .byte $0F,$06,$16,$26, $0F,$09,$19,$29, $0F,$02,$12,$22, $0F,$04,$14,$24

.segment "FCVECTORS"
        .word fc_nmi, fc_reset, fc_irq
