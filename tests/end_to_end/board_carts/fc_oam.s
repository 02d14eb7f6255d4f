; The picture unit's object memory, its address and the sprite flags of PPUSTATUS on a plain
; NROM board, as a program sees them at exact dots. Each check names the hardware fact it
; follows (NESdev wiki page names, and the visual 2C02 findings they cite).
;
; Timing: after sync_vbl the CPU runs in step with the picture unit, rendering stays off
; across every pre-render line (no dot is dropped) and a bus access made N cycles after the
; read that saw the vertical-blank flag rise lands 3N dots after line 241, dot 1 of that
; frame (frame 1). `at` places an access on a given frame, line and dot.
;
;@ fc_oam  nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1

.include "cart.inc"

OAMADDR = $2003
OAMDATA = $2004

; Cycles run since the flag-reading access of the last sync, up to the last one emitted.
now .set 0

.macro synced
  jsr sync_vbl
  now .set 8
.endmacro

; Delays so that the `k`-th cycle of the instruction that follows falls on frame `f`, line
; `l`, dot `d`; the dot must be one such an access can meet. Then `spent` counts that
; instruction's cycles.
.macro at f, l, d, k
  .local dots, n
  dots = (f - 1) * 89342 + (l) * 341 + (d) - 241 * 341 - 1
  .assert dots .mod 3 = 0, error, .sprintf("no access falls on frame %d, line %d, dot %d", f, l, d)
  n = dots / 3
  delay n - now - (k)
  now .set n - (k)
.endmacro

.macro spent cycles
  now .set now + (cycles)
.endmacro

; The same with the dot moved on to the next one an access meets (at most two on).
.macro near f, l, d, k
  .local dots
  dots = (f - 1) * 89342 + (l) * 341 + (d) - 241 * 341 - 1
  at f, l, (d) + (3 - dots .mod 3) .mod 3, k
.endmacro

.macro sta_at f, l, d, addr
  at f, l, d, 4
  sta addr
  spent 4
.endmacro

.macro lda_at f, l, d, addr
  at f, l, d, 4
  lda addr
  spent 4
.endmacro

.segment "CODE"
run_test:
  ; ---- PPU registers, OAMDATA (writes during rendering do not store; they step the OAM
  ; address's sprite index, bumping only its high six bits): outside sprite evaluation the
  ; step also clears the byte index, as the evaluation's own sprite steps do. OAMADDR 5 set
  ; after line 10's sprite fetches, a write on dot 335 leaves it at 8, not 9.
  jsr oam_counting
  synced
  lda #$18
  spent 2
  sta_at 2, 0, 10, PPUMASK
  ldy #5
  lda #0
  spent 4
  at 2, 10, 323, 4
  sty OAMADDR
  spent 4
  sta_at 2, 10, 335, OAMDATA
  sta_at 2, 11, 12, PPUMASK      ; off again on the clearing dots: the address stays
  lda OAMDATA
  expect_a 8

  ; ---- PPU OAM (OAM corruption, visual 2C02): rendering switched off on line 1's clearing
  ; dots leaves secondary OAM's row (the dot's) selected; OAM is corrupted, row 0 copied
  ; over that row, only on the first dot of a rendering line that runs with rendering on.
  ; Switched back on in vertical blank nothing is copied yet; after the pre-render line one
  ; more row starts as row 0 does.
  jsr oam_counting
  synced
  lda #$18
  spent 2
  sta_at 2, 0, 10, PPUMASK
  lda #0
  spent 2
  sta_at 2, 1, 20, PPUMASK
  lda #$18
  spent 2
  sta_at 2, 245, 0, PPUMASK      ; on and off again in vertical blank
  lda #0
  sta PPUMASK
  jsr rows_like_row0
  expect_a 1
  lda #0
  sta OAMADDR                    ; no row copied over sprites 0 and 1 by the pre-render line
  lda #$18
  sta PPUMASK                    ; on through the pre-render line and the picture
  bit PPUSTATUS
@next_vbl:
  bit PPUSTATUS
  bpl @next_vbl
  lda #0
  sta PPUMASK
  jsr rows_like_row0
  expect_a 2

  ; ---- PPU registers, PPUSTATUS (visual 2C02: a read takes bit 7 when M2 rises, bits 5 and 6
  ; when it falls, about two dots later; PPU frame timing: all three clear on dot 1 of the
  ; pre-render line): a read whose bit 7 is taken on the last dot before that clear still
  ; finds the sprite flags cleared. Nine sprites on line 0 raise the overflow flag.
  ldx #0
  txa
