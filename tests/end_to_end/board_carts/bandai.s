; Bandai boards: the 74161 latches of mappers 70 and 152 (bus conflicts, 152's single-screen
; bit), the FCG-1/2 and LZ93D50 registers (at $6000, $8000 or both) with the 16-bit counter
; that counts down every cycle and interrupts as it passes 0, and mapper 153's outer PRG bank
; in the CHR registers and its RAM enable; the serial EEPROMs (24C02, X24C01) bit-banged through
; $xxxD (bit 5 SCL, bit 6 SDA, bit 7 read) and bit 4 of $6000.
;
;@ bandai_70        bandai-74161  MAPPER=70 PRG=8 CHR=16 MIRROR=1
;@ bandai_152       bandai-152    MAPPER=152 PRG=8 CHR=16
;@ fcg_16_old       bandai-fcg    MAPPER=16 PRG=16 CHR=32 BASE=$8000
;@ fcg_1_2          bandai-fcg    MAPPER=16 SUB=4 PRG=16 CHR=32 PRGRAM=0 BASE=$6000
;@ lz93d50          bandai-fcg    MAPPER=16 SUB=5 PRG=16 CHR=32 PRGRAM=0 BASE=$8000
;@ lz93d50_24c02    bandai-fcg    MAPPER=16 SUB=5 PRG=16 CHR=32 PRGRAM=0 PRGNV=2 BATTERY=1 BASE=$8000 EEPROM=2
;@ lz93d50_24c01    bandai-fcg    MAPPER=159 PRG=16 CHR=32 BATTERY=1 BASE=$8000 EEPROM=1
;@ lz93d50_sram     bandai-153    MAPPER=153 PRG=32 CHR=0 NES2 PRGRAM=0 PRGNV=7 BATTERY=1 BASE=$8000

.include "cart.inc"

LAST8 = PRG * 2 - 1

.segment "CODE"
run_test:
.if MAPPER = 70 || MAPPER = 152
  ; bits 4-6 (70: 4-7) the 16 KiB at $8000, bits 0-3 the 8 KiB of CHR; 152: bit 7 the page
  .repeat 8, b
    wbc $8000, (b << 4) | ((b * 3 + 1) & 15)
    expect_prg b * 2, b * 2 + 1, LAST8 - 1, LAST8
    expect_chr_8k (b * 3 + 1) & 15
  .endrepeat
  wconflict $8000, $7F, $35
  expect_prg 6, 7, LAST8 - 1, LAST8
  expect_chr_8k 5
  .if MAPPER = 152
    wbc $8000, $00
    expect_mirror MIR_SINGLE
    ppu_wr $2005, $C0
    wbc $8000, $80
    expect_mirror MIR_SINGLE
    ppu_wr $2005, $D0
    wbc $8000, $00
    expect_ppu $2805, $C0
    wbc $8000, $80
    expect_ppu $2405, $D0
  .elseif MIRROR = 1
    expect_mirror MIR_V
  .else
    expect_mirror MIR_H
  .endif

