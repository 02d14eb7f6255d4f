; Register-file boards from Korea and Taiwan. Daou DIS23C01 (156): eight 9-bit 1 KiB CHR banks
; written as low byte and bit 8, a 16 KiB PRG bank with the last fixed, the mirroring (one
; screen at power-on) and 8 KiB of RAM. G0151-1 (246): four 8 KiB PRG and four 2 KiB CHR
; banks at $6000-$6007 (mirrored up to $601F), 2 KiB of battery RAM at $6800. J.Y. Company
; ASIC (90, 209, 211): four PRG modes with the last bank fixed or not and PRG ROM at $6000,
; four CHR modes over 16-bit bank numbers, the mirroring and (not on 90) each nametable's
; CIRAM page, the multiplier and accumulator, and the CPU-cycle IRQ counting up and down
; through an 8- or 3-bit prescaler.
;
; JY830623C (91): 2 KiB CHR and 8 KiB PRG banks at $6000 and $7000, submapper 0's A12 IRQ
; every 8 lines, submapper 1's mirroring registers.
;@ jy_91s0    jy-91      MAPPER=91 PRG=8 CHR=16 MIRROR=1
;@ jy_91s1    jy-91      MAPPER=91 SUB=1 PRG=8 CHR=16 MIRROR=1
;@ jy_209     jy-asic    MAPPER=209 PRG=32 CHR=64
;@ jy_90      jy-asic    MAPPER=90 PRG=32 CHR=64
;@ jy_211     jy-asic    MAPPER=211 PRG=32 CHR=64
;@ daou_156   daou-156   MAPPER=156 PRG=16 CHR=64
;@ g0151_246  g0151-246  MAPPER=246 PRG=32 CHR=32 BATTERY=1

.include "cart.inc"

LAST8 = PRG * 2 - 1

.macro arm_none
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 156
  expect_mirror MIR_SINGLE
  wr $C010, 5
  expect_prg 10, 11, LAST8 - 1, LAST8
  .repeat 8, i
    wr $C000 + (i & 3) + (i >> 2) * 8, <(i * 61 + 7)
    wr $C004 + (i & 3) + (i >> 2) * 8, (i * 61 + 7) >> 8
  .endrepeat
  expect_chr8 7, 68, 129, 190, 251, <312, <373, <434
  expect_ppu $1400, <312         ; bit 8 set: the bank above 255 (tag high byte 1)
  expect_ppu $1401, 1
  wr $C00D, 0                    ; bit 8 of bank 5 cleared
  expect_ppu $1401, 0
  expect_ppu $1400, <312
  wr $C014, 0
  expect_mirror MIR_V
  wr $C014, 1
  expect_mirror MIR_H
  wr $C015, 0                    ; not a register
  expect_mirror MIR_H
  wr $6000, $5A
  expect $6000, $5A
.elseif MAPPER = 91
  wr $6000, 5
  wr $6001, 7
  wr $6002, 9
  wr $6003, 12
  expect_chr8 10, 11, 14, 15, 18, 19, 24, 25
  wr $7000, 3
  wr $7001, 6
  expect_prg 3, 6, 14, 15
  .if SUB = 1
    wr $6004, 0
    expect_mirror MIR_H
    wr $6005, 0
    expect_mirror MIR_V
    wr $6008, 8                  ; the mask is $F007: $6008 is $6000
    expect_ppu $0000, 16
  .else
    wr $6004, 8                  ; the mask is $F003: $6004 is $6000
    expect_ppu $0000, 16
    wr $7004, 2
    expect_bank $8000, 2
    expect_mirror MIR_V
    .macro ack_irq
      wr $7002, 0
    .endmacro
    .macro arm91
      wr $7002, 0
      wr $7003, 0
    .endmacro
    ; reloaded with 7 on the pre-render line, the counter reaches 0 at dot 260 of line 6
    wr PPUCTRL, $88
    wait_nmi
    wr PPUMASK, $18
    sample_irq_at 6, 150, arm91, 12
    lda irq_seen
    expect_a 0
    sample_irq_at 7, 20, arm91, 12
    lda irq_seen
    expect_a 1
    ack_irq
    sample_irq_at 200, 20, arm_none, 0
    lda irq_seen
    expect_a 0                   ; acknowledged and stopped: no more
    wr PPUMASK, 0
    wr PPUCTRL, 0
  .endif