@zero:
  sta OAMDATA
  inx
  bne @zero
  synced
  lda #$18
  spent 2
  near 3, 0, 10, 4
  sta PPUMASK
  spent 4
  lda #0
  spent 2
  near 3, 20, 300, 4
  sta PPUMASK
  spent 4
  lda_at 3, 260, 340, PPUSTATUS  ; two dots before the clear: all set
  and #$E0
  sta tmp
  lda #$18
  spent 7
  near 4, 0, 10, 4
  sta PPUMASK
  spent 4
  lda #0
  spent 2
  near 4, 20, 300, 4
  sta PPUMASK
  spent 4
  lda_at 4, 261, 0, PPUSTATUS    ; the dot before: bit 7 set, the sprite flags already clear
  and #$E0
  tax
  lda tmp
  expect_a $A0
  txa
  expect_a $80
  ; The overflow flag rises the same way: sprites 0-8 on line 20 fill secondary OAM by dot
  ; 128, and the even dot 130 finds sprite 8 in range too. A read whose bit 7 is taken on
  ; dot 129 shows the flag, one taken on dot 128 (two frames on) not yet.
  lda #0
  sta OAMADDR
  tax
@nine:
  lda #20
  cpx #36
  bcc @on_line
  lda #$F0
@on_line:
  sta OAMDATA
  inx
  bne @nine
  synced
  lda #$18
  spent 2
  sta_at 2, 0, 10, PPUMASK
  lda_at 2, 20, 129, PPUSTATUS
  and #$20
  sta tmp
  lda #0
  spent 7
  near 2, 30, 300, 4
  sta PPUMASK
  spent 4
  lda #$18
  spent 2
  near 4, 0, 10, 4
  sta PPUMASK
  spent 4
  lda_at 4, 20, 128, PPUSTATUS
  and #$20
  tax
  lda #0
  sta PPUMASK
  lda tmp
  expect_a $20
  txa
  expect_a 0

  ; ---- PPU sprite evaluation and PPU registers, OAMDATA: during evaluation a read shows
  ; the byte the data lines carry as the read ends, after the coming dot: its odd dots read
  ; OAM, its even dots write secondary OAM, and past the last sprite the even dots read the
  ; secondary byte the next copy would take. PPU OAM: OAM stores no bits 2-4 of an attribute
  ; byte, so the copy in secondary OAM lacks them too.
  ; Sprite 0 (Y 20, tile 1, attribute $FF, X 2) is on line 20's list; sprites 1-63 are not.
  lda #0
  sta OAMADDR
  ldx #0
@fill:
  txa
  lsr
  lsr
  ora #$80
  sta OAMDATA                    ; Y $80 + n
  txa
  lsr
  lsr
  sta OAMDATA                    ; tile n
  lda #$FF
  sta OAMDATA
  txa
  lsr
  lsr
  sta OAMDATA                    ; X n
  inx
  inx
  inx
  inx
  bne @fill
  lda #0
  sta OAMADDR
  lda #20
  sta OAMDATA
  lda #1
  sta OAMDATA
  synced
  lda #$18
  spent 2
  sta_at 2, 0, 10, PPUMASK
  lda_at 2, 20, 66, OAMDATA      ; ends on dot 67: OAM byte 1, the tile being copied
  sta tmp
  spent 3
  lda_at 2, 20, 201, OAMDATA     ; ends on dot 202, past the end: secondary byte 4, $BF
  sta tmp + 1                    ; (the Y of sprite 63, left there by the scan)
  spent 3
  lda_at 2, 20, 258, OAMDATA     ; dot 259: slot 0's attribute from secondary OAM
  tax
  lda #0
  sta PPUMASK
  lda tmp
  expect_a 1
  lda tmp + 1
  expect_a $BF
  txa
  expect_a $E3
  rts

; OAM byte n = n, rendering off (OAMADDR left at 0).
oam_counting:
  lda #0
  sta PPUMASK
  sta OAMADDR
  tax
@byte:
  txa
  sta OAMDATA
  inx
  bne @byte
  rts

; A = the rows of OAM (eight bytes each) whose first byte is row 0's, row 0 among them.
; Rendering must be off. Clobbers X and Y.
rows_like_row0:
  lda #0
  sta OAMADDR
  ldy OAMDATA
  sty tmp
  ldy #0
  ldx #0
@row:
  stx OAMADDR
  lda OAMDATA
  cmp tmp
  bne @next
  iny
@next:
  txa
  clc
  adc #8
  tax
  bne @row
  tya
  rts
