; Konami VRC1, VRC2/VRC4, VRC3, VRC6 and VRC7: PRG and CHR banks, mirroring, RAM and the
; interrupts on their exact CPU cycle. The two register-select lines differ per board: L0 and
; L1 are the address bits of register 1 and 2 within a group ($x000, $x000+L0, ...). Waixing's
; VRC4e boards (252, 253) read CHR RAM for the two banks from RAMPAGE.
;
;@ vrc1           vrc1        MAPPER=75 PRG=8 CHR=16
;@ vrc4a          vrc2-vrc4   MAPPER=21 SUB=1 PRG=16 CHR=32 L0=2 L1=4 WRAM
;@ vrc4c          vrc2-vrc4   MAPPER=21 SUB=2 PRG=16 CHR=32 L0=$40 L1=$80 WRAM
;@ vrc4_21_old    vrc2-vrc4   MAPPER=21 PRG=16 CHR=32 L0=$40 L1=$80 WRAM
;@ vrc2a          vrc2-vrc4   MAPPER=22 PRG=8 CHR=16 L0=2 L1=1 VRC2 CHRSHIFT=1
;@ vrc4f          vrc2-vrc4   MAPPER=23 SUB=1 PRG=16 CHR=32 L0=1 L1=2 WRAM
;@ vrc4e          vrc2-vrc4   MAPPER=23 SUB=2 PRG=16 CHR=32 L0=4 L1=8 WRAM
;@ vrc2b          vrc2-vrc4   MAPPER=23 SUB=3 PRG=8 CHR=16 L0=1 L1=2 VRC2
;@ vrc4_23_old    vrc2-vrc4   MAPPER=23 PRG=16 CHR=32 L0=4 L1=8 WRAM
;@ vrc4b          vrc2-vrc4   MAPPER=25 SUB=1 PRG=16 CHR=32 L0=2 L1=1 WRAM
;@ vrc4d          vrc2-vrc4   MAPPER=25 SUB=2 PRG=16 CHR=32 L0=8 L1=4 WRAM
;@ vrc2c          vrc2-vrc4   MAPPER=25 SUB=3 PRG=8 CHR=16 L0=2 L1=1 VRC2
;@ vrc3           vrc3        MAPPER=73 PRG=8 CHR=0 WRAM
;@ vrc6a          vrc6        MAPPER=24 PRG=16 CHR=32 L0=1 L1=2 WRAM
;@ vrc6b          vrc6        MAPPER=26 PRG=16 CHR=32 L0=2 L1=1 WRAM
;@ vrc7a          vrc7        MAPPER=85 SUB=2 PRG=32 CHR=32 L0=$10 WRAM
;@ vrc7b          vrc7        MAPPER=85 SUB=1 PRG=32 CHR=32 L0=$08 WRAM
;@ vrc7_old       vrc7        MAPPER=85 PRG=32 CHR=32 L0=$10 WRAM
;@ waixing_252    waixing-vrc4  MAPPER=252 PRG=16 CHR=32 L0=4 L1=8 WRAM RAMPAGE=6
;@ waixing_253    waixing-vrc4  MAPPER=253 PRG=16 CHR=32 L0=4 L1=8 WRAM RAMPAGE=4

.include "cart.inc"

LAST8 = PRG * 2 - 1
.ifndef CHRSHIFT
  CHRSHIFT = 0
.endif
; the first CHR bank of the table below, clear of the CHR RAM banks
.ifdef RAMPAGE
  CHRBASE = 16
.else
  CHRBASE = 3
.endif

; Offsets of registers 1-3 within a group.
.ifdef L1
  R1 = L0
  R2 = L1
  R3 = L0 + L1
.endif

.segment "CODE"
run_test:
.ifdef WRAM
  .if MAPPER = 85
    wr $E000, $80                ; VRC7: $E000 bit 7 enables the RAM
  .endif
  wr $6000, $5A
  expect $6000, $5A
.endif

