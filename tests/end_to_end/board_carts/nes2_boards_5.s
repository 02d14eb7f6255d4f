; NES 2.0 boards numbered 350-449.
; YY850437C / GN-51 (396): UNROM inside a 128 KiB outer bank from $A000-$BFFF: every inner and
; outer bank bit, the fixed inner bank 7, the decoding of both registers across their ranges,
; ignored data bits, both boards' horizontal-mirroring bits, no bus conflicts and CHR RAM.
; Milowork FCFC1 (429): the power-on PRG bank 1 and CHR bank 0, every PRG bit of a 1 MiB ROM,
; the four 8 KiB CHR RAM banks apart, decoding over $8000-$FFFF, no bus conflicts; submapper 1
; the one-screen page bit, submapper 0 the header's mirroring whatever D7 holds.
; Super 15-in-1 (350): UNROM with every inner and outer bit and the chip select into the
; second 512 KiB, NROM-128 and NROM-256 (which cannot reach it), the fixed 8 KiB bank 1 at
; $6000, ignored inner bits, mirroring, and the CHR RAM write protection of the NROM modes.
; FAM250 / 810331C (354): address and data latched together: every mode (NROM-256, UNROM,
; NROM-64 with D7, NROM-128, their aliases, the FDS conversion mode with its $6000 bank), every
; bank bit up to PRG A20 (and A21 from A12 on submapper 1), the decoding ($F000-$FFFF on
; submapper 0, $E000-$FFFF on 1), mirroring and the CHR RAM write protection from A3.
; GA23C variants (356, 372, 373; the four outer registers of mapper 45 written in turn at
; $6000): the PRG AND and OR over the MMC3's banks, the CHR width and OR, the register
; sequence and its $6001 restart, the lock with the RAM under it, and each board's register 2:
; JY-208 (356) CHR RAM at power-on and bit 5 for CHR ROM, bit 6 four screens; SFC-12 (372)
; bit 5 for unbanked CHR RAM; SFC-13 (373) bit 5 for the GNROM-like PRG mode; the high PRG
; and CHR bits from bits 7-6 on 372 and 373.
; 00202650 (392): the power-on menu mode (the last 32 KiB of PRG in order, the unbanked CHR
; RAM, outer bits ignored), the register over $6000-$7FFF whatever the MMC3's RAM bits, game
; mode with the MMC3 inside each 128 KiB PRG and CHR block, and the lock it sets.
; L1A16 (384): a VRC4e clone inside 128 KiB of PRG and CHR: its PRG banks and swap, CHR
; nibbles and mirroring under each outer block; the outer register's decoding over $6800-$6FFF
; (not $6000-$67FF) and its lock; the 2 KiB of RAM mirrored over $6000-$6FFF, which also takes
; the register's writes.
; Realtec 8090 (432): an MMC3 with an outer register at odd $6001-$7FFF taken only while
; $A001 enables the RAM for writing: PRG and CHR A18, the 128 KiB inner modes with A17 from
; D0 (PRG and CHR apart), NROM-128 repeating the MMC3's $8000 and $A000 banks; even addresses
; are not the register.
; Bit Corp 4602 (357) on its default DIP setting, Mr. Mary 2: the fixed banks (the 4 KiB bank
; 16 at $5000), the $C000 table, the $6000/$E000 pair, mirroring, CHR RAM and the 12-bit M2
; counter's IRQ to the cycle, held until acknowledged. The other DIP settings (UNROM games) are
; checked in the register tests.
; NC7000M (444), every submapper: an MMC3 inside 128 KiB with an address-latched register at
; $6000-$7FFF behind $A001 bit 7 alone: PRG A17 and A18, NROM-256 and NROM-128 from the
; MMC3's $8000 bank, and CHR A17 and A18 from the address bits or the MMC3 as the submapper's
; pads say.
; 841026C (441): an MMC3 with a data-latched outer register at $6000-$7FFF behind $A001 bit 7:
; PRG A18 and A17 (A17 from the register or the MMC3), CHR A18 and A17 likewise, NROM-256 with
; registers 6 and 7 in both halves, and the lock.
; retroUSB DPCMcart (409): the address of a write to $C000-$CFFF selects the 16 KiB bank at
; $8000 (every bit an 8 MiB ROM has, the data ignored), the last bank fixed at $C000, the
; header's mirroring and CHR RAM.
;
;@ bmc_350    bmc-350    MAPPER=350 NES2=1 PRG=64 CHR=0
;@ bitcorp_357 bitcorp-357 MAPPER=357 NES2=1 PRG=32 CHR=0
;@ bmc_354    bmc-354    MAPPER=354 NES2=1 PRG=128 CHR=0
;@ bmc_354_1  bmc-354    MAPPER=354 SUB=1 PRG=256 CHR=0
;@ bmc_356    bmc-356    MAPPER=356 NES2=1 PRG=128 CHR=64 CHRRAM=7 PRGRAM=7
;@ bmc_372    bmc-372    MAPPER=372 NES2=1 PRG=256 CHR=256 CHRRAM=7 PRGRAM=7
;@ bmc_373    bmc-373    MAPPER=373 NES2=1 PRG=256 CHR=256 PRGRAM=7
;@ bmc_384    bmc-384    MAPPER=384 NES2=1 PRG=32 CHR=64
;@ bmc_392    bmc-392    MAPPER=392 NES2=1 PRG=66 CHR=128 CHRRAM=7
;@ bmc_432    bmc-432    MAPPER=432 NES2=1 PRG=32 CHR=64
;@ bmc_441    bmc-441    MAPPER=441 NES2=1 PRG=32 CHR=64
;@ bmc_444    bmc-444    MAPPER=444 NES2=1 PRG=32 CHR=64
;@ bmc_444_1  bmc-444    MAPPER=444 SUB=1 PRG=32 CHR=64
;@ bmc_444_2  bmc-444    MAPPER=444 SUB=2 PRG=32 CHR=64
;@ bmc_444_3  bmc-444    MAPPER=444 SUB=3 PRG=32 CHR=64
;@ bmc_396    bmc-396    MAPPER=396 NES2=1 PRG=64 CHR=0
;@ retrousb_409 retrousb-409 MAPPER=409 NES2=1 PRG=512 CHR=0 MIRROR=1
;@ milowork_429 milowork-429 MAPPER=429 NES2=1 PRG=64 CHR=0 CHRRAM=9 MIRROR=1
;@ milowork_429_1 milowork-429 MAPPER=429 SUB=1 PRG=64 CHR=0 CHRRAM=9

