; More boards numbered above 255 (NES 2.0 headers), fourth set.
; Education Computer 2000 (329): a data latch over all of $8000-$FFFF: every bit of the 32 KiB
; PRG bank, mirroring, the four 8 KiB banks of the 32 KiB work RAM kept apart, and the
; 8 KiB CHR RAM.
; Cartridge Story (274): 2 MiB of main PRG ROM and a 64 KiB extra chip after it: the extra chip
; at $8000 from power-on and after writes to $A000-$BFFF, the main one after $E000-$FFFF, every
; inner and outer bank bit, the fixed main chip at $C000, the two registers' decoding and that
; neither touches the other, mirroring and the ignored bits.
; KS-7037 (307): the register pair at $8000-$9FFF (even picks, odd writes, up to $9FFF), both
; 8 KiB PRG banks bit by bit, the four nametable quarters one register each in their odd
; order, registers 0 and 1 doing nothing, the two 4 KiB RAM halves at $6000 and $B000, and the
; fixed ROM at $7000, $A000 and $E000 (which 4 KiB half $7000 holds is a register-level test).
; 820310-C (321): an MMC3 inside 128 KiB of PRG and CHR with an outer register latched from the
; address written to $6000-$7FFF, only while $A001 enables the RAM unprotected: PRG and CHR
; A17, NROM-256 from A5-A4 with the MMC3's PRG banks then unused, its decoding up to $7FFF.
; 10-24-C-A1 (327): an MMC3 with an outer register latched from the address written to
; $6000-$7FFF (RAM enabled and unprotected only), the write reaching the RAM too: the 128 KiB and
; 256 KiB inner PRG and CHR masks, the CHR RAM in place of the ROM, then one outer bank per
; cartridge (each sets the lock) and that the lock holds the whole register but not the RAM.
; RT-01 (328): 16 KiB of PRG (CHR RAM here for its 2 KiB of CHR ROM); reads of $CE80-$CEFF and
; $FE80-$FEFF give 1111 RR1R with the R bits changing from read to read (each seen as 0 and as 1 within 64
; reads), while the ROM around them reads as ROM.
; 5/20-in-1 (334): an MMC3 for CHR and mirroring only, the 32 KiB PRG bank from $6000 bits 2-1
; behind the MMC3's RAM enable and write protection, the other bits and $6001 ignored, and the
; jumper (off) in bit 0 of $6002 under the open bus's high address byte.
; TH2131-1 (308): the VRC2b register file (PRG, CHR low and high nibbles, mirroring) and its own
; interrupt: 4096 cycles per step of the high counter from the start, to the cycle, at once
; with a high counter of 0, a new high counter taking effect while counting, a second start
; changing nothing, and the line held until $F000.
; Sangokushi II bootleg (330): a cut-down Namco 163 decoded with mask $FC00: the three PRG
; banks and the fixed last one, the eight CHR banks, the four nametable pages, the 8 KiB RAM,
; addresses with A10 set or past $F000 reaching no bank, and the 16-bit M2 counter: its IRQ on
; the wrap to the cycle, a low byte written while it counts, held until $A400 is written.
;
;@ rcm_274    rcm-274    MAPPER=274 NES2=1 PRG=132 CHR=0
;@ kaiser_307 kaiser-307 MAPPER=307 NES2=1 PRG=8 CHR=0 PRGRAM=7
;@ bmc_321    bmc-321    MAPPER=321 NES2=1 PRG=16 CHR=32
;@ bmc_327_1  bmc-327    MAPPER=327 NES2=1 PRG=64 CHR=128 CHRRAM=7 PRGRAM=7 OUTER=1
;@ bmc_327_2  bmc-327    MAPPER=327 NES2=1 PRG=64 CHR=128 CHRRAM=7 PRGRAM=7 OUTER=2
;@ bmc_327_4  bmc-327    MAPPER=327 NES2=1 PRG=64 CHR=128 CHRRAM=7 PRGRAM=7 OUTER=4
;@ rt01_328   rt01-328   MAPPER=328 NES2=1 PRG=1 CHR=0 MIRROR=1
;@ bmc_334    bmc-334    MAPPER=334 NES2=1 PRG=8 CHR=32
;@ th2131_308 th2131-308 MAPPER=308 NES2=1 PRG=16 CHR=32
;@ n163_330   n163-bootleg-330 MAPPER=330 NES2=1 PRG=16 CHR=32 PRGRAM=7
;@ edu2000_329 edu2000-329 MAPPER=329 NES2=1 PRG=64 CHR=0 PRGRAM=9

