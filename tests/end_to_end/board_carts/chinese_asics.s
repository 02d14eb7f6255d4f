; Chinese and Taiwanese ASIC boards.
;
; Cony/Yoko (83): the PRG base with its three banking modes (UxROM, NROM-128, four 8 KiB
; registers with the last fixed), PRG ROM at $6000, 1 KiB CHR banks (2 KiB on submapper 1,
; outer CHR and PRG bits and 32 KiB of banked RAM on submapper 2, a 128 KiB inner PRG bank on
; submapper 3), the four mirrorings, register mirrors, the solder pad at $5000 and the scratch
; RAM at $5100 with its mirrors, and the 16-bit CPU-cycle IRQ counting up and down, its low
; byte rewritten while it runs, the enable bit and the PPU A12 clock that CPU cycles do not
; drive.
;
; JV001 (136, 172): the input, invert and mode registers, the register loaded from the input
; (inverted or not) or counting up in its low four bits, its read-back with bits 5-4 inverted
; and open bus above, the output taken only by a write to $8000-$FFFF, the register mirrors
; and (136) the CHR and PRG banks; on 172 every value bit-reversed, the CHR bank from output
; bits 5-4 and the mirroring from the invert flag.
;
; Waixing FS304 (162): the 32 KiB PRG bank put together from $5000, $5100 and $5200 as
; $5300 selects (bank 2 at power-on), the exact register pages, battery RAM and unbanked CHR
; RAM. Nanjing FC-001 (163): the PRG bank from $5000 and $5200, $5100 = 6 forcing bank 3 until
; the next bank write, the register mirrors, and the protection: $5300 read back at $5100 and,
; while the trigger that $5101 toggles is set, at $5500.
;
; SOMARI-P (116): the VRC2b mode at power-on with its CHR registers at $FF, its mirrored
; register groups, the MMC3 and MMC1 modes each keeping its own registers across switches,
; CHR A18 from $4100 in all three, the MMC1 shift register cleared by a switch to MMC1, and
; Huang-2's shifted MMC1 PRG register.
;
; Xiangfeng (198) and Waixing FS309 (199): MMC3 PRG banks with more than six bits (on 198
; over two chips, 512 and 128 KiB, the fixed banks $4E/$4F on the second), the fixed banks in
; both PRG modes, unbanked CHR RAM, the MMC3 mirroring, and RAM at $5000-$7FFF whose $6000
; part follows the MMC3's enable and write protect.
;
; 8025/FK23C (176): the PRG modes (MMC3 with 8, 6, 5 and 4 bits under the base, NROM-128,
; NROM-256, UNROM from the latch), the CHR modes (MMC3 under a 256 or 128 KiB base, NROM,
; CNROM from the latch on submapper 1), the outer registers only where A4 is set, the
; extended MMC3's four extra registers and its absence on submapper 0, the $E003 mask, CHR RAM
; instead of ROM on submapper 0, the MMC3's mirroring and RAM protect, and submapper 2's RAM
; configuration: banked RAM, RAM at $5000 in place of the registers, single screens and CHR
; RAM for banks 0-7; submapper 3's PRG A24-A21 at $5xx5 (registers decoded by A2-A0) and
; submapper 5's PRG A24-A19 at $4800.
;
; Yancheng cy2000-3 (164): UxROM with the upper bank at $1F or $1C/$1E, the 32 KiB mode, PRG
; A20-A19, vertical mirroring in UxROM mode, the exact register pages and the RAM.
;
;@ cony_83    cony-83    MAPPER=83 PRG=32 CHR=32
;@ cony_83_1  cony-83    MAPPER=83 PRG=16 CHR=64
;@ cony_83_2  cony-83    MAPPER=83 SUB=2 PRG=64 CHR=128 PRGNV=9 BATTERY=1
;@ cony_83_3  cony-83    MAPPER=83 SUB=3 PRG=32 CHR=128
;@ jv001_136  jv001      MAPPER=136 PRG=4 CHR=8
;@ jv001_172  jv001      MAPPER=172 PRG=2 CHR=4 MIRROR=1
;@ huang_116  huang-116  MAPPER=116 PRG=16 CHR=64
;@ huang2_116 huang-116  MAPPER=116 PRG=8 CHR=16
;@ mmc3_198   mmc3-198-199 MAPPER=198 PRG=40 CHR=0 BATTERY=1
;@ mmc3_199   mmc3-198-199 MAPPER=199 PRG=64 CHR=0 BATTERY=1
;@ fk23c_1    bmc-fk23c  MAPPER=176 SUB=1 PRG=64 CHR=64
;@ fk23c_0    bmc-fk23c  MAPPER=176 SUB=0 PRG=64 CHR=32 CHRRAM=7
;@ fk23c_2    bmc-fk23c  MAPPER=176 SUB=2 PRG=64 CHR=32 CHRRAM=7 PRGNV=9 BATTERY=1
;@ fk23c_3    bmc-fk23c  MAPPER=176 SUB=3 PRG=256 CHR=32
;@ fk23c_5    bmc-fk23c  MAPPER=176 SUB=5 PRG=64 CHR=32
;@ yancheng_164 yancheng-164 MAPPER=164 PRG=128 CHR=0
;@ waixing_162 waixing-162 MAPPER=162 PRG=128 CHR=0 BATTERY=1
;@ nanjing_163 nanjing-163 MAPPER=163 PRG=64 CHR=0 BATTERY=1

