; Taito, Irem and Jaleco boards: Jaleco JF-05 (87, swapped data bits) and JF-11 (140) at
; $6000, the SS88006 (18) with nibble registers and its 16/12/8/4-bit down-counter, Irem
; TAM-S1 (97), G-101 (32) with its PRG swap, H3001 (65) with its down-counter that stops at 0,
; Taito TC0190 (33) and X1-005 (80) with its internal RAM behind the $A3 key, and on the 207
; board with the nametable pages from its CHR registers; Jaleco JF-17/JF-19 (72, 92), two
; latches clocked by the rising edges of data bits 7 and 6.
;
;@ jaleco_jf05    jaleco-jf05     MAPPER=87 CHR=4 MIRROR=1
;@ jaleco_jf11    jaleco-jf11     MAPPER=140 PRG=8 CHR=16
;@ jaleco_ss88006 jaleco-ss88006  MAPPER=18 PRG=16 CHR=32 WRAM
;@ irem_tam_s1    irem-tam-s1     MAPPER=97 PRG=16 CHR=1
;@ irem_g101      irem-g101       MAPPER=32 PRG=16 CHR=32 WRAM
;@ irem_g101_mlb  irem-g101       MAPPER=32 SUB=1 PRG=16 CHR=32
;@ irem_h3001     irem-h3001      MAPPER=65 PRG=16 CHR=32
;@ taito_tc0190   taito-tc0190    MAPPER=33 PRG=16 CHR=32
;@ taito_x1_005   taito-x1-005    MAPPER=80 PRG=16 CHR=32
;@ taito_x1_005a  taito-x1-005a   MAPPER=207 PRG=16 CHR=32
;@ jaleco_jf17    jaleco-jf17     MAPPER=72 PRG=8 CHR=16
;@ jaleco_jf19    jaleco-jf17     MAPPER=92 PRG=16 CHR=16
;@ irem_77        irem-77         MAPPER=77 PRG=8 CHR=2
;@ taito_x1_017   taito-x1-017    MAPPER=82 PRG=16 CHR=32

.include "cart.inc"

LAST8 = PRG * 2 - 1

.segment "CODE"
run_test:
.ifdef WRAM
  .if MAPPER = 18
    wr $9002, $03                ; RAM on, writable
  .endif
  wr $6000, $5A
  expect $6000, $5A
.endif

.if MAPPER = 72 || MAPPER = 92
  ; the 16 KiB bank `b` where the board switches
  .macro expect_jf b
    .if MAPPER = 72
      expect_prg 2 * (b), 2 * (b) + 1, LAST8 - 1, LAST8
    .else
      expect_prg 0, 1, 2 * (b), 2 * (b) + 1
    .endif
  .endmacro
  wbc $8000, $00
  wbc $8000, $85                 ; bit 7 rises: PRG 5
  expect_jf 5
  wbc $8000, $83                 ; bit 7 stays high: nothing
  expect_jf 5
  wbc $8000, $00
  wbc $8000, $43                 ; bit 6 rises: CHR 3
  expect_chr_8k 3
  expect_jf 5
  wbc $8000, $C7                 ; bit 7 rises, bit 6 stays high
  expect_jf 7
  expect_chr_8k 3
  wbc $8000, $00
  wconflict $8000, $CE, $4A      ; $CE AND $4A: only bit 6 rises, CHR 10
  expect_chr_8k 10
  expect_jf 7
  expect_mirror MIR_H

.elseif MAPPER = 87
  ; data bit 0 is the bank's bit 1, bit 1 its bit 0
  wr $6000, 1
  expect_chr_8k 2
  wr $7FFF, 2
  expect_chr_8k 1
  wr $6000, 3
  expect_chr_8k 3
  expect_prg 0, 1, 2, 3
  expect_mirror MIR_V

.elseif MAPPER = 140
  ; bits 4-5: 32 KiB of PRG, bits 0-3: 8 KiB of CHR
  wr $6000, $2B
  expect_prg 8, 9, 10, 11
  expect_chr_8k 11
  wr $7FFF, $34
  expect_prg 12, 13, 14, 15
  expect_chr_8k 4
  expect_mirror MIR_H

