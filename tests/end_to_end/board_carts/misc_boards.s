; Boards that fit no other family.
; MMC1A (155): the MMC1 serial port and banks, the RAM staying on with PRG bank bit 4 set, and
; bit 3 then giving the fixed 16 KiB bank's A17 in both 16 KiB modes, against the MMC1B
; fixed banks when bit 4 is clear.
; Tengen 800037 (158): the RAMBO-1 banks, each nametable quarter's page from bit 7 of the
; 1 KiB CHR bank at its pattern address in the 2 KiB, 1 KiB and swapped CHR modes, $A000 not
; wired, and the CPU-cycle interrupt to the cycle.
; VRC1 on the Vs. System (151): the VRC1 banks with the four-screen wiring kept over $9000.
; Zemina (190): the 16 KiB bank at $8000 from D2-D0 and A14 of the write, the first bank fixed
; at $C000, $E000-$FFFF not decoded, the four 2 KiB CHR banks and their mirrors, the RAM and
; the header's mirroring.
; Racermate (168): the 16 KiB PRG bank and the 4 KiB CHR RAM bank at $1000 from one write,
; all sixteen CHR RAM banks apart, $0000 on the first, no register at $C000-$FFFF, and the
; vertical wiring over a horizontal header.
; Fukutake Study Box (186): the PRG bank at $8000 and the first bank fixed at $C000, the four
; RAM banks at $6000, the registers' mirrors, the 3 KiB RAM at $4400 and the fixed reads.
; K-3046 (336): the inner and outer UNROM banks over the whole latch range, the mirroring bit
; of each submapper, and submapper 1's bus conflicts with the ROM winning on D3.
; HP-898F (319): NROM-128 and NROM-256 banks from the scattered PRG bits, the CHR bank, A2
; picking the register, the mirroring and the solder pad read.
; Caltron 9-in-1 (389): the three address latches, NROM-256 and UNROM-064 banks, the outer and
; inner CHR bits and the mirroring.
; NewStar (293): the two overlapping registers written apart and together, the four PRG modes,
; the scattered outer bank bits, the mirroring and $E000-$FFFF decoding nothing.
; Whirlwind Manu LH51 (309): the 8 KiB bank at $8000 and the last three fixed, the mirroring
; register at $E000-$FFFF only, and the RAM.
; T-262 (265): the outer bank from four address bits, UNROM, NROM-128 and NROM-256, the
; mirroring, and the lock freezing the address part while the data part still banks.
; GG1 8157 (301): the inner bank, both outer bank fields, the three $C000 choices and the
; mirroring, all from the address.
; J-2282 (402): NROM-128 and NROM-256 from the address, the mirroring, the CHR RAM write
; protection from power-on, and $6000-$7FFF showing the $E000 bank or open bus.
;
;@ mmc1a          mmc1a          MAPPER=155 PRG=16 CHR=16 WRAM
;@ tengen_800037  tengen-800037  MAPPER=158 PRG=16 CHR=32
;@ vrc1_vs        vrc1           MAPPER=151 PRG=8 CHR=16 MIRROR=8
;@ zemina_190     zemina-190     MAPPER=190 PRG=16 CHR=16 MIRROR=1 WRAM
;@ racermate_168  racermate-168  MAPPER=168 PRG=4 CHR=0
;@ fukutake_186   fukutake-186   MAPPER=186 PRG=16 CHR=0
;@ k3046          bmc-k3046      MAPPER=336 PRG=64 CHR=0 NES2
;@ k3046_conflict bmc-k3046      MAPPER=336 SUB=1 PRG=64 CHR=0
;@ yh4109         bmc-k3046      MAPPER=336 SUB=2 PRG=64 CHR=0
;@ hp898f         bmc-hp898f     MAPPER=319 PRG=8 CHR=16 NES2
;@ caltron_9in1   caltron-389    MAPPER=389 PRG=32 CHR=16 NES2
;@ newstar        newstar-293    MAPPER=293 PRG=64 CHR=0 NES2
;@ lh51           whirlwind-309  MAPPER=309 PRG=8 CHR=0 NES2 WRAM
;@ t262           bmc-t262       MAPPER=265 PRG=128 CHR=0 NES2
;@ gg1_8157       bmc-8157       MAPPER=301 PRG=64 CHR=0 NES2
;@ j2282          bmc-j2282      MAPPER=402 PRG=32 CHR=0 NES2