.elseif MAPPER = 90 || MAPPER = 209 || MAPPER = 211
  ; both bytes of the 1 KiB CHR tag at `addr`
  .macro expect_chr1k addr, b
    expect_ppu addr, <(b)
    expect_ppu addr + 1, >(b)
  .endmacro
  expect_prg32 15                ; power-on: 32 KiB mode, the last bank fixed
  wr $8003, 5
  expect_prg32 15
  wr $D000, $04                  ; bit 2: $8003 drives the top bank
  expect_prg32 5
  wr $D000, $05                  ; 16 KiB: $8001 and $8003
  wr $8001, 3
  expect_prg 6, 7, 10, 11
  wr $D000, $01
  expect_prg 6, 7, 62, 63
  wr $D000, $06                  ; 8 KiB
  wr $8000, $11
  wr $8002, $13
  wr $8001, $12
  expect_prg $11, $12, $13, 5
  wr $8800, $00                  ; A11 set: not a register
  expect_bank $8000, $11
  wr $D000, $07                  ; 8 KiB with the bank bits reversed
  wr $8000, $02
  wr $8001, $04
  wr $8002, $0C
  wr $8003, $06
  expect_prg 32, 16, 24, 48
  wr $D000, $86                  ; bit 7: $8003's bank at $6000 too
  expect_bank $6000, 6
  wr $D000, $84                  ; in 32 KiB mode its last 8 KiB
  expect_bank $6000, 27
  expect_prg32 6
  wr $D000, $04
  expect $6000, $60              ; open bus
  ; CHR: 1 KiB, 2 KiB, 4 KiB and 8 KiB modes over the 16-bit bank numbers
  .repeat 8, i
    wr $9000 + i, <(i * 37 + 5)
    wr $A000 + i, >(i * 37 + 5)
  .endrepeat
  wr $D000, $1C
  expect_chr1k $0000, 5
  expect_chr1k $0400, 42
  expect_chr1k $1C00, 264
  wr $A001, 1
  expect_chr1k $0400, 298
  wr $D000, $14                  ; 2 KiB: registers 0, 2, 4, 6
  expect_chr1k $0000, 10
  expect_chr1k $0400, 11
  expect_chr1k $0800, <(79 * 2)
  expect_chr1k $1C00, 227 * 2 + 1
  wr $D000, $0C                  ; 4 KiB: registers 0 and 4
  expect_chr1k $0C00, 23
  expect_chr1k $1000, (153 * 4) & $1FF
  wr $D000, $04                  ; 8 KiB: register 0
  expect_chr1k $0000, 40
  expect_chr1k $1C00, 47
  ; mirroring
  wr $D001, 0
  expect_mirror MIR_V
  wr $D001, 1
  expect_mirror MIR_H
  wr $D001, 2
  expect_mirror MIR_SINGLE
  ppu_wr $2000, $E0
  wr $D001, 3                    ; the other page
  expect_mirror MIR_SINGLE
  wr $D001, 2
  expect_ppu $2400, $E0
  wr $B000, 1                    ; each nametable's page from bit 0, with $D001 bit 3
  wr $B001, 0
  wr $B002, 2
  wr $B003, 3
  wr $D001, $08
  .if MAPPER = 90
    expect_mirror MIR_V          ; the jumper keeps bit 3 out
  .else
    ppu_wr $2000, $10
    ppu_wr $2400, $11
    ppu_wr $2800, $12
    ppu_wr $2C00, $13
    expect_ppu $2000, $13
    expect_ppu $2400, $12
    expect_ppu $2800, $12
    expect_ppu $2C00, $13
  .endif
  ; multiplier, accumulator, test register, jumpers
  wr $5800, $1F
  wr $5801, $23
  expect $5800, $3D
  expect $5801, $04
  wr $5803, $5A
  wr $5802, $F0
  wr $5802, $20
  expect $5802, $10
  expect $5803, $5A
  expect $5000, $00
  ; IRQ: stopped while prescaler and counter load, started by the mode write
  .macro ack_irq
    wr $C002, 0
  .endmacro
  .macro jy_irq mode, p, c
    wr $C001, 0
    wr $C005, c
    wr $C004, p
    wr $C003, 0
    wr $C001, mode
  .endmacro
  .macro up_16
    jy_irq $40, $F0, $FF         ; 16 prescaler steps, then the counter wraps
  .endmacro
  .macro up_272
    jy_irq $40, $F0, $FE
  .endmacro
  .macro up_3bit
    jy_irq $44, $A5, $FC         ; low 3 bits only: 3 + 3 * 8
  .endmacro
  .macro down_260
    jy_irq $80, $03, $01         ; 4 steps to the prescaler's wrap, 256 more to $FF
  .endmacro
  .macro up_xor
    wr $C006, $FF
    jy_irq $40, $0F, $00         ; loads $F0 and $FF
  .endmacro
  .macro up_disabled
    wr $C001, 0
    wr $C005, $FF
    wr $C004, $F0
    wr $C002, 0
    wr $C001, $40
  .endmacro
  .macro stopped
    jy_irq $C0, $F0, $FF         ; both direction bits: no counting
  .endmacro
  expect_irq_at up_16, 16
  expect_irq_at up_272, 272
  expect_irq_at up_3bit, 27
  expect_irq_at down_260, 260
  expect_irq_at up_xor, 16
  wr $C006, 0
  expect_no_irq_at up_disabled, 40
  expect_no_irq_at stopped, 600
  wr $C001, 0

.else
  expect_bank $E000, LAST8       ; power-on
  wr $6000, 5
  wr $6001, 9
  wr $6002, 20
  wr $6003, 33
  expect_prg 5, 9, 20, 33
  wr $6004, 3
  wr $6005, 50
  wr $6006, 101
  wr $600F, 127                  ; $600F: register 7 again (A3 not decoded)
  expect_chr8 6, 7, 100, 101, 202, 203, 254, 255
  wr $6800, $5A
  wr $6FFF, $A5
  expect $6800, $5A
  expect $6FFF, $A5
  wr $6003, LAST8
.endif
  rts
