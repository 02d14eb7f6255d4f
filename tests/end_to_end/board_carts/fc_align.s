; PPUSTATUS read on the exact CPU cycle around the dots where its flags change, in each of the
; four CPU/PPU clock alignments a power-up leaves (ALIGN, see FcBoard::setClockAlignment), on a
; plain NROM board with CHR RAM. Each check names the hardware fact it follows (NESdev wiki
; page names).
;
; Timing: every try syncs to vertical blank with rendering off (sync_vbl: the read that ends
; the sync sees the flag on the very dot it rises, in every alignment). A register access made
; N cycles after that read meets the unit with frame F's line L, dot D next to run when
; 3N = 341 L + D + 7159 + 89342 F (F = 0 from the sync on: line 241 of frame 0 is the next
; vertical blank); frames with rendering off at the pre-render line's dot 339 are never short.
;
;@ fc_align_1_vbl     nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=1 PART=1
;@ fc_align_2_vbl     nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=2 PART=1
;@ fc_align_3_vbl     nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=3 PART=1
;@ fc_align_4_vbl     nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=4 PART=1
;@ fc_align_1_clear   nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=1 PART=2
;@ fc_align_2_clear   nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=2 PART=2
;@ fc_align_3_clear   nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=3 PART=2
;@ fc_align_4_clear   nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=4 PART=2
;@ fc_align_1_over    nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=1 PART=3
;@ fc_align_2_over    nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=2 PART=3
;@ fc_align_3_over    nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=3 PART=3
;@ fc_align_4_over    nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=4 PART=3
;@ fc_align_3_bug     nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=3 PART=4
;@ fc_align_1_hit     nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=1 PART=5
;@ fc_align_2_hit     nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=2 PART=5
;@ fc_align_3_hit     nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=3 PART=5
;@ fc_align_4_hit     nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=4 PART=5
;@ fc_align_1_addr    nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=1 PART=6
;@ fc_align_2_addr    nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=2 PART=6
;@ fc_align_3_addr    nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=3 PART=6
;@ fc_align_4_addr    nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=4 PART=6
;@ fc_align_1_late    nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=1 PART=7
;@ fc_align_2_late    nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=2 PART=7
;@ fc_align_3_late    nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=3 PART=7
;@ fc_align_4_late    nrom  MAPPER=0 PRG=2 CHR=0 MIRROR=1 ALIGN=4 PART=7
;
; (Each cartridge finishes within the runner's frames: every try syncs afresh.)

.include "cart.inc"

OAMADDR = $2003
OAMDATA = $2004
PPUSCROLL = $2005

result = $E0
second = $E1
lead = $E3

; Delays from `from` cycles after the sync read so that an access ending `access` cycles
; later meets frame `fr`, line `ln`, dot `dt`.
.macro wait_for fr, ln, dt, from, access
  .assert (341 * (ln) + (dt) + 7159 + 89342 * (fr)) .mod 3 = 0, error, "no access meets that dot"
  delay (341 * (ln) + (dt) + 7159 + 89342 * (fr)) / 3 - (from) - (access)
.endmacro

; Syncs, turns NMI on at frame F's line 100 (the flag long cleared), then reads PPUSTATUS
; meeting frame F, line 241, dot D (around the flag rising on dot 1); result = what it read,
; second = a read 11 cycles later (the flag risen since, or not), nmi_seen = the NMIs taken
; by line 250. NMI off again.
.macro vbl_try fr, dt
  jsr sync_vbl                   ; 8
  lda #0
  sta nmi_seen                   ; 13
  wait_for fr, 100, 30 + (fr), 13, 6
  lda #$80
  sta PPUCTRL
  wait_for fr, 241, dt, (341 * 100 + 30 + (fr) + 7159 + 89342 * (fr)) / 3, 4
  lda PPUSTATUS
  sta result
  nop
  nop
  lda PPUSTATUS
  sta second
  delay 3000                     ; NMI taken by now
  lda #0
  sta PPUCTRL
.endmacro

; Syncs and renders frame 2's picture with `mask` from line 0, dot 31 to line 239, dot 300
; (the pre-render lines around it render nothing, so no frame is short).
ON2 = (31 + 7159 + 89342 * 2) / 3
OFF2 = (341 * 239 + 300 + 7159 + 89342 * 2) / 3
.macro render_frame_2 mask
  jsr sync_vbl                   ; 8
  wait_for 2, 0, 31, 8, 6
  lda #mask
  sta PPUMASK
  wait_for 2, 239, 300, ON2, 6
  lda #0
  sta PPUMASK
.endmacro

; The same with both layers, then one PPUSTATUS read meeting frame F, line L, dot D (after
; the picture): result = what it read.
.macro rendered_try fr, ln, dt
  render_frame_2 $1E
  wait_for fr, ln, dt, OFF2, 4
  lda PPUSTATUS
  sta result
.endmacro

; Sprites only from frame 2's line 0, and one PPUSTATUS read meeting frame F, line L, dot D
; within the picture; A = its bit 5.
.macro over_try fr, ln, dt
  jsr sync_vbl                   ; 8
  wait_for 2, 0, 31, 8, 6
  lda #$16
  sta PPUMASK
  wait_for fr, ln, dt, ON2, 4
  lda PPUSTATUS
  and #$20
  sta result
  lda #0
  sta PPUMASK
  lda result
.endmacro

; Both nametables (with their attributes) filled with `n`.
.macro tables n
  ppu_at $2000
  lda #n
  jsr fill_1k
  lda #n
  jsr fill_1k
  jsr off_and_scroll
.endmacro

; OAM: `count` sprites hidden, then nine on line 120 (Y 119), the rest hidden; OAMADDR 0.
.macro nine_from count
  lda #count
  sta lead
  jsr nine_after
.endmacro

; Sprite 0 at X `px` on line 100 over solid background; both layers from frame 2's line 0,
; one PPUSTATUS read meeting line 100, dot 122 (result = its bit 6) and one at line 239
; (second = its bit 6: the frame did hit).
HIT_READ = (341 * 100 + 122 + 7159 + 89342 * 2) / 3
.macro hit_try px
  lda #3
  sta OAMADDR
  lda #px
  sta OAMDATA
  lda #0
  sta OAMADDR
  jsr sync_vbl                   ; 8
  wait_for 2, 0, 31, 8, 6
  lda #$1E
  sta PPUMASK
  wait_for 2, 100, 122, ON2, 4
  lda PPUSTATUS
  and #$40
  sta result
  wait_for 2, 239, 300, HIT_READ + 5, 4
  lda PPUSTATUS
  and #$40
  sta second
  lda #0
  sta PPUMASK
  lda second
  expect_a $40
  lda result
.endmacro

; The address write's scene: nametables blank but for the solid tile at `addr` (the old
; address $2190: nametable 0, row 12, column 16; the hybrid $2F90 and the new $2F00, which
; vertical mirroring shows at $2790 and $2700); sprite 0 solid at x 128 on line 100.
.macro addr_scene addr
  jsr off_and_scroll
  tables 0
  ppu_wr addr, 1
  jsr off_and_scroll
