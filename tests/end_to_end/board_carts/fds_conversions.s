; Cartridge conversions of Famicom Disk System games, most with a cycle-counting interrupt.
; NTDEC 2722 (40): four fixed 8 KiB PRG banks around one switched at $C000 (the register at
; $E000-$FFFF), and a 13-bit counter whose bit 12 is the IRQ: up 4096 cycles after $A000
; starts it, down at 8192 on its own, up again at 12288; $8000 stops and clears it, a second
; start does not. N-32 (50): the same counter at $4120 (A8 and A5 decoded), the $C000 bank
; from four scrambled bits at $4020. Ai Senshi Nicol / Bio Miracle (42): registers under mask
; $E003 for the CHR bank, the bank at $6000 and the mirroring, a 15-bit counter whose two top
; bits are the IRQ (up at 24576, down at 32768, up at 57344). TONY-I / YS-612 (43): the 80 KiB
; ROM's fixed banks and 2 KiB chip at $5000, the $C000 bank through the board's table under
; mask $71FF, a 12-bit counter on either board's control address whose overflow holds the IRQ
; until acknowledged. Kaiser KS7032 (142): a select and data pair for four 8 KiB banks, the
; KS202's VRC3 counter in 16- and 8-bit modes, whose acknowledge leaves it running. 2708
; (103): the last 32 KiB in three windows, RAM at $6000 and $B800-$D7FF that a bit swaps for
; ROM on reads but that every write reaches, the $6000 bank and the mirroring. 108: the four
; submappers' one register each, for the $6000 bank, the CHR bank or both; an iNES file
; without CHR ROM is taken as submapper 3.
; Checked on every board: the banks and their decode, mirroring, RAM where there is some, and
; every IRQ edge on its cycle.
;
;@ ntdec_40          ntdec-40          MAPPER=40 PRG=4 CHR=1 MIRROR=1
;@ ntdec_40_h        ntdec-40          MAPPER=40 PRG=4 CHR=1 MIRROR=0
;@ smb2j_50          smb2j-50          MAPPER=50 PRG=8 CHR=1 MIRROR=1
;@ fds_42            fds-42            MAPPER=42 PRG=8 CHR=16
;@ fds_42_chr_ram    fds-42            MAPPER=42 PRG=8 CHR=0
;@ smb2j_43          smb2j-43          MAPPER=43 PRG=5 CHR=1 MIRROR=1
;@ kaiser_142        kaiser-142        MAPPER=142 PRG=8 CHR=0 MIRROR=1
;@ fds_103           fds-103           MAPPER=103 PRG=8 CHR=1 MIRROR=1
;@ fds_108_1         fds-108           MAPPER=108 SUB=1 PRG=8 CHR=0
;@ fds_108_2         fds-108           MAPPER=108 SUB=2 PRG=8 CHR=4 MIRROR=1
;@ fds_108_3         fds-108           MAPPER=108 SUB=3 PRG=8 CHR=0 MIRROR=1
;@ fds_108_4         fds-108           MAPPER=108 SUB=4 PRG=8 CHR=4
;@ fds_108_ines      fds-108           MAPPER=108 PRG=8 CHR=0

.include "cart.inc"

; ---- interrupt checks -----------------------------------------------------------------------

; The line, up since `start`, drops on its own at `cycle`. A sample polls twice, after its NOP
; and after its SEI two cycles later, so the sample whose SEI polls at `cycle` + 1 still sees
; the line and the one at `cycle` + 2 does not.
.macro expect_irq_until start, cycle
  irq_at start, (cycle) + 1, 1
  irq_at start, (cycle) + 2, 0
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 40
  .macro ack_irq
    wr $8000, 0
  .endmacro
  .macro start_irq
    wr $A000, 0
  .endmacro
  .macro write_bank
    wr $E000, 2
  .endmacro
  expect_bank $6000, 6
  expect_bank $8000, 4
  expect_bank $A000, 5
  expect_bank $E000, 7
  wr $E000, 3
  expect_bank $C000, 3
  wr $FFFF, 1                    ; the whole $E000-$FFFF range
  expect_bank $C000, 1
  wr $E000, 13                   ; 64 KiB: the bank wraps at 8
  expect_prg 4, 5, 5, 7
  wr $8000, 2                    ; the other ranges are not the bank register
  wr $A000, 2
  wr $C000, 2
  wr $DFFF, 2
  expect_bank $6000, 6
  expect_prg 4, 5, 5, 7
  ack_irq
  .if MIRROR = 1
    expect_mirror MIR_V
  .else
    expect_mirror MIR_H
  .endif
  expect_chr_8k 0

  expect_irq_at start_irq, 4096
  expect_irq_until start_irq, 8192
  expect_irq_at start_irq, 12288
  ; a second start while counting changes nothing; neither does the bank register
  irq_at_with start_irq, 1000, start_irq, 4095, 0
  irq_at_with start_irq, 1000, start_irq, 4096, 1
  irq_at_with start_irq, 1000, write_bank, 4096, 1
  ; $8000 drops the line at once
  irq_at_with start_irq, 4200, ack_irq, 4300, 0
  ack_irq
