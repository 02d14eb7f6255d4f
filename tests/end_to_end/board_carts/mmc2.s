; MMC2 (PxROM) and MMC4 (FxROM): the PRG bank, the four 4 KiB CHR registers and the two
; latches that PPU reads of tiles $FD/$FE flip (MMC2's first latch only at $0FD8/$0FE8, the
; others over $xFD8-$xFDF/$xFE8-$xFEF), and the mirroring.
;
;@ pnrom   mmc2  MAPPER=9 PRG=8 CHR=16 MIRROR=1
;@ fkrom   mmc4  MAPPER=10 PRG=8 CHR=16 MIRROR=1 WRAM

.include "cart.inc"

LAST8 = PRG * 2 - 1

.segment "CODE"
run_test:
.if MAPPER = 9
  .repeat 4, b
    wr $A000, b * 5
    expect_prg b * 5, LAST8 - 2, LAST8 - 1, LAST8
  .endrepeat
.else
  wr $6000, $5A
  expect $6000, $5A
  .repeat 4, b
    wr $A000, b * 2 + 1
    expect_prg b * 4 + 2, b * 4 + 3, LAST8 - 1, LAST8
  .endrepeat
.endif
  wr $B000, 1                    ; $0000 with latch 0 at $FD
  wr $C000, 2                    ; $0000 with latch 0 at $FE
  wr $D000, 3                    ; $1000 with latch 1 at $FD
  wr $E000, 31                   ; $1000 with latch 1 at $FE
  ppu_rd $0FD8
  ppu_rd $1FD8
  expect_ppu $0000, 4
  expect_ppu $0C00, 7
  expect_ppu $1000, 12
  ppu_rd $0FE8
  expect_ppu $0000, 8
  expect_ppu $1000, 12
  ppu_rd $1FEE
  expect_ppu $1400, 125
  expect_ppu $0400, 9
  ppu_rd $1FDC
  expect_ppu $1000, 12
  ppu_rd $0FDA                   ; $0FDA and $0FDB
.if MAPPER = 9
  expect_ppu $0000, 8            ; MMC2: only $0FD8 itself
.else
  expect_ppu $0000, 4
.endif
  ppu_rd $0FD8
  expect_ppu $0000, 4
  ppu_rd $0FEC
.if MAPPER = 9
  expect_ppu $0000, 4
.else
  expect_ppu $0000, 8
.endif
  ppu_rd $0FE8
  wr $C000, 6                    ; the register of the latch in use takes effect at once
  expect_ppu $0000, 24
  wr $F000, 0
  expect_mirror MIR_V
  wr $F000, 1
  expect_mirror MIR_H
  rts
