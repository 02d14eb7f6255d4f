; Sachen's small boards: a latch at $4100-$5FFF decoded where A8 is set (133, 145; 146 is the
; NINA-03/06 wiring), latches over the ROM with bus conflicts (148, 149), and the NROM board
; whose copy protection answers reads at $4100-$5FFF with the address inverted (143); the
; SA-015 and SA-020A (150, 243), eight readable 3-bit registers behind an index at $4100 and a
; port at $4101, wired to the CHR lines in two ways;
; the 8259A/B/C (141, 138, 139), 2 KiB CHR banks with the CHR lines moved up 1, 0 or 2 bits;
; the 8259D (137), four 1 KiB CHR banks whose high bits come from two other registers and the
; last 4 KiB fixed at $1000.
;
; Sachen 3018 (147): the JV001, a 6-bit latch, adder and inverter behind $4100-$4103 whose
; register reaches the banks on a write to $8000-$FFFF.
;@ sachen_147       sachen-147    MAPPER=147 PRG=8 CHR=16 MIRROR=1
;@ sachen_8259d     sachen-8259d  MAPPER=137 PRG=8 CHR=4
;@ sachen_133       sachen-133    MAPPER=133 PRG=4 CHR=4 MIRROR=1
;@ sachen_143       sachen-143    MAPPER=143 PRG=2 CHR=1 MIRROR=0
;@ sachen_145       sachen-145    MAPPER=145 PRG=2 CHR=2 MIRROR=1
;@ sachen_146       nina-03-06    MAPPER=146 PRG=4 CHR=8 MIRROR=0
;@ sachen_148       sachen-148    MAPPER=148 PRG=4 CHR=8 MIRROR=1
;@ sachen_149       sachen-149    MAPPER=149 PRG=2 CHR=2 MIRROR=0
;@ sachen_150       sachen-74ls374n MAPPER=150 PRG=8 CHR=8
;@ sachen_243       sachen-74ls374n MAPPER=243 PRG=8 CHR=16
;@ sachen_8259b     sachen-8259   MAPPER=138 PRG=8 CHR=16 SHIFT=0
;@ sachen_8259a     sachen-8259   MAPPER=141 PRG=8 CHR=16 SHIFT=1
;@ sachen_8259c     sachen-8259   MAPPER=139 PRG=8 CHR=16 SHIFT=2

.include "cart.inc"

.segment "CODE"
run_test:
.if MAPPER = 133
  wr $4100, $07
  expect_prg32 1
  expect_chr_8k 3
  wr $4200, $00                 ; A8 clear: not the register
  expect_prg32 1
  wr $5FFF, $02
  expect_prg32 0
  expect_chr_8k 2
  expect_mirror MIR_V

