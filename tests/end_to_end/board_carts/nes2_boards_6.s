; Boards numbered 450 and above (NES 2.0 headers).
; Lord of King (524): a VRC2 on CPU A2/A3: both PRG banks and the two fixed ones, every CHR
; register (both nibbles, all eight bits), the mirroring bit, the $F00C register mask, and the
; 1024-cycle interrupt: raised to the cycle, let go by itself 1024 cycles later and raised
; again, stopped and cleared by $F00C.
; LH53 (535): the fixed 32 KiB bank 3 around the 8 KiB RAM at $B800-$D7FF (both edges), the
; $6000 bank from $F000-$FFFF alone, and the M2 counter from $E000-$EFFF: the IRQ at 7560 to
; the cycle, held until a write there, stopped by bit 1 clear, restarted by a second start.
; 110-in-1 (454): the NROM half from the address latch: UNROM-like with the first bank,
; NROM-128 and NROM-256, PRG A14 from the CPU, every bank bit, mirroring, the bits not
; latched; then the UNROM half (A8): its fixed inner bank 7, the data latch's D2-D0 (even
; banks only with A0 set, a second cartridge), and the address latch that stops listening.
; K-3102 / GN-23 (458, submappers 0 and 1): the MMC3 keeps CHR and mirroring while the
; address-latched $6000-$7FFF register, taken only while $A001 enables the RAM, gives every
; PRG bank bit and the NROM-256 bit where each submapper has it.
; BJ-56 (526): the four PRG and eight CHR registers at $8000-$800F, and the free-running M2
; counter whose bit 12 is the IRQ line: raised 4096 cycles after the game's $800D/$800F
; clear, let go 4096 later and raised again, untouched by the bank writes.
; T-230 (529): the VRC4e layout with the 16 KiB bank from $A000 (and not $8000) over the last
; one, the two-bit mirroring, all eight 9-bit CHR registers and the VRC interrupt in cycle
; mode to the cycle.
; JY820845C (550): the outer register from the address of $7000-$7FFF writes and the MHROM
; latch beside the MMC1: every PRG and CHR bit of MHROM mode, then MMC1 mode inside the last
; 128 KiB of PRG and 32 KiB of CHR (PRG modes, 4 and 8 KiB CHR, mirroring), the RAM that the
; MMC1 disables, and the lock.
;
;@ btl_524    btl-524    MAPPER=524 NES2=1 PRG=16 CHR=32
;@ fds_535    fds-535    MAPPER=535 NES2=1 PRG=8 CHR=0 MIRROR=1
;@ bmc_454    bmc-454    MAPPER=454 NES2=1 PRG=64 CHR=0
;@ bmc_454_even bmc-454  MAPPER=454 NES2=1 PRG=64 CHR=0 EVEN=1
;@ bmc_458    bmc-458    MAPPER=458 SUB=0 PRG=16 CHR=32
;@ bmc_458_1  bmc-458    MAPPER=458 SUB=1 PRG=16 CHR=32
;@ bj56_526   bj56-526   MAPPER=526 NES2=1 PRG=16 CHR=32 MIRROR=1
;@ t230_529   t230-529   MAPPER=529 NES2=1 PRG=32 CHR=64
;@ jy_550     jy-550     MAPPER=550 NES2=1 PRG=32 CHR=16

.include "cart.inc"

.macro bank r, v
  wr $8000, r
  wr $8001, v
.endmacro

; Five writes, bit 0 first; the fifth one's address picks the MMC1 register.
.macro mmc1 reg, value
  lda #value
  sta reg
  lsr a
  sta reg
  lsr a
  sta reg
  lsr a
  sta reg
  lsr a
  sta reg
.endmacro

.macro chr_ram_holds
  ppu_wr $0010, $5A
  ppu_wr $1FF0, $A5
  expect_ppu $0010, $5A
  expect_ppu $1FF0, $A5
.endmacro

; `addr` reads ROM: a write there does not stick and it reads as `twin`, the same offset of
; another bank.
.macro expect_rom addr, twin
  lda twin
  eor #$FF
  sta addr
  lda addr
  sec
  sbc twin
  expect_a 0
