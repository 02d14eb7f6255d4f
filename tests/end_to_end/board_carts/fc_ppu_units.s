; The picture unit's background shifters, sprite units and data port while rendering is
; switched mid-line or the address changes mid-fetch, on a plain NROM board with CHR RAM, as a
; program sees them through the sprite 0 hit flag and the PPUDATA read buffer. Each check names
; the hardware fact it follows (NESdev wiki page names, Visual 2C02 findings).
;
; Timing: every try syncs to vertical blank with rendering off, shows sprites only through the
; pre-render line (the background enable at its dot 339 decides the odd frame's short line:
; off, no frame is short) and the background from line 0 on. A register access made N cycles
; after the read that saw the vertical-blank flag rise meets the unit with line L, dot D next
; to run when 3N = 341 L + D + 7159.
;
;@ fc_ppu_units_1  nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 PART=1
;@ fc_ppu_units_2  nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 PART=2
;@ fc_ppu_units_3  nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 PART=3
;@ fc_ppu_units_4  nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 PART=4
;@ fc_ppu_units_5  nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 PART=5
;@ fc_ppu_units_6  nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 PART=6
;
; (Six cartridges, PART 1-6, so that each finishes within the runner's frames: every try
; syncs afresh.)

.include "cart.inc"

OAMADDR = $2003
OAMDATA = $2004
PPUSCROLL = $2005

result = $E0

; Waits from `from` cycles after the vertical-blank read so that an access ending
; `access` cycles later meets line `ln`, dot `dt`.
.macro wait_for ln, dt, from, access
  .assert (341 * (ln) + (dt) + 7159) .mod 3 = 0, error, "no access meets that dot"
  delay (341 * (ln) + (dt) + 7159) / 3 - (from) - (access)
.endmacro

; Syncs, shows sprites until line 0, dot 29, then both layers: returns 2396 cycles on. The
; OAM address goes back to 0 first (PPU OAM: rendering that starts with it at 8 or more copies
; that row over sprites 0 and 1; a try that stops rendering mid-evaluation leaves it there).
FRAME_ON = 2396
.macro begin_frame
  jsr sync_vbl                   ; 8
  lda #0
  sta OAMADDR                    ; 14
  lda #$16
  sta PPUMASK                    ; 20: sprites only, left columns shown
  delay FRAME_ON - 20 - 6
  lda #$1E
  sta PPUMASK                    ; FRAME_ON: line 0, dot 29
.endmacro

; A $2001 write of `value` meeting line L, dot D, from `from` cycles.
.macro mask_at ln, dt, value, from
  wait_for ln, dt, from, 6
  lda #value
  sta PPUMASK
.endmacro

; Rendering off on line L from dot D to dot D + 17 (both writes six cycles apart).
.macro blank_18 ln, dt
  mask_at ln, dt, $06, FRAME_ON
  lda #$1E
  sta PPUMASK
.endmacro

; Sprite 0 at (`x`, line `line`) showing `tile` from its row 0; the others hidden.
.macro sprite0 ln, tile, px
  lda #0
  sta OAMADDR
  lda #(ln) - 1
  sta OAMDATA
  lda #tile
  sta OAMDATA
  lda #0
  sta OAMDATA
  lda #px
  sta OAMDATA
  jsr hide_others
.endmacro

; Both nametables (with their attributes) filled: nametable 0 with `n0`, nametable 1 with `n1`.
.macro tables n0, n1
  ppu_at $2000
  lda #n0
  jsr fill_1k
  lda #n1
  jsr fill_1k
  jsr off_and_scroll             ; t back to 0 after the address writes
.endmacro

; One read of the data port during rendering meeting line L, dot D; A = the buffer it left.
.macro data_try ln, dt
  begin_frame
  wait_for ln, dt, FRAME_ON, 4
  lda PPUDATA
  lda #$06
  sta PPUMASK
  lda PPUDATA                    ; the buffer
  sta result
  jsr end_of_frame
  lda result
.endmacro

; One PPUSTATUS read meeting line L, dot D; A = its bit 6. The frame must have hit by its end.
.macro hit_try ln, dt
  begin_frame
  wait_for ln, dt, FRAME_ON, 4
  lda PPUSTATUS
  and #$40
  sta result
  jsr end_of_frame
  expect_a $40
  lda result
.endmacro

