; More boards that fit no other family.
; J.Y. Company ASIC multicarts: 282's outer register (256 KiB PRG banks from bits 2-1 with the
; fixed bank the last of the outer bank, CHR A18 from bit 0 or from the bank numbers with bit
; 5, CHR A19 from bit 3 only with bit 4); 295's three bits over both 128 KiB outer banks, and
; its unbanked CHR RAM; each with the chip's own banks, nametables, multiplier and IRQ still
; there; 281's as 295's with 256 KiB outer banks. 35: the 209 board with 8 KiB of WRAM under the PRG ROM that $D000 bit 7 maps at
; $6000, and no RAM when a NES 2.0 header says so. 209 with the same ROM sizes as the
; multicarts: its board leaves $D003 unwired.
; Karaoke Studio (188): the internal and expansion 16 KiB banks from the latch, the internal
; ROM's last bank fixed, open bus where no expansion ROM is dumped, the mirroring bit, the bus
; conflicts, and the microphone port's idle reads under the open-bus bits.
; World Hero's VRC4 (27): the two PRG banks and their swap, the mirroring, nine-bit CHR bank
; numbers written as low nibble and high five bits, the register lines on A0/A1 and on A2/A3,
; and the work RAM.
;
;@ jy_281         jy-281         MAPPER=281 PRG=128 CHR=256 NES2
;@ jy_282         jy-282         MAPPER=282 PRG=64 CHR=128 NES2
;@ jy_295         jy-295         MAPPER=295 PRG=64 CHR=128 NES2
;@ jy_295_chrram  jy-295         MAPPER=295 PRG=32 CHR=0 NES2
;@ jy_209_outer   jy-asic        MAPPER=209 PRG=64 CHR=128
;@ jy_35          jy-35          MAPPER=35 PRG=32 CHR=64
;@ karaoke_188    bandai-188     MAPPER=188 PRG=16 CHR=0
;@ karaoke_188_in bandai-188     MAPPER=188 PRG=8 CHR=0
;@ world_hero_27  vrc2-vrc4      MAPPER=27 PRG=16 CHR=64
;@ jy_35_noram    jy-35          MAPPER=35 PRG=32 CHR=64 NES2 PRGRAM=0

.include "cart.inc"

LAST8 = PRG * 2 - 1

; both bytes of the 1 KiB CHR tag at `addr`
.macro expect_chr1k addr, b
  expect_ppu addr, <(b)
  expect_ppu addr + 1, >(b)
.endmacro

; a 16-bit CHR bank number into register `r` of the J.Y. ASIC
.macro jy_chr r, b
  wr $9000 + (r), <(b)
  wr $A000 + (r), >(b)
.endmacro

.macro ack_irq
  wr $C002, 0
.endmacro

.macro jy_up_16                  ; the prescaler's 16 steps to its wrap, the counter's to 0
  wr $C001, 0
  wr $C005, $FF
  wr $C004, $F0
  wr $C003, 0
  wr $C001, $40
.endmacro

; each nametable's CIRAM page from its register's bit 0 once $D001 bit 3 is set
.macro jy_extended_mirroring
  wr $B000, 1
  wr $B001, 0
  wr $B002, 0
  wr $B003, 1
  wr $D001, $08
  ppu_wr $2000, $10
  ppu_wr $2400, $11
  ppu_wr $2800, $12
  ppu_wr $2C00, $13
  expect_ppu $2000, $13
  expect_ppu $2400, $12
  expect_ppu $2800, $12
  expect_ppu $2C00, $13
  wr $D001, 1
  expect_mirror MIR_H
.endmacro

