; MMC3 boards with a register of their own. NES-QJ (47): an outer register at $6000 (taken
; only while the MMC3 opens its RAM for writing) whose bit 0 picks the 128 KiB half of PRG and
; CHR. TXC (189): the two nibbles of a byte written to $4120-$7FFF, ORed, are the 32 KiB PRG
; bank. Nitra (250): the MMC3 register is chosen by A14, A13 and A10 of the address, and the
; address's low byte is the data. Jncota KT-008 (224): bit 2 at $5000 picks the 512 KiB half
; the MMC3 banks PRG in. JC-016-2 (205): a block register at $6000-$7FFF; the first two
; blocks are 256 KiB of PRG and CHR, the last two 128 KiB. Kasheng A98402 (187): an NROM
; register at $5000 over the MMC3's PRG banks, PPU A12 as CHR A18. Kasheng H2288 (123): the
; $8000 index scrambled, an NROM register at $5800 with its bank bits scrambled. Kasheng 197:
; the CHR lines moved up one, 4 KiB and 2 KiB banks, MMC3 A11 held low or (submapper 1) high.
;
; PAL-ZZ (37): an outer register at $6000 whose bit 2 is A17 and whose bits 1-0 may force
; PRG A16. Super HIK 4-in-1 (49): a block register at $6000 with a 32 KiB mode. GA23C (45):
; four outer registers written in turn at $6000, OR and AND values, a lock, RAM underneath.
;
; Super Big 7-in-1 (44): the game block in bits 2-0 of $A001. Realtec 8213 (52): an outer
; register at $6000 with A17 taken from the MMC3 or the register, and a lock. Kasheng SFC-02B
; (115): an NROM register at $6000 with PRG A18, CHR A18 at $6001, the solder pad at $6002.
;
;@ bmc_44        bmc-44      MAPPER=44 PRG=64 CHR=128
;@ bmc_52        bmc-52      MAPPER=52 PRG=64 CHR=128
;@ kasheng_115   kasheng-115 MAPPER=115 PRG=32 CHR=64
;@ mmc3_37       mmc3-37     MAPPER=37 PRG=16 CHR=32
;@ bmc_49        bmc-49      MAPPER=49 PRG=32 CHR=64
;@ bmc_45        bmc-45      MAPPER=45 PRG=64 CHR=64
;@ kasheng_187   kasheng-187 MAPPER=187 PRG=16 CHR=64
;@ kasheng_123   kasheng-123 MAPPER=123 PRG=16 CHR=32
;@ kasheng_197   kasheng-197 MAPPER=197 PRG=16 CHR=64
;@ kasheng_197_1 kasheng-197 MAPPER=197 SUB=1 PRG=16 CHR=64
;@ bmc_205    bmc-205    MAPPER=205 PRG=32 CHR=64
;@ mmc3_47    mmc3-47    MAPPER=47 PRG=16 CHR=32
;@ txc_189    txc-189    MAPPER=189 PRG=8 CHR=32
;@ nitra_250  nitra-250  MAPPER=250 PRG=16 CHR=16 WRAM
;@ jncota_224 jncota-224 MAPPER=224 PRG=64 CHR=16 WRAM

.include "cart.inc"

LAST8 = PRG * 2 - 1

.macro bank r, v, mode
  wr $8000, (r) | (mode)
  wr $8001, v
.endmacro