.segment "CODE"
run_test:
  jsr load_tiles

  .if PART = 1
  ; ---- Background serial input (PPU rendering: the shifters move on every fetch dot and
  ; reload every eight; what they take in at the right is 0 for the low plane, 1 for the
  ; high plane, and the palette latch's bits): blank nametables, sprite 0 solid at x 120 on
  ; line 100. Left on, nothing opaque meets it.
  jsr off_and_scroll
  tables 0, 0
  sprite0 100, 1, 120
  begin_frame
  jsr end_of_frame
  expect_a 0
  ; Off on dots 96-113: the reload of dot 97 is missed, and what the shifters took in since
  ; dot 89 and after dot 114 moves into their upper half at the reload of dot 121: x 122-127
  ; show the high plane's ones, opaque, under sprite 0.
  begin_frame
  blank_18 100, 96
  jsr end_of_frame
  expect_a $40

  ; ---- Sprite units (PPU rendering, sprite evaluation and output: a unit's X counter counts
  ; down on every visible pixel whether rendering is on or not; at zero the unit shifts out a
  ; pixel on each pixel rendered; dot 339 with rendering on sets every unit counting again).
  ; Background solid everywhere. Sprite 0, opaque only in row 0, at x 240 on line 100: rendering
  ; off on that line's dots 21-38 does not hold its counter up, and it still hits at x 240.
  jsr off_and_scroll
  tables 1, 1
  sprite0 100, 2, 240
  begin_frame
  blank_18 100, 21
  jsr end_of_frame
  expect_a $40
  .endif
  .if PART = 2
  jsr off_and_scroll
  tables 1, 1                    ; background solid everywhere, as above
  ; Sprite 0 at x 255, where no hit counts, and rendering off from line 99, dot 332 to line
  ; 100, dot 349: its unit, fetched on line 99, never saw dot 339 counting, so it stays
  ; stopped and draws its row as soon as rendering is back (x 8-15), over the background.
  sprite0 100, 2, 255
  begin_frame
  jsr end_of_frame
  expect_a 0
  begin_frame
  mask_at 99, 332, $06, FRAME_ON
  lda #$1E
  sta PPUMASK
  jsr end_of_frame
  expect_a $40
  ; Sprite 0 opaque only in its last pixel, at x 126: rendering off on dots 132-149 catches that
  ; pixel (x 133) unshown. The unit had shifted out five pixels; it shifts no more while
  ; rendering is off, and its last three pixels follow at x 149-151, over the background.
  sprite0 100, 5, 126
  begin_frame
  blank_18 100, 132
  jsr end_of_frame
  expect_a $40

  .endif
  .if PART = 3
  ; ---- Sprites on line 0 (PPU sprite evaluation: the pre-render line evaluates nothing; its
  ; sprite fetches take what secondary OAM still holds, in range of its line number's low byte,
  ; 5). The background is opaque only on tile row 0; sprite 0 at y 0 (lines 1-8) is opaque only
  ; in row 5, which line 6 meets over transparent background: no hit.
  jsr off_and_scroll
  tables 2, 2
  sprite0 1, 3, 64
  begin_frame
  jsr end_of_frame
  expect_a 0
  ; Rendering off from line 3, dot 332 (secondary OAM holds sprite 0, found for line 4) through
  ; vertical blank: the next frame's pre-render line fetches sprite 0's row 5 (5 - 0), and line
  ; 0 shows it over the background's row 0.
  begin_frame
  mask_at 3, 332, $06, FRAME_ON
  jsr end_of_frame               ; the frame's remaining lines dark
  lda #$1E
  sta PPUMASK                    ; in vertical blank, for the pre-render line
  jsr end_of_frame
  expect_a $40

  .endif
  .if PART = 4
  ; ---- The data port during rendering (PPU registers, PPUDATA; Visual 2C02 findings, the
  ; PPU's data state machine: its read goes out four dots after the CPU's read ends; every
  ; rendering dot either latches an address or reads, and the buffer takes the byte the
  ; rendering read on that dot). Nametable 0's bytes are $40 + column, its attributes $C5.
  jsr off_and_scroll
  ppu_at $2000
  ldy #4
  ldx #0
@names:
  txa
  and #$1F
  ora #$40
  sta PPUDATA
  inx
  bne @names
  dey
  bne @names
  ppu_at $23C0
  lda #$C5
  jsr fill_64
  jsr off_and_scroll
  sprite0 101, 1, 0
  ; Read on line 100 with dot 102 next: the buffer takes dot 106's nametable read, column 15.
  data_try 100, 102
  expect_a $4F
  ; Dot 124's attribute read.
  data_try 100, 120
  expect_a $C5
  ; Dot 262's read of sprite 0's low plane (row 0 of tile 1) for line 101.
  data_try 100, 258
  expect_a $FF
  ; Dot 268's nametable read of the second sprite slot's dots, from v as the horizontal copy
  ; of dot 257 left it: column 0.
  data_try 100, 264
  expect_a $40

  .endif
  .if PART = 5
  ; ---- An address latched while the data port reads (Visual 2C02 findings: with the state
  ; machine's read on a dot where a fetch latches its address, the latch, open to the data
  ; bus, keeps the byte the last read left, and both that fetch and the buffer read from the
  ; fetch's high address byte and that low byte). Nametable 0 all tile $F0 (transparent), its
  ; attributes $FF; CHR $0FFF is $FF. Sprite 0 solid at x 120 on line 100.
  jsr off_and_scroll
  tables $F0, 0
  ppu_at $23C0
  lda #$FF
  jsr fill_64
  jsr off_and_scroll
  sprite0 100, 1, 120
  begin_frame
  jsr end_of_frame
  expect_a 0
  ; Read with dot 105 next: the state machine reads on dot 109, where column 15's low plane
  ; fetch (tile $F0, row 4: $0F04) latches its address; after the attribute read ($FF) both
  ; read $0FFF. That tile's low plane turns opaque at x 120-127.
  begin_frame
  wait_for 100, 105, FRAME_ON, 4
  lda PPUDATA
  lda #$06
  sta PPUMASK
  lda PPUDATA                    ; the buffer
  sta result
  lda #$1E
  sta PPUMASK
  jsr end_of_frame
  expect_a $40
  lda result
  expect_a $FF

  .endif
  .if PART = 3
  ; ---- An address changed between a fetch's two dots (PPU scrolling, PPU rendering: a
  ; fetch reads on the dot after the one that put its address out, the low byte from the
  ; address latch, the high byte from the address lines then): nametables blank but for tile
  ; 4 (opaque only in row 2) at $2790. On line 100 the second $2006 write ($2F00: nametable 3,
  ; row 24, fine Y 2) meets dot 111 and reaches v three dots later (see fc_align_3_addr), after
  ; dot 113 put column 16's nametable address ($2190) out: the read takes $2F90, nametable 1's
  ; $2790, and the tile shows its row 2 at x 128-135, under sprite 0.
  jsr off_and_scroll
  tables 0, 0
  ppu_wr $2790, 4
  jsr off_and_scroll
  sprite0 100, 2, 128
  begin_frame
  jsr end_of_frame
  expect_a 0
  begin_frame
  bit PPUSTATUS
  wait_for 100, 111, FRAME_ON + 4, 12
  lda #$2F
  sta PPUADDR
  lda #0
  sta PPUADDR
  jsr end_of_frame
  expect_a $40
  .endif
  .if PART = 6
  ; ---- When the sprite 0 hit flag rises (PPU rendering: the hit logic sees the picture from
  ; dot 2 on, so an opaque sprite 0 pixel over opaque background at x sets the flag on dot
  ; x + 2; PPU registers: PPUSTATUS's bit 6 is latched as the read ends, with the dot after the
  ; one it meets). Background solid everywhere, sprite 0 solid on line 100; each try reads
  ; PPUSTATUS with dot 120 next, then checks the frame did hit.
  jsr off_and_scroll
  tables 1, 1
  sprite0 100, 1, 117
  hit_try 100, 120
  expect_a $40
  sprite0 100, 1, 118
  hit_try 100, 120
  expect_a $40                   ; set on dot 120, the one the read latches with
  sprite0 100, 1, 119
  hit_try 100, 120
  expect_a 0                     ; on dot 121: too late for the read
  sprite0 100, 1, 120
  hit_try 100, 120
  expect_a 0
  .endif
  rts


; CHR RAM: all clear, then tile 1 solid, 2 only row 0, 3 only row 5, 4 only row 2, 5 only the
; last pixel of row 0 (all in the low plane), and $0FFF = $FF.
load_tiles:
  lda #0
  sta PPUMASK
  ppu_at $0000
  lda #0
  ldy #16
  ldx #0
@clear:
  sta PPUDATA
  inx
  bne @clear
  dey
  bne @clear
  ppu_at $0010
  ldx #0
@tiles:
  lda tiles, x
  sta PPUDATA
  inx
  cpx #80
  bne @tiles
  ppu_wr $0FFF, $FF
  ppu_at $3F00
  lda #$0F
  sta PPUDATA
  lda #$30
  sta PPUDATA
  ppu_at $3F11
  lda #$16
  sta PPUDATA
  rts

tiles:
  .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, 0, 0, 0, 0, 0, 0, 0, 0
  .byte $FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
  .byte 0, 0, 0, 0, 0, $FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
  .byte 0, 0, $FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
  .byte $01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

; Rendering off, control 0, scroll 0 (and t with it).
off_and_scroll:
  lda #0
  sta PPUMASK
  sta PPUCTRL
  bit PPUSTATUS
  sta PPUSCROLL
  sta PPUSCROLL
  rts

; Sprites 1-63 below the picture; OAMADDR left at 0.
hide_others:
  lda #$F0
  ldx #252
@hide:
  sta OAMDATA
  dex
  bne @hide
  lda #0
  sta OAMADDR
  rts

; 64 bytes of A at the PPU address set (an attribute table).
fill_64:
  ldx #64
@byte:
  sta PPUDATA
  dex
  bne @byte
  rts

.include "ppu_frame.inc"