.include "cart.inc"

LAST8 = PRG * 2 - 1

; both bytes of the 1 KiB CHR tag at `addr`
.macro expect_chr1k addr, b
  expect_ppu addr, <(b)
  expect_ppu addr + 1, >(b)
.endmacro

; A single-screen mode `m` shows page `page`: each page keeps the byte last written through it.
.macro single_page set_mode0, set_mode1
  set_mode0
  ppu_wr $2000, $A5
  set_mode1
  ppu_wr $2000, $5A
  set_mode0
  expect_ppu $2400, $A5
  set_mode1
  expect_ppu $2800, $5A
.endmacro

.macro bank r, v, mode
  wr $8000, (r) | (mode)
  wr $8001, v
.endmacro

; An MMC1 register write: five bits, low first, six cycles apart.
.macro mmc1 addr, v
  .repeat 5, i
    lda #(((v) >> i) & 1)
    sta addr
  .endrepeat
.endmacro

; The MMC3's interrupt through the board's own write decoding: reloaded with N on the
; pre-render line it is seen on line N-1 at dot 260, not at dot 150.
MMC3_LINE .set 0
.macro mmc3_ack
  wr $E000, 0
.endmacro
.macro mmc3_arm
  wr $E000, 0
  wr $C000, MMC3_LINE
  wr $C001, 0
  wr $E001, 0