; the multiplier, the jumpers and the CPU-cycle IRQ, which the outer register leaves alone
.macro jy_chip_checks
  wr $5800, $1F
  wr $5801, $23
  expect $5800, $3D
  expect $5801, $04
  expect $5000, $00
  expect_irq_at jy_up_16, 16
  wr $C001, 0
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 282
  expect_prg32 7                 ; power-on: outer bank 0, its last 32 KiB fixed
  wr $D003, $02
  expect_prg32 15
  wr $D003, $06
  expect_prg32 31
  wr $D003, $19                  ; CHR bits only: PRG outer bank 0
  expect_prg32 7
  wr $D003, $04
  expect_prg32 23
  wr $D000, $04                  ; $8003 picks the 32 KiB bank inside the outer bank
  wr $8003, $0D
  expect_prg32 21
  wr $D000, $05                  ; 16 KiB: $8001 and $8003
  wr $8001, $21
  expect_prg 66, 67, 90, 91
  wr $D000, $01
  expect_prg 66, 67, 94, 95
  wr $D000, $06                  ; 8 KiB
  wr $8000, $3F
  wr $8002, $05
  expect_prg 95, 65, 69, 77
  wr $D000, $02
  expect_prg 95, 65, 69, 95
  wr $D000, $82                  ; $6000 from $8003, masked the same way
  expect_bank $6000, 77
  wr $D003, $00
  expect_bank $6000, 13
  expect_prg 31, 1, 5, 31
  ; CHR in 1 KiB banks
  wr $D000, $1C
  jy_chr 0, $01F3
  jy_chr 1, $00A5
  jy_chr 7, $03FF
  .macro chr282 outer, b0, b1, b7
    wr $D003, outer
    expect_chr1k $0000, b0
    expect_chr1k $0400, b1
    expect_chr1k $1C00, b7
  .endmacro
  chr282 $00, $0F3, $0A5, $0FF   ; 256 KiB banks, CHR A18 from bit 0
  chr282 $01, $1F3, $1A5, $1FF
  chr282 $20, $1F3, $0A5, $1FF   ; 512 KiB banks: A18 from the bank numbers
  chr282 $21, $1F3, $0A5, $1FF
  chr282 $08, $0F3, $0A5, $0FF   ; bit 3 without bit 4: no A19
  chr282 $18, $2F3, $2A5, $2FF
  chr282 $19, $3F3, $3A5, $3FF
  chr282 $39, $3F3, $2A5, $3FF
  chr282 $10, $0F3, $0A5, $0FF
  wr $D000, $04                  ; 8 KiB: register 0 times 8, then the outer bits
  jy_chr 0, $003F
  wr $D003, $01
  expect_chr1k $0000, $1F8
  expect_chr1k $1C00, $1FF
  wr $D003, $00
  expect_chr1k $0000, $0F8
  jy_extended_mirroring
  jy_chip_checks

.elseif MAPPER = 281
  expect_prg32 7                 ; power-on: outer bank 0, its last 32 KiB fixed
  wr $D003, $01
  expect_prg32 15
  wr $D003, $03
  expect_prg32 31
  wr $D003, $04
  expect_prg32 39
  wr $D003, $0A                  ; bit 3 is not part of it
  expect_prg32 23
  wr $D000, $02                  ; 8 KiB banks masked to the outer bank's 32, the last fixed
  wr $8000, $3F
  wr $8001, $21
  wr $8002, $07
  wr $8003, $39
  expect_prg 95, 65, 71, 95
  wr $D000, $86
  expect_bank $6000, 89
  expect_bank $E000, 89
  wr $D000, $1C                  ; CHR in 1 KiB banks
  jy_chr 0, $01F3
  jy_chr 1, $00A5
  jy_chr 7, $03FF
  expect_chr1k $0000, $2F3
  expect_chr1k $0400, $2A5
  expect_chr1k $1C00, $2FF
  wr $D003, $01
  expect_chr1k $0000, $1F3
  expect_chr1k $1C00, $1FF
  wr $D003, $03
  expect_chr1k $0400, $3A5
  wr $D003, $06
  expect_chr1k $0400, $6A5
  jy_extended_mirroring
  jy_chip_checks

.elseif MAPPER = 295
  .if CHR > 0
    expect_prg32 3               ; power-on: outer bank 0, its last 32 KiB fixed
    wr $D003, $05
    expect_prg32 23
    wr $D003, $0D                ; bit 3 is not part of it
    expect_prg32 23
    wr $D003, $07
    expect_prg32 31
    wr $D000, $02                ; 8 KiB banks masked to the outer bank's 16, the last fixed
    wr $8000, $3F
    wr $8001, $12
    wr $8002, $07
    wr $8003, $19
    expect_prg $7F, $72, $77, $7F
    wr $D000, $86
    expect_bank $6000, $79
    wr $D000, $84                ; 32 KiB from $8003
    expect_prg32 29
    wr $D003, $02
    expect_prg32 9
    wr $D000, $1C                ; CHR in 1 KiB banks
    jy_chr 0, $01F3
    jy_chr 1, $00A5
    jy_chr 7, $03FF
    expect_chr1k $0000, $173
    expect_chr1k $0400, $125
    expect_chr1k $1C00, $17F
    wr $D003, $05
    expect_chr1k $0000, $2F3
    expect_chr1k $0400, $2A5
    expect_chr1k $1C00, $2FF
    wr $D000, $14                ; 2 KiB: registers 0, 2, 4, 6
    jy_chr 2, $0045
    expect_chr1k $0800, $28A
    expect_chr1k $0C00, $28B
    jy_extended_mirroring
    jy_chip_checks
  .else
    expect_prg32 3
    wr $D003, $01
    expect_prg32 7
    ; CHR RAM: the bank registers and the outer bits do not reach it
    wr $D000, $1C
    .repeat 8, i
      jy_chr i, i * 3 + 1
      ppu_wr $0400 * i, $A0 + i
    .endrepeat
    .repeat 8, i
      jy_chr i, 0
    .endrepeat
    wr $D003, $06
    .repeat 8, i
      expect_ppu $0400 * i, $A0 + i
    .endrepeat
    wr $D000, $04
    jy_chr 0, 5
    expect_ppu $0000, $A0
    expect_ppu $1C00, $A7
  .endif

