; Boards of today's homebrew releases. UNROM 512 (30): bits 0-4 the 16 KiB bank, bits 5-6 the
; 8 KiB CHR RAM page of 32 KiB, bit 7 the page of the one-screen board (four-screen flag in
; the header); bus conflicts unless it is the self-flashing board (battery flag), which takes
; the register only at $C000-$FFFF. GTROM (111): one register at $5000 and $7000, 32 KiB PRG,
; two CHR RAM pages and two pages of four-screen nametable RAM. Action 53 (28): a register
; select at $5000, the CHR page, the inner bank, the mode (mirroring, 32 KiB or UNROM-like
; banks, the game's size) and the outer bank. Sealie's RET-CUFROM (29): a 16 KiB bank and a
; CHR RAM page from one register. The NSF board (31): eight 4 KiB PRG slots set at $5FF8-$5FFF.
;
;@ unrom_512        unrom-512  MAPPER=30 PRG=32 CHR=0 MIRROR=1
;@ unrom_512_single unrom-512  MAPPER=30 PRG=16 CHR=0 MIRROR=8
;@ unrom_512_flash  unrom-512  MAPPER=30 PRG=32 CHR=0 MIRROR=1 BATTERY=1
;@ gtrom            gtrom      MAPPER=111 PRG=32 CHR=0
;@ action_53        action-53  MAPPER=28 PRG=32 CHR=0
;@ sealie_29        sealie-29  MAPPER=29 PRG=8 CHR=0 MIRROR=1 WRAM
;@ nsf_31           nsf-31     MAPPER=31 PRG=64 CHR=0

.include "cart.inc"

LAST8 = PRG * 2 - 1

.segment "CODE"
run_test:
.if MAPPER = 30
  wbc $C000, $20 | 5
  expect_prg 10, 11, LAST8 - 1, LAST8
  ppu_wr $0000, $31
  wbc $C000, $40 | 5
  ppu_wr $0000, $32
  ppu_wr $1FFF, $3F
  wbc $C000, $20 | 5
  expect_ppu $0000, $31
  wbc $C000, $40 | 5
  expect_ppu $0000, $32
  expect_ppu $1FFF, $3F
  wbc $C000, $1F
  expect_bank $8000, 62 .mod (PRG * 2)
  ; the ROM byte under the write
  wconflict $C000, $07, $03
  .if BATTERY
    expect_bank $8000, 14
    wbc $8000, 2                 ; flash commands, not the register
    expect_bank $8000, 14
  .else
    expect_bank $8000, 6
    wbc $8000, 2
    expect_bank $8000, 4
  .endif
  .if MIRROR = 8
    wbc $C000, 0
    ppu_wr $2000, $A0
    wbc $C000, $80
    expect_mirror MIR_SINGLE
    ppu_wr $2000, $A1
    wbc $C000, 0
    expect_ppu $2000, $A0
    wbc $C000, $80
    expect_ppu $2000, $A1
  .else
    wbc $C000, $80
    expect_mirror MIR_V
  .endif

.elseif MAPPER = 111
  wr $5000, $03
  expect_prg32 3
  wr $7000, $05
  expect_prg32 5
  wr $6000, $02                  ; not a register
  expect_prg32 5
  ; CHR RAM pages (bit 4)
  wr $5000, $00
  ppu_wr $0000, $40
  ppu_wr $1FFF, $41
  wr $5000, $10
  ppu_wr $0000, $50
  expect_ppu $0000, $50
  wr $5000, $00
  expect_ppu $0000, $40
  expect_ppu $1FFF, $41
  ; four screens of RAM, two pages of them (bit 5)
  expect_mirror MIR_FOUR
  wr $5000, $20
  ppu_wr $2000, $77
  ppu_wr $2C00, $7C
  expect_ppu $2000, $77
  wr $5000, $00
  expect_ppu $2000, $10
  expect_ppu $2C00, $13
  expect_ppu $0000, $40
  wr $5000, $20
  expect_ppu $2C00, $7C

.elseif MAPPER = 28
  expect_prg32 PRG / 2 - 1       ; power-on: the menu in the last 32 KiB
  ; one-screen: a write to register $00 or $01 also gives the page (bit 4)
  wr $5000, $00
  wr $8000, $00
  ppu_wr $2000, $B0
  wr $8000, $10
  ppu_wr $2000, $B1
  expect_mirror MIR_SINGLE       ; leaves $13 in page 1
  wr $8000, $00
  expect_ppu $2000, $B0
  wr $8000, $10
  expect_ppu $2000, $13
  ; CHR RAM pages
  wr $8000, $01
  ppu_wr $0000, $C1
  wr $8000, $02
  ppu_wr $0000, $C2
  wr $8000, $01
  expect_ppu $0000, $C1
  ; 32 KiB game: the outer bank alone
  wr $5000, $81
  wr $8000, 3
  expect_prg32 3
  ; vertical, UNROM with $C000 fixed, 128 KiB game
  wr $5000, $80
  wr $8000, $2E
  expect_mirror MIR_V
  wr $5000, $01
  wr $8000, 2
  expect_prg 4, 5, 14, 15
  wr $5000, $81
  wr $8000, 7
  expect_prg 20, 21, 30, 31
  ; $8000 fixed instead
  wr $5000, $80
  wr $8000, $2A
  expect_prg 28, 29, 20, 21
  ; horizontal, 32 KiB banks in a 64 KiB game: the inner bank's low bit
  wr $8000, $13
  expect_prg 24, 25, 26, 27
  expect_mirror MIR_H
  wr $5000, $01
  wr $8000, $11                  ; bit 4: no page outside one-screen
  expect_prg 28, 29, 30, 31
  expect_mirror MIR_H
  ; no bus conflicts (the PRG ROM is off during writes): in 32 KiB mode $FF written over a
  ; ROM $00 selects the last 32 KiB (the outer bank wraps), $00 over $FF the first
  wr $5000, $80
  wr $8000, $00
  wr $5000, $81
  wconflict $8000, $FF, $00
  expect_prg32 PRG / 2 - 1
  wconflict $8000, $00, $FF
  expect_prg32 0

.elseif MAPPER = 29
  wr $8000, (5 << 2) | 2
  expect_prg 10, 11, LAST8 - 1, LAST8
  ppu_wr $0000, $52
  wr $8000, (5 << 2) | 3
  ppu_wr $0000, $53
  wr $8000, (1 << 2) | 2
  expect_ppu $0000, $52
  expect_prg 2, 3, LAST8 - 1, LAST8
  wr $6000, $5A
  expect $6000, $5A

.elseif MAPPER = 31
  ; 4 KiB banks: bank b is a half of 8 KiB bank b / 2, whose tag only the first half shows
  ; (power-on put the last bank at $F000, or nothing here would run)
  wr $5FF8, 6                    ; $8000: 4 KiB bank 6 = first half of 8 KiB bank 3
  wr $5FF9, 3                    ; $9000: second half of bank 1
  expect_bank $8000, 3
  wr $5FFA, 40
  wr $5FFB, 41
  expect_bank $A000, 20
  wr $5002, 10                   ; A0-A2 = 2: the $A000 slot again
  expect_bank $A000, 5
  ; $E000: banks 2 and 3 (the tag sits at the start of each 8 KiB)
  wr $5FFE, 2
  expect_bank $E000, 1
  wr $5FFE, LAST8 * 2
  expect_bank $E000, LAST8
.endif
  rts
