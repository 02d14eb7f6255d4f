; More boards numbered above 255 (NES 2.0 headers), fourth set.
; Education Computer 2000 (329): a data latch over all of $8000-$FFFF: every bit of the 32 KiB
; PRG bank, mirroring, the four 8 KiB banks of the 32 KiB work RAM kept apart, and the
; 8 KiB CHR RAM.
; Cartridge Story (274): 2 MiB of main PRG ROM and a 64 KiB extra chip after it: the extra chip
; at $8000 from power-on and after writes to $A000-$BFFF, the main one after $E000-$FFFF, every
; inner and outer bank bit, the fixed main chip at $C000, the two registers' decoding and that
; neither touches the other, mirroring and the ignored bits.
;
;@ rcm_274    rcm-274    MAPPER=274 NES2=1 PRG=132 CHR=0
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
.if MAPPER = 274
  ; the extra chip's 16 KiB bank e is 8 KiB bank 256 + 2e: tag high byte 1
  expect $8000, 0
  expect $8001, 1
  expect $A000, 1
  expect $C000, 0
  expect $C001, 0
  expect $E000, 1
  expect_mirror MIR_V
  chr_ram_holds
  wr $8000, $05                  ; the extra chip has 4 banks: 1
  expect $8000, 2
  expect $8001, 1
  expect $A000, 3
  expect $C000, 0
  wr $E000, $00                  ; A14 set: the main chip at $8000, bank 5
  expect $8000, 10
  expect $8001, 0
  expect $C000, 0
  wr $E000, $13                  ; D6-D4 reach both halves, D3-D0 only $C000
  expect_prg 42, 43, 38, 39
  wr $E000, $20
  expect_prg 74, 75, 64, 65
  wr $E000, $40
  expect_prg 138, 139, 128, 129
  wr $FFFF, $7F
  expect_prg 234, 235, 254, 255
  wr $9FFF, $0F                  ; the inner register up to $9FFF
  expect_prg 254, 255, 254, 255
  expect_mirror MIR_V
  wr $A000, $7F                  ; A14 clear: the extra chip, bank 15 of 4 = 3
  expect $8000, 6
  expect $8001, 1
  expect_bank $C000, 254
  wr $BFFF, $32                  ; the outer register down from $BFFF
  expect $8000, 6
  expect $8001, 1
  expect_bank $C000, 100
  wr $8000, $1F                  ; D4: horizontal; the chip select stays
  expect_mirror MIR_H
  expect $8000, 6
  expect $8001, 1
  wr $E000, $32                  ; the outer register leaves mirroring alone
  expect_mirror MIR_H
  expect_prg 126, 127, 100, 101
  wr $8000, $E3                  ; D7-D5 do nothing: vertical, bank 3
  expect_mirror MIR_V
  expect $8000, 6 + 96
  expect $8001, 0

.elseif MAPPER = 329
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