.endmacro
.macro mmc3_irq_line n
  MMC3_LINE .set n
  wr PPUCTRL, $88
  wait_nmi
  wr PPUMASK, $18
  sample_irq_at n - 1, 150, mmc3_arm, 24
  lda irq_seen
  expect_a 0
  sample_irq_at n, 20, mmc3_arm, 24
  lda irq_seen
  expect_a 1
  mmc3_ack
  wr PPUMASK, 0
  wr PPUCTRL, 0
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 83
  .macro m83 v
    wr $8100, v
  .endmacro
  .macro single0_83
    m83 $02
  .endmacro
  .macro single1_83
    m83 $03
  .endmacro
  .if SUB = 0 && CHR = 32
    expect_prg 0, 1, 30, 31      ; power-on: UxROM, base 0, the inner bank's last above
    expect_mirror MIR_V
    wr $8000, 5
    expect_prg 10, 11, 30, 31
    wr $8000, $13                ; base bit 4 is outside the 256 KiB inner bank
    expect_prg 38, 39, 62, 63
    m83 $08                      ; NROM-128
    expect_prg 38, 39, 38, 39
    m83 $10                      ; 8 KiB registers, A21-A18 from the base
    wr $8300, 3
    wr $FF01, 9                  ; A14-A10 and A7-A5 not decoded
    wr $8302, $3E
    expect_prg 35, 41, 62, 63
    wr $8000, 5
    expect_prg 3, 9, 30, 31
    m83 $18                      ; mode 3 is mode 2
    expect_prg 3, 9, 30, 31
    wr $8303, 7
    expect_not $6000, 7          ; bit 5 clear: nothing at $6000
    m83 $38
    expect_bank $6000, 7
    .repeat 8, i
      wr $8310 + i, <(i * 37 + 11)
    .endrepeat
    expect_chr8 11, 48, 85, 122, 159, 196, 233, <270
    wr $C717, 3                  ; a mirror of $8317
    expect_ppu $1C00, 3
    m83 $10
    expect_mirror MIR_V
    m83 $11
    expect_mirror MIR_H
    m83 $12
    expect_mirror MIR_SINGLE
    single_page single0_83, single1_83
    ; solder pad (0) under open bus bits, scratch RAM and its mirrors
    expect $5000, $50
    expect $5E00, $5C
    wr $5100, $11
    wr $5101, $22
    wr $5102, $33
    wr $5103, $44
    expect $5100, $11
    expect $5101, $22
    expect $5D12, $33            ; A11-A10 and A7-A4 not decoded
    expect $5103, $44
    wr $5500, $99                ; $5500 is $5100
    expect $5100, $99
    expect_not $5104, $99        ; A2 set: not the RAM

    ; IRQ: counting starts with the high byte's write while mode bit 7 is set
    .macro ack_irq
      wr $8200, 0
    .endmacro
    .macro down_40
      m83 $C0
      wr $8200, 40
      wr $8201, 0
    .endmacro
    .macro up_300
      m83 $80
      wr $8200, <($10000 - 300)
      wr $8201, >($10000 - 300)
    .endmacro
    .macro low_rewritten
      m83 $C0
      wr $8200, 0
      wr $8201, 3
      wr $8200, $10              ; 6 cycles later: $02FA becomes $0210
    .endmacro
    .macro not_enabled
      m83 $40
      wr $8200, 30
      wr $8201, 0
    .endmacro
    .macro on_a12
      wr $8318, $FF
      m83 $C0
      wr $8200, 20
      wr $8201, 0
    .endmacro
    expect_irq_at down_40, 40
    expect_irq_at up_300, 300
    expect_irq_at low_rewritten, 528
    expect_no_irq_at not_enabled, 60
    sei
    on_a12                       ; no PPU A12 rises with rendering off
    delay 60
    sample_irq
    lda irq_seen
    expect_a 0
    wr $8318, 0                  ; CPU cycles again: the 20 left run out
    delay 100
    sample_irq
    lda irq_seen
    expect_a 1
    ack_irq
    expect_irq_at down_40, 40

  .elseif SUB = 0
    ; 512 KiB of CHR: submapper 1 by size, 2 KiB banks from registers 0, 1, 6 and 7
    wr $8310, 5
    wr $8311, 9
    wr $8312, 1
    wr $8313, 2
    wr $8314, 3
    wr $8315, 4
    wr $8316, $80
    wr $8317, $FF
    expect_chr1k $0000, 10
    expect_chr1k $0400, 11
    expect_chr1k $0800, 18
    expect_chr1k $0C00, 19
    expect_chr1k $1000, 256
    expect_chr1k $1400, 257
    expect_chr1k $1800, 510
    expect_chr1k $1C00, 511
    expect_prg 0, 1, 30, 31

  .elseif SUB = 2
    wr $8000, $E5                ; RAM bank 3, outer bank 2, base 5
    expect_prg 74, 75, 94, 95
    wr $8317, 7
    expect_chr1k $1C00, $207
    m83 $10
    wr $8300, $1E
    wr $8301, 9
    wr $8302, 1
    expect_prg 94, 73, 65, 95    ; the inner registers in outer bank 2, its last fixed
    wr $6000, $33                ; RAM bank 3
    wr $7FFF, $34
    wr $8000, $25
    wr $6000, $00                ; RAM bank 0
    m83 $30                      ; bit 5 does not map ROM here
    expect $6000, $00
    wr $8000, $E5
    expect $6000, $33
    expect $7FFF, $34

  .else
    wr $8000, $CA                ; CHR outer 3, base 10 in a 128 KiB inner bank
    expect_prg 20, 21, 30, 31
    wr $8310, $21
    expect_chr1k $0000, $321
    m83 $30
    wr $8300, $13                ; bit 4 (PRG A17) has no effect
    wr $8303, $02
    expect_prg 19, 16, 16, 31
    expect_bank $6000, 18
  .endif

