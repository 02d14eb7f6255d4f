; More latch boards: 32 KiB PRG and 8 KiB CHR banks from one register, at $4020-$5FFF, at
; $6000-$7FFF (no bus conflicts: nothing but the register answers there) or over the ROM;
; Hengedianzi's (177) also switches the mirroring, beside 8 KiB of battery RAM. TXC's
; latch, adder and inverter chip (132, 173): input, invert and mode registers at $4100-$4103,
; the register read back there, and copied to the banks by any write to $8000-$FFFF; on
; TXC's 01-22000-400 (36) a 2-bit version of it banks PRG, a latch at $4200 CHR.
;
;@ txc_36           txc-36        MAPPER=36 PRG=8 CHR=8 MIRROR=1
;@ txc_132          txc-132       MAPPER=132 PRG=4 CHR=4
;@ txc_173          txc-132       MAPPER=173 PRG=4 CHR=4
;@ bitcorp_38       bitcorp-38    MAPPER=38 PRG=8 CHR=4 MIRROR=1
;@ jaleco_jf13      jaleco-jf13   MAPPER=86 PRG=8 CHR=8 MIRROR=0
;@ jaleco_jf10      jaleco-jf10   MAPPER=101 PRG=2 CHR=4 MIRROR=1
;@ magic_dragon     magic-dragon  MAPPER=107 PRG=8 CHR=8 MIRROR=1
;@ hes_ntd8         hes-ntd8      MAPPER=113 PRG=16 CHR=16 MIRROR=1
;@ cn_240           cn-240        MAPPER=240 PRG=8 CHR=8 MIRROR=0 WRAM
;@ bxrom_wram       bxrom-wram    MAPPER=241 PRG=8 CHR=0 MIRROR=1 WRAM
;@ hengedianzi_177  hengedianzi-177 MAPPER=177 PRG=64 CHR=0 WRAM BATTERY=1

.include "cart.inc"

.segment "CODE"
run_test:
.ifdef WRAM
  wr $6000, $3C
  wr $7FF0, $C3
  expect $6000, $3C
  expect $7FF0, $C3
.endif

.if MAPPER = 38
  ; $7000-$7FFF: bits 0-1 PRG, bits 2-3 CHR
  wr $7000, $0E
  expect_prg32 2
  expect_chr_8k 3
  wr $7FFF, $05
  expect_prg32 1
  expect_chr_8k 1
  wr $6FFF, $0F                 ; below the register: nothing changes
  wbc $8000, $0F
  expect_prg32 1
  expect_chr_8k 1
  expect_mirror MIR_V

.elseif MAPPER = 86
  ; $6000-$6FFF: bits 4-5 PRG, bits 0-1 CHR with bit 6 as the bank's bit 2
  wr $6000, $70
  expect_prg32 3
  expect_chr_8k 4
  wr $6FFF, $23
  expect_prg32 2
  expect_chr_8k 3
  wr $6800, $47
  expect_prg32 0
  expect_chr_8k 7
  wr $7000, $21                 ; the speech chip's port
  expect_prg32 0
  expect_chr_8k 7
  expect_mirror MIR_H

.elseif MAPPER = 101
  ; the whole byte picks 8 KiB of CHR; PRG stays
  .repeat 4, b
    wr $6000 + $0800 * b, b
    expect_chr_8k b
  .endrepeat
  wr $7FFF, 1
  expect_chr_8k 1
  expect_prg 0, 1, 2, 3
  expect_mirror MIR_V

.elseif MAPPER = 107
  ; bits 1-7 PRG, the whole byte CHR
  wbc $8000, $07
  expect_prg32 3
  expect_chr_8k 7
  wbc $8000, $02
  expect_prg32 1
  expect_chr_8k 2
  wbc $8000, $05
  expect_prg32 2
  expect_chr_8k 5
  expect_mirror MIR_V

