; The picture unit's rendering pipeline on a plain NROM board with CHR RAM, as a program sees
; it through the sprite 0 hit flag. Each check names the hardware fact it follows (NESdev wiki
; page names).
;
;@ fc_ppu  nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1

.include "cart.inc"

OAMADDR = $2003
OAMDATA = $2004
PPUSCROLL = $2005

bg_tile     = $E0                ; nametable 0's tile in setup_scene
sprite_tile = $E1                ; sprite 0's

; One try: sprite 0 at the left edge of line 100 over background that is transparent there;
; nametable 1, to the right, is solid. With `toggle`, rendering goes off on line 99's sprite
; fetch dots (dot 292) and on again `on_after` (6 or more) cycles later. A = the sprite 0 hit flag
; ($40 or 0) after the frame.
.macro sprite0_try toggle, on_after
  lda #0
  sta bg_tile
  lda #1
  sta sprite_tile
  jsr setup_scene
  jsr sync_vbl                   ; the flag rose (line 241, dot 1) 8 cycles ago
  lda #$1E                       ; both layers, left columns too
  sta PPUMASK
  .if toggle
    ; the write below falls 13737 cycles (41211 dots) after the flag rose: line 99, dot 292
    delay 13737 - 20
    lda #0
    sta PPUMASK
    lda #$1E
    delay on_after - 2 - 4
    sta PPUMASK
  .endif
  jsr end_of_frame
.endmacro

.segment "CODE"
run_test:
  ; ---- PPU rendering (NESdev wiki, PPU rendering: the background shifters move and reload
  ; only while rendering is on; dots 321-336 fetch the next line's first two tiles): left on,
  ; the first tiles of line 100 are nametable 0's, transparent, and sprite 0 hits nothing.
  sprite0_try 0, 0
  expect_a 0
  ; Off from dot 292 and on again before dot 321 (dot 310): the prefetch runs whole.
  sprite0_try 1, 6
  expect_a 0
  ; On again at dot 334: the prefetch's first tile and its reload at dot 329 were missed, so
  ; the shifters still hold line 99's last tiles (from nametable 1, solid), and the fetches
  ; from dot 334 on read the tile that the nametable byte fetched last names: stale, solid
  ; background under sprite 0 at the start of line 100.
  sprite0_try 1, 14
  expect_a $40

  ; ---- PPU scrolling ($2007 reads and writes during rendering): the access moves the
  ; rendering address on by a coarse X and a fine Y step at once. Nametable 0 shows tile 2,
  ; opaque only in row 5; sprite 0 (tile 3, opaque only in row 0) starts line 100, where the
  ; background shows row 4. A PPUDATA read on line 99 adds a row: line 100 then shows row 5
  ; under the sprite.
  lda #2
  sta bg_tile
  lda #3
  sta sprite_tile
  jsr setup_scene
  jsr sync_vbl
  lda #$1E
  sta PPUMASK
  jsr end_of_frame
  expect_a 0                     ; no read, no hit
  jsr setup_scene
  jsr sync_vbl
  lda #$1E
  sta PPUMASK
  delay 13690 - 8 - 6 - 4        ; the read on line 99, about dot 150
  lda PPUDATA
  jsr end_of_frame
  expect_a $40
  rts

; Rendering off: tiles 1-3 in CHR RAM, nametable 0 all `bg_tile`, nametable 1 all tile 1,
; sprite 0 (`sprite_tile`) at x 0 on line 100, every other sprite hidden, scroll 0.
setup_scene:
  lda #0
  sta PPUMASK
  sta PPUCTRL
  ppu_at $0010
  ldx #0
@tiles:
  lda tiles, x
  sta PPUDATA
  inx
  cpx #48
  bne @tiles
  ppu_at $2000
  lda bg_tile
  jsr fill_1k
  lda #1
  jsr fill_1k
  ppu_at $3F00
  lda #$0F
  sta PPUDATA
  lda #$30
  sta PPUDATA
  ppu_at $3F11
  lda #$16
  sta PPUDATA
  lda #0
  sta OAMADDR
  lda #99
  sta OAMDATA                    ; drawn from line 100
  lda sprite_tile
  sta OAMDATA
  lda #0
  sta OAMDATA
  sta OAMDATA
  lda #$F0
  ldx #252
@hide:
  sta OAMDATA
  dex
  bne @hide
  lda #0
  sta PPUCTRL
  sta PPUSCROLL
  sta PPUSCROLL
  rts

; Colour 1: tile 1 solid, tile 2 only in row 5, tile 3 only in row 0.
tiles:
  .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, 0, 0, 0, 0, 0, 0, 0, 0
  .byte 0, 0, 0, 0, 0, $FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
  .byte $FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

.include "ppu_frame.inc"