.include "cart.inc"

.macro chr_ram_holds
  ppu_wr $0010, $5A
  ppu_wr $1FF0, $A5
  expect_ppu $0010, $5A
  expect_ppu $1FF0, $A5
.endmacro

.macro reg r, v
  wr $8000, r
  wr $8001, v
.endmacro

; 64 reads of `addr`: the AND of them to `tmp`, the OR to `tmp + 1`.
.macro weak_bits addr
  .local loop
  lda #$FF
  sta tmp
  lda #0
  sta tmp + 1
  ldx #64
loop:
  lda addr
  and tmp
  sta tmp
  lda addr
  ora tmp + 1
  sta tmp + 1
  dex
  bne loop
.endmacro

; The bytes at `a1` and `a2` are equal.
.macro expect_same a1, a2
  .local ok
  check_no .set check_no + 1
  lda a2
  sta tmp
  lda a1
  cmp tmp
  beq ok
  ldy tmp
  ldx #check_no
  jmp fail
ok:
.endmacro

; $2C00 alone on its own page: the three others share the other one.
.macro expect_mirror_2c00_apart
  ppu_wr $2000, $10
  ppu_wr $2400, $11
  ppu_wr $2800, $12
  ppu_wr $2C00, $13
  expect_ppu $2000, $12
  expect_ppu $2400, $12
  expect_ppu $2800, $12
  expect_ppu $2C00, $13
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 307
  expect_prg 0, 14, 0, 15
  expect $A1A5, $A5              ; $A000 is the first half of 8 KiB bank 14
  expect $7FFC, <reset           ; $7000: a second half of ROM, as $F000
  expect $7FFD, >reset
  wr $7F80, $5A                  ; ROM: the write does not stick
  expect $7F80, $FF
  chr_ram_holds
  wr $6000, $11                  ; two RAM halves of their own
  wr $6FFF, $12
  wr $B000, $21
  wr $BFFF, $22
  expect $6000, $11
  expect $6FFF, $12
  expect $B000, $21
  expect $BFFF, $22
  .repeat 4, i                   ; registers 6 and 7, bit by bit
    reg 6, 1 << i
    reg 7, 8 >> i
    expect_prg 1 << i, 14, 8 >> i, 15
  .endrepeat
  wr $9FFE, 6                    ; the pair up to $9FFE/$9FFF
  wr $9FFF, 3
  expect_prg 3, 14, 1, 15
  wr $8001, 9                    ; the index stays: register 6 again
  expect_prg 9, 14, 1, 15
  reg 2, 0                       ; $2000 page 0
  reg 4, 1                       ; $2400 page 1
  reg 3, 0                       ; $2800 page 0
  reg 5, 1                       ; $2C00 page 1
  expect_mirror MIR_V
  reg 4, 0
  reg 3, $FF                     ; bit 0 alone
  expect_mirror MIR_H
  reg 3, $FE
  expect_mirror_2c00_apart
  reg 0, $0F                     ; registers 0 and 1 do nothing
  reg 1, $0F
  expect_prg 9, 14, 1, 15
  expect_mirror_2c00_apart
  reg 2, 1
  reg 3, 1
  reg 4, 1
  expect_mirror MIR_SINGLE
  expect $6000, $11
  expect $B000, $21
  expect $A000, 14
  expect $7FFC, <reset

