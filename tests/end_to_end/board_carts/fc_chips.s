; The FC's own chips on a plain NROM board: behaviours of the 2A03's DMA and register decode
; and of the picture unit's data port that a program can see. Each check names the hardware
; fact it follows (NESdev wiki page names).
;
;@ fc_chips  nrom  MAPPER=0 PRG=2 MIRROR=1

.include "cart.inc"

APUSTATUS = $4015
OAMDMA    = $4014
JOY1      = $4016
FRAMECTR  = $4017

; 66 cycles and `d` more; counts in tmp+1 whether INC $4016's pulse reloaded pad 1.
.macro strobe_pulse d
  lda #1
  sta JOY1
  lda #0
  sta JOY1
  .repeat 8
    lda JOY1                     ; the eight buttons, none held
  .endrepeat
  delay d
  inc JOY1
  lda JOY1                       ; 0: reloaded (button A, not held); 1: past the buttons
  and #1
  eor #1
  clc
  adc tmp + 1
  sta tmp + 1
.endmacro


; One try of the frame IRQ flag's set cycles: the sequence restarts with `mode`, and
; $4015 is read `d` cycles after the write. Adds $40 to tmp+2 when that read saw the flag
; and, with `survive`, the flag was still set a few cycles later. Every try takes 29892
; cycles, so each $4017 write falls on the same kind of cycle (its delay is 3 or 4 cycles
; by that).
.macro frame_irq_try mode, d, survive
  lda #$40
  sta FRAMECTR                   ; flag cleared
  lda #mode
  sta FRAMECTR
  jsr wait_29800                 ; 29800 cycles with the call
  delay d - 29800 - 4
  lda APUSTATUS
  and #$40
  .if survive
    sta tmp + 3
    lda APUSTATUS
    and tmp + 3
  .endif
  clc
  adc tmp + 2
  sta tmp + 2
  .if survive
    delay 29860 - d
  .else
    delay 29870 - d
  .endif
.endmacro

; One OAM byte (rendering off).
.macro oam_byte addr, value
  lda #addr
  sta $2003
  lda #value
  sta $2004
.endmacro

; The OAM byte at X.
.macro oam_byte_x value
  stx $2003
  lda #value
  sta $2004
.endmacro

; As frame_irq_try $00, d, 1 (29892 cycles), shifting the result into tmp+2 as one bit.
.macro frame_irq_bit d
  lda #$40
  sta FRAMECTR
  lda #$00
  sta FRAMECTR
  jsr wait_29800
  delay d - 29800 - 4
  lda APUSTATUS
  and #$40
  sta tmp + 3
  lda APUSTATUS
  and tmp + 3
  cmp #$40
  rol tmp + 2
  delay 29860 - d + 1
.endmacro

.segment "CODE"
run_test:
  ; ---- PPU registers (PPUDATA): a $2007 read on the CPU cycle right after another, as an
  ; indexed read crossing a page makes (LDA $20F7,X reads $2007 on its dummy cycle, then
  ; $2107), finds the read buffer still waiting for the first read's fetch: it answers what
  ; the first one did, the address has moved on twice, and the buffer ends up with the byte
  ; the second fetch read.
  ppu_at $2400
  ldx #$22
@fill:
  stx PPUDATA
  txa
  clc
  adc #$11
  tax
  cpx #$99
  bne @fill
  ppu_at $2400
  lda PPUDATA                    ; the buffer takes $22
  ldx #$10
  lda $20F7, x
  expect_a $22
  lda PPUDATA
  expect_a $44                   ; $33 was passed over
  lda PPUDATA
  expect_a $55
  ; two reads a cycle apart or more are ordinary
  ppu_at $2400
  lda PPUDATA
  lda PPUDATA
  expect_a $22
  lda PPUDATA
  expect_a $33

  ; ---- DMA (register activation): the 2A03 selects $4000-$401F from the 6502's own address
  ; bus. A sprite DMA of page $40 holds the CPU on its next opcode fetch, outside that range,
  ; so its reads of $4015-$4017 reach no register: the frame IRQ flag stays set and pad 1 is
  ; not clocked.
  lda #$00
  sta FRAMECTR                   ; 4-step mode, frame IRQ on (I stays set)
  delay 30000                    ; the flag rises 29830 cycles on
  lda #1
  sta JOY1
  lda #0
  sta JOY1                       ; pad 1 latched, nothing held: eight 0 bits, then 1s
  lda #$40
  sta OAMDMA
  lda APUSTATUS
  and #$40
  expect_a $40
  lda #0
  sta tmp
  ldy #8
