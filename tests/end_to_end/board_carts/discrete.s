; Discrete-logic boards: latches over $8000-$FFFF (most with bus conflicts), NINA's registers
; at $7FFD-$7FFF and $4100, and the CNROM copy-protection diodes. Subor's learning-machine
; cartridges (166, 167): bank bits XORed from register pairs, UNROM, reverse UNROM and NROM
; layouts with the fixed banks of each board.
;
;@ subor_166        subor-166     MAPPER=166 PRG=64 CHR=0 WRAM
;@ subor_167        subor-166     MAPPER=167 PRG=64 CHR=0 WRAM
;@ nrom_128         nrom          MAPPER=0 PRG=1 MIRROR=0 WRAM
;@ nrom_256         nrom          MAPPER=0 PRG=2 MIRROR=1 WRAM
;@ nrom_chr_ram     nrom          MAPPER=0 PRG=2 CHR=0 MIRROR=1
;@ uxrom            uxrom         MAPPER=2 PRG=8 CHR=0 MIRROR=1 WRAM
;@ uorom            uxrom         MAPPER=2 PRG=16 CHR=0 MIRROR=0
;@ cnrom            cnrom         MAPPER=3 CHR=4 MIRROR=1
;@ axrom            axrom         MAPPER=7 PRG=16 CHR=0
;@ color_dreams     color-dreams  MAPPER=11 PRG=8 CHR=16 MIRROR=1
;@ agci_144         agci-144      MAPPER=144 PRG=8 CHR=16 MIRROR=1
;@ cprom            cprom         MAPPER=13 CHR=0 NES2 CHRRAM=8 MIRROR=1
;@ bnrom            bnrom         MAPPER=34 PRG=8 CHR=0 MIRROR=0
;@ nina_001         nina-001      MAPPER=34 PRG=4 CHR=2 MIRROR=1 WRAM
;@ gxrom            gxrom         MAPPER=66 PRG=8 CHR=4 MIRROR=0
;@ camerica         camerica      MAPPER=71 PRG=8 CHR=0 MIRROR=1
;@ nina_03_06       nina-03-06    MAPPER=79 PRG=4 CHR=8 MIRROR=0
;@ un1rom           un1rom        MAPPER=94 PRG=8 CHR=0 MIRROR=1
;@ unrom_180        unrom-180     MAPPER=180 PRG=8 CHR=0 MIRROR=0
;@ cnrom_protect_4  cnrom-protect MAPPER=185 SUB=4 NES2 PRGRAM=0
;@ cnrom_protect_5  cnrom-protect MAPPER=185 SUB=5 NES2 PRGRAM=0
;@ cnrom_protect_6  cnrom-protect MAPPER=185 SUB=6 NES2 PRGRAM=0
;@ cnrom_protect_7  cnrom-protect MAPPER=185 SUB=7 NES2 PRGRAM=0
;@ cnrom_protect    cnrom-protect MAPPER=185
;@ uxrom_sub1       uxrom         MAPPER=2 SUB=1 PRG=8 CHR=0 MIRROR=1
;@ uxrom_sub2       uxrom         MAPPER=2 SUB=2 PRG=8 CHR=0
;@ cnrom_sub1       cnrom         MAPPER=3 SUB=1 CHR=4 MIRROR=1
;@ axrom_sub1       axrom         MAPPER=7 SUB=1 PRG=16 CHR=0
;@ axrom_sub2       axrom         MAPPER=7 SUB=2 PRG=16 CHR=0
;@ fire_hawk        camerica      MAPPER=71 SUB=1 PRG=8 CHR=0 MIRROR=1
;@ holy_diver       irem-if12-jf16 MAPPER=78 SUB=3 NES2 PRG=8 CHR=16
;@ holy_diver_ines  irem-if12-jf16 MAPPER=78 PRG=8 CHR=16 MIRROR=8
;@ cosmo_carrier    irem-if12-jf16 MAPPER=78 SUB=1 NES2 PRG=8 CHR=16
;@ cosmo_ines       irem-if12-jf16 MAPPER=78 PRG=8 CHR=16

.include "cart.inc"

LAST8 = PRG * 2 - 1             ; the last 8 KiB bank

; CHR RAM keeps what is written at both ends of the pattern tables.
.macro expect_chr_ram
  ppu_wr $0000, $5A
  ppu_wr $1FFF, $A5
  expect_ppu $0000, $5A
  expect_ppu $1FFF, $A5