.elseif MAPPER = 136
  wr $4102, $15
  wr $4100, 0                    ; mode 0, not inverted: the input
  expect $4100, $55              ; bits 7-6 open bus ($41)
  expect_chr_8k 0                ; the output waits for a write to $8000-$FFFF
  expect_prg32 0
  wbc $8000, 0
  expect_chr_8k 5
  expect_prg32 1
  wr $4101, 1                    ; inverted: bits 5-4 on reading
  expect $4103, $65
  expect $5D02, $65              ; A12-A9 and A7-A2 not decoded
  wr $4100, 0                    ; ... bits 3-0 on loading
  expect $4100, $6A
  wr $4103, 1                    ; mode 1: bits 3-0 count up
  wr $4100, 0
  expect $4100, $6B
  wr $4101, 0
  wr $4103, 0
  wr $4102, $2F
  wr $4100, 0
  wr $4103, 1
  wr $4100, 0                    ; $F wraps to 0, bits 5-4 kept
  expect $4100, $60
  wr $4103, 0
  wr $4202, $07                  ; A8 clear: not the input
  wr $4100, 0
  expect $4100, $6F
  wbc $FFFF, 0
  expect_chr_8k 7
  expect_prg32 0
  expect_mirror MIR_H            ; wired

.elseif MAPPER = 172
  expect_mirror MIR_V            ; the header's until the first output write
  wr $4102, $01                  ; the chip sees $20
  wr $4100, 0
  expect $4100, $41
  wbc $8000, 0
  expect_chr_8k 1                ; output bit 5 is CHR A13
  expect_mirror MIR_H            ; invert clear
  wr $4102, $02
  wr $4100, 0
  wbc $8000, 0
  expect_chr_8k 2
  wr $4101, $20                  ; CPU bit 5 is the chip's bit 0
  expect $4100, $41              ; the chip's bits 5-4 inverted: $10 reads as $20
  wr $4100, 0                    ; the chip's bits 3-0 inverted: $1F
  expect $4100, $7D
  wbc $8000, 0
  expect_chr_8k 2
  expect_mirror MIR_V
  wr $4103, $20                  ; mode 1
  wr $4100, 0                    ; $1F counts to $10
  expect $4100, $41
  wr $4103, $01                  ; the chip's bit 5: mode 0
  wr $4101, $01                  ; the chip's bit 5: not inverted
  wr $4100, 0                    ; loads $10 from the input again
  expect $4100, $42
  wbc $8000, 0
  expect_chr_8k 2
  expect_mirror MIR_H

.elseif MAPPER = 116 && PRG = 8
  wr $4100, 2
  mmc1 $E000, $0A                ; Huang-2: bank 5
  expect_prg 10, 11, 14, 15

.elseif MAPPER = 116
  ; VRC2b
  expect_chr1k $0000, $FF
  expect_chr1k $1C00, $FF
  wr $8123, 7                    ; anywhere in $8000-$8FFF
  wr $A000, 5
  expect_prg 7, 5, 30, 31
  wr $B000, $05
  wr $B001, $01
  wr $C002, $03
  wr $C003, $02
  wr $E002, $0E
  wr $E003, $0F
  expect_chr1k $0000, $15
  expect_chr1k $0C00, $23
  expect_chr1k $1C00, $FE
  wr $9000, 1
  expect_mirror MIR_H
  wr $9FFF, 0
  expect_mirror MIR_V
  wr $4100, $04                  ; CHR A18
  expect_chr1k $0000, $115
  wr $4200, $01                  ; A8 clear: not the register
  expect_chr1k $0000, $115
  ; MMC3
  wr $5100, $05
  bank 6, 4, 0
  bank 7, 9, 0
  expect_prg 4, 9, 30, 31
  bank 0, $20, 0
  expect_chr1k $0000, $120
  expect_chr1k $0400, $121
  wr $A000, 1
  expect_mirror MIR_H
  ; back to VRC2: its registers kept, MMC3 writes did not reach it
  wr $4100, 0
  expect_prg 7, 5, 30, 31
  expect_chr1k $0000, $15
  expect_mirror MIR_V
  wr $8000, 2
  wr $4100, 1
  expect_prg 4, 9, 30, 31
  expect_chr1k $0000, $20
  expect_mirror MIR_H
  ; MMC1: PRG mode 3 at power-on
  wr $4100, 2
  expect_prg 0, 1, 30, 31
  mmc1 $E000, 5
  expect_prg 10, 11, 30, 31
  mmc1 $8000, $0A                ; PRG mode 2, vertical, 8 KiB CHR
  expect_prg 0, 1, 10, 11
  expect_mirror MIR_V
  mmc1 $A000, 3
  expect_chr1k $0000, 8
  expect_chr1k $1C00, 15
  mmc1 $8000, $13                ; 32 KiB PRG, horizontal, 4 KiB CHR
  mmc1 $C000, 7
  expect_prg 8, 9, 10, 11
  expect_chr1k $0000, 12
  expect_chr1k $1000, 28
  expect_mirror MIR_H
  lda #1                         ; two bits into the shift register ...
  sta $E000
  sta $E000
  wr $4100, 1
  wr $4100, 3                    ; ... cleared by the switch to MMC1 (mode 3 is 2)
  mmc1 $E000, 6
  expect_prg 12, 13, 14, 15
  wr $4100, 7
  expect_chr1k $0000, $10C
  wr $4100, 1                    ; MMC3 again
  expect_prg 4, 9, 30, 31
  mmc3_irq_line 20