.include "cart.inc"

; The 16 KiB banks `lo` at $8000 and `hi` at $C000.
.macro expect_prg16 lo, hi
  expect_prg 2 * (lo), 2 * (lo) + 1, 2 * (hi), 2 * (hi) + 1
.endmacro

.macro chr_ram_takes v
  ppu_wr $0010, v
  ppu_wr $1FF0, v ^ $FF
  expect_ppu $0010, v
  expect_ppu $1FF0, v ^ $FF
.endmacro

; CHR RAM written while protected keeps `v` (from chr_ram_takes).
.macro chr_ram_keeps v
  ppu_wr $0010, $77
  ppu_wr $1FF0, $77
  expect_ppu $0010, v
  expect_ppu $1FF0, v ^ $FF
.endmacro

; The high byte of the tag at `addr`: bank bits 8 and up.
.macro expect_bank_hi addr, bank
  expect addr + 1, >(bank)
.endmacro

.macro bank r, v
  wr $8000, r
  wr $8001, v
.endmacro

; The four GA23C registers from the first one.
.macro ga23c v0, v1, v2, v3
  wr $6001, 0
  wr $6000, v0
  wr $6000, v1
  wr $6000, v2
  wr $6000, v3
.endmacro

.macro chr_ram_holds
  ppu_wr $0010, $5A
  ppu_wr $1C10, $A5
  expect_ppu $0010, $5A
  expect_ppu $1C10, $A5
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 350
  wbc $8000, $40                 ; UNROM, outer bank 0
  wbc $C000, 0
  expect_prg16 0, 7
  expect_bank $6000, 1
  chr_ram_takes $3C
  .repeat 3, i                   ; inner D2-D0; $C000 stays on inner bank 7
    wbc $C000, 1 << i
    expect_prg16 1 << i, 7
  .endrepeat
  wbc $E000, $FD                 ; D7-D3 ignored, decoded over $C000-$FFFF: inner 5
  expect_prg16 5, 7
  wbc $A000, $48                 ; D3: PRG A17, decoded over $8000-$BFFF
  expect_prg16 $0D, $0F
  wbc $8000, $50                 ; D4: PRG A18
  expect_prg16 $15, $17
  wbc $8000, $60                 ; D5 in UNROM mode: the second 512 KiB
  expect_prg16 $25, $27
  wbc $A000, $78
  expect_prg16 $3D, $3F
  expect_bank $6000, 1
  expect_mirror MIR_V
  wbc $8000, $F8                 ; D7: horizontal
  expect_mirror MIR_H
  expect_prg16 $3D, $3F
  chr_ram_takes $4B              ; writable in UNROM mode
  wbc $8000, $08                 ; NROM-128, outer bank 1: inner 5 in both halves
  expect_prg16 $0D, $0D
  expect_mirror MIR_V
  expect_bank $6000, 1
  chr_ram_keeps $4B              ; write-protected
  wbc $C000, 3
  expect_prg16 $0B, $0B
  wbc $8000, $28                 ; NROM-256: inner bit 0 from CPU A14, no chip select
  expect_prg16 $0A, $0B
  wbc $E000, 4
  expect_prg16 $0C, $0D
  chr_ram_keeps $4B
  wbc $8000, $B8                 ; NROM-256, outer bank 3, horizontal
  expect_prg16 $1C, $1D
  expect_mirror MIR_H
  wbc $8000, $18                 ; NROM-128, outer bank 3
  expect_prg16 $1C, $1C
  expect_bank $6000, 1
  wbc $8000, $40                 ; UNROM again: the CHR RAM takes writes
  expect_prg16 4, 7
  chr_ram_takes $69