.endmacro

; The header's mirroring.
.macro expect_header_mirror
  .if MIRROR = 1
    expect_mirror MIR_V
  .else
    expect_mirror MIR_H
  .endif
.endmacro

.segment "CODE"
run_test:
.ifdef WRAM
  wr $6000, $3C
  wr $7FF0, $C3
  expect $6000, $3C
  expect $7FF0, $C3
.endif

.if MAPPER = 0
  .if PRG = 1
    expect_prg 0, 1, 0, 1
  .else
    expect_prg 0, 1, 2, 3
  .endif
  .if CHR = 0
    expect_chr_ram
  .else
    expect_chr8 0, 1, 2, 3, 4, 5, 6, 7
  .endif
  expect_header_mirror

.elseif MAPPER = 2
  .repeat PRG, b
    wbc $8000, b
    expect_prg 2 * b, 2 * b + 1, LAST8 - 1, LAST8
  .endrepeat
  wconflict $8000, $07, $05     ; 7 AND 5; submapper 1 has no bus conflicts
  .if SUB = 1
    expect_prg 14, 15, LAST8 - 1, LAST8
  .else
    expect_prg 10, 11, LAST8 - 1, LAST8
  .endif
  expect_chr_ram
  expect_header_mirror

.elseif MAPPER = 3
  .repeat 4, b
    wbc $8000, b
    expect_chr_8k b
  .endrepeat
  wconflict $8000, $03, $02
  .if SUB = 1
    expect_chr_8k 3
  .else
    expect_chr_8k 2
  .endif
  expect_prg 0, 1, 2, 3
  expect_header_mirror

.elseif MAPPER = 7
  ; bits 0-2 pick 32 KiB, bit 4 the single-screen page
  .repeat 8, b
    wbc $8000, b
    expect_prg 4 * b, 4 * b + 1, 4 * b + 2, 4 * b + 3
  .endrepeat
  wbc $8000, $00
  expect_mirror MIR_SINGLE
  ppu_wr $2000, $A0
  wbc $8000, $10
  expect_mirror MIR_SINGLE
  ppu_wr $2400, $B0
  wbc $8000, $00
  expect_ppu $2C00, $A0
  wbc $8000, $11
  expect_ppu $2000, $B0
  expect_prg 4, 5, 6, 7
  ; only submapper 2 (AMROM/AOROM) ANDs the value with the ROM byte
  wconflict $8000, $13, $05
  .if SUB = 2
    expect_prg 4, 5, 6, 7
    expect_ppu $2C00, $A0
  .else
    expect_prg 12, 13, 14, 15
    expect_ppu $2C00, $B0
  .endif

.elseif MAPPER = 11
  ; bits 0-1 pick 32 KiB of PRG, bits 4-7 8 KiB of CHR
  wbc $8000, $00
  expect_prg 0, 1, 2, 3
  expect_chr_8k 0
  wbc $8000, $31
  expect_prg 4, 5, 6, 7
  expect_chr_8k 3
  wbc $8000, $F3
  expect_prg 12, 13, 14, 15
  expect_chr_8k 15
  wbc $8000, $A2
  expect_prg 8, 9, 10, 11
  expect_chr_8k 10
  wconflict $8000, $FF, $52
  expect_prg 8, 9, 10, 11
  expect_chr_8k 5
  expect_header_mirror

.elseif MAPPER = 13
  ; 16 KiB of CHR RAM: $0000 is its first 4 KiB, $1000 the 4 KiB the latch picks
  .repeat 4, b
    wbc $8000, b
    ppu_wr $1000, $A0 + b
    ppu_wr $1FFF, $B0 + b
  .endrepeat
  .repeat 4, b
    wbc $8000, b
    expect_ppu $1000, $A0 + b
    expect_ppu $1FFF, $B0 + b
  .endrepeat
  expect_ppu $0000, $A0
  ppu_wr $0FFF, $5A
  wbc $8000, 0
  expect_ppu $1FFF, $5A
  wbc $8000, 2
  expect_ppu $0FFF, $5A
  expect_prg 0, 1, 2, 3
  expect_header_mirror