.if MAPPER = 75
  ; $8000/$A000/$C000 PRG, $E000/$F000 CHR low bits, $9000 mirroring and CHR bit 4
  wr $8000, 3
  wr $A000, 7
  wr $C000, 12
  expect_prg 3, 7, 12, LAST8
  wr $E000, 5
  wr $F000, 9
  wr $9000, $00
  expect_chr8 20, 21, 22, 23, 36, 37, 38, 39
  expect_mirror MIR_V
  wr $9000, $07
  expect_chr8 84, 85, 86, 87, 100, 101, 102, 103
  expect_mirror MIR_H

.elseif MAPPER = 73
  wr $F000, 5
  expect_prg 10, 11, LAST8 - 1, LAST8
  wr $F000, 2
  expect_prg 4, 5, LAST8 - 1, LAST8

.elseif MAPPER = 24 || MAPPER = 26
  wr $8000, 3                    ; 16 KiB at $8000
  wr $C000, 17                   ; 8 KiB at $C000
  expect_prg 6, 7, 17, LAST8
  .repeat 4, i
    wr $D000 + (i & 1) * L0 + (i >> 1) * L1, 200 + i
    wr $E000 + (i & 1) * L0 + (i >> 1) * L1, 3 + i * 50
  .endrepeat
  expect_chr8 200, 201, 202, 203, 3, 53, 103, 153
  wr $B000 + R3, $A0          ; RAM on, 1 KiB CHR, vertical
  expect_mirror MIR_V
  wr $B000 + R3, $A4
  expect_mirror MIR_H
  wr $B000 + R3, $A8
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $C0
  wr $B000 + R3, $AC
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $D0
  wr $B000 + R3, $A8
  expect_ppu $2405, $C0
  wr $B000 + R3, $2C          ; bit 7 off: no RAM
  wr $6000, $A5
  lda $6000
  expect_not_a $A5
  wr $B000 + R3, $AC
  expect $6000, $5A

.elseif MAPPER = 85
  wr $8000, 9
  wr $8000 + L0, 21
  wr $9000, 40
  expect_prg 9, 21, 40, LAST8
  wr $A000, 1
  wr $A000 + L0, 2
  wr $B000, 30
  wr $B000 + L0, 40
  wr $C000, 150
  wr $C000 + L0, 160
  wr $D000, 254
  wr $D000 + L0, 255
  expect_chr8 1, 2, 30, 40, 150, 160, 254, 255
  wr $E000, $80                  ; bit 7: RAM on
  expect_mirror MIR_V
  wr $E000, $81
  expect_mirror MIR_H
  wr $E000, $82
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $C0
  wr $E000, $83
  expect_mirror MIR_SINGLE
  ppu_wr $2005, $D0
  wr $E000, $82
  expect_ppu $2C05, $C0
  wr $E000, $00
  wr $6000, $A5
  lda $6000
  expect_not_a $A5
  wr $E000, $80
  expect $6000, $5A

.else
  ; VRC2 / VRC4
  wr $8000, 5
  wr $A000 + R1, 11
  expect_prg 5, 11, LAST8 - 1, LAST8
  .ifndef VRC2
    wr $9000 + R2, $02            ; VRC4: PRG swap, $C000 gets the $8000 register
    expect_prg LAST8 - 1, 11, 5, LAST8
    wr $9000 + R2, $00
    expect_prg 5, 11, LAST8 - 1, LAST8
  .endif
  ; CHR bank i: low nibble at register (i & 1) * 2, high at +1, of group $B000 + (i / 2) * $1000
  .macro chr_bank i, b
    wr $B000 + (i / 2) * $1000 + (i & 1) * L1, <(((b) << CHRSHIFT) & $0F)
    wr $B000 + (i / 2) * $1000 + (i & 1) * L1 + L0, <(((b) << CHRSHIFT) >> 4)
  .endmacro
  .repeat 8, i
    chr_bank i, (i * 37 + CHRBASE) .mod (CHR * 8)
  .endrepeat
  .define CB(i) ((i) * 37 + CHRBASE) .mod (CHR * 8)
  expect_chr8 CB(0), CB(1), CB(2), CB(3), CB(4), CB(5), CB(6), CB(7)
  .undefine CB
  .ifdef RAMPAGE
    ; two banks of CHR RAM, the others ROM
    chr_bank 0, RAMPAGE
    chr_bank 1, RAMPAGE + 1
    chr_bank 2, RAMPAGE + 2
    chr_bank 3, RAMPAGE - 1
    ppu_wr $0000, $71
    ppu_wr $0400, $72
    ppu_wr $0800, $73
    expect_ppu $0000, $71
    expect_ppu $0400, $72
    expect_ppu $0800, RAMPAGE + 2
    expect_ppu $0C00, RAMPAGE - 1
    chr_bank 7, RAMPAGE + 1      ; the same RAM through another window
    expect_ppu $1C00, $72
  .endif
  wr $9000, 0
  expect_mirror MIR_V
  wr $9000, 1
  expect_mirror MIR_H
  .ifndef VRC2
    wr $9000, 2
    expect_mirror MIR_SINGLE
    ppu_wr $2005, $C0
    wr $9000, 3
    expect_mirror MIR_SINGLE
    ppu_wr $2005, $D0
    wr $9000, 2
    expect_ppu $2405, $C0
  .endif