.elseif MAPPER = 354
  ; TOP: the register's page; on submapper 1 $E000 keeps A12 (PRG A21) clear
  .if SUB = 1
    TOP = $E000
  .else
    TOP = $F000
  .endif
  wr TOP + 3, $05                ; NROM-128, 16 KiB bank 5
  expect_prg16 5, 5
  expect_mirror MIR_V
  chr_ram_takes $3C              ; A3 clear: writable
  .repeat 6, i                   ; D5-D0: PRG A19-A14
    wr TOP + 3, 1 << i
    expect_prg16 1 << i, 1 << i
  .endrepeat
  wr TOP + $13, $01              ; A4: PRG A20
  expect_prg16 $41, $41
  wr TOP + $FE4, $3F             ; decoded over the page (A11-A5 ignored): mode 4 = NROM-256
  expect_prg16 $3E, $3F
  wr TOP + 0, $05                ; mode 0 = NROM-256: bank bit 0 from CPU A14
  expect_prg16 4, 5
  wr TOP + 1, $2A                ; UNROM: $C000 with PRG A16-A14 set
  expect_prg16 $2A, $2F
  wr TOP + $11, $09
  expect_prg16 $49, $4F
  wr TOP + 2, $85                ; NROM-64: the 8 KiB bank (5 << 1) | D7 everywhere
  expect_prg $0B, $0B, $0B, $0B
  wr TOP + 6, $05                ; mode 6 = NROM-64, D7 clear
  expect_prg $0A, $0A, $0A, $0A
  wr TOP + 7, $85                ; mode 7 = NROM-128; D7 ignored
  expect_prg16 5, 5
  wr TOP + 3, $85
  expect_prg16 5, 5
  wr TOP + $15, $89              ; FDS mode: $6000 as NROM-64, $8000 as NROM-256 with A16-A15 set
  expect_bank $6000, $93
  expect_prg $9C, $9D, $9E, $9F
  wr TOP + 5, $30
  expect_bank $6000, $60
  expect_prg $6C, $6D, $6E, $6F
  wr TOP + 3, $45                ; D6: horizontal
  expect_mirror MIR_H
  wr TOP + 3, $05
  expect_mirror MIR_V
  wr TOP + $0B, $05              ; A3: CHR RAM write-protected
  expect_prg16 5, 5
  chr_ram_keeps $3C
  wr TOP + $09, $05              ; in UNROM mode too
  chr_ram_keeps $3C
  wr TOP + 1, $05
  chr_ram_takes $5A
  wr $8000, $07                  ; below $E000: ignored on both
  wr $DFFF, $07
  expect_prg16 5, 7
  .if SUB = 1
    expect_bank_hi $8000, 0
    wr $F003, $05                ; A12: PRG A21
    expect_prg16 $85, $85
    expect_bank_hi $8000, $10A
    expect_bank_hi $E000, $10B
    wr $F013, $3F                ; the last 16 KiB bank of 4 MiB
    expect_prg16 $FF, $FF
    expect_bank_hi $C000, $1FE
    wr $E013, $3F                ; A12 clear again
    expect_prg16 $7F, $7F
    expect_bank_hi $C000, $FE
  .else
    wr $E000, $07                ; $E000-$EFFF: ignored on submapper 0
    wr $EFFF, $07
    expect_prg16 5, 7
  .endif