.elseif MAPPER = 113
  ; MCPP PCCC where A8 is set; bit 6 is the CHR bank's bit 3, bit 7 the mirroring
  wr $4100, $4F
  expect_prg32 1
  expect_chr_8k 15
  expect_mirror MIR_H
  wr $5F00, $B8
  expect_prg32 7
  expect_chr_8k 0
  expect_mirror MIR_V
  wr $4200, $4F                 ; A8 clear: not the register
  expect_prg32 7
  expect_chr_8k 0
  wr $43FF, $12
  expect_prg32 2
  expect_chr_8k 2
  expect_mirror MIR_H

.elseif MAPPER = 240
  ; $4020-$5FFF: bits 4-7 PRG, bits 0-3 CHR
  wr $4020, $37
  expect_prg32 3
  expect_chr_8k 7
  wr $5FFF, $12
  expect_prg32 1
  expect_chr_8k 2
  expect $6000, $3C
  expect_mirror MIR_H

.elseif MAPPER = 241
  ; the whole byte picks 32 KiB of PRG; CHR RAM
  .repeat 4, b
    wbc $8000, b
    expect_prg32 b
  .endrepeat
  wbc $8000, 1
  expect_prg32 1
  expect $6000, $3C
  ppu_wr $0000, $5A
  ppu_wr $1FFF, $A5
  expect_ppu $0000, $5A
  expect_ppu $1FFF, $A5
  expect_mirror MIR_V

.elseif MAPPER = 177
  wr $8000, $05
  expect_prg32 5
  expect_mirror MIR_V
  wr $8000, $20 | 31
  expect_prg32 31
  expect_mirror MIR_H
  wconflict $8000, $03, $01      ; no bus conflicts
  expect_prg32 3
  expect_mirror MIR_V

.elseif MAPPER = 36
  wr $4200, 5
  expect_chr_8k 5
  wr $4102, $20                  ; input 2
  wr $4103, 0
  wr $4100, 0                    ; register := input
  expect $4100, $61              ; bits 5-4, the rest open bus
  expect_prg32 0
  wr $8000, 0                    ; PRG := register
  expect_prg32 2
  wr $4103, $10                  ; mode 1: add one
  wr $4100, 0
  wr $4100, 0                    ; 3, then 0
  expect $4102, $41
  wr $C000, 0
  expect_prg32 0
  wr $4300, 7                    ; both decoders: CHR 7 and the chip's $4100
  expect_chr_8k 7
  expect $4103, $51
  wr $4000 | $100 | 2, $30       ; $4102
  wr $5100, 0                    ; the $4100 mirror, still adding one
  expect $4100, $61
  expect_mirror MIR_V

.elseif MAPPER = 132 || MAPPER = 173
  wr $4102, $05                  ; input
  wr $4101, 0
  wr $4103, 0
  wr $4100, 0                    ; register := input
  expect $4100, $45              ; bits 7-4 open bus
  wr $8000, 0                    ; output := register
  expect_prg32 1
  .if MAPPER = 173
    expect_chr_8k 3              ; CHR A14: the inverted flag
  .else
    expect_chr_8k 1
  .endif
  wr $4101, 1                    ; invert: bit 3 reads inverted
  expect $4100, $4D
  wr $4100, 0                    ; and the copy inverts bits 2-0
  expect $4100, $4A
  wr $5103, 1                    ; mode 1 (the mask is $E103)
  wr $4100, 0
  wr $4300, 0
  expect $4100, $4C
  wr $4103, 0
  wr $4101, 0
  wr $4102, $0F
  wr $4100, 0
  wr $4103, 1
  wr $4100, 0                    ; bits 2-0 wrap, bit 3 stays
  expect $4101, $48
  wr $C000, 0
  expect_prg32 0
  .if MAPPER = 173
    expect_chr_8k 2
  .else
    expect_chr_8k 0
  .endif
  expect $4200, $42              ; A8 clear: not the chip
  expect_mirror MIR_H

.endif
  rts
