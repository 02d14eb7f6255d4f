; Pirate boards that copy an ASIC's banking with their own registers or with discrete logic.
;
; SMB3 bootleg of discrete chips (106): sixteen registers under mask $800F; eight 1 KiB CHR
; banks of seven bits, of which the board fixes bit 0 on the first four (low, high, low, high);
; four 8 KiB PRG banks from two 128 KiB ROMs, $8008 and $800B always from the second; $800C
; bit 0 the mirroring (1 horizontal); a 16-bit counter running every CPU cycle that stops at
; $FFFF, where it holds the IRQ while enabled: $800D clears it and disables, $800E sets its
; low byte, $800F its high byte and enables. PRG RAM at $6000.
;
;@ smb3_106    smb3-106    MAPPER=106 PRG=16 CHR=16
;
; Kaiser KS202 SMB3 bootleg (56): the KS202's VRC3-like counter at $8000-$DFFF as on mapper
; 142; $E000 selects which 8 KiB PRG bank (1-3: $8000, $A000, $C000) the data register
; $F000-$FFFF writes; superimposed on it, $F000-$F003 (mask $FC03) bit 4 are PRG A17 for the
; four windows (powering up 1; the $E000 window's low bits are fixed 15), $F800 (mask $FC00)
; bit 0 the mirroring (1 vertical) and $FC00-$FC07 (mask $FC07) the seven-bit 1 KiB CHR banks.
; PRG RAM at $6000.
;
;@ kaiser_56   kaiser-56   MAPPER=56 PRG=16 CHR=16
;
; T4A54A / WX-KB4K MMC3 multicart (134): $6000-$7FFF under mask $E003: $6000 bit 3 CNROM CHR
; from $6002, bits 4/5 PRG/CHR A19, bit 7 a lock over $6000-$6003 that spares bits 1-0 of
; $6002; $6001 bits 1-0 PRG A18-A17 (A17 only with bit 2's 128 KiB inner bank), bit 7 NROM
; (bit 3 NROM-128: PRG A14 from the MMC3, else from CPU A14), bits 5-4 CHR A18-A17 (A17 only
; with bit 6's 128 KiB inner bank, which also masks the CNROM bank). The MMC3's own banks,
; mirroring and scanline IRQ under all of it.
;
;@ bmc_134     bmc-134     MAPPER=134 PRG=64 CHR=128
;
; Kasheng A9711 / A9713 (121): an MMC3 with a protection. $5000-$5FFF reads give $83, $83,
; $42 or $00 as the last write there chose; $8003 (mask $E003) chooses an index and reaches
; the MMC3 as $8000, $8001 is latched with its low six bits reversed (and reaches the MMC3):
; $2A/$28/$26 put the latch in $A000/$C000/$E000 and follow later $8001 writes, $2C puts it
; in $E000 unless 0, $20/$29/$2B/$3C/$3F put it there once, $2F keeps, any other index hands
; the banks back to the MMC3. 512 KiB of CHR: PPU A12 is CHR A18. A9713 (512 KiB of PRG):
; $5180 (mask $F180) bit 7 the outer 256 KiB.
;
;@ kasheng_121      kasheng-121 MAPPER=121 PRG=16 CHR=64
;@ kasheng_121_9713 kasheng-121 MAPPER=121 PRG=32 CHR=64
;
; Whirlwind Manu FDS conversions. LH32 (125): any $6000-$7FFF write selects the $6000 bank
; (bits 3-0), $8000/$A000/$E000 banks 12/13/15, RAM at $C000-$DFFF, CHR RAM. LH15 (120):
; $41FF under mask $E100 selects the $6000 bank (bits 2-0), $8000-$FFFF the 32 KiB bank 2.
;
;@ whirlwind_125    whirlwind-125 MAPPER=125 PRG=8 CHR=0 MIRROR=1
;@ whirlwind_120    whirlwind-120 MAPPER=120 PRG=8 CHR=0 MIRROR=1
;
; Shui Guan Pipe (183): a VRC4 wired as VRC4e (register select on CPU A2 and A3) with its PRG,
; CHR, mirroring and interrupt, and a latch taking the $6000 bank from address bits 3-0 of
; a write to $6000-$7FFF.
;
;@ suikan_183       suikan-183  MAPPER=183 PRG=16 CHR=64

.include "cart.inc"

; Both bytes of the 1 KiB CHR tag at `addr`.
.macro chr1k addr, b
  expect_ppu addr, <(b)
  expect_ppu addr + 1, >(b)
.endmacro

.macro check_wram
  wr $6000, $5A
  wr $7FFF, $A5
  expect $6000, $5A
  expect $7FFF, $A5
.endmacro

.if MAPPER = 106
  .macro ack_irq
    wr $800D, 0
  .endmacro
.elseif MAPPER = 56
  .macro ack_irq
    wr $D000, 0
  .endmacro
.elseif MAPPER = 183
  .macro ack_irq
    wr $F00C, 0
  .endmacro
.else
  .macro ack_irq
    wr $E000, 0
  .endmacro
.endif

; MMC3 bank register `r` gets `v`.
.macro bank r, v
  wr $8000, r
  wr $8001, v
.endmacro

IRQ_LINE .set 0
.macro arm_irq
  wr $E000, 0
  wr $C000, IRQ_LINE
  wr $C001, 0
  wr $E001, 0
.endmacro

; The counter reloaded with N on the pre-render line reaches 0 at dot 260 of line N-1 (sprites
; at $1000): not yet at dot 150, taken by dot 20 of line N.
.macro expect_irq_line n
  IRQ_LINE .set n
  sample_irq_at n - 1, 150, arm_irq, 24
  lda irq_seen
  expect_a 0
  sample_irq_at n, 20, arm_irq, 24
  lda irq_seen
  expect_a 1
  ack_irq
.endmacro

.macro check_mmc3_irq
  wr PPUCTRL, $88
  wait_nmi
  wr PPUMASK, $18
  expect_irq_line 10
  expect_irq_line 100
  wait_nmi
  wr PPUMASK, 0
  wr PPUCTRL, 0
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 106
  ; PRG: $8008 and $800B four bits from the second ROM, $8009/$800A five bits
  wr $8008, $03
  wr $8009, $05
  wr $800A, $1A
  wr $800B, $02
  expect_prg 19, 5, 26, 18
  wr $8008, $F4                  ; bit 4 is no ROM select here
  wr $8009, $F5                  ; bits 7-5 are not wired
  wr $800B, $1E
  expect_prg 20, 21, 26, 30
  wr $F00A, $07                  ; only A15 and A3-A0 decode
  wr $C7F8, $01
  expect_prg 17, 21, 7, 30
  ; CHR: the first four hold bit 0 low, high, low, high; bit 7 is not wired
  wr $8000, $25
  wr $8001, $24
  wr $8002, $31
  wr $8003, $30
  wr $8004, $C0
  wr $8005, $41
  wr $8006, $7E
  wr $8007, $FF
  expect_chr8 $24, $25, $30, $31, $40, $41, $7E, $7F
  chr1k $0400, $25
  wr $A3F4, $12
  chr1k $1000, $12
  ; mirroring from bit 0 only
  wr $800C, 0
  expect_mirror MIR_V
  wr $800C, 1
  expect_mirror MIR_H
  wr $800C, $FE
  expect_mirror MIR_V
  wr $BFFC, $01
  expect_mirror MIR_H
  check_wram
  ; the counter runs on every cycle: $800F then $800E puts $FC00 there at the last write,
  ; $FFFF comes 1023 cycles later
  .macro start_fe
    wr $800F, $FC
    wr $800E, $00
  .endmacro
  ; $800E then $800F: the low byte has counted 6 more by then ($FC06)
  .macro start_ef
    wr $800E, $00
    wr $800F, $FC
  .endmacro
  ; $800D clears it and it counts on disabled: $FF06 when $800F enables it
  .macro start_df
    wr $800D, 0
    wr $800F, $FF
  .endmacro
  ; already $FFFF when the low byte is written
  .macro start_ff
    wr $800D, 0
    wr $800F, $FF
    wr $800E, $FF
  .endmacro
  .macro set_low0
    wr $800E, $00
  .endmacro
  .macro poke_ack
    wr $800D, $00
  .endmacro
  expect_irq_at start_fe, 1023
  expect_irq_at start_ef, 1017
  expect_irq_at start_df, 249
  irq_at start_ff, 12, 1
  ; it stops at $FFFF: the line is still held long after
  irq_at start_fe, 70000, 1
  ; a low byte other than $FF takes it off $FFFF and drops the line until it gets back
  irq_at_with start_fe, 1100, set_low0, 1360, 0
  irq_at_with start_fe, 1100, set_low0, 1361, 1
  ; $800D drops it
  irq_at_with start_fe, 1100, poke_ack, 1200, 0
  ; none of it touched the banks
  expect_prg 17, 21, 7, 30
  chr1k $1000, $12

.elseif MAPPER = 56
  expect_bank $E000, 31          ; PRG A17 powers up set
  .macro ks_bank reg, bank
    wr $E000, reg
    wr $F400, bank               ; the data register alone
  .endmacro
  ks_bank 1, $05
  ks_bank 2, $06
  ks_bank 3, $07
  expect_prg 21, 22, 23, 31
  ks_bank 1, $F8                 ; four bits of data
  expect_bank $8000, 24
  ks_bank 4, $09                 ; selects that write nothing
  ks_bank 6, $09
  expect_prg 24, 22, 23, 31
  ; PRG A17 per window from bit 4 of $F000-$F003
  wr $F000, $00
  wr $F001, $EF                  ; only bit 4
  wr $F002, $00
  wr $F003, $00
  expect_prg 8, 6, 7, 15
  wr $F3FF, $10                  ; mask $FC03
  wr $F7FE, $10                  ; $F400-$F7FF has no A17 register
  expect_prg 8, 6, 7, 31
  ; these writes are the data register too: the selected bank takes the low four bits
  wr $E000, 2
  wr $F001, $1A
  expect_prg 8, 26, 7, 31
  wr $E000, 3
  wr $F000, $13
  expect_prg 24, 26, 3, 31
  ; mirroring (1 vertical), mask $FC00
  wr $E000, 4
  wr $F800, 0
  expect_mirror MIR_H
  wr $F800, 1
  expect_mirror MIR_V
  wr $FBFE, 0
  expect_mirror MIR_H
  ; CHR, seven bits, mask $FC07
  wr $FC00, $21
  wr $FC01, $22
  wr $FC02, $93
  wr $FC03, $24
  wr $FC04, $45
  wr $FC05, $46
  wr $FC06, $7F
  wr $FC07, $FF
  expect_chr8 $21, $22, $13, $24, $45, $46, $7F, $7F
  wr $FFF9, $55                  ; $FC01
  chr1k $0400, $55
  expect_prg 24, 26, 3, 31       ; select 4: no bank moved
  wr $E000, 1
  wr $FC05, $1B                  ; CHR 5 and the $8000 bank
  chr1k $1400, $1B
  expect_prg 27, 26, 3, 31
  wr $E000, 0
  check_wram
  ; the KS202's counter: up from the reload value every cycle, the overflow reloads it
  .macro ks_latch v
    wr $8000, <(v) & $0F
    wr $9000, <(v) >> 4
    wr $A000, >(v) & $0F
    wr $B000, >(v) >> 4
  .endmacro
  .macro start16
    wr $C000, $02
  .endmacro
  .macro stop_irq
    wr $C000, 0
  .endmacro
  ks_latch $FF00
  expect_irq_at start16, 256
  ks_latch $FC18
  expect_irq_at start16, 1000
  ; the acknowledge leaves it running: the next overflow is 256 cycles on
  ks_latch $FF00
  irq_at_with start16, 300, ack_irq, 511, 0
  irq_at_with start16, 300, ack_irq, 512, 1
  irq_at_with start16, 100, stop_irq, 300, 0
  stop_irq
  ack_irq
  expect_prg 27, 26, 3, 31

.elseif MAPPER = 134
  bank 6, $05
  bank 7, $1A
  bank 0, $C4
  bank 5, $3B
  expect_prg $05, $1A, $1E, $1F  ; the first 256 KiB, A17 from the MMC3
  chr1k $0000, $C4
  chr1k $1C00, $3B
  wr $6001, $02                  ; PRG A18
  expect_prg $25, $3A, $3E, $3F
  wr $6001, $05                  ; 128 KiB inner bank, A17 from bit 0
  expect_prg $15, $1A, $1E, $1F
  wr $6001, $04                  ; A17 clear
  expect_prg $05, $0A, $0E, $0F
  wr $6000, $10                  ; PRG A19
  wr $6001, $00
  expect_prg $45, $5A, $5E, $5F
  ; NROM: the MMC3's $8000 bank over all 32 KiB
  wr $6001, $80                  ; NROM-256: PRG A14 and A13 from the CPU
  expect_prg $44, $45, $46, $47
  wr $6001, $88                  ; NROM-128: PRG A14 from the MMC3
  expect_prg $44, $45, $44, $45
  bank 6, $06
  expect_prg $46, $47, $46, $47
  wr $8000, $40                  ; the MMC3's $8000 bank is now the fixed second-last
  expect_prg $5E, $5F, $5E, $5F
  wr $8000, $00
  wr $6001, $00
  wr $6000, $00
  expect_prg $06, $1A, $1E, $1F
  ; CHR outer bits
  wr $6001, $40                  ; 128 KiB inner bank, A17 from bit 4 (clear)
  chr1k $0000, $44
  chr1k $1C00, $3B
  wr $6001, $70                  ; A17 and A18
  chr1k $0000, $1C4
  chr1k $1C00, $1BB
  wr $6000, $20                  ; CHR A19
  chr1k $0000, $3C4
  wr $6000, $00
  wr $6001, $10                  ; 256 KiB inner bank: bit 4 does nothing
  chr1k $0000, $C4
  chr1k $1C00, $3B
  wr $6001, $20                  ; CHR A18
  chr1k $0000, $1C4
  ; CNROM: 8 KiB from $6002, five bits or four with the 128 KiB inner bank
  wr $6001, $00
  wr $6002, $13
  wr $6000, $08
  chr1k $0000, $98
  chr1k $1C00, $9F
  wr $6001, $40
  chr1k $0000, $18
  wr $6001, $50                  ; A17 from bit 4
  chr1k $0000, $98
  wr $6001, $00
  ; decode under $E003
  wr $7FFD, $02                  ; $6001
  expect_prg $26, $3A, $3E, $3F
  wr $7FFC, $00                  ; $6000: back to MMC3 CHR
  chr1k $0000, $C4
  wr $6003, $FF                  ; the unknown register
  expect_prg $26, $3A, $3E, $3F
  chr1k $0000, $C4
  wr $6001, $00
  ; the lock: $6000-$6003 keep their values, except bits 1-0 of $6002
  wr $6002, $10
  wr $6000, $88                  ; CNROM and locked
  chr1k $0000, $80
  wr $6002, $0F                  ; bits 7-2 stay
  chr1k $0000, $98
  wr $6001, $02
  wr $6000, $00
  expect_prg $06, $1A, $1E, $1F
  chr1k $0000, $98
  ; the MMC3 itself
  bank 1, $2A
  chr1k $0800, $98 + 2           ; still CNROM
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H
  check_mmc3_irq

.elseif MAPPER = 121
  LAST = 31                      ; the last of the inner 256 KiB
  bank 6, $05
  bank 7, $0A
  expect_prg 5, 10, LAST - 1, LAST
  ; the protection array
  wr $5000, 0
  expect $5000, $83
  wr $5000, 1
  expect $5FFF, $83
  wr $5ABC, 2
  expect $5000, $42
  wr $5FFF, 3
  expect $5800, $00
  wr $5000, $FE                  ; bits 1-0 only
  expect $5000, $42
  ; the index register and the reversed latch
  wr $8000, $00
  wr $8001, $02                  ; latch 16
  expect_prg 5, 10, LAST - 1, LAST
  wr $8003, $2A                  ; $A000 from the latch, following it
  expect_prg 5, 16, LAST - 1, LAST
  wr $8001, $04                  ; 8
  expect_prg 5, 8, LAST - 1, LAST
  wr $8003, $28                  ; $C000 too; $A000 keeps its bank
  expect_prg 5, 8, 8, LAST
  wr $8001, $0C                  ; 12, to $C000 only
  expect_prg 5, 8, 12, LAST
  wr $8003, $2F                  ; keeps them, follows nothing
  wr $8001, $30                  ; 3
  expect_prg 5, 8, 12, LAST
  wr $8003, $26                  ; $E000
  expect_prg 5, 8, 12, 3
  wr $8001, $28                  ; 5; the MMC3's R6 (selected by $26) is $28 too
  expect_prg 8, 8, 12, 5
  wr $8003, $00                  ; invalid: the MMC3's banks again (R7 $30)
  expect_prg 8, 16, LAST - 1, LAST
  wr $8000, $01
  wr $8001, $00                  ; latch 0
  wr $8003, $2C                  ; not taken while 0
  expect_prg 8, 16, LAST - 1, LAST
  wr $8001, $14                  ; 10, not followed
  expect_prg 8, 16, LAST - 1, LAST
  wr $8003, $2C
  expect_prg 8, 16, LAST - 1, 10
  wr $8001, $22                  ; 17, not followed
  expect_prg 8, 16, LAST - 1, 10
  wr $8003, $3C                  ; once
  expect_prg 8, 16, LAST - 1, 17
  wr $8003, $15
  expect_prg 8, 16, LAST - 1, LAST
  wr $8003, $20
  expect_prg 8, 16, LAST - 1, 17
  wr $8003, $01
  wr $9FFF, $2A                  ; $8003 under mask $E003
  expect_prg 8, 17, LAST - 1, LAST
  wr $8003, $00
  expect_prg 8, 16, LAST - 1, LAST
  ; CHR
  bank 0, $24
  bank 2, $10
  .if PRG = 16
    chr1k $0000, $24
    chr1k $1000, $110            ; PPU A12 is CHR A18
    wr $8000, $80
    chr1k $0000, $10
    chr1k $1000, $124
    chr1k $1400, $125
    wr $8000, $00
  .else
    chr1k $0000, $24
    chr1k $1000, $10
    wr $5180, $80                ; the outer 256 KiB
    expect_prg 40, 48, 62, 63
    chr1k $0000, $124
    chr1k $1000, $110
    wr $5080, $00                ; A8 clear: not the outer register
    expect_prg 40, 48, 62, 63
    expect $5000, $83            ; but the index
    wr $5F80, $00                ; a mirror of it
    expect_prg 8, 16, 30, 31
    chr1k $0000, $24
  .endif
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H
  check_mmc3_irq

.elseif MAPPER = 125 || MAPPER = 120
  .if MAPPER = 125
    expect_bank $8000, 12
    expect_bank $A000, 13
    expect_bank $E000, 15
    wr $C000, $5A                ; RAM at $C000-$DFFF
    wr $DFFF, $A5
    expect $C000, $5A
    expect $DFFF, $A5
    wr $6000, $03
    expect_bank $6000, 3
    wr $7FFF, $F9                ; bits 3-0, anywhere in $6000-$7FFF
    expect_bank $6000, 9
    wr $6ABC, $0E
    expect_bank $6000, 14
    expect_bank $8000, 12
    expect_bank $A000, 13
    expect_bank $E000, 15
    expect $C000, $5A
  .else
    expect_prg 8, 9, 10, 11
    wr $41FF, $05
    expect_bank $6000, 5
    wr $4100, $FE                ; bits 2-0
    expect_bank $6000, 6
    wr $5F00, $01                ; a mirror under $E100
    expect_bank $6000, 1
    wr $40FF, $03                ; A8 clear: not the register
    wr $4200, $03
    expect_bank $6000, 1
    wr $4300, $04
    expect_bank $6000, 4
    expect_prg 8, 9, 10, 11
  .endif
  ppu_wr $0000, $5A
  ppu_wr $1FFF, $A5
  expect_ppu $0000, $5A
  expect_ppu $1FFF, $A5
  expect_mirror MIR_V

.elseif MAPPER = 183
  ; the $6000 latch: address bits, not data
  wr $6005, $00
  expect_bank $6000, 5
  wr $7FFA, $03
  expect_bank $6000, 10
  wr $6A3F, $00                  ; bits 3-0 only
  expect_bank $6000, 15
  ; VRC4e: register 1 at +4, 2 at +8, 3 at +12
  wr $8000, 5
  wr $A000, 11
  expect_prg 5, 11, 30, 31
  wr $A00C, 12                   ; the whole group
  expect_prg 5, 12, 30, 31
  wr $9008, $02                  ; PRG swap
  expect_prg 30, 12, 5, 31
  wr $9008, $00
  expect_prg 5, 12, 30, 31
  wr $9001, $02                  ; A0 and A1 are not the register select
  expect_prg 5, 12, 30, 31
  .macro chr_bank i, b
    wr $B000 + (i / 2) * $1000 + (i & 1) * 8, <((b) & $0F)
    wr $B000 + (i / 2) * $1000 + (i & 1) * 8 + 4, <((b) >> 4)
  .endmacro
  chr_bank 0, $13
  chr_bank 1, $24
  chr_bank 2, $35
  chr_bank 3, $46
  chr_bank 4, $57
  chr_bank 5, $FF
  chr_bank 6, $80
  chr_bank 7, $1A9
  expect_chr8 $13, $24, $35, $46, $57, $FF, $80, $A9
  chr1k $1C00, $1A9
  wr $B002, $0F                  ; A1 clear of A2/A3: the low nibble of bank 0
  chr1k $0000, $1F
  wr $9000, 0
  expect_mirror MIR_V
  wr $9004, 1
  expect_mirror MIR_H
  wr $9000, 2
  expect_mirror MIR_SINGLE
  expect_bank $6000, 15          ; the latch stays
  ; the VRC interrupt in cycle mode and in scanline mode
  .macro irq_latch v
    wr $F000, (v) & $0F
    wr $F004, (v) >> 4
  .endmacro
  .macro cycle_mode
    wr $F008, $06
  .endmacro
  .macro line_mode
    wr $F008, $02
  .endmacro
  irq_latch $80
  expect_irq_at cycle_mode, 128
  irq_latch $FE
  expect_irq_at line_mode, 228
  irq_latch $F0
  expect_irq_at line_mode, (16 * 341 + 2) / 3
  wr $F008, 0
  ack_irq
.endif
  rts
