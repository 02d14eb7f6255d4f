; More boards numbered above 255 (NES 2.0 headers), fourth set.
; Education Computer 2000 (329): a data latch over all of $8000-$FFFF: every bit of the 32 KiB
; PRG bank, mirroring, the four 8 KiB banks of the 32 KiB work RAM kept apart, and the
; 8 KiB CHR RAM.
;
;@ edu2000_329 edu2000-329 MAPPER=329 NES2=1 PRG=64 CHR=0 PRGRAM=9

.include "cart.inc"

.macro chr_ram_holds
  ppu_wr $0010, $5A
  ppu_wr $1FF0, $A5
  expect_ppu $0010, $5A
  expect_ppu $1FF0, $A5
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 329
  expect_prg32 0
  expect_mirror MIR_V
  chr_ram_holds
  .repeat 5, i                   ; D4-D0: each PRG bank bit on its own
    wr $8000, 1 << i
    expect_prg32 1 << i
  .endrepeat
  wr $FFFF, $1F                  ; the last bank, from the top of the range
  expect_prg32 $1F
  wr $C000, $20                  ; D5: horizontal; bank 0
  expect_prg32 0
  expect_mirror MIR_H
  wr $A000, $15
  expect_prg32 $15
  expect_mirror MIR_V
  .repeat 4, i                   ; D7-D6: four RAM banks of their own
    wr $8000, (i << 6) | 3
    wr $6000, $A0 + i
    wr $7FFF, $50 + i
  .endrepeat
  expect_prg32 3                 ; the RAM bits move no PRG
  .repeat 4, i
    wr $8000, (i << 6) | $20
    expect $6000, $A0 + i
    expect $7FFF, $50 + i
  .endrepeat
  expect_mirror MIR_H
  chr_ram_holds
.endif
  rts