.endmacro

; Both layers from frame F's line 0 (dot 30-32, whichever a write can meet) with v at 0
; (rendering off through the pre-render line: no copy from t there), and the two $2006
; writes of $2F00 whose second meets frame F's line 100, dot D; A = the frame's sprite 0 hit
; (read once vertical blank comes, rendering off then).
.macro addr_try fr, dt
  jsr sync_vbl                   ; 8
  lda #0
  sta PPUADDR
  sta PPUADDR                    ; 18
  wait_for fr, 0, 30 + ((2 + (fr)) .mod 3), 18, 6
  lda #$1E
  sta PPUMASK
  wait_for fr, 100, dt, (30 + ((2 + (fr)) .mod 3) + 7159 + 89342 * (fr)) / 3, 12
  lda #$2F
  sta PPUADDR
  lda #0
  sta PPUADDR
  jsr end_of_frame
.endmacro

.segment "CODE"
run_test:
  jsr load_tiles
  jsr off_and_scroll

  .if PART = 1
  ; ---- The vertical-blank flag rising on line 241, dot 1 (PPU frame timing, VBL flag timing:
  ; a read one PPU clock before it reads it clear and keeps both the flag and the NMI from
  ; coming that frame; a read on that clock or one later reads it set and suppresses the NMI;
  ; reads two or more clocks away behave normally). CPU cycles are three clocks, so frames
  ; 0, 1 and 2 after the sync give the five reads.
  vbl_try 0, 0                   ; two clocks before
  lda result
  expect_a 0
  lda second
  expect_a $80
  lda nmi_seen
  expect_a 1
  vbl_try 1, 1                   ; one clock before
  lda result
  expect_a 0
  lda second
  expect_a 0
  lda nmi_seen
  expect_a 0
  vbl_try 2, 2                   ; on the clock
  lda result
  expect_a $80
  lda nmi_seen
  expect_a 0
  vbl_try 0, 3                   ; one clock after
  lda result
  expect_a $80
  lda nmi_seen
  .if ALIGN = 1
  ; In the first alignment the CPU takes the NMI a clock sooner against its reads than in
  ; the others (blargg's power-up trials, the thread PPU frame timing links for the other
  ; alignments: NMI one earlier in the first alone): the read one clock after the flag rose
  ; comes too late to suppress it.
  expect_a 1
  .else
  expect_a 0
  .endif
  vbl_try 1, 4                   ; two clocks after
  lda result
  expect_a $80
  lda nmi_seen
  expect_a 1
  .endif

  .if PART = 2
  ; ---- The flags clearing at the pre-render line's dot 1 (PPU frame timing; PPU registers:
  ; bit 7 is latched as the read starts, bits 5 and 6 a dot later, so they see the coming
  ; dot). Background solid, sprite 0 over it on line 100 and nine sprites on line 120:
  ; frame 2's picture sets all three flags, and its vertical blank is not read.
  jsr off_and_scroll
  tables 1
  lda #1
  sta lead
  jsr sprites_hit_and_nine
  rendered_try 2, 261, -2
  lda result
  and #$E0
  expect_a $E0                   ; three dots before: all set
  rendered_try 2, 261, 1
  lda result
  and #$E0
  .if ALIGN <= 2
  ; The clearing dot next, at most half a dot ahead in the first two alignments: their reads
  ; see the vertical-blank flag clear a CPU cycle sooner than the others (blargg's power-up
  ; trials, the thread PPU frame timing links: VBL reset one earlier in alignments 1 and 2).
  expect_a 0
  .else
  expect_a $80                   ; the clearing dot next: bit 7 still set, 5 and 6 clear
  .endif
  .endif

  .if PART = 3
  ; ---- The sprite overflow flag rising (PPU sprite evaluation: dots 65-256 read OAM on odd
  ; dots and write or compare on even ones, two dots a sprite out of range and eight for one
  ; copied; with eight found, the next Y in range sets the flag on the dot of its compare).
  ; Nine sprites in range on line 120 from OAM 0: sprite 8's Y is read on dot 129 and sets
  ; the flag on dot 130. Background off, so nothing else is read.
  jsr off_and_scroll
  nine_from 0
  over_try 2, 119, 129           ; (the line before: evaluation for line 120 runs on 119)
  .if ALIGN = 1
  ; The first alignment's dots start a clock after the read: dot 130 starts within half a
  ; dot of its latch for bits 5 and 6, and the flag, half a dot early, is seen (blargg's
  ; power-up trials, the thread PPU frame timing links: overflow set one earlier there).
  expect_a $20
  .else
  expect_a 0                     ; the read ends with dot 129
  .endif
  over_try 2, 119, 132
  expect_a $20
  ; One sprite out of range ahead of them: two dots later, dot 132.
  nine_from 1
  over_try 2, 119, 132
  expect_a $20
  ; Two: dot 134.
  nine_from 2
  over_try 2, 119, 132
  expect_a 0
  .endif

  .if PART = 4
  ; ---- The evaluation's bug (PPU sprite evaluation: with eight found, a Y out of range
  ; moves both the sprite index and the byte index on, so the next "Y" compared is the next
  ; sprite's tile byte). Eight sprites in range from OAM 0, sprite 8 out of range, sprite 9
  ; out of range with a tile byte in range: its byte 1 read on dot 131 sets the flag on 132.
  jsr off_and_scroll
  nine_from 0
  lda #8 * 4
  sta OAMADDR
  lda #$F0
  sta OAMDATA                    ; sprite 8's Y out of range
  lda #9 * 4
  sta OAMADDR
  lda #$F0
  sta OAMDATA                    ; sprite 9's Y out of range
  lda #119
  sta OAMDATA                    ; its tile byte: in range as a Y
  lda #0
  sta OAMADDR
  over_try 2, 119, 129
  expect_a 0
  over_try 2, 119, 132
  expect_a $20
  ; Its tile byte out of range as well: no overflow by the end of the frame.
  lda #9 * 4 + 1
  sta OAMADDR
  lda #$F0
  sta OAMDATA
  lda #0
  sta OAMADDR
  over_try 2, 120, 1
  expect_a 0
  .endif
  .if PART = 5
  ; ---- The sprite 0 hit rising (PPU rendering: an opaque sprite 0 pixel over opaque
  ; background at x sets the flag on dot x + 2; bits 5 and 6 latched a dot after the read
  ; starts, before a dot starting on that very clock). Sprite 0 on line 100 (Y 99), solid.
  jsr off_and_scroll
  tables 1
  lda #100
  sta lead                       ; no sprite but 0 shown
  jsr sprites_hit_and_nine
  hit_try 119                    ; set on dot 121: has run
  expect_a $40
  hit_try 120                    ; set on dot 122, the coming one
  .if ALIGN = 4
  ; The fourth alignment's coming dot starts on the latch's very clock: the hit is seen a
  ; CPU cycle later (blargg's power-up trials, the thread PPU frame timing links: hit set
  ; one later in the fourth alone).
  expect_a 0
  .else
  expect_a $40
  .endif
  hit_try 121                    ; set on dot 123: too late for every alignment
  expect_a 0
  .endif
  .if PART = 6 || PART = 7
  ; ---- When a $2006 write reaches v, and the fetch it lands in (PPU registers, PPUMASK:
  ; toggling rendering takes effect approximately 3-4 dots after the write, and the second
  ; $2006 write's copy into v is taken to come through the same write path; PPU rendering: a
  ; fetch puts its address out on one dot, the low byte held by the address latch, and reads
  ; on the next with the high byte the address lines carry then). Sprite 0 at x 128 on line 100 meets the tile that line 100's fetch of
  ; dots 113-114 reads: from the old address when v changes after dot 114 starts, the new
  ; one's high byte with the latched low byte ($2F90) when it changes just before, all of the
  ; new address when before dot 113 (after dot 112 moved the old one on). The copy comes with
  ; the first dot starting three dots or more after the write's access: three dots after the
  ; dot the access meets in alignments 1-3, two in the fourth, whose dots start on its
  ; accesses' clock (see fc_align_4_hit).
  lda #100
  sta lead                       ; no sprite but 0 shown
  jsr sprites_hit_and_nine
  lda #3
  sta OAMADDR
  lda #128
  sta OAMDATA
  lda #0
  sta OAMADDR
  .endif
  .if PART = 6
  addr_scene $2700
  addr_try 2, 110                ; copy on dot 113 (112 in the fourth: v moved on to $2F01)
  .if ALIGN = 4
  expect_a 0
  .else
  expect_a $40
  .endif
  addr_scene $2790
  addr_try 0, 111                ; copy on dot 114: the hybrid (113 in the fourth: new)
  .if ALIGN = 4
  expect_a 0
  .else
  expect_a $40
  .endif
  addr_scene $2700
  addr_try 0, 111
  .if ALIGN = 4
  expect_a $40
  .else
  expect_a 0
  .endif
  .endif
  .if PART = 7
  addr_scene $2790
  addr_try 1, 112                ; copy on dot 115: the old address (the fourth: 114, hybrid)
  .if ALIGN = 4
  expect_a $40
  .else
  expect_a 0
  .endif
  addr_scene $2190
  addr_try 1, 112
  .if ALIGN = 4
  expect_a 0
  .else
  expect_a $40
  .endif
  addr_scene $2190
  addr_try 2, 113                ; copy on dot 116 (115): the old address in every alignment
  expect_a $40
  .endif
  rts