; Nitra: MMC3 register `reg` ($8000, $8001, ... $E001) gets `v`.
.macro m250 reg, v
  .local target
  target = ((reg) & $E000) | (((reg) & 1) << 10) | (v)
  lda #$FF                       ; the data lines do not count
  sta target
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 47
  bank 6, 3, 0
  bank 7, 9, 0
  expect_prg 3, 9, 14, 15
  bank 0, 4, 0
  bank 2, 100, 0
  expect_ppu $0000, 4
  expect_ppu $1000, 100
  wr $A001, $80                  ; RAM on and writable: the outer register takes writes
  wr $6000, 1
  expect_prg 19, 25, 30, 31
  expect_ppu $0000, 132
  expect_ppu $0400, 133
  expect_ppu $1000, 228
  wr $A001, $C0                  ; write-protected
  wr $6000, 0
  expect_bank $8000, 19
  wr $A001, $00                  ; off
  wr $7FFF, 0
  expect_bank $8000, 19
  wr $A001, $80
  wr $7FFF, 0
  expect_prg 3, 9, 14, 15
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 189
  wr $4120, $21
  expect_prg32 3
  wr $7FFF, $10
  expect_prg32 1
  wr $6000, $02
  expect_prg32 2
  wr $4100, $03                  ; below the register
  bank 6, 5, 0                   ; the MMC3's PRG banks drive nothing
  expect_prg32 2
  bank 0, 6, 0
  bank 5, 200, 0
  expect_ppu $0000, 6
  expect_ppu $0400, 7
  expect_ppu $1C00, 200
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 224
  bank 6, 3, 0
  bank 7, 9, 0
  expect_prg 3, 9, 62, 63        ; power-on: the first half
  wr $5000, $04
  expect_prg 67, 73, 126, 127
  wr $5001, $00                  ; not the register
  expect_bank $8000, 67
  bank 6, 20, 0
  expect_bank $8000, 84
  wr $5000, $00
  expect_prg 20, 9, 62, 63
  bank 0, 6, 0
  expect_ppu $0000, 6
  wr $A000, 1
  expect_mirror MIR_H
  wr $A001, $80
  wr $6000, $5A
  expect $6000, $5A
.elseif MAPPER = 205
  ; both bytes of the 1 KiB CHR tag at `addr`
  .macro expect_chr1k addr, b
    expect_ppu addr, <(b)
    expect_ppu addr + 1, >(b)
  .endmacro
  bank 6, $25, 0
  bank 7, $3A, 0
  bank 0, $44, 0
  bank 2, $1B, 0
  expect_prg $05, $1A, $1E, $1F  ; block 0: the MMC3's low 5 PRG bits, 8 CHR bits
  expect_chr1k $0000, $44
  expect_chr1k $0400, $45
  expect_chr1k $1000, $1B
  wr $6000, 1                    ; block 1: A17 held high
  expect_prg $15, $1A, $1E, $1F
  expect_chr1k $0000, $C4
  expect_chr1k $1000, $9B
  wr $7FFF, $FE                  ; block 2 (bits 1-0 only), at the register's last address
  expect_prg $25, $2A, $2E, $2F
  expect_chr1k $0000, $144
  expect_chr1k $1000, $11B
  wr $6123, 3
  expect_prg $35, $3A, $3E, $3F
  expect_chr1k $0400, $1C5
  expect_chr1k $1000, $19B
  bank 6, $03, $40               ; PRG mode 1 swaps $8000 and $C000 inside the block
  expect_prg $3E, $3A, $33, $3F
  wr $A000, 1
  expect_mirror MIR_H
  wr $A000, 0
  expect_mirror MIR_V