.endif

.if MAPPER = 50
  .macro ack_irq
    wr $4120, 0
  .endmacro
  .macro start_irq
    wr $4120, 1
  .endmacro
  .macro start_mirror                ; A8 and A5 set: the control register too
    wr $5FFF, $FF
  .endmacro
  .macro stop_high                   ; only bit 0 counts
    wr $4120, $FE
  .endmacro
  expect_bank $6000, 15
  expect_bank $8000, 8
  expect_bank $A000, 9
  expect_bank $E000, 11
  ; [.... HLLM]: H bank bit 3, M bit 2, LL bits 1-0
  wr $4020, $01
  expect_bank $C000, 4
  wr $4020, $06
  expect_bank $C000, 3
  wr $4020, $08
  expect_bank $C000, 8
  wr $4020, $0B
  expect_bank $C000, 13
  wr $4020, $F4
  expect_bank $C000, 2
  wr $5E3F, $01                  ; A8 clear and A5 set anywhere in $4020-$5FFF
  expect_bank $C000, 4
  wr $4040, $06                  ; A5 clear: nothing
  wr $5F1F, $06
  wr $4100, $06
  wr $C000, $06                  ; nor over the ROM
  wr $6000, $06
  expect_bank $C000, 4
  expect_bank $6000, 15
  expect_bank $8000, 8
  expect_bank $A000, 9
  expect_bank $E000, 11
  ack_irq
  expect_mirror MIR_V
  expect_chr_8k 0

  expect_irq_at start_irq, 4096
  expect_irq_until start_irq, 8192
  expect_irq_at start_irq, 12288
  expect_irq_at start_mirror, 4096
  irq_at_with start_irq, 1000, start_irq, 4095, 0
  irq_at_with start_irq, 1000, start_irq, 4096, 1
  irq_at_with start_irq, 4200, stop_high, 4300, 0
  ack_irq
.endif

.if MAPPER = 42
  .macro ack_irq
    wr $E002, 0
  .endmacro
  .macro start_irq
    wr $E002, 2
  .endmacro
  .macro stop_other                  ; bit 1 clear, the others set
    wr $E002, $FD
  .endmacro
  expect_prg 12, 13, 14, 15
  wr $E000, 5
  expect_bank $6000, 5
  wr $E004, 7                    ; mirrored every four bytes
  expect_bank $6000, 7
  wr $FFFC, 9
  expect_bank $6000, 9
  wr $E000, $F3                  ; four bits
  expect_bank $6000, 3
  wr $E003, 1                    ; not a bank register
  wr $C000, 1
  wr $A000, 1
  expect_bank $6000, 3
  expect_prg 12, 13, 14, 15
  .if CHR = 0
    ppu_wr $0000, $5A
    ppu_wr $1FFF, $A5
    wr $8000, 3                  ; one bank of CHR RAM
    expect_ppu $0000, $5A
    expect_ppu $1FFF, $A5
  .else
    expect_chr_8k 0
    wr $8000, 4
    expect_chr_8k 4
    wr $9FFC, 6
    expect_chr_8k 6
    wr $8001, 2                  ; A0 set: not the CHR register
    wr $8002, 2
    expect_chr_8k 6
    wr $8000, $1A                ; four bits
    expect_chr_8k 10
    expect_bank $6000, 3
  .endif
  expect_mirror MIR_H            ; the header's until the first write
  wr $E001, 0
  expect_mirror MIR_V
  wr $E001, 8
  expect_mirror MIR_H
  wr $E001, $F7                  ; bit 3 only
  expect_mirror MIR_V
  wr $E005, 8
  expect_mirror MIR_H
  ack_irq

  expect_irq_at start_irq, 24576
  expect_irq_until start_irq, 32768
  expect_irq_at start_irq, 57344
  irq_at_with start_irq, 10000, start_irq, 24575, 0
  irq_at_with start_irq, 10000, start_irq, 24576, 1
  irq_at_with start_irq, 24600, stop_other, 24700, 0
  ack_irq