.include "cart.inc"

LAST8 = PRG * 2 - 1

; Nametable RAM bytes written at $2000/$2400/$2800/$2C00 in turn by expect_mirror: reads the
; first byte of each quarter.
.macro expect_quarters q0, q1, q2, q3
  expect_ppu $2000, q0
  expect_ppu $2400, q1
  expect_ppu $2800, q2
  expect_ppu $2C00, q3
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 155
  ; Five writes, bit 0 first; the fifth one's address picks the register.
  .macro mmc1 reg, value
    lda #value
    sta reg
    lsr a
    sta reg
    lsr a
    sta reg
    lsr a
    sta reg
    lsr a
    sta reg
  .endmacro
  expect_bank $C000, LAST8 - 1   ; power-on: PRG mode 3, the last 16 KiB at $C000
  expect_bank $E000, LAST8
  mmc1 $8000, $0F                ; horizontal, mode 3, 8 KiB CHR
  mmc1 $E000, $03                ; bit 4 clear: $C000 fixed to bank 15
  expect_prg 6, 7, 30, 31
  mmc1 $E000, $13                ; bit 4 set, bit 3 clear: the fixed bank is 7
  expect_prg 6, 7, 14, 15
  mmc1 $E000, $1B                ; bit 3 set: 11 and 15
  expect_prg 22, 23, 30, 31
  mmc1 $E000, $0B
  expect_prg 22, 23, 30, 31
  ; the RAM stays on with bit 4 set
  mmc1 $E000, $12
  wr $6000, $A5
  wr $7FFF, $5A
  expect $6000, $A5
  expect $7FFF, $5A
  expect_prg 4, 5, 14, 15
  ; mode 2: $8000 fixed, to bank 0, or with bit 4 set to bank 8 when bit 3 is set
  mmc1 $8000, $0B
  mmc1 $E000, $0A
  expect_prg 0, 1, 20, 21
  mmc1 $E000, $1A
  expect_prg 16, 17, 20, 21
  mmc1 $E000, $12
  expect_prg 0, 1, 4, 5
  ; 32 KiB mode ignores the low bit, whatever bit 4 says
  mmc1 $8000, $03
  mmc1 $E000, $15
  expect_prg32 2
  mmc1 $E000, $0D
  expect_prg32 6
  expect $6000, $A5
  ; CHR: 8 KiB (chr0 without its low bit), then 4 KiB
  mmc1 $A000, $05
  mmc1 $C000, $09
  expect_chr8 16, 17, 18, 19, 20, 21, 22, 23
  mmc1 $8000, $13
  expect_chr8 20, 21, 22, 23, 36, 37, 38, 39
  ; mirroring
  expect_mirror MIR_H
  mmc1 $8000, $12
  expect_mirror MIR_V
  mmc1 $8000, $10
  expect_mirror MIR_SINGLE
  expect_quarters $13, $13, $13, $13
  mmc1 $8000, $11
  expect_mirror MIR_SINGLE
  mmc1 $8000, $10
  expect_quarters $13, $13, $13, $13
  ppu_wr $2000, $44
  mmc1 $8000, $11                ; the other page still holds its own byte
  expect_quarters $13, $13, $13, $13
  mmc1 $8000, $10
  expect_quarters $44, $44, $44, $44
  ; a reset write returns to PRG mode 3 with the bank register kept
  mmc1 $8000, $02
  mmc1 $E000, $14
  expect_prg32 2
  wr $8000, $80
  expect_prg 8, 9, 14, 15
  rts