.elseif MAPPER = 198 || MAPPER = 199
  .if MAPPER = 198
    bank 6, $3A, 0
    bank 7, $45, 0
    expect_prg $3A, $45, $4E, $4F
    bank 6, $C3, $40             ; PRG mode 1; bit 7 not wired
    expect_prg $4E, $45, $43, $4F
    bank 7, $7C, $40             ; second chip: the low four bits
    expect_bank $A000, $4C
  .else
    bank 6, $60, 0               ; above bank 63
    bank 7, $5A, 0
    expect_prg $60, $5A, 126, 127
    bank 6, $41, $40             ; PRG mode 1
    expect_prg 126, $5A, $41, 127
  .endif
  ppu_wr $0000, $11
  ppu_wr $1C00, $77
  bank 0, 6, 0
  bank 5, 9, 0
  expect_ppu $0000, $11          ; the CHR registers change nothing
  expect_ppu $1C00, $77
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H
  wr $A001, $80
  wr $5000, $51
  wr $5FFF, $5F
  wr $6000, $61
  wr $7FFF, $7F
  expect $5000, $51
  expect $5FFF, $5F
  expect $6000, $61
  expect $7FFF, $7F
  wr $A001, $C0                  ; write-protected
  wr $6000, $00
  expect $6000, $61
  wr $A001, $00                  ; off: $6000 reads nothing of the RAM
  expect_not $6000, $61

