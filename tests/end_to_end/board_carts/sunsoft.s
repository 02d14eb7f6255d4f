; Sunsoft boards: Sunsoft-1 (184) and Sunsoft-2 (89, 93) latches, Sunsoft-3 (67) with its
; 16-bit down-counter that interrupts on passing 0 and stops, Sunsoft-4 (68) with nametables
; from CHR ROM and the RAM enable, and the FME-7 (69) with ROM or RAM at $6000 and its
; cycle counter.
;
;@ sunsoft_1     sunsoft-1      MAPPER=184 CHR=4 MIRROR=1
;@ sunsoft_2_89  sunsoft-2-89   MAPPER=89 PRG=8 CHR=16
;@ sunsoft_2_93  sunsoft-2-93   MAPPER=93 PRG=8 CHR=0 MIRROR=1
;@ sunsoft_3     sunsoft-3      MAPPER=67 PRG=8 CHR=16 WRAM
;@ sunsoft_4     sunsoft-4      MAPPER=68 PRG=8 CHR=32 WRAM
;@ sunsoft_fme7  sunsoft-fme7   MAPPER=69 PRG=16 CHR=32

.include "cart.inc"

LAST8 = PRG * 2 - 1

.macro fme7 command, value
  wr $8000, command
  wr $A000, value
.endmacro

.segment "CODE"
run_test:
.ifdef WRAM
  .if MAPPER = 68
    wr $F000, $10                ; bit 4: RAM on
  .endif
  wr $6000, $5A
  expect $6000, $5A
.endif

.if MAPPER = 184
  ; bits 0-2: 4 KiB at $0000, bits 4-6: 4 KiB at $1000, whose top bit is always set
  wr $6000, $31
  expect_chr8 4, 5, 6, 7, 28, 29, 30, 31
  wr $7FFF, $57
  expect_chr8 28, 29, 30, 31, 20, 21, 22, 23
  expect_prg 0, 1, 2, 3
  expect_mirror MIR_V

.elseif MAPPER = 89
  ; bits 4-6 the 16 KiB at $8000, bits 7 and 0-2 the 8 KiB of CHR, bit 3 the page
  .repeat 8, b
    wbc $8000, (b << 4) | ((b & 1) << 7) | (7 - b)
    expect_prg b * 2, b * 2 + 1, LAST8 - 1, LAST8
    expect_chr_8k ((b & 1) << 3) | (7 - b)
  .endrepeat
  wbc $8000, $00
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $C0
  wbc $8000, $08
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $D0
  wbc $8000, $00
  expect_ppu $2405, $C0
  wconflict $8000, $FF, $2A
  expect_prg 4, 5, LAST8 - 1, LAST8
  expect_chr_8k 2
  expect_ppu $2405, $D0

.elseif MAPPER = 93
  .repeat 8, b
    wbc $8000, (b << 4) | 1
    expect_prg b * 2, b * 2 + 1, LAST8 - 1, LAST8
  .endrepeat
  wconflict $8000, $71, $31
  expect_prg 6, 7, LAST8 - 1, LAST8
  ppu_wr $0000, $5A
  ppu_wr $1FFF, $A5
  expect_ppu $0000, $5A
  expect_ppu $1FFF, $A5
  ; bit 0 clear: the CHR RAM neither answers nor takes writes
  wbc $8000, $30
  ppu_wr $0000, $77
  ppu_rd $0000
  expect_not_a $5A
  wbc $8000, $31
  expect_ppu $0000, $5A
  expect_prg 6, 7, LAST8 - 1, LAST8
  expect_mirror MIR_V

.elseif MAPPER = 67
  ; decoded by A11 and A15-A12: $8800-$B800 CHR, $C800 counter, $D800 enable, $E800 mirror,
  ; $F800 PRG
  wr $F800, 5
  expect_prg 10, 11, LAST8 - 1, LAST8
  wr $8800, 3
  wr $9800, 20
  wr $A800, 41
  wr $B800, 63
  expect_chr8 6, 7, 40, 41, 82, 83, 126, 127
  wr $F000, 2                    ; A11 clear: not the PRG register
  expect_prg 10, 11, LAST8 - 1, LAST8
  wr $E800, 0
  expect_mirror MIR_V
  wr $E800, 1
  expect_mirror MIR_H
  wr $E800, 2
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $C0
  wr $E800, 3
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $D0
  wr $E800, 2
  expect_ppu $2C05, $C0
  ; $C800 high then low, $D800 bit 4 counts; passing 0 interrupts and stops at $FFFF
  .macro ack_irq
    wr $8000, 0
  .endmacro
  COUNT .set 0
  .macro start_count
    wr $D800, $00
    wr $C800, >COUNT
    wr $C800, <COUNT
    wr $D800, $10
  .endmacro
  COUNT .set 200
  expect_irq_at start_count, 201
  COUNT .set 4000
  expect_irq_at start_count, 4001

.elseif MAPPER = 68
  wr $F000, $13                  ; PRG bank 3, RAM on
  expect_prg 6, 7, LAST8 - 1, LAST8
  expect $6000, $5A
  wr $8000, 3
  wr $9000, 40
  wr $A000, 77
  wr $B000, 127
  expect_chr8 6, 7, 80, 81, 154, 155, 254, 255
  wr $E000, 0
  expect_mirror MIR_V
  wr $E000, 1
  expect_mirror MIR_H
  ; bit 4: the nametables are 1 KiB CHR ROM banks $80 + the $C000 / $D000 values
  wr $C000, $05
  wr $D000, $7A
  wr $E000, $10                  ; vertical: $2000/$2800 from $C000, $2400/$2C00 from $D000
  expect_ppu $2000, $85
  expect_ppu $2400, $FA
  expect_ppu $2800, $85
  expect_ppu $2C00, $FA
  wr $E000, $11
  expect_ppu $2400, $85
  expect_ppu $2800, $FA
  wr $E000, $13
  expect_ppu $2000, $FA
  wr $E000, $01
  expect_mirror MIR_H
  wr $F000, $03                  ; RAM off
  lda $6000
  expect_not_a $5A

.else
  ; FME-7
  fme7 9, 4
  fme7 10, 13
  fme7 11, 22
  expect_prg 4, 13, 22, LAST8
  fme7 8, 3                      ; ROM at $6000
  expect_bank $6000, 3
  fme7 8, $C0                    ; RAM, enabled
  wr $6000, $5A
  expect $6000, $5A
  fme7 8, $40                    ; RAM, disabled
  lda $6000
  expect_not_a $5A
  fme7 8, $C0
  expect $6000, $5A
  .repeat 8, i
    fme7 i, i * 33 + 4
  .endrepeat
  expect_chr8 4, 37, 70, 103, 136, 169, 202, 235
  fme7 12, 0
  expect_mirror MIR_V
  fme7 12, 1
  expect_mirror MIR_H
  fme7 12, 2
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $C0
  fme7 12, 3
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $D0
  fme7 12, 2
  expect_ppu $2405, $C0
  ; counter E/F, control D (bit 0 IRQ, bit 7 counting); wrapping from 0 interrupts
  .macro ack_irq
    fme7 13, 0
  .endmacro
  COUNT .set 0
  .macro start_count
    fme7 13, 0
    fme7 14, <COUNT
    fme7 15, >COUNT
    fme7 13, $81
  .endmacro
  COUNT .set 150
  expect_irq_at start_count, 151
  COUNT .set 2500
  expect_irq_at start_count, 2501
.endif
  rts