.elseif MAPPER = 158
  .macro bank r, v, mode
    wr $8000, (r) | (mode)
    wr $8001, v
  .endmacro
  expect_bank $E000, LAST8
  bank 6, 3, 0
  bank 7, 9, 0
  bank 15, 22, 0
  expect_prg 3, 9, 22, LAST8
  wr $8000, $40
  expect_prg 22, 9, 3, LAST8
  wr $8000, 0

  ; K=0: R0 (quarters 0 and 1) on page 1, R1 (quarters 2 and 3) on page 0
  bank 2, 10, 0
  bank 3, 11, 0
  bank 4, 12, 0
  bank 5, 13, 0
  bank 8, $80, 0
  bank 9, $00, 0
  bank 1, $00, 0
  bank 0, $84, 0
  expect_chr8 $84, $85, 0, 1, 10, 11, 12, 13
  expect_mirror MIR_H
  expect_quarters $11, $11, $13, $13
  bank 1, $82, 0                 ; both on page 1
  bank 0, $04, 0                 ; and R0 now on page 0
  expect_quarters $13, $13, $11, $11
  ; the mirroring register is not wired
  wr $A000, 0
  expect_quarters $13, $13, $11, $11
  wr $A000, 1
  expect_quarters $13, $13, $11, $11
  ; K=1: R0, R8, R1, R9 give one quarter each
  bank 0, $80, $20
  bank 8, $00, $20
  bank 1, $81, $20
  bank 9, $01, $20
  expect_chr8 $80, $00, $81, $01, 10, 11, 12, 13
  expect_mirror MIR_V
  ; C=1: the banks at $0000-$0FFF are R2-R5
  bank 3, $8B, $A0
  bank 5, $8D, $A0
  expect_chr8 10, $8B, 12, $8D, $80, $00, $81, $01
  expect_mirror MIR_V
  bank 2, $8A, $A0
  bank 4, $8C, $A0
  expect_mirror MIR_SINGLE
  wr $8000, $20                  ; back to R0, R8, R1, R9: pages 1, 0, 1, 0
  expect_quarters $13, $12, $13, $12
  wr $8000, 0

  ; the CPU-cycle interrupt, as on the RAMBO-1: (latch + 2) * 4 + 1 cycles after $C001
  .macro ack_irq
    wr $E000, 0
  .endmacro
  .macro cycle_irq_30
    wr $E000, 0
    wr $C000, 30
    wr $E001, 0
    wr $C001, 1
  .endmacro
  expect_irq_at cycle_irq_30, 32 * 4 + 1
  wr $E000, 0
  rts

.elseif MAPPER = 151
  wr $8000, 3
  wr $A000, 7
  wr $C000, 12
  expect_prg 3, 7, 12, LAST8
  wr $E000, 5
  wr $F000, 9
  wr $9000, $00
  expect_chr8 20, 21, 22, 23, 36, 37, 38, 39
  expect_mirror MIR_FOUR
  wr $9000, $07
  expect_chr8 84, 85, 86, 87, 100, 101, 102, 103
  expect_mirror MIR_FOUR
  wr $9000, $04                  ; bit 1 clear: the first bank loses its bit 4
  expect_chr8 20, 21, 22, 23, 100, 101, 102, 103
  wr $E000, $1F                  ; only four bits reach the low part
  expect_chr8 60, 61, 62, 63, 100, 101, 102, 103
  rts