.elseif MAPPER = 187
  .macro expect_chr1k addr, b
    expect_ppu addr, <(b)
    expect_ppu addr + 1, >(b)
  .endmacro
  bank 6, 3, 0
  bank 7, 9, 0
  expect_prg 3, 9, 30, 31
  bank 0, $24, 0
  bank 2, $10, 0
  expect_chr1k $0000, $24
  expect_chr1k $0400, $25
  expect_chr1k $1000, $110       ; PPU A12 picks the second 256 KiB
  bank 0, $24, $80               ; the MMC3's A12 inversion moves the banks, not A18
  expect_chr1k $0000, $10
  expect_chr1k $1000, $124
  wr $5000, $80 | (5 << 1)       ; NROM-128, 16 KiB bank 5
  expect_prg 10, 11, 10, 11
  wr $5000, $A0 | (5 << 1)       ; NROM-256: bank 4 and 5
  expect_prg 8, 9, 10, 11
  wr $5001, 0                    ; odd: not the register
  expect_prg 8, 9, 10, 11
  wr $5000, $20 | (5 << 1)       ; bit 7 clear: the MMC3's banks
  expect_prg 3, 9, 30, 31
  lda $5000
  and #$80
  expect_a $80
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 123
  .macro b123 index, v
    wr $8000, index
    wr $8001, v
  .endmacro
  b123 4, 3                      ; index 4 is R6
  b123 5, 9                      ; 5 is R7
  expect_prg 3, 9, 30, 31
  b123 0, $24                    ; 0 is R0
  b123 2, $26                    ; 2 is R1
  b123 6, $10                    ; 6 is R2
  b123 1, $11                    ; 1 is R3
  b123 7, $12                    ; 7 is R4
  b123 3, $13                    ; 3 is R5
  expect_chr8 $24, $25, $26, $27, $10, $11, $12, $13
  wr $8000, $44                  ; bits 7-6 pass: PRG mode 1
  wr $8001, 5
  expect_prg 30, 9, 5, 31
  wr $5800, $45                  ; bank 5 = bits 2 and 0, NROM-128
  expect_prg 10, 11, 10, 11
  wr $5800, $56                  ; bank 6 = bits 2 and 4, NROM-256
  expect_prg 12, 13, 14, 15
  wr $5FFF, $61                  ; bank 9 = bits 5 and 0
  expect_prg 18, 19, 18, 19
  wr $5800, $3F                  ; bit 6 clear: the MMC3's banks
  expect_prg 30, 9, 5, 31
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 197
  bank 0, $24, 0
  bank 1, $30, 0
  bank 2, $10, 0
  bank 3, $11, 0
  bank 4, $40, 0
  bank 5, $41, 0
  .if SUB = 1
    expect_chr8 $60, $61, $62, $63, $80, $81, $82, $83
  .else
    expect_chr8 $48, $49, $4A, $4B, $20, $21, $22, $23
  .endif
  bank 6, 3, 0
  bank 7, 9, 0
  expect_prg 3, 9, 30, 31
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 37
  bank 6, 3, 0
  bank 7, 9, 0
  bank 0, $86, 0
  bank 2, $13, 0
  expect_prg 3, 1, 6, 7          ; 64 KiB: the MMC3's A16 ANDed with bit 2
  expect_ppu $0000, $06
  expect_ppu $1000, $13
  wr $A001, $00
  wr $6000, 4                    ; RAM closed: not taken
  expect_prg 3, 1, 6, 7
  wr $A001, $80
  wr $6000, 3                    ; A16 forced high
  expect_prg 11, 9, 14, 15
  wr $7FFF, 4                    ; A17: the upper 128 KiB, A16 from the MMC3
  expect_prg 19, 25, 30, 31
  expect_ppu $0000, $86
  expect_ppu $1000, $93
  wr $6000, 7
  expect_prg 27, 25, 30, 31
  wr $A001, $C0                  ; write-protected
  wr $6000, 0
  expect_prg 27, 25, 30, 31
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 49
  expect_prg32 0                 ; power-on: 32 KiB mode, block 0
  wr $A001, $00
  wr $6000, $81                  ; RAM closed: not taken
  expect_prg32 0
  wr $A001, $80
  wr $6000, $40 | (2 << 4)       ; block 1, 32 KiB bank 2
  expect_prg 24, 25, 26, 27
  bank 6, 3, 0
  bank 7, $19, 0
  bank 0, $86, 0
  bank 2, $13, 0
  wr $7000, $81                  ; block 2 with the MMC3's banks
  expect_prg 35, 41, 46, 47
  expect_ppu $0000, $06
  expect_ppu $0001, 1
  expect_ppu $1000, $13
  expect_ppu $1001, 1
  wr $A001, $C0
  wr $6000, 0
  expect_prg 35, 41, 46, 47
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 45
  .macro chr1k addr, b
    expect_ppu addr, <(b)
    expect_ppu addr + 1, >(b)
  .endmacro
  bank 6, $25, 0
  bank 7, $3A, 0
  bank 0, $44, 0
  bank 2, $1B, 0
  expect_prg $25, $3A, $3E, $3F  ; power-on: PRG AND $3F, CHR AND 0
  chr1k $0000, 0
  chr1k $1000, 0
  wr $6000, $10                  ; CHR OR
  wr $6000, $40                  ; PRG OR: A19
  wr $6000, $1E                  ; CHR AND $7F, CHR A18
  wr $6000, $30                  ; PRG AND $0F
  expect_prg $45, $4A, $4E, $4F
  chr1k $0000, $154
  chr1k $0400, $155
  chr1k $1000, $11B
  wr $6000, $00                  ; the fifth write: register 0 again
  chr1k $0000, $144
  wr $6001, 0                    ; cleared
  expect_prg $25, $3A, $3E, $3F
  chr1k $0000, 0
  wr $6000, 0
  wr $6000, 0
  wr $6000, $0F                  ; CHR AND $FF
  wr $6000, $40                  ; locked, PRG AND $3F
  chr1k $0000, $44
  wr $A001, $80
  wr $6000, $5A                  ; locked: into the RAM
  expect $6000, $5A
  wr $7123, $A5
  expect $7123, $A5
  chr1k $0000, $44
  expect_prg $25, $3A, $3E, $3F
  wr $6001, 0                    ; unlocked and cleared
  chr1k $0000, 0
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 44
  .macro chr44 addr, b
    expect_ppu addr, <(b)
    expect_ppu addr + 1, >(b)
  .endmacro
  bank 6, $25, 0
  bank 7, $3A, 0
  bank 0, $44, 0
  bank 2, $9B, 0
  expect_prg 5, 10, 14, 15       ; block 0: 128 KiB each
  chr44 $0000, $44
  chr44 $1000, $1B
  wr $A001, 3
  expect_prg $35, $3A, $3E, $3F
  chr44 $0000, $1C4
  chr44 $1000, $19B
  wr $A001, 6                    ; block 6: the last 256 KiB of each
  expect_prg $65, $7A, $7E, $7F
  chr44 $0000, $344
  chr44 $1000, $39B
  wr $A001, 7                    ; 7 is 6
  expect_prg $65, $7A, $7E, $7F
  wr $BFFF, 1                    ; the register's mirror
  expect_prg $15, $1A, $1E, $1F
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 52
  .macro chr52 addr, b
    expect_ppu addr, <(b)
    expect_ppu addr + 1, >(b)
  .endmacro
  bank 6, $15, 0
  bank 7, $0A, 0
  bank 0, $C4, 0
  bank 2, $1B, 0
  expect_prg $15, $0A, $1E, $1F  ; A17 from the MMC3
  chr52 $0000, $C4
  chr52 $1000, $1B
  wr $6000, $06                  ; PRG A18, PRG and CHR A19
  expect_prg $75, $6A, $7E, $7F
  chr52 $0000, $2C4
  chr52 $1000, $21B
  wr $6000, $09                  ; PRG A17 from bit 0
  expect_prg $15, $1A, $1E, $1F
  wr $6000, $40                  ; CHR A17 from bit 4
  expect_prg $15, $0A, $1E, $1F
  chr52 $0000, $44
  wr $6000, $70                  ; CHR A18, A17 from bit 4
  chr52 $0000, $1C4
  chr52 $1000, $19B
  wr $A001, $C0                  ; write-protected: not taken
  wr $6000, $06
  chr52 $0000, $1C4
  wr $A001, $80
  wr $7FFF, $86                  ; taken and locked
  expect_prg $75, $6A, $7E, $7F
  wr $6000, 0
  expect_prg $75, $6A, $7E, $7F
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 115
  .macro chr115 addr, b
    expect_ppu addr, <(b)
    expect_ppu addr + 1, >(b)
  .endmacro
  bank 6, $25, 0
  bank 7, $3A, 0
  bank 0, $44, 0
  bank 2, $9B, 0
  expect_prg 5, $1A, $1E, $1F
  chr115 $0000, $44
  chr115 $1000, $9B
  wr $6001, 1                    ; CHR A18
  chr115 $0000, $144
  chr115 $1000, $19B
  wr $6000, $40                  ; PRG A18
  expect_prg $25, $3A, $3E, $3F
  wr $6000, $83                  ; NROM-128: 16 KiB bank 3 twice
  expect_prg 6, 7, 6, 7
  wr $6000, $E3                  ; NROM-256 with A18: banks $12 and $13
  expect_prg $24, $25, $26, $27
  wr $6004, $00                  ; $6000's mirror: the MMC3's banks
  expect_prg 5, $1A, $1E, $1F
  expect $6002, 0                ; the solder pad
  wr $A001, $00                  ; the RAM enable does not gate the registers
  wr $6001, 0
  chr115 $0000, $44
  wr $A000, 1
  expect_mirror MIR_H

.else
  m250 $8000, 6
  m250 $8001, 3
  m250 $8000, 7
  m250 $8001, 9
  expect_prg 3, 9, LAST8 - 1, LAST8
  m250 $8000, $40 | 6            ; PRG mode 1
  expect_prg LAST8 - 1, 9, 3, LAST8
  m250 $8000, 0
  m250 $8001, 4
  expect_ppu $0000, 4
  expect_ppu $0400, 5
  m250 $A000, 1
  expect_mirror MIR_H
  m250 $A000, 0
  expect_mirror MIR_V
  m250 $A001, $80
  wr $6000, $5A
  expect $6000, $5A
.endif
  rts