.elseif MAPPER = 321
  wr $A001, $80
  reg 6, $13                     ; the MMC3 inside 128 KiB: bit 4 does not reach the ROM
  reg 7, $0A
  reg 0, $92
  reg 5, $FF
  expect_prg 3, $0A, $0E, $0F
  chr_at $0000, $12
  chr_at $0400, $13
  chr_at $1C00, $7F
  wr $6004, 0                    ; A2: PRG and CHR A17
  expect_prg $13, $1A, $1E, $1F
  chr_at $0000, $92
  chr_at $1C00, $FF
  wr $6008 + $20, 0              ; A3: NROM-256, A5-A4 = 2
  expect_prg 8, 9, 10, 11
  chr_at $0000, $12              ; the MMC3's CHR banks stay
  wr $6008 + $10, 0
  expect_prg 4, 5, 6, 7
  reg 6, 1                       ; the MMC3's PRG banks are unused
  reg 7, 2
  expect_prg 4, 5, 6, 7
  wr $7FC0 + $3C, 0              ; up to $7FFF, A7-A6 ignored: A17, PP = 3
  expect_prg $1C, $1D, $1E, $1F
  chr_at $0400, $93
  wr $A001, $00                  ; RAM off: not taken
  wr $6000, 0
  expect_prg $1C, $1D, $1E, $1F
  wr $A001, $C0                  ; write-protected: not taken
  wr $6000, 0
  expect_prg $1C, $1D, $1E, $1F
  wr $A001, $80
  wr $6000, 0                    ; back to the MMC3
  expect_prg 1, 2, $0E, $0F
  chr_at $0000, $12
  wr $8000, $46                  ; its own PRG swap works as usual
  expect_prg $0E, 2, 1, $0F
  wr $8000, $06
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 327
  wr $A001, $80
  reg 6, $13
  reg 7, $0A
  reg 0, $92
  reg 5, $FF
  expect_prg 3, $0A, $0E, $0F    ; 128 KiB inner PRG and CHR
  chr_at $0000, $12
  chr_at $0400, $13
  chr_at $1C00, $7F
  wr $6008, 0                    ; A3: 256 KiB inner PRG
  expect_prg $13, $0A, $1E, $1F
  chr_at $0000, $12
  wr $6020, 0                    ; A5: 256 KiB inner CHR, PRG back to 128 KiB
  expect_prg 3, $0A, $0E, $0F
  chr_at $0000, $92
  chr_at $1C00, $FF
  wr $6010, 0                    ; A4: CHR RAM
  ppu_wr $0010, $5A
  ppu_wr $1FF0, $A5
  expect_ppu $0010, $5A
  expect_ppu $1FF0, $A5
  wr $6000, 0                    ; the ROM again, its tags untouched
  chr_at $0000, $12
  chr_at $1C00, $7F
  wr $A001, $00                  ; RAM off: not taken
  wr $6008, 0
  expect_prg 3, $0A, $0E, $0F
  wr $A001, $C0                  ; write-protected: not taken
  wr $6008, 0
  expect_prg 3, $0A, $0E, $0F
  wr $A001, $80
  wr $7F00, $3C                  ; the RAM behind the register
  expect $7F00, $3C
  expect_prg 3, $0A, $0E, $0F
  wr $7FC0 + OUTER, $C3          ; up to $7FFF, A7-A6 ignored: the outer bank
  expect_prg (OUTER << 4) | 3, (OUTER << 4) | $0A, (OUTER << 4) | $0E, (OUTER << 4) | $0F
  chr_at $0000, (OUTER << 7) | $12
  chr_at $1C00, (OUTER << 7) | $7F
  expect $7FC0 + OUTER, $C3
  wr $6000, 0                    ; locked: the whole register holds
  wr $6038, 0
  expect_prg (OUTER << 4) | 3, (OUTER << 4) | $0A, (OUTER << 4) | $0E, (OUTER << 4) | $0F
  chr_at $0400, (OUTER << 7) | $13
  expect $6000, 0                ; the RAM still takes the writes
  wr $6000, $77
  expect $6000, $77
  reg 6, 4                       ; the MMC3 still banks inside the outer bank
  expect_prg (OUTER << 4) | 4, (OUTER << 4) | $0A, (OUTER << 4) | $0E, (OUTER << 4) | $0F
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 328
  weak_bits $CE80
  expect tmp, $F2
  expect tmp + 1, $FF
  weak_bits $CEFF
  expect tmp, $F2
  expect tmp + 1, $FF
  weak_bits $FE80
  expect tmp, $F2
  expect tmp + 1, $FF
  weak_bits $FEFF
  expect tmp, $F2
  expect tmp + 1, $FF
  expect_same $CE7F, $8E7F       ; ROM on either side
  expect_same $CF00, $8F00
  expect_same $FE7F, $BE7F
  expect_same $FF00, $BF00
  expect_same $EE80, $AE80       ; and with A13 clear
  expect_same $DE80, $9E80
  expect_mirror MIR_V