.elseif MAPPER = 34 && CHR = 0
  .repeat 4, b
    wbc $8000, b
    expect_prg 4 * b, 4 * b + 1, 4 * b + 2, 4 * b + 3
  .endrepeat
  wconflict $8000, $03, $01
  expect_prg 4, 5, 6, 7
  expect_chr_ram
  expect_header_mirror

.elseif MAPPER = 34
  ; NINA-001: $7FFD 32 KiB of PRG, $7FFE / $7FFF the two 4 KiB of CHR
  wr $7FFD, 1
  expect_prg 4, 5, 6, 7
  wr $7FFE, 3
  wr $7FFF, 1
  expect_chr8 12, 13, 14, 15, 4, 5, 6, 7
  wr $7FFE, 2
  wr $7FFF, 0
  expect_chr8 8, 9, 10, 11, 0, 1, 2, 3
  wr $7FFD, 0
  expect_prg 0, 1, 2, 3
  expect_header_mirror

.elseif MAPPER = 66
  ; bits 4-5 pick 32 KiB of PRG, bits 0-1 8 KiB of CHR
  wbc $8000, $00
  expect_prg 0, 1, 2, 3
  expect_chr_8k 0
  wbc $8000, $12
  expect_prg 4, 5, 6, 7
  expect_chr_8k 2
  wbc $8000, $33
  expect_prg 12, 13, 14, 15
  expect_chr_8k 3
  wconflict $8000, $33, $21
  expect_prg 8, 9, 10, 11
  expect_chr_8k 1
  expect_header_mirror

.elseif MAPPER = 71
  ; the latch sits at $C000-$FFFF; writes to $8000-$BFFF change no PRG bank
  .repeat PRG, b
    wr $C000 + $1000 * (b & 3), b
    expect_prg 2 * b, 2 * b + 1, LAST8 - 1, LAST8
  .endrepeat
  wr $C000, 2
  wr $A000, 5
  expect_prg 4, 5, LAST8 - 1, LAST8
  expect_chr_ram
  .if SUB = 1
    ; Fire Hawk's BF9097: bit 4 of a write to $8000-$9FFF picks the one-screen page
    wr $8000, $00
    expect_mirror MIR_SINGLE
    ppu_wr $2000, $A0
    wr $9FFF, $10
    expect_mirror MIR_SINGLE
    ppu_wr $2400, $B0
    wr $8000, $00
    expect_ppu $2C00, $A0
    wr $9000, $10
    expect_ppu $2000, $B0
  .else
    ; an old header: $8000-$8FFF (written by other games at start-up) keeps the wired
    ; mirroring, and $9000-$9FFF switches to one screen as Fire Hawk does
    wr $8000, $10
    expect_header_mirror
    wr $9000, $00
    expect_mirror MIR_SINGLE
  .endif

.elseif MAPPER = 78
  ; bits 0-2 the 16 KiB bank at $8000, bits 4-7 the 8 KiB CHR bank, with bus conflicts
  .repeat 8, b
    wbc $8000, b
    expect_prg 2 * b, 2 * b + 1, LAST8 - 1, LAST8
  .endrepeat
  wbc $8000, $F0
  expect_chr_8k 15
  expect_prg 0, 1, LAST8 - 1, LAST8
  wconflict $8000, $F7, $35     ; F7 AND 35: bank 5, CHR 3
  expect_prg 10, 11, LAST8 - 1, LAST8
  expect_chr_8k 3
  ; bit 3: Holy Diver (submapper 3, or four screens in an iNES 1 header) 0 horizontal,
  ; 1 vertical; Cosmo Carrier one screen, page 0 or 1
  .if SUB = 3 .or MIRROR = 8
    wbc $8000, $00
    expect_mirror MIR_H
    wbc $8000, $08
    expect_mirror MIR_V
  .else
    wbc $8000, $00
    expect_mirror MIR_SINGLE
    ppu_wr $2000, $A0
    wbc $8000, $08
    expect_mirror MIR_SINGLE
    ppu_wr $2400, $B0
    wbc $8000, $00
    expect_ppu $2C00, $A0
    wbc $8000, $08
    expect_ppu $2000, $B0
  .endif

