; Namco boards: the 108 family (206; 88 and 154 with CHR A16 on PPU A12, 154's single-screen
; bit; 95 with the nametable page from R0/R1 bit 5), the 175 and the 163 with its nametables
; from CHR ROM or CIRAM, write-protected RAM, chip RAM port and 15-bit up-counting interrupt.
;
;@ namco_108   namco-118   MAPPER=206 PRG=8 CHR=8 MIRROR=1
;@ namco_3433  namco-3433  MAPPER=88 PRG=8 CHR=16 MIRROR=0
;@ namco_3453  namco-3453  MAPPER=154 PRG=8 CHR=16
;@ namco_3425  namco-3425  MAPPER=95 PRG=8 CHR=4
;@ namco_3446  namco-3446  MAPPER=76 PRG=8 CHR=16
;@ namco_175   namco-175   MAPPER=210 SUB=1 PRG=16 CHR=32 MIRROR=1 PRGRAM=5
;@ namco_163   namco-163   MAPPER=19 PRG=16 CHR=32

.include "cart.inc"

LAST8 = PRG * 2 - 1

.macro bank r, v
  wr $8000, r
  wr $8001, v
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 19 || MAPPER = 210
  wr $E000, 5
  wr $E800, 17
  wr $F000, 30
  expect_prg 5, 17, 30, LAST8
  .repeat 8, i
    wr $8000 + i * $800, i * 29 + 1
  .endrepeat
  expect_chr8 1, 30, 59, 88, 117, 146, 175, 204
  .if MAPPER = 210
    .if MIRROR = 1
      expect_mirror MIR_V
    .else
      expect_mirror MIR_H
    .endif
    wr $C000, 1                  ; RAM on: 2 KiB, mirrored
    wr $6000, $5A
    expect $6800, $5A
    wr $C000, 0
    wr $6000, $A5
    lda $6000
    expect_not_a $A5
  .else
    ; nametables: $E0 and up CIRAM page (value & 1), below a CHR ROM bank
    wr $C000, $E0
    wr $C800, $E1
    wr $D000, $E0
    wr $D800, $E1
    expect_mirror MIR_V
    wr $C800, $E0
    wr $D000, $E1
    expect_mirror MIR_H
    wr $D800, 77
    expect_ppu $2C00, 77
    ; CHR values $E0+ map CIRAM into the pattern tables unless $E800 bit 6/7 keeps ROM
    wr $8000, $E1
    expect_ppu $0000, $13        ; page 1 holds $13 from the last check
    wr $E800, $40 | 17
    expect_ppu $0000, $E1
    wr $E800, 17
    ; PRG RAM writes need $F800 = $4x with the 2 KiB's bit clear
    wr $F800, $40
    wr $6000, $5A
    wr $6800, $5B
    wr $F800, $42                ; $6800-$6FFF protected
    wr $6000, $A0
    wr $6800, $A1
    expect $6000, $A0
    expect $6800, $5B
    wr $F800, $00
    wr $6000, $A2
    expect $6000, $A0
    ; chip RAM: $F800 address with bit 7 auto-increment, $4800 data
    wr $F800, $80 | $10
    wr $4800, $11
    wr $4800, $22
    wr $F800, $10
    expect $4800, $11
    wr $F800, $11
    expect $4800, $22
    ; the counter reads back and counts up
    wr $5000, $34
    wr $5800, $12
    expect $5000, $34
    expect $5800, $12
    ; 15 bits up from $5000/$5800 (bit 7 on); at $7FFF the IRQ, the count stops
    .macro ack_irq
      wr $5800, $00
    .endmacro
    COUNT .set 0
    .macro start_count
      wr $5000, <($7FFF - COUNT)
      wr $5800, $80 | >($7FFF - COUNT)
    .endmacro
    COUNT .set 100
    expect_irq_at start_count, 100
    COUNT .set 5000
    expect_irq_at start_count, 5000
    COUNT .set 40
    sei
    start_count
    delay 200
    expect $5000, $FF
    expect $5800, $FF
    ack_irq
  .endif

.else
  ; Namco 108: R6/R7 PRG, R0/R1 2 KiB CHR, R2-R5 1 KiB CHR
  bank 6, 3
  bank 7, 12
  expect_prg 3, 12, LAST8 - 1, LAST8
  .if MAPPER = 76
    ; R2-R5 are 2 KiB banks at $0000-$1FFF; R0 and R1 reach nothing
    bank 2, 3
    bank 3, 10
    bank 4, 63
    bank 5, 0
    expect_chr8 6, 7, 20, 21, 126, 127, 0, 1
    bank 0, 5
    bank 1, 9
    expect_chr8 6, 7, 20, 21, 126, 127, 0, 1
    expect_mirror MIR_H
  .elseif MAPPER = 95
    bank 0, 2
    bank 1, 4
    bank 2, 17
    bank 3, 18
    bank 4, 30
    bank 5, 31
    expect_chr8 2, 3, 4, 5, 17, 18, 30, 31
    ; bit 5 of R0 / R1 is CIRAM A10 of $2000-$27FF / $2800-$2FFF
    bank 0, $00
    bank 1, $20
    expect_mirror MIR_H
    ppu_wr $2005, $C0
    bank 0, $20
    bank 1, $00
    expect_mirror MIR_H
    expect_ppu $2805, $C0
    bank 1, $20
    expect_mirror MIR_SINGLE
  .else
    bank 0, 6
    bank 1, 9
    bank 2, 17
    bank 3, 70
    bank 4, 30
    bank 5, 127
    .if MAPPER = 206
      expect_chr8 6, 7, 8, 9, 17, 6, 30, 63
    .else
      ; $0000-$0FFF in the first 64 KiB, $1000-$1FFF in the second
      expect_chr8 6, 7, 8, 9, 81, 70, 94, 127
    .endif
    .if MAPPER = 154
      ; bit 6 of any write picks the single-screen page
      wr $8000, $40
      expect_mirror MIR_SINGLE
      ppu_wr $2005, $C0
      wr $8000, $00
      expect_mirror MIR_SINGLE
      ppu_wr $2005, $D0
      wr $8000, $46
      expect_ppu $2C05, $C0
      wr $8001, $09              ; the same write sets R6's bank 9
      expect_prg 9, 12, LAST8 - 1, LAST8
      expect_ppu $2005, $D0
    .elseif MIRROR = 1
      expect_mirror MIR_V
    .else
      expect_mirror MIR_H
    .endif
  .endif
.endif
  rts