.endmacro

; The line, raised before, falls `cycle` cycles after `start`: a poll one cycle later still
; takes the IRQ, one two cycles later does not (the CPU sees the fall a cycle late).
.macro expect_irq_until start, cycle
  irq_at start, (cycle) + 1, 1
  irq_at start, (cycle) + 2, 0
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 524
  .macro ack_irq
    wr $F00C, 0
  .endmacro
  .macro start_irq
    wr $F008, 0
  .endmacro
  .macro start_mirror            ; A11-A4 are not decoded
    wr $FFF8, 0
  .endmacro
  .macro ack_mirror
    wr $F3FC, 0
  .endmacro
  ack_irq
  wr $8000, 5
  wr $A000, 9
  expect_prg 5, 9, 30, 31
  wr $8FF3, $1A                  ; A11-A0 are not decoded for the PRG registers
  wr $AFFC, $1F
  expect_prg $1A, $1F, 30, 31
  wr $8000, $E3                  ; five bits
  expect_prg 3, $1F, 30, 31
  wr $9000, 0
  expect_mirror MIR_V
  wr $9000, 1
  expect_mirror MIR_H
  wr $9FFE, 2                    ; one bit only
  expect_mirror MIR_V
  wr $900C, $FF
  expect_mirror MIR_H
  ; CHR: each register's low nibble at +0 and high nibble at +4 (A2), the next bank at +8 (A3)
  wr $B000, $5
  wr $B004, $A
  wr $B008, $F
  wr $B00C, $0
  wr $C000, $1
  wr $C004, $2
  wr $C008, $3
  wr $C00C, $4
  wr $D000, $6
  wr $D004, $7
  wr $D008, $8
  wr $D00C, $9
  wr $E000, $C
  wr $E004, $D
  wr $E008, $E
  wr $E00C, $F
  chr_at $0000, $A5
  chr_at $0400, $0F
  chr_at $0800, $21
  chr_at $0C00, $43
  chr_at $1000, $76
  chr_at $1400, $98
  chr_at $1800, $DC
  chr_at $1C00, $FE
  wr $BFF4, $F1                  ; A11-A4 ignored; the high nibble keeps four bits
  wr $EFF0, $F3
  chr_at $0000, $15
  chr_at $1800, $D3
  expect_prg 3, $1F, 30, 31      ; the CHR writes moved no PRG bank
  expect_mirror MIR_H
  wr $F000, $FF                  ; the VRC4's latch and control addresses raise nothing
  wr $F004, $FF
  expect_irq_at start_irq, 1024
  expect_irq_at start_mirror, 1024
  expect_irq_until start_irq, 2048 ; held for 1024 cycles, then let go without an acknowledge
  irq_at start_irq, 3071, 0
  irq_at start_irq, 3072, 1      ; and raised again
  irq_at_with start_irq, 600, ack_irq, 1100, 0 ; stopped before it rose
  irq_at_with start_irq, 1100, ack_irq, 1200, 0 ; acknowledged
  irq_at_with start_irq, 1100, ack_mirror, 1200, 0
  irq_at_with start_irq, 1100, ack_irq, 3100, 0 ; and stopped: nothing at 3072
  expect_prg 3, $1F, 30, 31
