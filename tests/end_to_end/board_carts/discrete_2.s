; Discrete boards, second family: the single-chip board of Magic Floor (218). It has no CHR
; memory: the console's 2 KiB nametable RAM answers the pattern tables too, its A10 driven by
; PPU A10 (vertical header), A11 (horizontal) or A12 (four-screen bit: one screen). Checked for
; each wiring: the nametable mirroring, that a byte written through a nametable shows in
; every 1 KiB of pattern space that the same A10 reaches and in no other, that a byte written
; through the pattern space shows in the nametable of that half, and the PRG ROM at $8000-$FFFF
; (mirrored when it is 16 KiB). NTDEC's Super Gun board (81), a latch of the written address's
; low four bits: the 16 KiB bank at $8000 (A3-A2) under the fixed last bank, and the 8 KiB CHR
; bank (A1-A0). Checked: the power-on banks, that the data and A15-A4 are not decoded, that the
; game's writes to $6000 change nothing, and that the mirroring stays the header's.
;
;@ magic_floor_v     magic-floor-218   MAPPER=218 PRG=2 CHR=0 MIRROR=1
;@ magic_floor_h     magic-floor-218   MAPPER=218 PRG=2 CHR=0 MIRROR=0
;@ magic_floor_one   magic-floor-218   MAPPER=218 PRG=1 CHR=0 MIRROR=8
;@ ntdec_81          ntdec-81          MAPPER=81 PRG=4 CHR=4 MIRROR=1
;@ ntdec_81_h        ntdec-81          MAPPER=81 PRG=4 CHR=4 MIRROR=0

.include "cart.inc"

.segment "CODE"
run_test:
.if MAPPER = 218
  .if PRG = 2
    expect_prg 0, 1, 2, 3
  .else
    expect_prg 0, 1, 0, 1
  .endif
  .if MIRROR = 1
    expect_mirror MIR_V
    ppu_wr $2005, $A1              ; page 0: A10 low
    ppu_wr $2405, $B2              ; page 1
    expect_ppu $0005, $A1
    expect_ppu $0805, $A1
    expect_ppu $1005, $A1
    expect_ppu $1805, $A1
    expect_ppu $0405, $B2
    expect_ppu $0C05, $B2
    expect_ppu $1C05, $B2
    ppu_wr $1407, $C3              ; through the pattern space into page 1
    expect_ppu $2407, $C3
    expect_ppu $2C07, $C3
    expect_ppu $2007, $00
  .elseif MIRROR = 0
    expect_mirror MIR_H
    ppu_wr $2005, $A1              ; page 0: A11 low
    ppu_wr $2805, $B2              ; page 1
    expect_ppu $0005, $A1
    expect_ppu $0405, $A1
    expect_ppu $1005, $A1
    expect_ppu $1405, $A1
    expect_ppu $0805, $B2
    expect_ppu $0C05, $B2
    expect_ppu $1C05, $B2
    ppu_wr $1807, $C3              ; A11 set: page 1
    expect_ppu $2807, $C3
    expect_ppu $2C07, $C3
    expect_ppu $2407, $00
  .else
    expect_mirror MIR_SINGLE
    ppu_wr $2005, $A1              ; every nametable is page 0, as is $0000-$0FFF
    expect_ppu $0005, $A1
    expect_ppu $0C05, $A1
    expect_ppu $1005, $00          ; $1000-$1FFF is page 1
    ppu_wr $1C07, $C3
    expect_ppu $1007, $C3
    expect_ppu $2007, $00
    expect_ppu $0007, $00
    ppu_wr $0807, $D4
    expect_ppu $2C07, $D4
  .endif

.elseif MAPPER = 81
  ; $8000 | A3-A2 PRG | A1-A0 CHR; the data is not used
  .macro m81 base, prg, chr, value
    lda #value
    sta base | ((prg) << 2) | (chr)
  .endmacro
  .if MIRROR = 1
    MIR81 = MIR_V
  .else
    MIR81 = MIR_H
  .endif
  expect_prg 0, 1, 6, 7          ; power-on: bank 0, the last bank fixed at $C000
  expect_chr_8k 0
  expect_mirror MIR81
  m81 $8000, 2, 3, $00
  expect_prg 4, 5, 6, 7
  expect_chr_8k 3
  m81 $8000, 1, 2, $0F           ; the data would say 3 and 3
  expect_prg 2, 3, 6, 7
  expect_chr_8k 2
  m81 $FFF0, 3, 1, $00           ; A15-A4 are not decoded
  expect_prg 6, 7, 6, 7
  expect_chr_8k 1
  wr $6000, $30                  ; the game's CHR write to $6000 reaches nothing
  lda #0
  sta $6000 | 2
  expect_prg 6, 7, 6, 7
  expect_chr_8k 1
  expect_mirror MIR81
.endif
  rts