; `lead` sprites hidden, then nine on line 120, X 8 apart; the rest hidden; OAMADDR 0.
nine_after:
  lda #0
  sta OAMADDR
  ldx #0
@sprite:
  txa
  sec
  sbc lead
  cmp #9
  bcs @hidden                    ; index - lead (unsigned) outside 0-8
  lda #119
  sta OAMDATA
  lda #0
  sta OAMDATA
  sta OAMDATA
  txa
  asl a
  asl a
  asl a
  sta OAMDATA
  jmp @next
@hidden:
  lda #$F0
  sta OAMDATA
  sta OAMDATA
  sta OAMDATA
  sta OAMDATA
@next:
  inx
  cpx #64
  bne @sprite
  lda #0
  sta OAMADDR
  rts

; Sprite 0 solid at (120, line 100), sprites 1-9 on line 120, the rest hidden.
sprites_hit_and_nine:
  jsr nine_after
  lda #0
  sta OAMADDR
  lda #99
  sta OAMDATA
  lda #1
  sta OAMDATA                    ; the solid tile
  lda #0
  sta OAMDATA
  lda #120
  sta OAMDATA
  lda #0
  sta OAMADDR
  rts

; CHR RAM: all clear, then tile 1 solid in the low plane; a backdrop and one colour.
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
  lda #$FF
  ldx #8
@tile:
  sta PPUDATA
  dex
  bne @tile
  ppu_at $3F00
  lda #$0F
  sta PPUDATA
  lda #$30
  sta PPUDATA
  rts

; Rendering off, control 0, scroll 0 (and t with it).
off_and_scroll:
  lda #0
  sta PPUMASK
  sta PPUCTRL
  bit PPUSTATUS
  sta PPUSCROLL
  sta PPUSCROLL
  rts

.include "ppu_frame.inc"