.elseif MAPPER = 535
  .macro ack_irq
    wr $E000, 0
  .endmacro
  .macro start_irq
    wr $E000, 2
  .endmacro
  .macro start_mirror
    wr $EFFF, $FE
  .endmacro
  ack_irq
  expect_bank $8000, 12
  expect_bank $A000, 13
  expect_bank $E000, 15
  chr_ram_holds
  expect_mirror MIR_V
  wr $B800, $5A                  ; the RAM from $B800 to $D7FF
  wr $C000, $3C
  wr $D7FF, $A5
  expect $B800, $5A
  expect $C000, $3C
  expect $D7FF, $A5
  expect_rom $B7FF, $F7FF        ; and ROM on either side of it
  expect_rom $D800, $F800
  expect_rom $DF00, $FF00        ; the delay loop: the right offset of bank 14
  expect_rom $8010, $E010
  wr $F000, 5
  expect_bank $6000, 5
  wr $FFFF, 9                    ; anywhere in $F000-$FFFF
  expect_bank $6000, 9
  wr $F5A5, 15
  expect_bank $6000, 15
  wr $E000, 3                    ; the IRQ register is not the bank
  wr $EFFF, 6
  expect_bank $6000, 15
  wr $D000, 2                    ; nor the RAM
  expect_bank $6000, 15
  expect $D000, 2
  expect_bank $8000, 12
  expect_bank $A000, 13
  expect_bank $E000, 15
  ack_irq
  expect_irq_at start_irq, 7560
  expect_irq_at start_mirror, 7560
  irq_at start_irq, 20000, 1     ; held until acknowledged
  irq_at_with start_irq, 4000, ack_irq, 7700, 0 ; bit 1 clear: stopped
  irq_at_with start_irq, 8000, ack_irq, 8100, 0 ; acknowledged
  irq_at_with start_irq, 4000, start_irq, 11565, 0 ; a second start begins from 0
  irq_at_with start_irq, 4000, start_irq, 11566, 1
  wr $F000, 3                    ; the bank register leaves the counter alone
  irq_at_with start_irq, 4000, {wr $F000, 4}, 7560, 1
  expect_bank $6000, 4
.elseif MAPPER = 454
  chr_ram_holds
  wr $8000 + (5 << 2), 0         ; UNROM-like, bank 0 of the whole ROM at $C000
  expect_prg 10, 11, 0, 1
  expect_mirror MIR_V
  wr $8000 + (5 << 2) + 1, 0     ; PRG A14 from CPU A14: the even bank
  expect_prg 8, 9, 0, 1
  wr $8000 + (3 << 5) + (5 << 2), 0 ; the outer bank leaves $C000 at bank 0
  expect_prg 58, 59, 0, 1
  wr $8000 + $80 + (2 << 5) + (3 << 2) + 2, 0 ; NROM-128, bank 19, horizontal
  expect_prg 38, 39, 38, 39
  expect_mirror MIR_H
  wr $8000 + $80 + (2 << 5) + (3 << 2) + 3, 0 ; NROM-256
  expect_prg 36, 37, 38, 39
  .repeat 5, i                   ; each of A6-A2 alone, NROM-128
    wr $8080 + (4 << i), 0
    expect_prg 2 << i, (2 << i) + 1, 2 << i, (2 << i) + 1
  .endrepeat
  wr $FE00 + (5 << 2), $FF       ; A14-A9 and the data are not latched
  expect_prg 10, 11, 0, 1
  expect_mirror MIR_V
  wr $80FE, 0                    ; the last bank of the NROM half
  expect_prg 62, 63, 62, 63
  .ifdef EVEN
  wr $8100 + (2 << 5) + 1, 0     ; UNROM half, outer bank 2, PRG A14 from CPU A14
  expect_bank $C000, 110         ; inner bank 7 of outer bank 2 of the second 512 KiB
  expect_bank $E000, 111
  wbc $8000, 5                   ; the data latch, A14 still from the CPU: the even bank
  expect_prg 104, 105, 110, 111
  wbc $C000, 2
  expect_prg 100, 101, 110, 111
  expect_mirror MIR_V
  .else
  wr $8100 + (1 << 5) + 2, 0     ; UNROM half, outer bank 1, horizontal
  expect_bank $C000, 94
  expect_bank $E000, 95
  expect_mirror MIR_H
  wbc $8000, 5                   ; the data latch picks the bank at $8000
  expect_prg 90, 91, 94, 95
  wbc $A000, 3
  expect_prg 86, 87, 94, 95
  wr $8000 + $80 + (5 << 2) + 1, 6 ; the address latch no longer listens
  expect_prg 92, 93, 94, 95
  expect_mirror MIR_H
  wbc $E000, $FD                 ; D2-D0 only
  expect_prg 90, 91, 94, 95
  .endif