.elseif MAPPER = 334
  wr $A001, $80
  wr $6000, $02                  ; bits 2-1: the 32 KiB bank
  expect_prg32 1
  wr $6000, $04
  expect_prg32 2
  wr $6000, $F9                  ; the other bits do nothing
  expect_prg32 0
  wr $6000, $06
  expect_prg32 3
  wr $6001, $02                  ; not the PRG register
  expect_prg32 3
  reg 6, 1                       ; the MMC3's PRG banks reach nothing
  reg 7, 2
  wr $8000, $46
  expect_prg32 3
  expect $6002, $60              ; the jumper off
  wr $A001, $00                  ; RAM off: not taken
  wr $6000, $02
  expect_prg32 3
  wr $A001, $C0                  ; write-protected: not taken
  wr $6000, $02
  expect_prg32 3
  expect $6002, $60
  wr $A001, $80
  wr $6000, $02
  expect_prg32 1
  wr $8000, $00
  reg 0, $92                     ; the MMC3's CHR banks, all 256 KiB
  reg 5, $FF
  chr_at $0000, $92
  chr_at $0400, $93
  chr_at $1C00, $FF
  wr $8000, $80                  ; and its CHR swap
  chr_at $1000, $92
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 308
  .macro ack_irq
    wr $F000, 0
  .endmacro
  .macro start_h1
    wr $F003, $10
    wr $F001, 0
  .endmacro
  .macro start_h2
    wr $F003, $2F                ; D3-D0 ignored
    wr $F001, 0
  .endmacro
  .macro start_h0
    wr $F003, $00
    wr $F001, 0
  .endmacro
  .macro poke_h2
    wr $F003, $20
  .endmacro
  .macro poke_start
    wr $F001, 0
  .endmacro
  wr $8000, $05                  ; PRG at $8000 and $A000, the last two fixed
  wr $A000, $0A
  expect_prg 5, 10, 30, 31
  wr $8003, $10                  ; any of the group's four addresses
  wr $A002, $25                  ; five bits
  expect_prg 16, 5, 30, 31
  .repeat 8, i                   ; CHR: the low nibble at A1 = 0/1 with A0 clear, the high one
    wr $B000 + (i >> 1) * $1000 + (i & 1) * 2, (i + 2) & 15  ; with A0 set
    wr $B001 + (i >> 1) * $1000 + (i & 1) * 2, $F0 | (i + 1) ; four bits only
  .endrepeat
  .repeat 8, i
    chr_at i * $400, ((i + 1) << 4) | ((i + 2) & 15)
  .endrepeat
  wr $9000, 0
  expect_mirror MIR_V
  wr $9000, 1
  expect_mirror MIR_H
  wr $9000, 2                    ; bit 0 only
  expect_mirror MIR_V
  ack_irq
  expect_irq_at start_h1, 4096
  expect_irq_at start_h2, 8192
  irq_at start_h0, 10, 1         ; a high counter of 0 raises it at once
  irq_at start_h1, 9000, 1       ; held
  irq_at_with start_h1, 1000, poke_h2, 8191, 0 ; the new high counter while counting
  irq_at_with start_h1, 1000, poke_h2, 8192, 1
  irq_at_with start_h1, 1000, poke_start, 4095, 0 ; a second start changes nothing
  irq_at_with start_h1, 1000, poke_start, 4096, 1
  irq_at_with start_h1, 4200, ack_irq, 4300, 0    ; $F000 releases and stops it
  irq_at_with start_h1, 2000, ack_irq, 6200, 0    ; ... and stops the count
  start_h1                       ; stopped 2000 cycles in, after a high counter write
  delay 1500
  wr $F003, $10
  delay 500
  ack_irq
  expect_irq_at start_h1, 4096   ; the next count starts from a cleared low counter