.elseif MAPPER = 209
  wr $D000, $1C
  wr $8003, $15
  jy_chr 0, $03F3
  expect_prg32 $15
  expect_chr1k $0000, $3F3
  wr $D003, $3F
  expect_prg32 $15
  expect_chr1k $0000, $3F3
  wr $D000, $00
  expect_prg32 31                ; the last bank of the whole ROM stays fixed
  wr $D003, $00

.elseif MAPPER = 188
  expect_bank $C000, 14          ; the internal ROM's last 16 KiB
  expect_bank $E000, 15
  .if PRG = 16
    expect_bank $8000, 16        ; power-on: expansion bank 0
    wbc $C000, $03               ; expansion bank 3
    expect_bank $8000, 22
    expect_bank $A000, 23
  .else
    expect $8000, $80            ; no expansion ROM: open bus
    wbc $C000, $03
    expect $A000, $A0
  .endif
  wbc $C000, $15                 ; internal bank 5
  expect_bank $8000, 10
  expect_bank $A000, 11
  expect_bank $C000, 14
  wbc $C000, $57                 ; bit 6 changes nothing
  expect_bank $8000, 14
  wconflict $C000, $16, $13      ; the ROM's byte wins: internal bank 2
  expect_bank $8000, 4
  wbc $C000, $33                 ; bit 5: horizontal
  expect_mirror MIR_H
  expect_bank $8000, 6
  wbc $C000, $13
  expect_mirror MIR_V
  ; the microphone: buttons up, no sound, bits 7-3 from the bus
  expect $6000, $63
  expect $7FFF, $7B
  ppu_wr $1FFF, $5A              ; CHR RAM
  expect_ppu $1FFF, $5A

.elseif MAPPER = 27
  expect_bank $C000, LAST8 - 1
  expect_bank $E000, LAST8
  wr $8000, 5
  wr $A000, 9
  expect_prg 5, 9, LAST8 - 1, LAST8
  wr $9002, 2                    ; $8000's bank moves to $C000
  expect_prg LAST8 - 1, 9, 5, LAST8
  wr $9002, 0
  expect_prg 5, 9, LAST8 - 1, LAST8
  wr $9008, 2                    ; A3 is the same select line as A1
  expect_bank $C000, 5
  wr $900A, 0
  expect_bank $8000, 5
  wr $8003, 12                   ; every select line value of group 0 is the $8000 bank
  expect_bank $8000, 12
  .macro vrc4_chr low, high, b
    wr low, <(b) & $0F
    wr high, (b) >> 4
  .endmacro
  vrc4_chr $B000, $B001, $1A5
  vrc4_chr $B002, $B003, $0F3
  vrc4_chr $C000, $C004, $1FF    ; A2 and A3 select as A0 and A1 do
  vrc4_chr $C008, $C00C, $123
  vrc4_chr $E002, $E003, $16C
  expect_chr1k $0000, $1A5
  expect_chr1k $0400, $0F3
  expect_chr1k $0800, $1FF
  expect_chr1k $0C00, $123
  expect_chr1k $1C00, $16C
  wr $B000, $0B                  ; the low nibble alone
  expect_chr1k $0000, $1AB
  wr $9000, 0
  expect_mirror MIR_V
  wr $9001, 1
  expect_mirror MIR_H
  wr $9004, 2
  expect_mirror MIR_SINGLE
  ppu_wr $2000, $E0
  wr $9000, 3
  expect_mirror MIR_SINGLE
  wr $9000, 2
  expect_ppu $2400, $E0
  wr $6000, $5A                  ; work RAM
  wr $7FFF, $A5
  expect $6000, $5A
  expect $7FFF, $A5

.elseif MAPPER = 35
  .ifdef NES2
    wr $6000, $5A                ; no RAM: open bus
    expect $6000, $60
    expect_prg32 15
  .else
    wr $6000, $5A
    wr $6002, $33
    wr $7FFF, $A5
    expect $6000, $5A
    expect $7FFF, $A5
    wr $8003, 3
    wr $D000, $84                ; PRG ROM over it: $8003's last 8 KiB in 32 KiB mode
    expect_bank $6000, 15
    wr $6002, $77                ; no write reaches the RAM under the ROM
    wr $D000, $86
    expect_bank $6000, 3
    wr $D000, $04
    expect $6000, $5A
    expect $6002, $33
    expect $7FFF, $A5
    expect_prg32 3
  .endif
  jy_extended_mirroring
  jy_chip_checks
.endif
  rts