.elseif MAPPER = 176 && SUB = 1
  expect_prg 0, 1, 126, 127      ; power-on: R6 0, R7 1, the fixed banks $FE and $FF
  expect_chr8 0, 1, 2, 3, 4, 5, 6, 7
  bank 6, $50, 0                 ; eight bits in PRG mode 0
  expect_bank $8000, $50
  wr $5001, $10                  ; A4 clear: not a register
  expect_bank $8000, $50
  wr $5010, 1                    ; 256 KiB: five MMC3 bits under the base
  wr $5011, $10
  expect_prg 48, 33, 62, 63
  wr $5010, 2                    ; 128 KiB: four bits
  expect_prg 32, 33, 46, 47
  wr $5010, 3                    ; NROM-128
  expect_prg 32, 33, 32, 33
  wr $5011, $11
  wr $5010, 4                    ; NROM-256
  expect_prg 32, 33, 34, 35
  wr $5010, 5                    ; UNROM: the latch under A20-A17, inner bank 7 above
  wr $E000, 3
  expect_prg 38, 39, 46, 47
  wr $5010, 0
  wr $5011, 0
  expect_prg $50, 1, 126, 127
  ; CHR
  wr $5012, $30
  expect_chr1k $0000, 256        ; 256 KiB: base bits A20-A18
  expect_chr1k $1000, 260
  wr $5010, $10                  ; 128 KiB: A20-A17
  expect_chr1k $0000, 384
  wr $5012, 5
  wr $5010, $60                  ; NROM: the base's 8 KiB
  expect_chr1k $0000, 40
  expect_chr1k $1C00, 47
  wr $E000, 2
  wr $5010, $40                  ; CNROM, 32 KiB: latch bits 1-0
  expect_chr1k $0000, 48
  wr $5010, $50                  ; CNROM, 16 KiB: latch bit 0
  expect_chr1k $0000, 32
  wr $E000, 1
  expect_chr1k $0000, 40
  wr $5012, 0
  wr $5010, 3
  ; extended MMC3: R8-R11, PRG mode ignored
  wr $5013, 2
  bank 8, $40, 0
  bank 9, $41, 0
  expect_prg $50, 1, $40, $41
  wr $8000, $46                  ; PRG swap: R8 at $8000, R6 at $C000
  expect_prg $40, 1, $50, $41
  bank $A, $33, 0
  bank $B, $44, 0
  expect_chr1k $0000, 0
  expect_chr1k $0400, $33
  expect_chr1k $0800, 2
  expect_chr1k $0C00, $44
  wr $5013, 0
  expect_prg 0, 1, 0, 1          ; NROM-128 again
  expect_chr1k $0400, 1
  wr $5010, 0
  wr $8000, 6
  wr $8003, $22                  ; A1 set: nothing
  wr $9FFE, $22
  expect_bank $8000, $50
  wr $A000, 1
  expect_mirror MIR_H
  wr $A000, 2                    ; no single screen here
  expect_mirror MIR_V
  wr $A001, $80
  wr $6000, $5A
  expect $6000, $5A
  wr $A001, $C0
  wr $6000, $00
  expect $6000, $5A
  wr $A001, $00
  expect_not $6000, $5A
  mmc3_irq_line 20

.elseif MAPPER = 176 && SUB = 0
  expect_prg 0, 1, 62, 63        ; six MMC3 bits
  bank 6, $50, 0
  expect_bank $8000, $10
  wr $5011, $20                  ; A19 from the base
  expect_prg $50, 65, 126, 127
  wr $5013, 2                    ; no extended mode: index 8 is R0
  bank 8, $40, 0
  expect_bank $C000, 126
  expect_chr1k $0000, $40
  bank 0, 0, 0
  wr $5010, $20                  ; CHR RAM
  ppu_wr $0400, $77
  expect_ppu $0400, $77
  wr $5010, $00
  expect_ppu $0400, 1
  wr $5010, $20
  expect_ppu $0400, $77
  wr $5012, 2
  wr $E000, 3
  wr $5010, $40                  ; NROM CHR: no CNROM latch here
  expect_chr1k $0000, 16
  expect_chr1k $1C00, 23

.elseif MAPPER = 176 && SUB = 3
  ; both bytes of the tag of the 8 KiB PRG bank at `addr`
  .macro expect_prg16 addr, b
    expect addr, <(b)
    expect addr + 1, >(b)
  .endmacro
  bank 6, $85, 0
  expect_prg16 $8000, $85        ; eight MMC3 bits
  wr $5015, 1                    ; PRG A21
  expect_prg16 $8000, $185
  expect_prg16 $E000, $1FF
  wr $5011, $7F                  ; the base's A20-A14 lie under the MMC3's eight bits
  expect_prg16 $8000, $185
  wr $5013, 2                    ; no extended mode on this board
  bank 8, $10, 0
  expect_prg16 $C000, $1FE
  wr $5017, 1                    ; register 7: nothing
  expect_prg16 $8000, $185

.elseif MAPPER = 176 && SUB = 5
  bank 6, $25, 0
  expect_prg $25, 1, 62, 63      ; six MMC3 bits
  wr $4800, 1                    ; PRG A19
  expect_prg $65, $41, 126, 127
  wr $4FFF, 0                    ; mask $F800
  expect_prg $25, 1, 62, 63
  wr $5011, $3F                  ; only A18-A14 here: under the MMC3's bits
  expect_prg $25, 1, 62, 63