.elseif MAPPER = 190
  expect_prg 0, 1, 0, 1
  wr $8000, 5
  expect_prg 10, 11, 0, 1
  wr $C000, 5                    ; A14 set: bank 8 + 5
  expect_prg 26, 27, 0, 1
  wr $9FFF, $FA                  ; only D2-D0
  expect_prg 4, 5, 0, 1
  wr $DFFF, $0F
  expect_prg 30, 31, 0, 1
  wr $E000, 3                    ; not decoded
  wr $F000, 1
  expect_prg 30, 31, 0, 1
  wr $A000, 10
  wr $A001, 11
  wr $A002, 40
  wr $A003, 63
  expect_chr8 20, 21, 22, 23, 80, 81, 126, 127
  wr $BFFC, 5                    ; A1-A0 pick the bank
  wr $A006, 7
  expect_chr8 10, 11, 22, 23, 14, 15, 126, 127
  expect_prg 30, 31, 0, 1        ; CHR writes leave the PRG bank
  wr $6000, $A5
  wr $7FFF, $5A
  expect $6000, $A5
  expect $7FFF, $5A
  expect_mirror MIR_V
  rts
.elseif MAPPER = 168
  expect_prg 0, 1, 6, 7
  wr $8000, $C5                  ; PRG 3, CHR 5
  expect_prg 6, 7, 6, 7
  wr $BFFF, $40
  expect_prg 2, 3, 6, 7
  ; a mark in each CHR RAM bank through $1000, then read back out of order
  .repeat 16, b
    wr $8000, b
    ppu_wr $1000, $20 + b
  .endrepeat
  expect_ppu $0000, $20          ; $0000 shows the first bank
  wr $8000, 5
  expect_ppu $1000, $25
  wr $8000, 15
  expect_ppu $1000, $2F
  wr $8000, $48                  ; PRG 1, CHR 8
  expect_ppu $1000, $28
  expect_ppu $0000, $20
  expect_prg 2, 3, 6, 7
  wr $C000, $00                  ; nothing banks at $C000-$FFFF
  wr $F080, $FF
  expect_prg 2, 3, 6, 7
  expect_ppu $1000, $28
  expect_mirror MIR_V
  rts

.elseif MAPPER = 186
  expect_prg 0, 1, 0, 1
  wr $4201, 5
  expect_prg 10, 11, 0, 1
  wr $4205, 9                    ; A1-A0 decode the register
  expect_prg 18, 19, 0, 1
  wr $43FD, $F3                  ; the bank is four bits
  expect_prg 6, 7, 0, 1
  wr $4202, 0                    ; $4202 and $4203 bank nothing
  wr $4203, 0
  expect_prg 6, 7, 0, 1
  .repeat 4, b
    wr $4200, b << 6
    wr $6000, $30 + b
    wr $7FFF, $40 + b
  .endrepeat
  wr $4200, $00
  expect $6000, $30
  expect $7FFF, $40
  wr $4204, $80
  expect $6000, $32
  wr $4200, $FF                  ; only bits 7-6
  expect $6000, $33
  expect $7FFF, $43
  wr $4200, $40
  expect $6000, $31
  wr $4400, $11
  wr $4FFF, $22
  expect $4400, $11
  expect $4FFF, $22
  expect $6000, $31
  expect $4200, $00
  expect $4201, $00
  expect $4202, $40
  expect $4203, $00
  expect $4204, $FF
  expect $43FF, $FF
  expect_prg 6, 7, 0, 1
  rts
.elseif MAPPER = 336
  .if SUB = 2
    MIR_BIT = $08
  .else
    MIR_BIT = $20
  .endif
  ; the mirroring that a latch value gives
  .macro expect_latch_mirror v
    .if ((v) & MIR_BIT) <> 0
      expect_mirror MIR_H
    .else
      expect_mirror MIR_V
    .endif
  .endmacro
  expect_prg 0, 1, 14, 15
  expect_mirror MIR_V
  .if SUB = 1
    wconflict $8000, $0F, $05    ; D2-D0 ANDed, D3 from the ROM
    expect_prg 10, 11, 14, 15
    wconflict $8000, $00, $08
    expect_prg 16, 17, 30, 31
    wconflict $A000, $2F, $2F
    expect_prg 94, 95, 94, 95
  .endif
  wbc $8000, $05
  expect_prg 10, 11, 14, 15
  wbc $C000, $0A                 ; outer 1, inner 2
  expect_prg 20, 21, 30, 31
  expect_latch_mirror $0A
  wbc $FFFF, $3F
  expect_prg 126, 127, 126, 127
  expect_latch_mirror $3F
  wbc $8000, $23                 ; outer 4, inner 3
  expect_prg 70, 71, 78, 79
  expect_latch_mirror $23
  wbc $A000, $C1                 ; D7-D6 are not latched
  expect_prg 2, 3, 14, 15
  expect_latch_mirror $C1
  rts
