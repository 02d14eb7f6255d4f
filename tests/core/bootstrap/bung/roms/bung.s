; Test BIOS for the Bung machine (32 KB). In load mode $E000-$EFFF shows BIOS offset $0000 and
; $F000-$FFFF offset $7000. The loader copies the game at offset $0000 (assembled for $F000)
; into program RAM where game RAM unit 15 will take it from, sets r3 for a 16-bank game,
; writes the "FC GAMES" header at $0600 and hands over from a stub in CPU RAM with $42FC = 0:
; mapper type 2, $C000-$FFFF on units 14 and 15. The game draws the test screen.
; Offsets $1000-$6FFF: each 4 KB page filled with its page number.

        .setcpu "6502"

; ---- the game, game RAM $F000-$FFFF after the start ------------------------------------------
        .segment "GAME"

game_reset:
        sei
        cld
        ldx #$FF
        txs
        jsr draw_screen
        lda #$42
        sta $F0                 ; done
game_idle:
        jmp game_idle

game_nmi:
game_irq:
        rti

glyph:  .byte $7C, $C6, $C0, $CE, $C6, $C6, $7C, $00   ; G

        .include "screen.inc"

        .segment "GAMEVECTORS"
        .word game_nmi, game_reset, game_irq

        .segment "PAGES"
        .repeat 6, page
        .res $1000, page + 1
        .endrepeat

; ---- the loader, BIOS $F000-$FFFF in load mode ----------------------------------------------
        .segment "CODE"

src = $00
dst = $02

reset:  sei
        cld
        ldx #$FF
        txs
        lda #3
        sta $4191               ; r17: load-mode writes go to program RAM page 3 ($18000)
        lda #$00
        sta src
        sta dst
        lda #$E0
        sta src+1               ; BIOS offset 0
        lda #$70
        sta dst+1               ; $7000 -> program RAM $1F000: game RAM unit 15, second half
        ldx #16
        ldy #0
copy:   lda (src),y
        sta (dst),y
        iny
        bne copy
        inc src+1
        inc dst+1
        dex
        bne copy
        lda #$3F
        sta $4183               ; r3: 16 program banks
        ldx #15
header: lda game_header,x
        sta $0600,x
        dex
        bpl header
        ldx #(stub_end - stub - 1)
stubcp: lda stub,x
        sta $0300,x
        dex
        bpl stubcp
        jmp $0300

; Runs from $0300: the hand-over maps game RAM over $8000-$FFFF.
stub:   lda #$00
        sta $42FC
        jmp ($FFFC)
stub_end:

game_header:
        .byte "FC GAMES", $00, $01, $00, $00, $00, $00, $00, $00

nmi:
irq:    rti

        .segment "VECTORS"
        .word nmi, reset, irq