.elseif MAPPER = 18
  ; two nibbles per bank, low at the even address
  .macro nib addr, value
    wr addr, (value) & $0F
    wr addr + 1, (value) >> 4
  .endmacro
  nib $8000, 5
  nib $8002, 17
  nib $9000, 30
  expect_prg 5, 17, 30, LAST8
  .repeat 8, i
    nib $A000 + (i / 2) * $1000 + (i & 1) * 2, i * 35 + 1
  .endrepeat
  expect_chr8 1, 36, 71, 106, 141, 176, 211, 246
  wr $F002, 0
  expect_mirror MIR_H
  wr $F002, 1
  expect_mirror MIR_V
  wr $F002, 2
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $C0
  wr $F002, 3
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $D0
  wr $F002, 2
  expect_ppu $2405, $C0
  wr $9002, $01                  ; readable, not writable
  wr $6000, $A5
  expect $6000, $5A
  ; reload nibbles $E000-$E003, $F000 reloads, $F001 counts (bits 1-3: 12/8/4 bits)
  .macro ack_irq
    wr $F001, 0
  .endmacro
  COUNT .set 0
  MODE .set 1
  .macro start_count
    wr $F001, 0
    wr $E000, COUNT & $0F
    wr $E001, (COUNT >> 4) & $0F
    wr $E002, (COUNT >> 8) & $0F
    wr $E003, (COUNT >> 12) & $0F
    wr $F000, 0
    wr $F001, MODE
  .endmacro
  COUNT .set 300
  expect_irq_at start_count, 301
  COUNT .set $F123               ; 12 bits: $123
  MODE .set 3
  expect_irq_at start_count, $124
  COUNT .set $FF40               ; 8 bits: $40
  MODE .set 5
  expect_irq_at start_count, $41
  COUNT .set $FF3C               ; 4 bits: $C
  MODE .set 9
  expect_irq_at start_count, $0D

.elseif MAPPER = 97
  ; $8000 fixed to the last 16 KiB, bits 0-4 the 16 KiB at $C000, bits 6-7 the mirroring
  wr $8000, $43
  expect_prg LAST8 - 1, LAST8, 6, 7
  expect_mirror MIR_H
  wr $BFFF, $8A
  expect_prg LAST8 - 1, LAST8, 20, 21
  expect_mirror MIR_V
  wr $8000, $00
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $C0
  wr $8000, $C0
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $D0
  wr $8000, $00
  expect_ppu $2C05, $C0

.elseif MAPPER = 32
  wr $8000, 7
  wr $A000, 19
  expect_prg 7, 19, LAST8 - 1, LAST8
  .repeat 8, i
    wr $B000 + i, i * 30 + 9
  .endrepeat
  expect_chr8 9, 39, 69, 99, 129, 159, 189, 219
  .if SUB = 1
    ; Major League: one screen, no $9000 register
    wr $9000, $03
    expect_prg 7, 19, LAST8 - 1, LAST8
    expect_mirror MIR_SINGLE
  .else
    wr $9000, $02                ; bit 1: $8000 register at $C000, second-last at $8000
    expect_prg LAST8 - 1, 19, 7, LAST8
    wr $9000, $00
    expect_prg 7, 19, LAST8 - 1, LAST8
    expect_mirror MIR_V
    wr $9000, $01
    expect_mirror MIR_H
  .endif

.elseif MAPPER = 65
  wr $8000, 3
  wr $A000, 14
  wr $C000, 25
  expect_prg 3, 14, 25, LAST8
  .repeat 8, i
    wr $B000 + i, i * 31 + 7
  .endrepeat
  expect_chr8 7, 38, 69, 100, 131, 162, 193, 224
  wr $9001, $00
  expect_mirror MIR_V
  wr $9001, $80
  expect_mirror MIR_H
  ; latch $9005 high / $9006 low, $9004 reloads, $9003 bit 7 counts; at 0 the IRQ and a stop
  .macro ack_irq
    wr $9003, 0
  .endmacro
  COUNT .set 0
  .macro start_count
    wr $9003, 0
    wr $9005, >COUNT
    wr $9006, <COUNT
    wr $9004, 0
    wr $9003, $80
  .endmacro
  COUNT .set 120
  expect_irq_at start_count, 120
  COUNT .set 6000
  expect_irq_at start_count, 6000

.elseif MAPPER = 33
  wr $8000, $05                  ; bit 6 clear: vertical
  wr $8001, 18
  expect_prg 5, 18, LAST8 - 1, LAST8
  expect_mirror MIR_V
  wr $8000, $45
  expect_mirror MIR_H
  wr $8002, 10                   ; 2 KiB banks
  wr $8003, 77
  wr $A000, 200
  wr $A001, 201
  wr $A002, 3
  wr $A003, 255
  expect_chr8 20, 21, 154, 155, 200, 201, 3, 255