.elseif MAPPER = 319
  expect_prg 0, 1, 0, 1
  expect_chr_8k 0
  expect_mirror MIR_H
  wr $6004, $08                  ; PRG A15
  expect_prg 4, 5, 4, 5
  wr $6004, $30                  ; PRG A14 and A16
  expect_prg 10, 11, 10, 11
  wr $6004, $48                  ; NROM-256: A14 from the CPU
  expect_prg 4, 5, 6, 7
  wr $6004, $78
  expect_prg 12, 13, 14, 15
  expect_mirror MIR_H
  wr $6004, $80
  expect_prg 0, 1, 0, 1
  expect_mirror MIR_V
  wr $6000, $50
  expect_chr_8k 5
  wr $6000, $FF                  ; only D7-D4
  expect_chr_8k 15
  wr $7FFB, $30                  ; A2 clear: the CHR register
  expect_chr_8k 3
  expect_prg 0, 1, 0, 1
  wr $600C, $10                  ; A2 set: the PRG register
  expect_prg 8, 9, 8, 9
  expect_chr_8k 3
  expect_mirror MIR_H
  expect $5FF0, $00              ; the pad open
  rts

.elseif MAPPER = 389
  expect_prg32 0
  expect_chr_8k 0
  expect_mirror MIR_V
  wr $8000 + (5 << 3) + 1, 0     ; outer 5, horizontal
  expect_prg32 5
  expect_mirror MIR_H
  wr $A00E, $FF                  ; inner: PRG 3 (unused in NROM-256), CHR 2
  expect_prg32 5
  expect_chr_8k 2
  wr $9000 + (3 << 3) + 2, 0     ; CHR outer 3, UNROM-064
  expect_chr_8k 14
  expect_prg 22, 23, 22, 23
  wr $A004, 0                    ; PRG 1, CHR 0
  expect_prg 18, 19, 22, 23
  expect_chr_8k 12
  wr $8000 + (14 << 3) + 1, 0    ; outer 14: the UNROM unit at 16 KiB bank 28
  expect_prg 58, 59, 62, 63
  wr $FFF7, 0                    ; inner PRG 1, CHR 3, from anywhere in $A000-$FFFF
  expect_prg 58, 59, 62, 63
  expect_chr_8k 15
  wr $9000, 0                    ; NROM-256 again
  expect_prg32 14
  expect_chr_8k 3
  wr $8000 + (15 << 3), 0
  expect_prg32 15
  expect_mirror MIR_V
  rts
.elseif MAPPER = 293
  expect_prg 0, 1, 14, 15
  expect_mirror MIR_V
  wbc $C000, $03                 ; the first register only
  expect_prg 6, 7, 14, 15
  wbc $A000, $90                 ; the second only: outer 1, horizontal
  expect_prg 22, 23, 30, 31
  expect_mirror MIR_H
  wbc $8000, $05                 ; both: inner 5, outer 4 from D0
  expect_prg 74, 75, 78, 79
  expect_mirror MIR_V
  wbc $A000, $41                 ; mode 1: the inner bank's low bit cleared
  expect_prg 72, 73, 78, 79
  wbc $C000, $0D                 ; mode 3: NROM-256
  expect_prg 72, 73, 74, 75
  wbc $A000, $21                 ; mode 2: NROM-128, outer 6
  expect_prg 106, 107, 106, 107
  wbc $E000, $00                 ; no register at $E000-$FFFF
  expect_prg 106, 107, 106, 107
  rts