.else
  ; registers by A3-A0 at BASE-BASE+$D
  wr BASE + 8, 5
  expect_prg 10, 11, 30, 31
  .if MAPPER = 153
    ; bit 0 of the CHR registers is PRG A18, for both windows
    wr BASE + 0, 1
    expect_prg 42, 43, 62, 63
    wr BASE + 0, 0
    expect_prg 10, 11, 30, 31
    ppu_wr $0000, $5A
    ppu_wr $1FFF, $A5
    expect_ppu $0000, $5A
    expect_ppu $1FFF, $A5
    wr BASE + $D, $20            ; bit 5: RAM on
    wr $6000, $5A
    expect $6000, $5A
    wr BASE + $D, $00
    lda $6000
    expect_not_a $5A
  .else
    .repeat 8, i
      wr BASE + i, i * 31 + 2
    .endrepeat
    expect_chr8 2, 33, 64, 95, 126, 157, 188, 219
    .if MAPPER = 16 && SUB = 0
      wr $6003, 77               ; an old header gets the registers at $6000 too
      expect_ppu $0C00, 77
    .elseif BASE = $6000
      wr $8008, 2                ; FCG-1/2: nothing at $8000
      expect_prg 10, 11, 30, 31
    .else
      wr $6008, 2                ; LZ93D50: nothing at $6000
      expect_prg 10, 11, 30, 31
    .endif
  .endif
  wr BASE + 9, 0
  expect_mirror MIR_V
  wr BASE + 9, 1
  expect_mirror MIR_H
  wr BASE + 9, 2
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $C0
  wr BASE + 9, 3
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $D0
  wr BASE + 9, 2
  expect_ppu $2C05, $C0

  ; the counter (FCG) or latch (LZ93D50) at B/C, counting from the enable at A
  .macro ack_irq
    wr BASE + $A, 0
  .endmacro
  COUNT .set 0
  .macro start_count
    wr BASE + $B, <COUNT
    wr BASE + $C, >COUNT
    wr BASE + $A, 1
  .endmacro
  COUNT .set 100
  expect_irq_at start_count, 101
  COUNT .set 3000
  expect_irq_at start_count, 3001
.endif

.ifdef EEPROM
  .macro send value, acked
    lda #value
    jsr i2c_send
    lda #0
    rol a                        ; 1: no acknowledge
    expect_a 1 - acked
  .endmacro
  .if EEPROM = 2
    ; 24C02: device byte $A0/$A1, a word address; a page of 8 bytes wraps within itself
    jsr i2c_start
    send $A0, 1
    send $37, 1
    send $C5, 1
    send $3A, 1                  ; to $30: the page wraps
    jsr i2c_stop
    jsr i2c_start
    send $B0, 0                  ; not a 24C02 device byte
    jsr i2c_stop
    .repeat 2, i
      jsr i2c_start
      send $A0, 1
      send $37 - i * 7, 1
      jsr i2c_start
      send $A1, 1
      jsr i2c_receive
      expect_a $C5 - i * $8B
      jsr i2c_stop
    .endrepeat
  .else
    ; X24C01: the first byte is the word address and R
    jsr i2c_start
    send $25 << 1, 1
    send $C5, 1
    jsr i2c_stop
    jsr i2c_start
    send ($25 << 1) | 1, 1
    jsr i2c_receive
    expect_a $C5
    jsr i2c_stop
  .endif
.endif
  rts

.ifdef EEPROM
SCL = $20
SDA = $40
RD  = $80

ee_set:
  sta BASE + $D
  rts

; SDA falling while SCL is high
i2c_start:
  lda #SDA
  jsr ee_set
  lda #SDA | SCL
  jsr ee_set
  lda #SCL
  jsr ee_set
  lda #0
  jmp ee_set

; SDA rising while SCL is high
i2c_stop:
  lda #0
  jsr ee_set
  lda #SCL
  jsr ee_set
  lda #SDA | SCL
  jmp ee_set

; A out MSB first, then the acknowledge clock: carry set when the EEPROM did not pull SDA low.
i2c_send:
  sta tmp
  ldx #8
@bit:
  lda #0
  asl tmp
  bcc @low
  lda #SDA
@low:
  jsr ee_set
  ora #SCL
  jsr ee_set
  and #<~SCL
  jsr ee_set
  dex
  bne @bit
  lda #SDA | RD
  jsr ee_set
  lda #SDA | RD | SCL
  jsr ee_set
  lda $6000
  and #$10
  cmp #$10
  php
  lda #SDA | RD
  jsr ee_set
  plp
  rts

; A byte in MSB first, answered with no acknowledge (the last byte of a read).
i2c_receive:
  lda #0
  sta tmp
  ldx #8
@bit:
  lda #SDA | RD | SCL
  jsr ee_set
  lda $6000
  and #$10
  cmp #$10
  rol tmp
  lda #SDA | RD
  jsr ee_set
  dex
  bne @bit
  lda #SDA | SCL
  jsr ee_set
  lda #SDA
  jsr ee_set
  lda tmp
  rts
.endif