.endif

.if MAPPER = 43
  .macro ack_irq
    wr $4122, 0
  .endmacro
  .macro ack_ys
    wr $8122, 0
  .endmacro
  .macro start_tony
    wr $4122, 1
  .endmacro
  .macro start_ys
    wr $8122, 1
  .endmacro
  .macro start_mirror                ; A15 and A11-A9 are not decoded
    wr $CF22, $FF
  .endmacro
  ; the 2 KiB chip (8 KiB bank 8 in the file) twice at $5000-$5FFF
  expect_bank $5000, 8
  expect_bank $5800, 8
  expect $5100 + $37, $37
  expect $5900 + $C4, $C4
  expect_bank $6000, 2
  expect_bank $8000, 1
  expect_bank $A000, 0
  expect_bank $E000, 9
  ; the board's table from the three bits
  wr $4022, 1
  expect_bank $C000, 3
  wr $4022, 5
  expect_bank $C000, 7
  wr $4022, 6
  expect_bank $C000, 5
  wr $4022, 7
  expect_bank $C000, 6
  wr $4022, 0
  expect_bank $C000, 4
  wr $4022, $FD
  expect_bank $C000, 7
  wr $4E22, 1                    ; mask $71FF
  expect_bank $C000, 3
  wr $C022, 6
  expect_bank $C000, 5
  wr $4023, 1                    ; A0, A12, A13 and A8 are decoded
  wr $5022, 1
  wr $6022, 1
  wr $4122, 0
  expect_bank $C000, 5
  expect_bank $5000, 8
  expect_bank $6000, 2
  expect_bank $8000, 1
  expect_bank $A000, 0
  expect_bank $E000, 9
  expect_mirror MIR_V
  expect_chr_8k 0

  expect_irq_at start_tony, 4096
  expect_irq_at start_ys, 4096
  expect_irq_at start_mirror, 4096
  irq_at start_tony, 9000, 1     ; held past the counter's wrap until acknowledged
  irq_at start_tony, 20000, 1
  irq_at_with start_tony, 1000, start_tony, 4095, 0
  irq_at_with start_tony, 1000, start_tony, 4096, 1
  irq_at_with start_tony, 4200, ack_ys, 4300, 0
  irq_at_with start_ys, 4200, ack_irq, 4300, 0
  ack_irq
.endif

.if MAPPER = 142
  .macro ack_irq
    wr $D000, 0
  .endmacro
  .macro stop_irq
    wr $C000, 0
  .endmacro
  .macro ks_latch v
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
  .macro ks_bank reg, bank
    wr $E000, reg
    wr $F000, bank
  .endmacro
  expect_bank $E000, 15
  ks_bank 1, 5
  ks_bank 2, 6
  ks_bank 3, 7
  ks_bank 4, 8
  expect_bank $6000, 8
  expect_prg 5, 6, 7, 15
  wr $F000, $F9                  ; the select stays; four bits of data
  expect_bank $6000, 9
  wr $EFFF, 1                    ; the whole of $E000-$EFFF and $F000-$FFFF
  wr $FFFF, 3
  expect_bank $8000, 3
  ks_bank 6, 10                  ; a select that writes nothing
  ks_bank 5, 10
  ks_bank 7, 10
  expect_bank $6000, 9
  expect_prg 3, 6, 7, 15
  ppu_wr $0000, $5A
  ppu_wr $1FFF, $A5
  expect_ppu $0000, $5A
  expect_ppu $1FFF, $A5
  expect_mirror MIR_V
  ; the counter as on the VRC3: up from the reload value every cycle, the overflow reloads
  ks_latch $FF00
  expect_irq_at start16, 256
  ks_latch $FC18                 ; 1000 cycles
  expect_irq_at start16, 1000
  ks_latch $12C0                 ; 8-bit mode: only the low byte counts
  expect_irq_at start8, 64
  ; the acknowledge leaves the counter on: the next overflow comes 256 cycles later
  ks_latch $FF00
  irq_at_with start16, 300, ack_irq, 511, 0
  irq_at_with start16, 300, ack_irq, 512, 1
  irq_at_with start16, 100, stop_irq, 300, 0
  stop_irq
  ack_irq
  ks_latch $0000                 ; the latch writes do not touch the banks
  expect_prg 3, 6, 7, 15