.elseif MAPPER = 356 || MAPPER = 372 || MAPPER = 373
  .if MAPPER = 356
    chr_ram_holds                ; power-on: register 2 is 0, the CHR RAM
    ROMCHR = $20                 ; register 2's bits for CHR ROM
  .else
    ROMCHR = 0
  .endif
  bank 6, $05
  bank 7, $09
  bank 0, $12
  bank 1, $34
  bank 2, $56
  bank 5, $9A
  ga23c $00, $00, ROMCHR | $0F, $00 ; full widths: 512 KiB PRG, 256 KiB CHR
  expect_prg 5, 9, $3E, $3F
  chr_at $0000, $12
  chr_at $0400, $13
  chr_at $0800, $34
  chr_at $1000, $56
  chr_at $1C00, $9A
  ga23c $80, $40, ROMCHR | $0E, $00 ; the ORs: PRG A19 and CHR A17 over the MMC3's
  expect_prg $45, $49, $7E, $7F
  chr_at $0000, $92
  chr_at $1C00, $9A
  ga23c $01, $17, ROMCHR | $0B, $30 ; PRG AND $0F, CHR AND $0F: 128 and 16 KiB blocks
  bank 6, $29                    ; inner bank 9, ORed with $17
  expect_prg $1F, $1F, $1F, $1F
  bank 6, $00
  bank 7, $02
  expect_prg $17, $17, $1F, $1F
  chr_at $0000, $03              ; $12 AND $0F = 2, OR 1
  chr_at $0800, $05
  chr_at $1C00, $0B
  bank 7, $09
  ga23c $00, $00, ROMCHR | $07, $3F ; width 7 or less: 1 KiB, no MMC3 bits; PRG AND 0
  expect_prg 0, 0, 0, 0
  chr_at $0000, 0
  chr_at $1C00, 0
  ga23c $06, $08, ROMCHR | $08, $3F ; width 8: 2 KiB, one MMC3 bit
  chr_at $0000, $06              ; $12 AND 1 = 0
  chr_at $0400, $07
  chr_at $1C00, $06
  expect_prg 8, 8, 8, 8
  ga23c $00, $00, ROMCHR | $1F, $00 ; D4: CHR A18
  chr_at $0000, $112
  chr_at $1C00, $19A
  expect_prg 0, 9, $3E, $3F
  wr $6001, 0                    ; the sequence restarts at register 0 ...
  wr $6000, $20
  wr $6001, 0
  wr $6000, $40
  wr $6FFE, $10                  ; ... and $6FFE is $6000 too (mask $F001): register 1
  expect_prg $10, $19, $3E, $3F  ; (register 2 is 0: CHR RAM on 356, no MMC3 CHR bits else)
  .if MAPPER <> 356
    chr_at $0000, $40
  .endif
  ga23c $00, $00, ROMCHR | $0F, $40 ; the lock: the registers keep their values ...
  wr $6000, $3F
  wr $6000, $3F
  expect_prg 0, 9, $3E, $3F
  chr_at $0000, $12
  wr $A001, $80                  ; ... and the RAM under them takes the writes
  wr $6000, $5A
  wr $6122, $A5
  wr $7123, $C3
  expect $6000, $5A
  expect $6122, $A5
  expect $7123, $C3
  wr $A001, $C0                  ; the MMC3's write protection still holds
  wr $6000, $77
  expect $6000, $5A
  wr $A001, $80
  wr $6001, 0                    ; $6001 clears the registers and the lock
  wr $6000, $00
  wr $6000, $08
  expect_prg 8, 9, $3E, $3F
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H
  .if MAPPER = 356
    ga23c $00, $00, $0F, $00     ; D5 clear: the CHR RAM, whatever the MMC3's banks
    ppu_wr $0010, $C3
    ppu_wr $1C10, $3C
    bank 0, $40
    bank 5, $41
    expect_ppu $0010, $C3
    expect_ppu $1C10, $3C
    ga23c $00, $00, $2F, $00
    chr_at $0000, $40
    chr_at $1C00, $41
    ga23c $00, $00, $6F, $00     ; D6: four screens of cartridge RAM
    expect_mirror MIR_FOUR
    wr $A000, 0                  ; the MMC3's mirroring does not reach them
    expect_mirror MIR_FOUR
    ga23c $00, $00, $2F, $00     ; back to the console's RAM as the MMC3 has it
    expect_mirror MIR_V
    ga23c $00, $00, $AF, $00     ; D7 unused
    chr_at $0000, $40
    expect_prg 0, 9, $3E, $3F
  .else
    ga23c $00, $00, $4F, $00     ; D6: PRG A21 and CHR A20
    expect_prg 0, 9, $3E, $3F
    expect_bank_hi $8000, $100
    expect_bank_hi $E000, $13F
    chr_at $0000, $412
    chr_at $1C00, $49A
    ga23c $00, $00, $3F, $00     ; D5 ...
    .if MAPPER = 372
      ppu_wr $0010, $C3          ; ... the unbanked CHR RAM, whatever the MMC3's banks
      ppu_wr $1C10, $3C
      bank 0, $12
      bank 5, $9A
      expect_ppu $0010, $C3
      expect_ppu $1C10, $3C
      expect_prg 0, 9, $3E, $3F
      ga23c $00, $00, $1F, $00
      chr_at $0000, $112
      chr_at $1C00, $19A
    .else
      bank 6, $14                ; ... the GNROM-like mode: registers 6 and 7 serve both
      bank 7, $19                ; halves, bit 1 clear below $C000 and set above
      expect_prg $14, $19, $16, $1B
      bank 6, $07
      bank 7, $0A
      expect_prg $05, $08, $07, $0A
      chr_at $0000, $112         ; D4 still CHR A18
      ga23c $00, $04, $3F, $30   ; the outer AND and OR still apply
      expect_prg $05, $0C, $07, $0E
      ga23c $00, $00, $1F, $00   ; D5 clear: MMC3 banking
      expect_prg $07, $0A, $3E, $3F
    .endif
  .endif