.elseif MAPPER = 143
  ; D5-D0 the inverted address, D7-D6 the open bus (the address's high byte)
  lda $4100
  expect_a $7F
  lda $5F2A
  expect_a $55
  lda $41C5
  expect_a $7A
  expect_prg 0, 1, 2, 3
  expect_chr8 0, 1, 2, 3, 4, 5, 6, 7
  expect_mirror MIR_H

.elseif MAPPER = 145
  wr $4100, $80
  expect_chr_8k 1
  wr $4300, $7F                 ; only bit 7 counts
  expect_chr_8k 0
  wr $5F80, $FF
  expect_chr_8k 1
  wr $4200, $00
  expect_chr_8k 1
  expect_prg 0, 1, 2, 3
  expect_mirror MIR_V

.elseif MAPPER = 146
  wr $4100, $0D
  expect_prg32 1
  expect_chr_8k 5
  wr $5F00, $02
  expect_prg32 0
  expect_chr_8k 2
  expect_mirror MIR_H

.elseif MAPPER = 148
  wbc $8000, $0E
  expect_prg32 1
  expect_chr_8k 6
  wconflict $8000, $0F, $03     ; with bus conflicts
  expect_prg32 0
  expect_chr_8k 3
  expect_mirror MIR_V

.elseif MAPPER = 149
  wbc $8000, $80
  expect_chr_8k 1
  wconflict $8000, $80, $00     ; with bus conflicts
  expect_chr_8k 0
  wbc $8000, $7F
  expect_chr_8k 0
  expect_prg 0, 1, 2, 3
  expect_mirror MIR_H

.elseif MAPPER = 243 || MAPPER = 150
  .macro r243 r, v
    wr $4100, r
    wr $4101, v
  .endmacro
  r243 5, 3
  expect_prg32 3
  .if MAPPER = 243
    r243 2, 1                    ; CHR A13
    r243 4, 1                    ; CHR A14
    r243 6, 2                    ; CHR A15-A16
    expect_chr_8k 11
    r243 6, 3
    expect_chr_8k 15
  .else
    r243 2, 1                    ; no effect
    r243 6, 2                    ; CHR A13-A14
    expect_chr_8k 2
    r243 4, 1                    ; CHR A15
    expect_chr_8k 6
    r243 6, 3
    expect_chr_8k 7
  .endif
  expect $4101, 3                ; the port reads the selected register
  wr $4100, 2
  expect $4101, 1
  wr $4300, 5                    ; the same port at $4300 (A8 set, A0 clear)
  expect $4301, 3
  wr $4000 | $200, 4             ; $4200: A8 clear, not the port
  expect $4101, 3
  r243 7, 1 << 1
  expect_mirror MIR_H
  r243 7, 2 << 1
  expect_mirror MIR_V
  r243 7, 3 << 1
  expect_mirror MIR_SINGLE
  r243 7, 0                      ; page 0 but the lower right
  ppu_wr $2C00, $C1
  ppu_wr $2000, $C0
  expect_ppu $2400, $C0
  expect_ppu $2800, $C0
  expect_ppu $2C00, $C1


.elseif MAPPER = 147
  wr $4102, 5 << 2               ; input 5
  wr $4101, 0
  wr $4103, 0
  wr $4100, 0                    ; register := input
  expect $4100, (5 << 2) | 1     ; bits 1-0 open bus ($41)
  wr $8000, 0                    ; output := register
  expect_prg32 1
  expect_chr_8k 2
  wr $4101, 1 << 2               ; invert: bits 5-4 read inverted
  expect $4100, ($35 << 2) | 1
  wr $4100, 0                    ; the copy inverts bits 3-0: $0A
  expect $4100, ($3A << 2) | 1
  wr $4103, 1 << 2               ; mode 1: add one to bits 3-0
  wr $4300, 0
  expect $4101, ($3B << 2) | 1
  wr $C000, 0
  expect_prg32 1
  expect_chr_8k 5
  wr $4101, 0
  wr $4103, 0
  wr $4102, $21 << 2             ; bit 5: PRG A16
  wr $4100, 0
  wr $E000, 0
  expect_prg32 3
  expect_chr_8k 0
  expect $4200, $42              ; A8 clear: not the chip
  expect_mirror MIR_V

.elseif MAPPER = 137
  .macro r8259d r, v
    wr $4100, r
    wr $4101, v
  .endmacro
  r8259d 5, 2
  expect_prg32 2
  r8259d 0, 3
  r8259d 1, 5
  r8259d 2, 6
  r8259d 3, 7
  expect_chr8 3, 5, 6, 7, 28, 29, 30, 31
  r8259d 4, 7                    ; bit 4 of R1, R2, R3
  r8259d 6, 1                    ; bit 3 of R3
  expect_chr8 3, 21, 22, 31, 28, 29, 30, 31
  r8259d 4, 2
  expect_chr8 3, 5, 22, 15, 28, 29, 30, 31
  wr $4300, 6                    ; the select port at $4300 too (A8 set, A0 clear)
  wr $4101, 0
  expect_ppu $0C00, 7
  wr $4200, 0                    ; A8 clear: not the select port
  wr $4101, 1                    ; still R6
  expect_ppu $0C00, 15
  r8259d 7, 1 << 1
  expect_mirror MIR_H
  r8259d 7, 0
  expect_mirror MIR_V
  r8259d 7, 3 << 1
  expect_mirror MIR_SINGLE
  r8259d 7, (1 << 1) | 1         ; simple mode: vertical
  expect_mirror MIR_V
  r8259d 7, 2 << 1               ; page 0, then page 1 thrice
  ppu_wr $2C00, $C1
  ppu_wr $2000, $C0
  expect_ppu $2400, $C1
  expect_ppu $2800, $C1
  expect_ppu $2000, $C0

.elseif MAPPER = 138 || MAPPER = 139 || MAPPER = 141
  .macro r8259 r, v
    wr $4100, r
    wr $4101, v
  .endmacro
  ; the 1 KiB tag of 2 KiB window n's first half with register value `reg`
  .define C2K(reg, n) (((reg) << SHIFT) | ((n) & ((1 << SHIFT) - 1))) * 2
  r8259 5, 2
  expect_prg32 2
  r8259 4, 1
  r8259 0, 3
  r8259 1, 5
  r8259 2, 6
  r8259 3, 7
  K0 = C2K(11, 0)
  K1 = C2K(13, 1)
  K2 = C2K(14, 2)
  K3 = C2K(15, 3)
  expect_chr8 K0, K0 + 1, K1, K1 + 1, K2, K2 + 1, K3, K3 + 1
  expect_mirror MIR_V
  r8259 7, 1 << 1
  expect_mirror MIR_H
  r8259 7, 3 << 1
  expect_mirror MIR_SINGLE
  r8259 7, 2 << 1                ; page 0, then page 1 three times
  ppu_wr $2000, $C0
  ppu_wr $2400, $C1
  expect_ppu $2800, $C1
  expect_ppu $2C00, $C1
  expect_ppu $2000, $C0
  r8259 7, 1 | (1 << 1)          ; simple mode: R0 everywhere, vertical
  S1 = C2K(11, 1)
  S2 = C2K(11, 2)
  S3 = C2K(11, 3)
  expect_chr8 K0, K0 + 1, S1, S1 + 1, S2, S2 + 1, S3, S3 + 1
  expect_mirror MIR_V
  wr $4300, 5                    ; A8 set, A0 clear: the select register
  wr $4201, 0                    ; A8 clear: nothing
  wr $4301, 1
  expect_prg32 1
  .undefine C2K

.endif
  rts