.elseif MAPPER = 80 || MAPPER = 207
  wr $7EFA, 4
  wr $7EFC, 15
  wr $7EFF, 26
  expect_prg 4, 15, 26, LAST8
  wr $7EFB, 6
  expect_prg 6, 15, 26, LAST8
  wr $7EF0, 11                   ; 2 KiB: bit 0 ignored
  wr $7EF1, 100
  wr $7EF2, 7
  wr $7EF3, 8
  wr $7EF4, 222
  wr $7EF5, 255
  .if MAPPER = 207
    expect_chr8 10, 11, 100, 101, 7, 8, 222, 255
    ; bit 7 of $7EF0 / $7EF1 is CIRAM A10 of $2000-$27FF / $2800-$2FFF; CHR bits 6-0 stay
    wr $7EF0, $80 | 11
    wr $7EF1, $00 | 100
    expect_mirror MIR_H
    ppu_wr $2005, $C0
    wr $7EF0, $00 | 11
    wr $7EF1, $80 | 100
    expect_ppu $2805, $C0
    expect_chr8 10, 11, 100, 101, 7, 8, 222, 255
    wr $7EF1, $00 | 100
    expect_mirror MIR_SINGLE
    wr $7EF6, 1                  ; no mirroring register
    expect_mirror MIR_SINGLE
  .else
    expect_chr8 10, 11, 100, 101, 7, 8, 222, 255
    wr $7EF6, 1
    expect_mirror MIR_V
    wr $7EF7, 0
    expect_mirror MIR_H
  .endif
  ; $A3 at $7EF8/$7EF9 opens the 128 bytes at $7F00 (mirrored at $7F80)
  wr $7EF8, $A3
  wr $7F00, $5A
  wr $7F7F, $A5
  expect $7F80, $5A
  expect $7FFF, $A5
  wr $7EF8, $00
  wr $7F00, $11
  lda $7F00
  expect_not_a $11
  wr $7EF9, $A3
  expect $7F00, $5A

.elseif MAPPER = 77
  ; bits 0-3 the 32 KiB PRG bank, bits 4-7 the 2 KiB CHR ROM bank at $0000 (bus conflicts)
  wbc $8000, $21
  expect_prg32 1
  expect_ppu $0000, 4
  expect_ppu $0400, 5
  wconflict $8000, $73, $21
  expect_prg32 1
  expect_ppu $0000, 4
  wbc $8000, $72
  expect_prg32 2
  expect_ppu $0400, 15
  ; CHR RAM at $0800-$1FFF, and four screens: the first 2 KiB of the same RAM at
  ; $2000-$27FF, the console's two pages at $2800-$2FFF
  ppu_wr $0800, $68
  ppu_wr $1FFF, $6F
  expect_mirror MIR_FOUR
  expect_ppu $0800, $68
  expect_ppu $1FFF, $6F
  ppu_wr $0000, $99              ; ROM
  expect_ppu $0000, 14

.elseif MAPPER = 82
  ; PRG banks from bits 2-7, the last 8 KiB fixed
  wr $7EFA, 4 << 2
  wr $7EFB, 15 << 2
  wr $7EFC, (26 << 2) | 3
  expect_prg 4, 15, 26, LAST8
  wr $7EF0, 11                   ; 2 KiB: bit 0 ignored
  wr $7EF1, 100
  wr $7EF2, 7
  wr $7EF3, 8
  wr $7EF4, 222
  wr $7EF5, 255
  wr $7EF6, 1
  expect_chr8 10, 11, 100, 101, 7, 8, 222, 255
  expect_mirror MIR_V
  wr $7EF6, 2                    ; halves swapped, horizontal
  expect_chr8 7, 8, 222, 255, 10, 11, 100, 101
  expect_mirror MIR_H
  wr $7EF6, 0
  ; the three RAM parts, each opened by its own key
  wr $6000, $11
  expect_not $6000, $11
  wr $7EF7, $CA
  wr $6000, $5A
  wr $67FF, $5B
  expect $6000, $5A
  wr $6800, $11
  expect_not $6800, $11
  wr $7EF8, $69
  wr $6800, $6A
  wr $7EF9, $84
  wr $7000, $7A
  wr $73FF, $7B
  expect $6000, $5A
  expect $67FF, $5B
  expect $6800, $6A
  expect $7000, $7A
  expect $73FF, $7B
  wr $7EF8, $68                  ; a wrong key closes the part again
  expect_not $6800, $6A
  wr $7EF8, $69
  expect $6800, $6A
.endif
  rts