.elseif MAPPER = 392
  expect_prg 128, 129, 130, 131  ; power-on: the menu chip after the 1 MiB of games
  chr_ram_holds
  bank 6, $05
  bank 7, $09
  bank 0, $12
  bank 5, $4A
  expect_prg 128, 129, 130, 131  ; the MMC3's banks do not reach the menu
  chr_ram_holds
  wr $A001, $00                  ; the MMC3's RAM off: the register still answers
  wr $6000, $07                  ; D4 clear: still the menu, D2-D0 unseen
  expect_prg 128, 129, 130, 131
  chr_ram_holds
  wr $7FFF, $12                  ; decoded over $6000-$7FFF: games, block 2
  expect_prg $25, $29, $2E, $2F
  chr_at $0000, $112
  chr_at $0400, $113
  chr_at $1C00, $14A
  bank 6, $1B                    ; the MMC3 sees 128 KiB only
  bank 5, $CA
  expect_prg $2B, $29, $2E, $2F
  chr_at $1C00, $14A
  wr $8000, $C6                  ; the MMC3's own modes as usual
  expect_prg $2E, $29, $2B, $2F
  chr_at $0C00, $14A
  chr_at $1000, $112
  wr $8000, $06
  wr $6000, $15                  ; locked: games stay on block 2
  wr $7000, $00
  expect_prg $2B, $29, $2E, $2F
  chr_at $0000, $112
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 384
  wr $8000, $03
  wr $A000, $05
  expect_prg 3, 5, $0E, $0F
  wr $8000, $13                  ; VRC4 PRG bit 4 does not reach the ROM
  wr $A000, $1A
  expect_prg 3, $0A, $0E, $0F
  wr $6800, $01                  ; the outer block: PRG A17
  expect_prg $13, $1A, $1E, $1F
  wr $6FFF, $02                  ; decoded over $6800-$6FFF: PRG A18
  expect_prg $23, $2A, $2E, $2F
  wr $67FF, $03                  ; $6000-$67FF is the RAM alone
  wr $6000, $01
  expect_prg $23, $2A, $2E, $2F
  wr $9008, $02                  ; the VRC4's swap, inside the block
  expect_prg $2E, $2A, $23, $2F
  wr $9008, $00
  expect_prg $23, $2A, $2E, $2F
  wr $B000, $05                  ; CHR 0 = $25, CHR 7 = $8A (bit 7 beyond the block)
  wr $B004, $02
  wr $E008, $0A
  wr $E00C, $08
  chr_at $0000, $125
  chr_at $1C00, $10A
  wr $6800, $00
  chr_at $0000, $025
  chr_at $1C00, $00A
  expect_prg 3, $0A, $0E, $0F
  wr $6800, $03
  chr_at $0000, $1A5
  chr_at $0400, $180             ; CHR 1 still 0
  expect_prg $33, $3A, $3E, $3F
  wr $9000, 0
  expect_mirror MIR_V
  wr $9000, 1
  expect_mirror MIR_H
  wr $6000, $5A                  ; the RAM, mirrored over $6000-$6FFF
  wr $6321, $A5
  expect $6800, $5A
  expect $6B21, $A5
  wr $6C00, $0D                  ; lock, with outer block 1; the RAM takes it too
  expect_prg $13, $1A, $1E, $1F
  expect $6400, $0D
  wr $6800, $02                  ; locked: the RAM changes, the banks do not
  expect_prg $13, $1A, $1E, $1F
  chr_at $0000, $0A5
  expect $6000, $02
  expect $6B21, $A5