.elseif MAPPER = 176
  wr $A001, $80                  ; bit 5 clear: the MMC3's $A001, RAM bank 0
  wr $6000, $10
  wr $A001, $A1                  ; RAM bank 1, $5000-$5FFF RAM
  wr $6000, $11
  wr $5010, $55
  expect $5010, $55
  expect_prg 0, 1, 62, 63        ; the write did not reach the mode register
  wr $A001, $E2                  ; bank 2, registers back
  expect $7010, $55              ; $5000 was bank 2's second half
  wr $5010, 3
  expect_prg 0, 1, 0, 1
  wr $5010, 0
  wr $A001, $A1
  expect $6000, $11
  wr $A001, $21                  ; RAM off
  expect_not $6000, $11
  wr $A001, $80
  expect $6000, $10
  .macro single0_176
    wr $A000, 2
  .endmacro
  .macro single1_176
    wr $A000, 3
  .endmacro
  wr $A001, $E0
  single_page single0_176, single1_176
  wr $A001, $80
  expect_mirror MIR_H            ; only bit 0 without the configuration: 3 is horizontal
  wr $A001, $E4                  ; CHR banks 0-7 from CHR RAM
  bank 2, $10, 0
  ppu_wr $0400, $99
  expect_ppu $0400, $99
  expect_chr1k $1000, $10
  wr $A001, $E0
  expect_ppu $0400, 1

.elseif MAPPER = 164
  expect_prg 0, 1, 62, 63        ; power-on: UxROM, bank $1F above
  expect_mirror MIR_V
  wr $5000, $25                  ; bit 5 is A18
  expect_prg 42, 43, 62, 63
  wr $5000, $65                  ; bit 6: $1C above, A15 from bit 0
  expect_prg 42, 43, 60, 61
  wr $5000, $64
  expect_prg 40, 41, 56, 57
  wr $5100, $02                  ; A20-A19
  wr $50FF, $25
  expect_prg 170, 171, 190, 191
  wr $5000, $15                  ; 32 KiB bank (2 << 4) | 5
  expect_prg 148, 149, 150, 151
  wr $5400, $00                  ; not a register
  wr $5200, $00                  ; the EEPROM port
  expect_prg 148, 149, 150, 151
  wr $5000, $03
  expect_mirror MIR_V
  wr $6000, $5A
  expect $6000, $5A

.elseif MAPPER = 162 || MAPPER = 163
  wr $6000, $5A
  wr $7FFF, $A5
  expect $6000, $5A
  expect $7FFF, $A5
  ppu_wr $0000, $11
  ppu_wr $1FFF, $22
  expect_ppu $0000, $11
  expect_ppu $1FFF, $22
  .if MAPPER = 162
    expect_prg32 2               ; power-on: A16 = 1, A15 from $5100
    wr $5100, $02
    expect_prg32 3
    wr $5300, $01                ; A15 = 1
    wr $5100, $00
    expect_prg32 3
    wr $5000, $0D                ; A18-A17 = 3, bits 1-0 not used yet
    expect_prg32 15
    wr $5300, $05                ; A16 and A15 from $5000 bits 1-0
    expect_prg32 13
    wr $5200, $03                ; A20-A19
    expect_prg32 61
    wr $5300, $04                ; A15 from $5100 again
    expect_prg32 60
    wr $5400, $FF                ; not a register
    wr $50FF, $8C                ; $5000 at the end of its page; bit 7 only for CHR
    expect_prg32 60
    wr $5100, $FE
    expect_prg32 61
  .else
    expect_prg32 0
    wr $5000, $05
    wr $5200, $01
    expect_prg32 21
    wr $5100, 6                  ; forces bank 3
    expect_prg32 3
    wr $5100, 7
    expect_prg32 3
    wr $5400, $02                ; A10 not decoded: $5000, and the bank is back
    expect_prg32 18
    wr $5300, $A7
    expect_prg32 18
    expect $5100, $A7
    expect $5900, $A7            ; reads: A11 not decoded
    expect $5500, $00            ; trigger clear
    wr $5101, 0                  ; 1 to 0: the trigger flips
    expect $5500, $A7
    expect $5D00, $A7
    wr $5101, 0                  ; 0 to 0: no change
    expect $5500, $A7
    wr $5101, 3
    wr $5101, 0
    expect $5500, $00
    expect_prg32 18
  .endif
.endif
  rts