.elseif MAPPER = 458
  wr $A001, $80
  wr $6000, 0
  expect_prg 0, 1, 0, 1          ; NROM-128, bank 0
  wr $A001, $00                  ; RAM off: the register is deaf
  wr $6005, 0
  expect_prg 0, 1, 0, 1
  wr $A001, $80
  wr $6005, 0                    ; A3-A0: the 16 KiB bank, NROM-128
  expect_prg 10, 11, 10, 11
  .repeat 3, i
    wr $6000 + (1 << i), 0
    expect_prg 2 << i, (2 << i) + 1, 2 << i, (2 << i) + 1
  .endrepeat
  wr $6015, 0
  .if SUB = 0
  expect_prg 8, 9, 10, 11        ; A4: NROM-256
  wr $6008, 0                    ; A3 is PRG A17 alone
  expect_prg 16, 17, 16, 17
  wr $600D, 0
  expect_prg 26, 27, 26, 27
  wr $601D, 0
  expect_prg 24, 25, 26, 27
  .else
  expect_prg 10, 11, 10, 11      ; A4 is not the size here
  wr $6008, 0                    ; A3: PRG A17 and NROM-256
  expect_prg 16, 17, 18, 19
  wr $600D, 0
  expect_prg 24, 25, 26, 27
  wr $6005, 0
  expect_prg 10, 11, 10, 11
  .endif
  wr $7F03, 0                    ; anywhere in $6000-$7FFF
  expect_prg 6, 7, 6, 7
  wr $6043, 0                    ; A6 is not used
  expect_prg 6, 7, 6, 7
  bank 6, 9                      ; the MMC3's PRG registers reach nothing
  bank 7, 12
  wr $8000, $40
  expect_prg 6, 7, 6, 7
  wr $8000, 0
  bank 0, $12                    ; its CHR banks all the way to 256 KiB
  bank 1, $34
  bank 2, $FF
  bank 5, $80
  chr_at $0000, $12
  chr_at $0400, $13
  chr_at $0800, $34
  chr_at $1000, $FF
  chr_at $1C00, $80
  wr $8000, $80                  ; and its CHR inversion
  chr_at $0000, $FF
  chr_at $1000, $12
  wr $8000, 0
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H
  expect_prg 6, 7, 6, 7
.elseif MAPPER = 526
  .macro ack_irq
    wr $800D, 0
    wr $800F, 0
  .endmacro
  .macro start_irq
    ack_irq
  .endmacro
  ack_irq
  wr $8008, 5
  wr $8009, 9
  wr $800A, $13
  wr $800B, $1E
  expect_prg 5, 9, $13, $1E
  wr $800B, $1F
  expect_prg 5, 9, $13, $1F
  wr $8000, $12
  wr $8001, $34
  wr $8002, $56
  wr $8003, $78
  wr $8004, $9A
  wr $8005, $BC
  wr $8006, $DE
  wr $8007, $FF
  chr_at $0000, $12
  chr_at $0400, $34
  chr_at $0800, $56
  chr_at $0C00, $78
  chr_at $1000, $9A
  chr_at $1400, $BC
  chr_at $1800, $DE
  chr_at $1C00, $FF
  expect_prg 5, 9, $13, $1F      ; the CHR writes moved no PRG bank
  wr $800C, 3                    ; nor these
  wr $800E, 3
  expect_prg 5, 9, $13, $1F
  chr_at $0000, $12
  expect_mirror MIR_V
  ack_irq
  expect_irq_at start_irq, 4096
  expect_irq_until start_irq, 8192 ; bit 12 falls again: the line lets go by itself
  irq_at start_irq, 12287, 0
  irq_at start_irq, 12288, 1     ; and rises once more
  irq_at_with start_irq, 2000, {wr $800A, 2}, 4096, 1 ; bank writes leave it running
  expect_bank $C000, 2