.elseif MAPPER = 432
  bank 6, $15
  bank 7, $1A
  bank 0, $92
  bank 5, $47
  expect_prg $15, $1A, $1E, $1F  ; 256 KiB from the MMC3
  chr_at $0000, $92
  chr_at $1C00, $47
  wr $A001, $00                  ; RAM off: deaf
  wr $6001, $10
  wr $A001, $C0                  ; RAM write-protected: deaf
  wr $6001, $10
  expect_prg $15, $1A, $1E, $1F
  wr $A001, $80
  wr $6000, $10                  ; even: not the outer register
  wr $7FFE, $18
  expect_prg $15, $1A, $1E, $1F
  chr_at $0000, $92
  wr $6001, $10                  ; D4: PRG A18
  expect_prg $35, $3A, $3E, $3F
  chr_at $0000, $92
  wr $7FFF, $08                  ; odd, anywhere: D3 CHR A18
  expect_prg $15, $1A, $1E, $1F
  chr_at $0000, $192
  chr_at $1C00, $147
  wr $6001, $02                  ; D1: PRG A17 from D0 (0); CHR keeps the MMC3's
  expect_prg $05, $0A, $0E, $0F
  chr_at $0000, $92
  wr $6001, $13                  ; D0 = 1, with PRG A18
  expect_prg $35, $3A, $3E, $3F
  bank 6, $05
  expect_prg $35, $3A, $3E, $3F
  wr $6001, $04                  ; D2: CHR A17 from D0 (0); PRG keeps the MMC3's
  chr_at $0000, $12
  chr_at $0400, $13
  chr_at $1C00, $47
  expect_prg $05, $1A, $1E, $1F
  wr $6001, $05
  chr_at $0000, $92
  chr_at $1C00, $C7
  wr $6001, $40                  ; D6: NROM-128, the $8000 and $A000 banks twice
  expect_prg $05, $1A, $05, $1A
  bank 6, $0C
  bank 7, $0D
  expect_prg $0C, $0D, $0C, $0D
  wr $6001, $00
  expect_prg $0C, $0D, $1E, $1F
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 357
  .macro ack_irq
    wr $4122, 0
  .endmacro
  .macro start_irq
    wr $4122, 1
  .endmacro
  wr $4022, 0
  wr $4120, 0
  expect_bank $5000, 8           ; the 4 KiB bank 16: the first half of 8 KiB bank 8
  expect $5001, 0
  expect $5100 + $42, $42
  expect_bank $6000, 2
  expect_bank $8000, 1
  expect_bank $A000, 0
  expect_bank $C000, 4
  expect_bank $E000, 10
  wr $4022, 1                    ; the board's table
  expect_bank $C000, 3
  wr $4022, 2
  expect_bank $C000, 5
  wr $4022, 3
  expect_bank $C000, 3
  wr $4022, 4
  expect_bank $C000, 6
  wr $4022, 5
  expect_bank $C000, 3
  wr $4022, 6
  expect_bank $C000, 7
  wr $4022, 7
  expect_bank $C000, 3
  wr $4022, $FA                  ; only bits 2-0
  expect_bank $C000, 5
  wr $4120, 1                    ; $6000 and $E000 to banks 0 and 8
  expect_bank $6000, 0
  expect_bank $E000, 8
  expect_bank $5000, 8
  expect_bank $8000, 1
  expect_bank $A000, 0
  expect_bank $C000, 5
  wr $4120, $FE                  ; bit 0 alone
  expect_bank $6000, 2
  expect_bank $E000, 10
  expect_mirror MIR_V
  chr_ram_holds
  expect_irq_at start_irq, 4096
  irq_at start_irq, 9000, 1      ; held until acknowledged
  irq_at_with start_irq, 1000, start_irq, 4095, 0 ; a second start does not restart it
  irq_at_with start_irq, 1000, start_irq, 4096, 1
  irq_at_with start_irq, 4200, ack_irq, 4300, 0
  ack_irq