.elseif MAPPER = 79
  ; $4100-$5FFF with A8 set: bit 3 picks 32 KiB of PRG, bits 0-2 8 KiB of CHR
  wr $4100, $0D
  expect_prg 4, 5, 6, 7
  expect_chr_8k 5
  wr $5F00, $02
  expect_prg 0, 1, 2, 3
  expect_chr_8k 2
  wr $4000 + $1000 + $200, $0F  ; $5200: A8 clear, ignored
  expect_chr_8k 2
  wr $4300, $07
  expect_chr_8k 7
  expect_header_mirror

.elseif MAPPER = 94
  ; bits 2-4 pick 16 KiB at $8000
  .repeat PRG, b
    wbc $8000, b << 2
    expect_prg 2 * b, 2 * b + 1, LAST8 - 1, LAST8
  .endrepeat
  wconflict $8000, $1C, $0C     ; bank 7 AND bank 3
  expect_prg 6, 7, LAST8 - 1, LAST8
  expect_chr_ram
  expect_header_mirror

.elseif MAPPER = 180
  ; $8000 keeps the first 16 KiB, bits 0-2 pick the 16 KiB at $C000
  .repeat PRG, b
    wbc $8000, b
    expect_prg 0, 1, 2 * b, 2 * b + 1
  .endrepeat
  wconflict $8000, $07, $03
  expect_prg 0, 1, 6, 7
  expect_chr_ram
  expect_header_mirror

.elseif MAPPER = 185 && SUB = 0
  ; an old header: any value with a low nibble other than 0 enables the CHR ROM, but $13
  .macro chr_on v, on
    wbc $8000, v
    ppu_rd $0400
    .if on
      expect_a 1
    .else
      expect_not_a 1
    .endif
  .endmacro
  chr_on $00, 0
  chr_on $01, 1
  chr_on $13, 0
  chr_on $F0, 0
  chr_on $22, 1
  chr_on $03, 1
  expect_chr8 0, 1, 2, 3, 4, 5, 6, 7

.elseif MAPPER = 185
  ; the CHR ROM answers only to the value of the board's diodes, D0-D1 = SUB - 4
  DIODES = SUB - 4
  .repeat 4, v
    wbc $8000, v
    ppu_rd $0400
    .if v = DIODES
      expect_a 1
    .else
      expect_not_a 1
    .endif
  .endrepeat
  wbc $8000, DIODES
  expect_chr8 0, 1, 2, 3, 4, 5, 6, 7
  expect_prg 0, 1, 2, 3

.elseif MAPPER = 144
  ; Color Dreams' bits, but the ROM byte under the write wins: ROM AND (value OR 1), so the
  ; ROM's bit 0 alone decides bit 0
  wbc $8000, $31
  expect_prg32 1
  expect_chr_8k 3
  wconflict $8000, $F2, $F3      ; bit 0 from the ROM: 1
  expect_prg32 3
  expect_chr_8k 15
  wconflict $8000, $31, $20      ; ROM bit 0 = 0, and only bit 5 of the value survives
  expect_prg32 0
  expect_chr_8k 2

.elseif MAPPER = 166 || MAPPER = 167
  .if MAPPER = 167
    FIXED_HI = $20
  .else
    FIXED_HI = 7
  .endif
  expect_prg 0, 1, FIXED_HI * 2, FIXED_HI * 2 + 1
  wr $C000, 5
  expect_prg 10, 11, FIXED_HI * 2, FIXED_HI * 2 + 1
  wr $E000, 3                    ; 5 XOR 3
  expect_prg 12, 13, FIXED_HI * 2, FIXED_HI * 2 + 1
  wr $8000, $10                  ; A19
  expect_prg 76, 77, FIXED_HI * 2, FIXED_HI * 2 + 1
  wr $A000, $10                  ; XORed away again
  expect_prg 12, 13, FIXED_HI * 2, FIXED_HI * 2 + 1
  wr $A000, $14                  ; reverse UNROM: $1F fixed below
  expect_prg 62, 63, 12, 13
  wr $A000, $08                  ; NROM-256 over 16 KiB banks $26 and $27
  .if MAPPER = 167
    expect_prg 78, 79, 76, 77    ; PRG A14 inverted: the halves swap
  .else
    expect_prg 76, 77, 78, 79
  .endif
  expect_mirror MIR_H
  wr $8000, $11
  expect_mirror MIR_V
  wr $6000, $5A
  expect $6000, $5A
  ppu_wr $0000, $A5
  expect_ppu $0000, $A5

.endif
  rts