.elseif MAPPER = 330
  .macro ack_irq
    wr $A400, $00
  .endmacro
  .macro start_256
    wr $8400, $00
    wr $A400, $FF
  .endmacro
  .macro start_4096
    wr $8400, $00
    wr $A400, $F0
  .endmacro
  .macro poke_low80
    wr $8400, $80
  .endmacro
  expect_bank $E000, 31
  wr $E000, $05
  wr $E800, $0A
  wr $F000, $13
  expect_prg 5, 10, 19, 31
  wr $E3FF, $27                  ; up to $E3FF; five bits
  expect_prg 7, 10, 19, 31
  wr $E400, $01                  ; A10 set: no bank
  wr $F800, $01                  ; no fourth bank
  expect_prg 7, 10, 19, 31
  .repeat 8, i
    wr $8000 + i * $800, $10 + i * $21
  .endrepeat
  .repeat 8, i
    chr_at i * $400, $10 + i * $21
  .endrepeat
  wr $83FF, $FF                  ; up to $83FF
  chr_at $0000, $FF
  wr $8400, $03                  ; A10 set: the counter, not a bank
  chr_at $0000, $FF
  chr_at $0400, $31
  wr $C000, 0                    ; $2000, $2400, $2800, $2C00 in turn
  wr $C800, 1
  wr $D000, 0
  wr $D800, 1
  expect_mirror MIR_V
  wr $C800, $FE                  ; bit 0 only
  wr $D000, $FF
  expect_mirror MIR_H
  wr $6000, $12
  wr $7FFF, $34
  expect $6000, $12
  expect $7FFF, $34
  ack_irq
  expect_irq_at start_256, 256
  expect_irq_at start_4096, 4096
  irq_at start_256, 2000, 1      ; stopped at the wrap, held
  irq_at_with start_256, 100, poke_low80, 233, 0 ; $FF80 from cycle 106 on
  irq_at_with start_256, 100, poke_low80, 234, 1
  irq_at_with start_256, 200, ack_irq, 300, 0     ; $A400 with bit 7 clear stops it

.elseif MAPPER = 274
  ; the extra chip's 16 KiB bank e is 8 KiB bank 256 + 2e: tag high byte 1
  expect $8000, 0
  expect $8001, 1
  expect $A000, 1
  expect $C000, 0
  expect $C001, 0
  expect $E000, 1
  expect_mirror MIR_V
  chr_ram_holds
  wr $8000, $05                  ; the extra chip has 4 banks: 1
  expect $8000, 2
  expect $8001, 1
  expect $A000, 3
  expect $C000, 0
  wr $E000, $00                  ; A14 set: the main chip at $8000, bank 5
  expect $8000, 10
  expect $8001, 0
  expect $C000, 0
  wr $E000, $13                  ; D6-D4 reach both halves, D3-D0 only $C000
  expect_prg 42, 43, 38, 39
  wr $E000, $20
  expect_prg 74, 75, 64, 65
  wr $E000, $40
  expect_prg 138, 139, 128, 129
  wr $FFFF, $7F
  expect_prg 234, 235, 254, 255
  wr $9FFF, $0F                  ; the inner register up to $9FFF
  expect_prg 254, 255, 254, 255
  expect_mirror MIR_V
  wr $A000, $7F                  ; A14 clear: the extra chip, bank 15 of 4 = 3
  expect $8000, 6
  expect $8001, 1
  expect_bank $C000, 254
  wr $BFFF, $32                  ; the outer register down from $BFFF
  expect $8000, 6
  expect $8001, 1
  expect_bank $C000, 100
  wr $8000, $1F                  ; D4: horizontal; the chip select stays
  expect_mirror MIR_H
  expect $8000, 6
  expect $8001, 1
  wr $E000, $32                  ; the outer register leaves mirroring alone
  expect_mirror MIR_H
  expect_prg 126, 127, 100, 101
  wr $8000, $E3                  ; D7-D5 do nothing: vertical, bank 3
  expect_mirror MIR_V
  expect $8000, 6 + 96
  expect $8001, 0

.elseif MAPPER = 329
  expect_prg32 0
  expect_mirror MIR_V
  chr_ram_holds
  .repeat 5, i                   ; D4-D0: each PRG bank bit on its own
    wr $8000, 1 << i
    expect_prg32 1 << i
  .endrepeat
  wr $FFFF, $1F                  ; the last bank, from the top of the range
  expect_prg32 $1F
  wr $C000, $20                  ; D5: horizontal; bank 0
  expect_prg32 0
  expect_mirror MIR_H
  wr $A000, $15
  expect_prg32 $15
  expect_mirror MIR_V
  .repeat 4, i                   ; D7-D6: four RAM banks of their own
    wr $8000, (i << 6) | 3
    wr $6000, $A0 + i
    wr $7FFF, $50 + i
  .endrepeat
  expect_prg32 3                 ; the RAM bits move no PRG
  .repeat 4, i
    wr $8000, (i << 6) | $20
    expect $6000, $A0 + i
    expect $7FFF, $50 + i
  .endrepeat
  expect_mirror MIR_H
  chr_ram_holds
.endif
  rts