.elseif MAPPER = 529
  .macro ack_irq
    wr $F00C, 0
  .endmacro
  .macro cycle_mode
    wr $F008, $06
  .endmacro
  wr $A000, 5                    ; the 16 KiB bank at $8000, the last one at $C000
  expect_prg 10, 11, 62, 63
  wr $A00C, $17                  ; A3/A2 do not matter
  expect_prg $2E, $2F, 62, 63
  wr $8000, 3                    ; $8000 reaches nothing
  wr $800C, 9
  expect_prg $2E, $2F, 62, 63
  wr $9000, 0
  expect_mirror MIR_V
  wr $9000, 1
  expect_mirror MIR_H
  wr $9004, 3
  expect_mirror MIR_SINGLE
  wr $9000, 0
  ; CHR: low nibble at +0, high nibble (five bits) at +4, the next bank at +8 and +C
  wr $B000, $5
  wr $B004, $1A
  wr $B008, $F
  wr $B00C, $00
  wr $C000, $1
  wr $C004, $02
  wr $C008, $3
  wr $C00C, $14
  wr $D000, $6
  wr $D004, $07
  wr $D008, $8
  wr $D00C, $19
  wr $E000, $C
  wr $E004, $0D
  wr $E008, $E
  wr $E00C, $1F
  chr_at $0000, $1A5
  chr_at $0400, $00F
  chr_at $0800, $021
  chr_at $0C00, $143
  chr_at $1000, $076
  chr_at $1400, $198
  chr_at $1800, $0DC
  chr_at $1C00, $1FE
  expect_prg $2E, $2F, 62, 63
  expect_mirror MIR_V
  wr $F000, 0                    ; the VRC interrupt: latch $80 in nibbles, cycle mode
  wr $F004, 8
  expect_irq_at cycle_mode, 128
  wr $F004, 0
  expect_irq_at cycle_mode, 256
  irq_at cycle_mode, 300, 1      ; held until acknowledged
.elseif MAPPER = 550
  ; MHROM mode: PRG A18-A16 from A2-A0 of the $7000 write, A15 from D4 of the latch; CHR
  ; A16-A15 from A2-A1, A14-A13 from D1-D0
  wbc $8000, $00
  wr $7001, 0
  expect_prg32 2
  expect_chr_8k 0
  wbc $8000, $10
  expect_prg32 3
  wbc $C000, $13
  expect_prg32 3
  expect_chr_8k 3
  wbc $E000, $6C                 ; D6-D5, D3-D2 are not latched
  expect_prg32 2
  expect_chr_8k 0
  wr $7004, 0                    ; A2-A1 = 2
  wbc $8000, $13
  expect_prg32 9
  expect_chr_8k 11
  wr $7FF2, 0                    ; A11-A4 not decoded
  expect_prg32 5
  expect_chr_8k 7
  ; MMC1 mode: A2-A1 = 3, the MMC1 inside the last 128 KiB of PRG and 32 KiB of CHR
  wr $7006, 0
  wbc $8000, $80
  mmc1 $8000, $1E                ; vertical, PRG mode 3, 4 KiB CHR
  mmc1 $E000, $05
  mmc1 $A000, $02
  mmc1 $C000, $07
  expect_prg 58, 59, 62, 63
  chr_at $0000, 104
  chr_at $1C00, 127
  expect_mirror MIR_V
  mmc1 $A000, $0A                ; the MMC1's CHR A17-A15 do not reach the ROM
  chr_at $0000, 104
  mmc1 $E000, $0E
  expect_prg 60, 61, 62, 63
  mmc1 $8000, $03                ; horizontal, PRG mode 0 (32 KiB), 8 KiB CHR
  expect_prg 60, 61, 62, 63
  mmc1 $E000, $03
  expect_prg 52, 53, 54, 55
  chr_at $0000, 104
  chr_at $1C00, 111
  expect_mirror MIR_H
  mmc1 $8000, $1E
  wr $6000, $5A                  ; the RAM
  wr $6FFF, $A5
  expect $6000, $5A
  expect $6FFF, $A5
  mmc1 $E000, $10                ; disabled by the MMC1
  wr $6000, $11
  mmc1 $E000, $00
  expect $6000, $5A
  wr $700E, 0                    ; A3: the lock, still MMC1 mode
  wr $7002, 0
  expect_prg 48, 49, 62, 63
  expect_mirror MIR_V
  wbc $8000, $13
  expect_prg 48, 49, 62, 63
.endif
  rts