.endif

; ---- interrupts -----------------------------------------------------------------------------
.if MAPPER = 73
  ; VRC3: a 16-bit counter from the latch, +1 per cycle; the overflow reloads and interrupts
  .macro ack_irq
    wr $D000, 0
  .endmacro
  .macro vrc3_latch v
    wr $8000, <(v) & $0F
    wr $9000, <(v) >> 4
    wr $A000, >(v) & $0F
    wr $B000, >(v) >> 4
  .endmacro
  .macro start16
    wr $C000, $02
  .endmacro
  .macro start8
    wr $C000, $06
  .endmacro
  vrc3_latch $FF00
  expect_irq_at start16, 256
  vrc3_latch $FC18               ; 1000 cycles
  expect_irq_at start16, 1000
  vrc3_latch $12C0               ; 8-bit mode: only the low byte counts
  expect_irq_at start8, 64
.elseif .defined(VRC2) || MAPPER = 75
.else
  ; the VRC interrupt: latch, control (bit 1 on, bit 2 cycle mode; on reloads), acknowledge
  .if MAPPER = 85
    LATCH = $E000 + L0
    CONTROL = $F000
    ACK = $F000 + L0
    .macro irq_latch v
      wr LATCH, v
    .endmacro
  .elseif MAPPER = 24 || MAPPER = 26
    LATCH = $F000
    CONTROL = $F000 + R1
    ACK = $F000 + R2
    .macro irq_latch v
      wr LATCH, v
    .endmacro
  .else
    CONTROL = $F000 + R2
    ACK = $F000 + R3
    .macro irq_latch v
      wr $F000, (v) & $0F
      wr $F000 + R1, (v) >> 4
    .endmacro
  .endif
  .macro ack_irq
    wr ACK, 0
  .endmacro
  .macro cycle_mode
    wr CONTROL, $06
  .endmacro
  .macro line_mode
    wr CONTROL, $02
  .endmacro
  irq_latch $80
  expect_irq_at cycle_mode, 128
  irq_latch $00
  expect_irq_at cycle_mode, 256
  ; scanline mode: the prescaler loses 3 a cycle from 341 and gains 341 when it reaches 0 or
  ; below; counter clocks on cycles 114, 228, 341, ...
  ; acknowledging copies A (bit 0) to E: the counter, reloaded at the IRQ on cycle 128, goes
  ; on to the next one on cycle 256 only with A set
  .macro cycle_mode_repeat
    wr CONTROL, $07
    delay 140
    wr ACK, 0
  .endmacro
  .macro cycle_mode_once
    wr CONTROL, $06
    delay 140
    wr ACK, 0
  .endmacro
  irq_latch $80
  expect_irq_at cycle_mode_repeat, 256 - 146
  expect_no_irq_at cycle_mode_once, 256 - 146 + 20
  irq_latch $FE
  expect_irq_at line_mode, 228
  irq_latch $FD
  expect_irq_at line_mode, 341
  irq_latch $F0
  expect_irq_at line_mode, (16 * 341 + 2) / 3
.endif
  rts