.endif

.if MAPPER = 103
  ; the fixed 32 KiB: 8 KiB banks 12-15, $D800-$DFFF the last 2 KiB of bank 14
  expect_bank $8000, 12
  expect_bank $A000, 13
  expect_bank $E000, 15
  expect_mirror MIR_V
  ; RAM at $6000 and at $B800-$D7FF, two areas
  wr $6000, $11
  wr $7FFF, $12
  wr $B800, $21
  wr $C000, $22
  wr $D7FF, $23
  expect $6000, $11
  expect $7FFF, $12
  expect $B800, $21
  expect $C000, $22
  expect $D7FF, $23
  wr $8000, 5                    ; the bank waits behind the RAM
  expect $6000, $11
  ; ROM instead on reads
  wr $F000, $10
  expect_bank $6000, 5
  expect_bank $C000, 14
  expect $C100 + $5C, $5C        ; offset $1C000 + $100 onwards
  lda $B800                      ; offset $1B800: bank 13's copy of the chunk's $F800
  eor $F800
  expect_a 0
  lda $D7FF
  eor $F7FF
  expect_a 0
  wr $6000, $31                  ; writes still reach the RAM
  wr $C000, $32
  expect_bank $6000, 5
  expect_bank $C000, 14
  wr $8FFF, 9                    ; the bank register is $8000-$8FFF
  expect_bank $6000, 9
  wr $9000, 3
  expect_bank $6000, 9
  wr $8000, $F7                  ; four bits
  expect_bank $6000, 7
  wr $F000, $EF                  ; bit 4 only: RAM again
  expect $6000, $31
  expect $C000, $32
  expect $7FFF, $12
  wr $FFFF, $10
  expect_bank $6000, 7
  wr $F000, 0
  expect $6000, $31
  expect_bank $8000, 12
  expect_bank $A000, 13
  expect_bank $E000, 15
  ; mirroring: bit 3 of $E000-$EFFF
  wr $E000, 8
  expect_mirror MIR_H
  wr $E000, $F7
  expect_mirror MIR_V
  wr $EFFF, 8
  expect_mirror MIR_H
  wr $F000, 0                    ; not the mirroring
  wr $D800, 0
  expect_mirror MIR_H
  expect_chr_8k 0
.endif

.if MAPPER = 108
  ; $8000-$FFFF is always the last 32 KiB
  expect_prg 12, 13, 14, 15
  .if SUB = 1
    wr $F000, 5
    expect_bank $6000, 5
    wr $FFFF, 6
    expect_bank $6000, 6
    wr $E000, 7                  ; writes below $F000 do nothing
    wr $EFFF, 7
    wr $8000, 7
    expect_bank $6000, 6
  .elseif SUB = 2
    wr $E000, 3                  ; the PRG and the CHR bank together
    expect_bank $6000, 3
    expect_chr_8k 3
    wr $FFFF, 6                  ; CHR ROM of four banks
    expect_bank $6000, 6
    expect_chr_8k 2
    wr $DFFF, 1                  ; below $E000 nothing
    wr $8000, 1
    expect_bank $6000, 6
    expect_chr_8k 2
  .elseif SUB = 4
    expect_bank $6000, 15
    wr $8000, 2                  ; the CHR bank only
    expect_chr_8k 2
    wr $C000, 1
    expect_chr_8k 1
    wr $FFFF, 7
    expect_chr_8k 3
    expect_bank $6000, 15
  .else
    ; submapper 3, and an iNES file without CHR ROM
    wr $8000, 3
    expect_bank $6000, 3
    wr $BFFF, 4
    expect_bank $6000, 4
    wr $F000, 5
    expect_bank $6000, 5
    wr $E000, $0A
    expect_bank $6000, 10
  .endif
  .if CHR = 0
    ppu_wr $0000, $5A
    ppu_wr $1FFF, $A5
    wr $F000, 2
    expect_ppu $0000, $5A
    expect_ppu $1FFF, $A5
  .endif
  expect_prg 12, 13, 14, 15
  .if MIRROR = 1
    expect_mirror MIR_V
  .else
    expect_mirror MIR_H
  .endif
.endif
  rts