.elseif MAPPER = 309
  expect_prg 0, 13, 14, 15
  expect_mirror MIR_V
  wbc $8000, 9
  expect_prg 9, 13, 14, 15
  wbc $9FFF, $F4                 ; four bits
  expect_prg 4, 13, 14, 15
  wbc $A000, 2                   ; nothing at $A000-$DFFF
  wbc $C000, 8
  expect_prg 4, 13, 14, 15
  expect_mirror MIR_V
  wbc $E000, $08
  expect_mirror MIR_H
  expect_prg 4, 13, 14, 15
  wbc $FFFF, $F7
  expect_mirror MIR_V
  wr $6000, $A5
  wr $7FFF, $5A
  expect $6000, $A5
  expect $7FFF, $5A
  rts
.elseif MAPPER = 265
  expect_prg 0, 1, 14, 15
  expect_mirror MIR_V
  wr $8000 + $0300 + $60, 3      ; outer 15, UNROM, inner 3
  expect_prg 246, 247, 254, 255
  wr $8000 + $0100 + $20 + $02, 5  ; outer 5, horizontal
  expect_prg 90, 91, 94, 95
  expect_mirror MIR_H
  wr $8000 + $80 + $40, 6        ; outer 2, NROM-128
  expect_prg 44, 45, 44, 45
  expect_mirror MIR_V
  wr $8000 + $80 + $01, 6        ; NROM-256
  expect_prg 12, 13, 14, 15
  wr $8081, 3
  expect_prg 4, 5, 6, 7
  wr $A000 + $0200 + $02, 1      ; A13: lock on outer 8, UNROM, horizontal
  expect_prg 130, 131, 142, 143
  wr $8080, 4                    ; the address part stays, the inner bank follows
  expect_prg 136, 137, 142, 143
  expect_mirror MIR_H
  wr $8000, 0
  expect_prg 128, 129, 142, 143
  rts
.elseif MAPPER = 301
  expect_prg 0, 1, 0, 1
  expect_mirror MIR_V
  wr $8000 + (5 << 2), 0         ; inner 5, $C000 on inner 0
  expect_prg 10, 11, 0, 1
  wr $8000 + $80 + (3 << 2) + $20, 0  ; outer 1, NROM-128
  expect_prg 22, 23, 22, 23
  wr $8000 + $200 + (2 << 2) + $40 + $02, 0  ; outer 2, UNROM, horizontal
  expect_prg 36, 37, 46, 47
  expect_mirror MIR_H
  wr $8000 + $200 + $100 + $80 + $60 + (1 << 2), 0  ; outer 7, the other UNROM value
  expect_prg 114, 115, 126, 127
  expect_mirror MIR_V
  wr $8000 + $100 + (4 << 2), 0  ; outer 4 from A8 alone
  expect_prg 72, 73, 64, 65
  rts
.elseif MAPPER = 402
  expect_prg32 0
  expect_mirror MIR_V
  expect $6000, $60              ; open bus
  ppu_wr $0000, $55              ; write-protected from power-on
  expect_ppu $0000, $00
  wr $8000 + $40 + (5 << 1) + 1, 0  ; NROM-128, 16 KiB bank 11
  expect_prg 22, 23, 22, 23
  wr $8000 + (7 << 1), 0         ; NROM-256, 32 KiB bank 7
  expect_prg32 7
  wr $8000 + $800 + $400 + $80 + (3 << 1), 0  ; $6000 on, CHR RAM writable, horizontal
  expect_prg32 3
  expect_bank $6000, 15
  expect_mirror MIR_H
  ppu_wr $0000, $55
  expect_ppu $0000, $55
  wr $8000 + $800 + $40 + (2 << 1), 0  ; NROM-128 bank 4, protected again
  expect_prg 8, 9, 8, 9
  expect_bank $6000, 9
  ppu_wr $0000, $AA
  expect_ppu $0000, $55
  expect_mirror MIR_V
  wr $8000, 0
  expect $7FFF, $7F              ; open bus again
  rts
.endif