@pad:
  lda JOY1
  and #1
  ora tmp
  sta tmp
  dey
  bne @pad
  lda tmp
  expect_a 0                     ; the eighth bit is still a button's, not the 1 after them
  lda #$40
  sta FRAMECTR                   ; frame IRQ off again (clears the flag)

  ; ---- Standard controller (the 2A03's OUT latch): the chip moves its output latch only as
  ; a get cycle turns into a put cycle. INC $4016 past the eight buttons reads $41 and writes
  ; $41, then $42, on consecutive cycles: a strobe pulse one cycle long, which reaches the pad
  ; only when the first write falls in a get cycle. Two tries 69 cycles apart (odd) meet both
  ; parities, and exactly one of them reloads the pad.
  lda #0
  sta tmp + 1
  strobe_pulse 2
  strobe_pulse 3
  lda tmp + 1
  expect_a 1

  ; ---- APU frame counter (NESdev wiki, APU Frame Counter): in the 4-step mode the frame
  ; IRQ flag is set on three CPU cycles in a row (29828-29830 after the sequence restarts).
  ; A $4015 read clears it, but a read in the cycle that sets it leaves it set, and one in
  ; the next cycle is followed by the third set: in a sweep of read cycles the flag survives
  ; reads in exactly two, and a read in the third cycle clears it for good.
  lda #0
  sta tmp + 2
  .repeat 16, k
    frame_irq_try $00, 29822 + k, 1
  .endrepeat
  lda tmp + 2
  expect_a $80                   ; two reads
  ; The $4017 write restarts the sequence 3 or 4 cycles after it, by the half of the APU
  ; cycle it falls in (NESdev wiki, APU Frame Counter), so the restart always lands on the
  ; same kind of cycle: a write one cycle later sees the same two reads one cycle sooner.
  lda #0
  sta tmp + 2
  .repeat 8, k
    frame_irq_bit 29828 + k
  .endrepeat
  lda tmp + 2
  sta tmp + 1
  lda #0
  sta tmp + 2
  nop                            ; 13 cycles since the last try: the next eight writes fall
                                 ; on the other kind of cycle
  .repeat 8, k
    frame_irq_bit 29828 + k
  .endrepeat
  lda tmp + 1
  expect_a %00001100             ; reads 29832 and 29833 cycles after the write
  lda tmp + 2
  expect_a %00011000             ; one cycle sooner
  ; With frame interrupts inhibited the flag still shows on the first two of those cycles,
  ; never reaching the IRQ line, and the third clears it (as the AccuracyCoin cartridge's
  ; notes give it for the RP2A03G).
  lda #0
  sta tmp + 2
  sta irq_seen
  cli
  .repeat 16, k
    frame_irq_try $40, 29822 + k, 0
  .endrepeat
  sei
  lda tmp + 2
  expect_a $80                   ; two reads
  expect irq_seen, 0
  lda #$40
  sta FRAMECTR

  ; ---- Sprite evaluation (PPU sprite evaluation; OAMADDR): evaluation starts wherever the
  ; OAM address points at dot 65, and the address is cleared only on rendered dots 257-320.
  ; Started misaligned at $01, the byte read as Y there is out of range, which moves the
  ; address on by 4 and drops its low two bits: the scan goes on aligned from $04. Nine
  ; sprites 1-9 on line 100 then overflow the line, where a scan left misaligned reads only
  ; their tile bytes. Rendering is on only from the end of line 99 to near the end of line
  ; 100, so only line 100's evaluation counts.
  lda #0
  sta PPUMASK
  sta $2003
  lda #$F0
  ldx #0
@oam_fill:
  sta $2004
  inx
  bne @oam_fill
  ldx #4
@oam_y:
  stx $2003
  lda #100
  sta $2004
  inx
  inx
  inx
  inx
  cpx #40
  bne @oam_y
  lda #$01
  sta $2003
  bit PPUSTATUS
@vbl1:
  bit PPUSTATUS
  bpl @vbl1
@vbl2:
  bit PPUSTATUS
  bpl @vbl2
  lda #$18                       ; 8 cycles after the read that saw vertical blank
  delay 13741
  sta PPUMASK                    ; line 99, dot 328-349
  lda #0
  delay 95
  sta PPUMASK                    ; line 100, dot 290-311
  lda PPUSTATUS
  and #$20
  expect_a $20

  ; ---- OAM rows on the sprite fetches (PPU sprite evaluation: dots 257-320 read each
  ; sprite's Y, tile, attributes and X from secondary OAM, then X again; OAM internals): the
  ; switch above, on line 100's fetch dots, left the row that secondary OAM's address picked
  ; there, and the first rendering line's dot with rendering on again copies row 0 over it
  ; (visual 2C02: the copy is made by the next rendered dot, so rendering switched on in
  ; vertical blank copies nothing until the pre-render line). Rows 1-4 hold sprites 2-9, the
  ; others only $F0 bytes: none reads like row 0 until then.
  jsr count_row0_copies
  expect_a 0
@vbl_fetch:
  bit PPUSTATUS
  bpl @vbl_fetch
  jsr on_and_off
  expect_a 0                     ; on and off again in vertical blank: not yet
  jsr through_prerender
  expect_a 1

  ; ---- OAM rows (NESdev wiki, OAM internals; PPU OAM errata): OAM and secondary OAM share
  ; 32 rows of the same memory, and secondary OAM's address picks the row on the dots where
  ; evaluation clears it. Rendering switched off there (line 100, dots 30-51: rows 14-25)
  ; leaves OAM as it is, and switching it on again copies row 0 over the selected row.
  lda #0
  sta $2003
  tax
@oam_ids:
  txa
  sta $2004
  inx
  bne @oam_ids
  bit PPUSTATUS
@vbl3:
  bit PPUSTATUS
  bpl @vbl3
@vbl4:
  bit PPUSTATUS
  bpl @vbl4
  lda #$18                       ; 8 cycles after the read that saw vertical blank
  sta PPUMASK
  lda #0
  delay 13749
  sta PPUMASK                    ; line 100, dots 30-51
  jsr count_row0_copies
  expect_a 0                     ; not yet
@vbl5:
  bit PPUSTATUS
  bpl @vbl5
  jsr on_and_off
  expect_a 0                     ; on and off again in vertical blank: not yet
  jsr through_prerender
  expect_a 1

  ; ---- The same switch, but on again two lines later on that line's clearing dots (line
  ; 102, dots 29-50): the clear selects its rows afresh and nothing is copied, so the frame
  ; below keeps its sprites (blargg's sprite overflow emulation ROM stops rendering on line
  ; 126 and resumes it on line 138 this way, and counts on the sprites it left in OAM).
  ; Which rows a resumed clear leaves alone is a guess that fits that ROM.
  lda #0
  sta $2003
  tax
@oam_ids2:
  txa
  sta $2004
  inx
  bne @oam_ids2
  bit PPUSTATUS
@vbl6:
  bit PPUSTATUS
  bpl @vbl6
@vbl7:
  bit PPUSTATUS
  bpl @vbl7
  lda #$18                       ; 8 cycles after the read that saw vertical blank
  sta PPUMASK
  lda #0
  delay 13749
  sta PPUMASK                    ; line 100, dots 30-51
  lda #$18
  delay 221
  sta PPUMASK                    ; 227 cycles on: line 102, dots 29-50
@vbl8:
  bit PPUSTATUS
  bpl @vbl8
  lda #0
  sta PPUMASK
  jsr count_row0_copies
  expect_a 0

  ; ---- Sprite overflow (PPU sprite evaluation): with eight sprites found, a Y out of range
  ; moves the scan on to the next sprite and its next byte at once (both indices step, the
  ; byte index without carry): after sprites 0-7 on line 100 and sprite 8 off it, the byte
  ; read as sprite 9's Y is its tile byte, which is 100.
  jsr fill_oam_f0
  ldx #0
@eight:
  oam_byte_x 100
  inx
  inx
  inx
  inx
  cpx #32
  bne @eight
  oam_byte 9 * 4 + 1, 100
  lda #0
  sta $2003
  sta tmp + 2
  jsr eval_line_100
  expect_a $20

  ; ---- Misaligned OAM (NESdev forum, sprite_eval_test_emu notes on the two OAM address
  ; steps): a copied byte moves the address on by one, carrying into the sprite index, but
  ; the fourth one, the X byte, meets the Y comparison too, and out of range moves it on by
  ; four and clears its low bits. Started at $01, "sprite" $01-$04 is copied whole; its X
  ; byte ($04, 100) is in range, so the scan goes on at $05 ($F0): out of range, on to $08.
  ; Sprites 2-8 at $08-$20 make eight in all, no overflow. (Had the copy stayed inside row
  ; 0 and moved on to $04, sprite 1 would be a ninth.)
  jsr fill_oam_f0
  oam_byte $01, 100
  oam_byte $04, 100
  ldx #8
@seven:
  oam_byte_x 100
  inx
  inx
  inx
  inx
  cpx #36
  bne @seven
  lda #$01
  sta $2003
  lda #0
  sta tmp + 2
  jsr eval_line_100
  expect_a 0

  ; ---- OAMDATA writes during rendering (NESdev wiki, PPU registers): OAM keeps its bytes,
  ; but the OAM address's sprite index steps on, and on line 100's evaluation dots that is
  ; the scan's own index. Nine sprites 0-8 on line 100 overflow it; a $2004 write while the
  ; first ones are copied (dots 80-101) makes the scan pass one over: eight, no overflow.
  lda #0
  sta tmp + 2
  jsr nine_sprites
  expect_a $20                   ; all nine
  lda #1
  sta tmp + 2
  jsr nine_sprites               ; OAM set again: the first try's switch copied a row
  expect_a 0
  rts

; Sprites 0-8 on line 100, the rest off it; then eval_line_100 from OAM address 0.
nine_sprites:
  jsr fill_oam_f0
  ldx #0
@nine:
  oam_byte_x 100
  inx
  inx
  inx
  inx
  cpx #36
  bne @nine
  lda #0
  sta $2003
  jmp eval_line_100

; Rendering off, with OAM and its address set: renders from the end of line 99 to line 100's
; sprite fetches (with tmp+2 not 0, writing $2004 on line 100's evaluation dots) and returns
; A = PPUSTATUS's overflow bit. Then renders one more picture, so that the OAM row the switch
; left selected is copied over (OAM is not the same after).
eval_line_100:
  bit PPUSTATUS
@vbl1:
  bit PPUSTATUS
  bpl @vbl1
@vbl2:
  bit PPUSTATUS
  bpl @vbl2
  lda #$18                       ; 8 cycles after the read that saw vertical blank
  delay 13741
  sta PPUMASK                    ; line 99, dot 328-349
  ldy tmp + 2
  bne @write                     ; 2 cycles not taken, 3 taken
  .assert >* = >@write, error, "branch crosses a page"
  delay 87
  jmp @off
@write:
  lda #$FF
  delay 19
  sta $2004                      ; line 100, dot 80-101
  delay 64
@off:
  lda #0
  sta PPUMASK                    ; line 100, dot 290-311
  lda PPUSTATUS
  and #$20
  sta tmp + 3
@vbl3:
  bit PPUSTATUS
  bpl @vbl3
  lda #0
  sta $2003
  lda #$18
  sta PPUMASK                    ; on for a whole picture: the row the switch left selected
@vbl4:                           ; is copied on the pre-render line, and none is left
  bit PPUSTATUS
  bpl @vbl4
  lda #0
  sta PPUMASK
  lda tmp + 3
  rts

; Every OAM byte $F0 (rendering off); X is 0 after.
fill_oam_f0:
  lda #0
  sta $2003
  lda #$F0
  ldx #0
@fill:
  sta $2004
  inx
  bne @fill
  rts

; How many OAM rows 1-31 read the same eight bytes as row 0 (A; rendering off).
; In vertical blank: rendering on and off again at once; A = count_row0_copies.
on_and_off:
  lda #$18
  sta PPUMASK
  lda #0
  sta PPUMASK
  jmp count_row0_copies

; Rendering on from the next vertical blank to the one after, with the OAM address at 0 (so
; that the pre-render line copies no row over sprites 0 and 1) and off again where it leaves
; no row selected; A = count_row0_copies.
through_prerender:
  lda #0
  sta $2003
  bit PPUSTATUS
@vbl:
  bit PPUSTATUS
  bpl @vbl
  lda #$18
  sta PPUMASK
@next_vbl:
  bit PPUSTATUS
  bpl @next_vbl
  lda #0
  sta PPUMASK
  jmp count_row0_copies

count_row0_copies:
  ldx #0
@read:
  stx $2003
  lda $2004
  sta $0400, x
  inx
  bne @read
  stx tmp + 2                    ; 0
  ldx #8
@row:
  ldy #0
@byte:
  lda $0400, x
  cmp $0400, y
  bne @other
  inx
  iny
  cpy #8
  bne @byte
  inc tmp + 2
  bne @next                      ; always (x is the next row already)
@other:
  txa
  ora #7
  tax
  inx
@next:
  cpx #0
  bne @row
  lda tmp + 2
  rts

wait_29800:
  delay 29800 - 12
  rts