.elseif MAPPER = 441
  bank 6, $15
  bank 7, $1A
  bank 0, $92
  bank 5, $47
  expect_prg $15, $1A, $1E, $1F  ; 256 KiB from the MMC3
  chr_at $0000, $92
  chr_at $1C00, $47
  wr $A001, $00                  ; RAM off: deaf
  wr $6000, $02
  expect_prg $15, $1A, $1E, $1F
  wr $A001, $80
  wr $6000, $02                  ; D1: PRG A18
  expect_prg $35, $3A, $3E, $3F
  chr_at $0000, $92
  wr $7123, $08                  ; anywhere in $6000-$7FFF; D3: PRG A17 from D0 (0)
  expect_prg $05, $0A, $0E, $0F
  wr $6000, $09
  expect_prg $15, $1A, $1E, $1F
  bank 6, $05
  expect_prg $15, $1A, $1E, $1F
  bank 6, $15
  wr $6000, $20                  ; D5: CHR A18
  chr_at $0000, $192
  chr_at $0400, $193
  chr_at $1C00, $147
  expect_prg $15, $1A, $1E, $1F
  wr $6000, $40                  ; D6: CHR A17 from D4 (0)
  chr_at $0000, $012
  chr_at $1C00, $047
  wr $6000, $50
  chr_at $0000, $092
  chr_at $1C00, $0C7
  wr $6000, $04                  ; D2: NROM-256, registers 6 and 7 in both halves
  expect_prg $14, $19, $16, $1B
  bank 6, $0C
  bank 7, $0D
  expect_prg $0C, $0D, $0E, $0F
  wr $6000, $0F                  ; with PRG A18 and A17 from the register
  expect_prg $3C, $3D, $3E, $3F
  wr $6000, $82                  ; D7: the lock, with PRG A18
  expect_prg $2C, $2D, $3E, $3F
  wr $6000, $00
  wr $7FFF, $24
  expect_prg $2C, $2D, $3E, $3F
  chr_at $0000, $92
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 444
  bank 6, $03
  bank 7, $0A
  bank 0, $92
  bank 5, $47
  expect_prg 3, $0A, $0E, $0F    ; 128 KiB inner PRG
  bank 6, $13                    ; register 6 bit 4 does not reach the ROM
  expect_prg 3, $0A, $0E, $0F
  wr $A001, $00                  ; RAM off: deaf
  wr $6001, 0
  expect_prg 3, $0A, $0E, $0F
  wr $A001, $C0                  ; enabled though write-protected: taken
  wr $6001, 0                    ; A0: PRG A17
  expect_prg $13, $1A, $1E, $1F
  wr $A001, $80
  wr $7FE2, 0                    ; A1 alone, decoded over $6000-$7FFF: PRG A18
  expect_prg $23, $2A, $2E, $2F
  wr $6003, 0                    ; A1-A0 set, A4 clear
  expect_prg $33, $3A, $3E, $3F
  .if SUB = 0
    chr_at $0000, $192           ; CHR A17 from A0, A18 from A1
    chr_at $0400, $193
    chr_at $1C00, $1C7
  .elseif SUB = 1
    chr_at $0000, $192           ; CHR A17 from the MMC3, A18 from A1
    chr_at $0400, $193
    chr_at $1C00, $147
  .elseif SUB = 2
    chr_at $0000, $092           ; CHR A17 from A0, A18 from A4
    chr_at $1C00, $0C7
  .else
    chr_at $0000, $092           ; CHR A17 from the MMC3, A18 from A4
    chr_at $1C00, $047
  .endif
  wr $6010, 0                    ; A4 set, A1-A0 clear
  expect_prg 3, $0A, $0E, $0F
  .if SUB = 0
    chr_at $0000, $012
    chr_at $1C00, $047
  .elseif SUB = 1
    chr_at $0000, $092
    chr_at $1C00, $047
  .elseif SUB = 2
    chr_at $0000, $112
    chr_at $1C00, $147
  .else
    chr_at $0000, $192
    chr_at $1C00, $147
  .endif
  bank 6, $0B
  wr $6004, 0                    ; NROM-256: the $8000 bank's bits 3-2, A14-A13 from the CPU
  expect_prg 8, 9, $0A, $0B
  wr $6015, 0                    ; with PRG A17
  expect_prg $18, $19, $1A, $1B
  wr $600C, 0                    ; NROM-128: bits 3-1, A13 from the CPU
  expect_prg $0A, $0B, $0A, $0B
  bank 6, $04
  expect_prg 4, 5, 4, 5
  wr $600E, 0                    ; with PRG A18
  expect_prg $24, $25, $24, $25
  wr $8000, $46                  ; MMC3 PRG mode 1: its $8000 bank is the fixed 62
  expect_prg $2E, $2F, $2E, $2F
  wr $8000, $06
  wr $6000, 0                    ; MMC3 mode again
  expect_prg 4, $0A, $0E, $0F
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 396
  chr_ram_holds
  wr $A000, 0
  wr $8000, 0
  expect_prg16 0, 7
  expect_mirror MIR_V
  .repeat 3, i                   ; inner D2-D0 at $8000; $C000 stays on inner bank 7
    wr $8000, 1 << i
    expect_prg16 1 << i, 7
  .endrepeat
  wr $9FFF, 5                    ; the inner register over $8000-$9FFF ...
  expect_prg16 5, 7
  wr $C000, 3                    ; ... and $C000-$FFFF
  expect_prg16 3, 7
  wr $FFFF, 6
  expect_prg16 6, 7
  wr $E000, $FA                  ; D7-D3 ignored
  expect_prg16 2, 7
  .repeat 3, i                   ; outer D2-D0: PRG A17-A19, both halves
    wr $A000, 1 << i
    expect_prg16 (8 << i) | 2, (8 << i) | 7
  .endrepeat
  wr $BFFF, 7                    ; decoded over $A000-$BFFF; the inner bank stays
  expect_prg16 $3A, $3F
  wr $A000, $98                  ; D7, D4, D3 ignored: outer 0, vertical
  expect_prg16 2, 7
  expect_mirror MIR_V
  wr $A000, $45                  ; D6: horizontal (YY850437C)
  expect_prg16 $2A, $2F
  expect_mirror MIR_H
  wr $A000, $25                  ; D5: horizontal (GN-51)
  expect_prg16 $2A, $2F
  expect_mirror MIR_H
  wr $A000, $05
  expect_mirror MIR_V
  wr $8000, 4                    ; the outer bank is kept by inner writes
  expect_prg16 $2C, $2F
  wconflict $8000, $07, $01      ; no bus conflicts: the written value wins
  expect_prg16 $2F, $2F
  wconflict $A000, $03, $00
  expect_prg16 $1F, $1F
  chr_ram_holds
.elseif MAPPER = 409
  wr $C000, $FF                  ; A11-A0 = 0 whatever the data
  expect_prg16 0, $1FF
  expect_bank_hi $C000, $3FE
  expect_bank_hi $E000, $3FF
  .repeat 9, i                   ; A8-A0: PRG A22-A14
    wr $C000 | (1 << i), 0
    expect_prg16 1 << i, $1FF
    expect_bank_hi $8000, 2 << i
  .endrepeat
  wr $CFFF, 0                    ; bits beyond the ROM wrap: 16 KiB bank $FFF is $1FF
  expect_prg16 $1FF, $1FF
  wr $C123, $45
  expect_prg16 $123, $1FF
  expect_bank_hi $8000, $246
  expect_mirror MIR_V
  chr_ram_holds

.elseif MAPPER = 429
  expect_prg32 1                 ; power-on: PRG bank 1, CHR bank 0
  ppu_wr $0010, $C0
  ppu_wr $1FF0, $D0
  .repeat 3, i                   ; CHR banks 1-3 hold their own bytes at both ends
    wr $8000, (1 << 2) | (i + 1)
    ppu_wr $0010, $C1 + i
    ppu_wr $1FF0, $D1 + i
  .endrepeat
  .repeat 4, i
    wr $8000, (1 << 2) | i
    expect_ppu $0010, $C0 + i
    expect_ppu $1FF0, $D0 + i
  .endrepeat
  .repeat 5, i                   ; D6-D2: each PRG bit
    wr $8000, (1 << i) << 2
    expect_prg32 1 << i
  .endrepeat
  wr $FFFF, $1F << 2             ; decoded over $8000-$FFFF
  expect_prg32 $1F
  wr $C123, 5 << 2
  expect_prg32 5
  wconflict $8000, $0C, $04      ; no bus conflicts: bank 3, not 1
  expect_prg32 3
  expect_ppu $0010, $C0
  .if SUB = 1
    wr $8000, $00                ; D7 clear: the first page
    ppu_wr $2000, $21
    ppu_wr $2C00, $31
    expect_ppu $2400, $31
    wr $8000, $80                ; D7 set: another page, one for all four
    ppu_wr $2400, $22
    expect_ppu $2000, $22
    expect_ppu $2800, $22
    expect_ppu $2C00, $22
    wr $8000, $00
    expect_ppu $2800, $31
    wr $8000, $80 | (6 << 2)
    expect_prg32 6
    expect_ppu $2000, $22
  .else
    wr $8000, $80 | (6 << 2)     ; the header's vertical mirroring, D7 or not
    expect_prg32 6
    expect_mirror MIR_V
    wr $8000, $00
    expect_mirror MIR_V
  .endif
.endif
  rts

