; Multicarts: Action 52 / Cheetahmen II (228), whose registers are the written address (chip,
; 16 KiB bank, mode, mirroring, CHR high bits) and data (CHR low bits), with four 4-bit RAM
; registers at $4020-$5FFF; Camerica Quattro (232), a 64 KiB block and a page in it; the
; 52/58/64-in-1 boards (225, 255), banks and mirroring from the address, 4-bit RAM at $5800;
; the NROM/CNROM multicarts (58), all from the address; Caltron 6-in-1 (41), an outer latch of
; the address at $6000 and an inner CHR latch over the ROM that only the upper PRG banks open;
; the 1200-in-1 boards (227, 242), UNROM and NROM modes over 128 KiB blocks, from the address;
; 100-in-1 Contra Function 16 (15), four modes from the address and the bank from the data;
; 76-in-1 (226), a bank number spread over two registers; the NROM multicarts whose address
; names one number for PRG and CHR alike (200, 212, 229); Rumble Station (46), an outer
; register at $6000 and an inner one over the ROM; the NROM-256 multicart (201), both banks
; from the address's low byte; the 35-in-1 NROM-128 multicart (203), both from the data; the
; 250-in-1 (63), bank, NROM size, mirroring and CHR RAM protection from the address; GK
; (57), two registers told apart by A11 with CNROM and NROM CHR modes; NTDEC 0324 (61) and the
; 20-in-1 (231), banks and mirroring from the address; Pegasus 5-in-1 (104), a lockable
; 256 KiB game register and the game's UNROM-like inner bank; Golden Game 150-in-1 (235),
; chip, bank, size, half and mirroring from the address, with two of four 1 MiB chips fitted;
; Realtec 8155 (236), two address latches: UNROM and NROM modes, CHR or outer PRG bits;
; T3H53 (59), NROM banks and mirroring from the address, a jumper read and a lock; the
; reset-based 4-in-1 (60), the first game at power-on and no register (the resets that move
; it on are in the built-in plug-in tests); Maxi 15 (234), registers at $FF80-$FFF7 that take
; the bytes read as well as written, the outer one locked once a block is chosen; the
; NROM multicarts 174 and 204, bank, size and mirroring from the address.
;
;@ bmc_59            bmc-59            MAPPER=59 PRG=8 CHR=8
;@ bmc_60            bmc-60            MAPPER=60 PRG=4 CHR=4 MIRROR=1
;@ bmc_174           bmc-174           MAPPER=174 PRG=8 CHR=8
;@ bmc_204           bmc-204           MAPPER=204 PRG=16 CHR=16
;@ bmc_234           bmc-234           MAPPER=234 PRG=32 CHR=64
;@ bmc_235           bmc-235           MAPPER=235 PRG=128 CHR=0
;@ bmc_236           bmc-236           MAPPER=236 PRG=8 CHR=8
;@ bmc_236_chr_ram   bmc-236           MAPPER=236 PRG=64 CHR=0
;@ action_52         action-52         MAPPER=228 PRG=96 CHR=64
;@ camerica_quattro  camerica-quattro  MAPPER=232 PRG=16 CHR=0
;@ bmc_225           bmc-225           MAPPER=225 PRG=128 CHR=16
;@ bmc_255           bmc-225           MAPPER=255 PRG=16 CHR=16
;@ bmc_58            bmc-58            MAPPER=58 PRG=8 CHR=8
;@ caltron_41        caltron-41        MAPPER=41 PRG=16 CHR=16
;@ bmc_227           bmc-227           MAPPER=227 PRG=64 CHR=0 WRAM
;@ bmc_227_protected bmc-227           MAPPER=227 SUB=1 PRG=64 CHR=0
;@ bmc_242           bmc-227           MAPPER=242 PRG=32 CHR=0 WRAM
;@ k_1029            k-1029            MAPPER=15 PRG=32 CHR=0 WRAM
;@ bmc_226           bmc-226           MAPPER=226 PRG=128 CHR=0
;@ bmc_200           bmc-200           MAPPER=200 PRG=8 CHR=8
;@ bmc_212           bmc-212           MAPPER=212 PRG=8 CHR=8
;@ bmc_229           bmc-229           MAPPER=229 PRG=32 CHR=32
;@ bmc_46            bmc-46            MAPPER=46 PRG=64 CHR=128
;@ bmc_201           bmc-201           MAPPER=201 PRG=16 CHR=8
;@ bmc_203           bmc-203           MAPPER=203 PRG=16 CHR=4
;@ bmc_63            bmc-63            MAPPER=63 PRG=64 CHR=0 MIRROR=1
;@ bmc_57            bmc-57            MAPPER=57 PRG=8 CHR=16
;@ bmc_61            bmc-61            MAPPER=61 PRG=32 CHR=16
;@ bmc_231           bmc-231           MAPPER=231 PRG=32 CHR=0
;@ pegasus_104       pegasus-104       MAPPER=104 PRG=80 CHR=0

.include "cart.inc"

.segment "CODE"
run_test:
.if MAPPER = 225 || MAPPER = 255
  ; $8000 | A14 high bit | A13 mirroring | A12 16 KiB mode | A11-A6 bank | A5-A0 CHR
  .macro m225 high, mir, mode, bank, chr
    lda #0
    sta $8000 | ((high) << 14) | ((mir) << 13) | ((mode) << 12) | ((bank) << 6) | (chr)
  .endmacro
  m225 0, 0, 1, 5, 3             ; 16 KiB mode: bank 5 in both halves
  expect_prg 10, 11, 10, 11
  expect_chr_8k 3
  expect_mirror MIR_V
  m225 0, 1, 0, 7, 9             ; 32 KiB mode: the bank's low bit is dropped
  expect_prg 12, 13, 14, 15
  expect_chr_8k 9
  expect_mirror MIR_H
  .if PRG = 128
    m225 1, 0, 1, 1, 2           ; A14: bank 65, CHR 66 (the CHR ROM's bank 2)
    expect_prg 130, 131, 130, 131
    expect_chr_8k 2
  .endif
  ; four 4-bit registers, mirrored through $5FFF
  wr $5800, $F3
  wr $5801, $0A
  wr $5FFE, $C5
  lda $5804
  and #$0F
  expect_a $03
  lda $5801
  and #$0F
  expect_a $0A
  lda $5802
  and #$0F
  expect_a $05
.elseif MAPPER = 58
  ; $8000 | A7 mirroring | A6 16 KiB mode | A5-A3 CHR | A2-A0 16 KiB bank
  .macro m58 mir, mode, chr, bank
    lda #0
    sta $8000 | ((mir) << 7) | ((mode) << 6) | ((chr) << 3) | (bank)
  .endmacro
  m58 0, 1, 3, 5
  expect_prg 10, 11, 10, 11
  expect_chr_8k 3
  expect_mirror MIR_V
  m58 1, 0, 7, 6
  expect_prg 12, 13, 14, 15
  expect_chr_8k 7
  expect_mirror MIR_H
  m58 0, 0, 1, 5                 ; 32 KiB mode: an odd bank means its pair
  expect_prg 8, 9, 10, 11
  expect_chr_8k 1

.elseif MAPPER = 41
  ; $6000 | A5 mirroring | A4-A3 outer CHR | A2-A0 32 KiB PRG; the value is not used
  .macro outer41 mir, chr, prg
    lda #0
    sta $6000 | ((mir) << 5) | ((chr) << 3) | (prg)
  .endmacro
  outer41 1, 2, 5
  expect_prg32 5
  expect_chr_8k 8
  expect_mirror MIR_H
  wbc $8000, 3                   ; PRG bank 4-7: the inner latch takes bits 1-0
  expect_chr_8k 11
  wconflict $8000, $03, $01      ; with bus conflicts
  expect_chr_8k 9
  outer41 0, 1, 2
  expect_prg32 2
  expect_chr_8k 5                ; the inner bank stays
  expect_mirror MIR_V
  wbc $8000, 2                   ; PRG bank 0-3: the inner latch is closed
  expect_chr_8k 5
  lda #0
  sta $6800 | 7                  ; above $67FF: not the register
  expect_prg32 2

.elseif MAPPER = 227 || MAPPER = 242
  ; $8000 | A9 L | A8 outer bit 2 (227) | A7 NROM | A6-A5 outer | A4-A2 inner | A1 M | A0 S
  .macro m227 l, o, s, m, outer, inner
    lda #0
    sta $8000 | ((l) << 9) | ((((outer) >> 2) & 1) << 8) | ((o) << 7) | (((outer) & 3) << 5) | ((inner) << 2) | ((m) << 1) | (s)
  .endmacro
  .if MAPPER = 227
    OUTER = 5
  .else
    OUTER = 3
  .endif
  FIRST = OUTER * 16              ; the block's first 8 KiB bank
  m227 0, 0, 0, 0, OUTER, 3       ; UNROM, $C000 the block's first bank
  expect_prg FIRST + 6, FIRST + 7, FIRST, FIRST + 1
  expect_mirror MIR_V
  ppu_wr $0000, $A5
  m227 1, 0, 0, 0, OUTER, 3       ; L: the block's last bank
  expect_prg FIRST + 6, FIRST + 7, FIRST + 14, FIRST + 15
  m227 0, 0, 1, 0, OUTER, 3       ; S drops the inner bank's low bit at $8000
  expect_prg FIRST + 4, FIRST + 5, FIRST, FIRST + 1
  m227 0, 1, 0, 1, OUTER, 3       ; NROM-128
  expect_prg FIRST + 6, FIRST + 7, FIRST + 6, FIRST + 7
  expect_mirror MIR_H
  m227 0, 1, 1, 1, OUTER, 3       ; NROM-256
  expect_prg FIRST + 4, FIRST + 5, FIRST + 6, FIRST + 7
  ppu_wr $0000, $5A
  .if SUB = 1
    expect_ppu $0000, $A5         ; write-protected in the NROM modes
    m227 0, 0, 0, 0, 0, 0
    ppu_wr $0000, $5A
  .endif
  expect_ppu $0000, $5A

.elseif MAPPER = 15
  ; mode in A1-A0; data: bit 7 the 8 KiB half, bit 6 mirroring, bits 5-0 the 16 KiB bank
  .macro m15 mode, value
    lda #value
    sta $8000 | (mode)
  .endmacro
  m15 0, $05                     ; NROM-256: banks 4 and 5
  expect_prg 8, 9, 10, 11
  expect_mirror MIR_V
  m15 1, $4A                     ; UNROM: 10, then 10 OR 7 = 15
  expect_prg 20, 21, 30, 31
  expect_mirror MIR_H
  m15 2, $83                     ; NROM-64: the second half of bank 3 everywhere
  expect_prg 7, 7, 7, 7
  m15 3, $11                     ; NROM-128
  expect_prg 34, 35, 34, 35
  ppu_wr $0000, $5A              ; CHR RAM stays writable
  expect_ppu $0000, $5A

.elseif MAPPER = 226
  ; $8000: PMOP PPPP (P bits 4-0 and, bit 7, bit 5; O 16 KiB; M vertical); $8001 bit 0: bit 6
  wr $8000, $25 | $40            ; 16 KiB bank 5, vertical
  expect_prg 10, 11, 10, 11
  expect_mirror MIR_V
  wr $8000, $86                  ; 32 KiB: bank 32 + 6 -> 38, 39
  expect_prg 76, 77, 78, 79
  expect_mirror MIR_H
  wr $8001, $01                  ; bit 6: banks 102, 103
  expect_prg 204, 205, 206, 207
  wr $8000, $20 | $13            ; 16 KiB bank 64 + 19 = 83
  expect_prg 166, 167, 166, 167

.elseif MAPPER = 200 || MAPPER = 212
  ; $8000 | A14 32 KiB (212) | A3 mirroring | A2-A0 the PRG and CHR number
  .macro m200 big, mir, bank
    lda #0
    sta $8000 | ((big) << 14) | ((mir) << 3) | (bank)
  .endmacro
  m200 0, 0, 5
  expect_prg 10, 11, 10, 11
  expect_chr_8k 5
  expect_mirror MIR_V
  m200 0, 1, 2
  expect_prg 4, 5, 4, 5
  expect_chr_8k 2
  expect_mirror MIR_H
  .if MAPPER = 212
    m200 1, 0, 7                 ; 32 KiB: banks 6 and 7
    expect_prg 12, 13, 14, 15
    expect_chr_8k 7
    lda $6000                    ; bit 7 set, the rest the address's high byte
    expect_a $E0
    lda $7F2F
    expect_a $FF
  .endif

.elseif MAPPER = 229
  ; $8000 | A5 mirroring | A4-A0 the PRG and CHR number; 0 and 1 give the first 32 KiB
  lda #0
  sta $8000 | $20 | 21
  expect_prg 42, 43, 42, 43
  expect_chr_8k 21
  expect_mirror MIR_H
  lda #0
  sta $8000 | 1
  expect_prg 0, 1, 2, 3
  expect_chr_8k 1
  expect_mirror MIR_V
  lda #0
  sta $8000 | 2
  expect_prg 4, 5, 4, 5
  expect_chr_8k 2

.elseif MAPPER = 228
  ; $8000 | A13 mirroring | A12-A11 chip | A10-A6 bank | A5 16 KiB mode | A3-A0 CHR high
  .macro a52 mir, chip, bank, mode, chr
    lda #(chr) & 3
    sta $8000 | ((mir) << 13) | ((chip) << 11) | ((bank) << 6) | ((mode) << 5) | ((chr) >> 2)
  .endmacro
  a52 0, 0, 5, 1, 9              ; 16 KiB mode: bank 5 in both halves
  expect_prg 10, 11, 10, 11
  expect_chr_8k 9
  expect_mirror MIR_V
  a52 1, 1, 6, 0, 63             ; 32 KiB mode: chip 1, banks 6/7
  expect_prg 76, 77, 78, 79
  expect_chr_8k 63
  expect_mirror MIR_H
  a52 0, 3, 31, 1, 34            ; chip 3 is the file's third 512 KiB
  expect_prg 190, 191, 190, 191
  expect_chr_8k 34
  ; the nibble registers keep the low four bits
  wr $4020, $F3
  wr $5FF1, $0A
  wr $4FFE, $C5
  wr $5003, $0F
  lda $5FFC
  and #$0F
  expect_a $03
  lda $4021
  and #$0F
  expect_a $0A
  lda $4022
  and #$0F
  expect_a $05
  lda $4023
  and #$0F
  expect_a $0F
  a52 0, 0, 0, 0, 0
  expect_prg 0, 1, 2, 3

.elseif MAPPER = 46
  wr $6000, $35                  ; PRG upper bits 5, CHR upper bits 3
  wr $8000, $21                  ; PRG low bit 1, CHR low bits 2
  expect_prg32 11
  expect_chr_8k 26
  wr $8000, $70
  expect_prg32 10
  expect_chr_8k 31
  wr $6000, $F0
  expect_prg32 0
  expect_chr_8k 127
  wr $7FFF, $0F
  wr $FFFF, $01
  expect_prg32 31
  expect_chr_8k 0

.elseif MAPPER = 201
  lda #0
  sta $8003
  expect_prg32 3
  expect_chr_8k 3
  sta $F0FE                      ; the low byte counts, modulo the banks there are
  expect_prg32 6
  expect_chr_8k 6

.elseif MAPPER = 203
  wbc $8000, (5 << 2) | 3
  expect_prg 10, 11, 10, 11
  expect_chr_8k 3
  wbc $C000, (15 << 2) | 1
  expect_prg 30, 31, 30, 31
  expect_chr_8k 1

.elseif MAPPER = 63
  lda #0
  sta $8000 | (5 << 2)           ; NROM-128, bank 5 twice, vertical
  expect_prg 10, 11, 10, 11
  expect_mirror MIR_V
  sta $8000 | (5 << 2) | 3       ; NROM-256 over banks 4 and 5, horizontal
  expect_prg 8, 9, 10, 11
  expect_mirror MIR_H
  sta $8000 | (63 << 2)
  expect_prg 126, 127, 126, 127
  ppu_wr $0000, $5A
  lda #0
  sta $8400                      ; CHR RAM write-protected
  ppu_wr $0000, $A5
  expect_ppu $0000, $5A
  lda #0
  sta $8000
  ppu_wr $0000, $A5
  expect_ppu $0000, $A5

.elseif MAPPER = 57
  wr $8800, 5 << 5               ; 16 KiB bank 5 twice, vertical
  expect_prg 10, 11, 10, 11
  expect_mirror MIR_V
  expect_chr_8k 0
  wr $8000, $42                  ; CNROM: CHR A16 and bits 0-1 from here
  expect_chr_8k 10
  wr $8800, (5 << 5) | $1D       ; 32 KiB, horizontal, CHR A15, NROM bits 1
  expect_prg 8, 9, 10, 11
  expect_mirror MIR_H
  expect_chr_8k 14
  wr $8000, $C0                  ; NROM: bits 0-1 from $8800
  expect_chr_8k 13
  wr $9000, $00                  ; A11 clear: the $8000 register
  expect_chr_8k 4
  wr $8801, (7 << 5)             ; A11 set: the $8800 register
  expect_prg 14, 15, 14, 15

.elseif MAPPER = 61
  lda #0
  sta $8003                      ; NROM-256, 32 KiB bank 3
  expect_prg32 3
  expect_mirror MIR_V
  sta $8033                      ; NROM-128 with A5: 16 KiB bank 7
  expect_prg 14, 15, 14, 15
  sta $8013
  expect_prg 12, 13, 12, 13
  sta $8582                      ; CHR 5, horizontal, 32 KiB bank 2
  expect_prg32 2
  expect_chr_8k 5
  expect_mirror MIR_H

.elseif MAPPER = 231
  lda #0
  sta $8000 | (6 << 1) | $20     ; bank 13: $8000 12, $C000 13
  expect_prg 24, 25, 26, 27
  expect_mirror MIR_V
  sta $8000 | (6 << 1)
  expect_prg 24, 25, 24, 25
  sta $8000 | $80 | (15 << 1) | $20
  expect_prg 60, 61, 62, 63
  expect_mirror MIR_H

.elseif MAPPER = 104
  expect_prg 0, 1, 30, 31        ; power-on: game 0, its last bank at $C000
  wr $C000, 5
  expect_prg 10, 11, 30, 31
  wr $8000, 2                    ; game 2 (banks 32-47)
  expect_prg 74, 75, 94, 95
  wr $8000, $08 | 4              ; game 4, locked
  expect_prg 138, 139, 158, 159
  wr $8000, 1
  expect_prg 138, 139, 158, 159
  wr $C000, 0
  expect_prg 128, 129, 158, 159

.elseif MAPPER = 59
  ; A9 lock, A8 jumper read, A7 NROM-128, A6-A4 16 KiB bank, A3 mirroring (1 H), A2-A0 CHR
  .macro m59 lock, pad, small, b, mir, chr
    lda #0
    sta $8000 | ((lock) << 9) | ((pad) << 8) | ((small) << 7) | ((b) << 4) | ((mir) << 3) | (chr)
  .endmacro
  m59 0, 0, 1, 5, 1, 3           ; NROM-128: bank 5 twice
  expect_prg 10, 11, 10, 11
  expect_chr_8k 3
  expect_mirror MIR_H
  m59 0, 0, 0, 5, 0, 6           ; NROM-256: banks 4 and 5
  expect_prg 8, 9, 10, 11
  expect_chr_8k 6
  expect_mirror MIR_V
  ; the jumper read takes the PRG space away: run it from RAM
  ldx #jumper_end - jumper_read - 1
@copy59:
  lda jumper_read, x
  sta $0300, x
  dex
  bpl @copy59
  jsr $0300
  lda tmp
  expect_a 0                     ; the jumpers (all open here)
  expect_prg32 0
  m59 1, 0, 1, 2, 0, 1           ; locked
  m59 0, 0, 1, 6, 1, 7
  expect_prg 4, 5, 4, 5
  expect_chr_8k 1
  jmp done_59
jumper_read:
  .byte $8D, $00, $81            ; sta $8100: jumper read
  .byte $AD, $03, $C0            ; lda $C003
  .byte $85, tmp                 ; sta tmp
  .byte $8D, $00, $80            ; sta $8000: NROM-256, bank 0
  .byte $60                      ; rts
jumper_end:
done_59:

.elseif MAPPER = 60
  expect_prg 0, 1, 0, 1
  expect_chr_8k 0
  wr $8000, 3                    ; no register
  wr $E000, 1
  expect_prg 0, 1, 0, 1
  expect_chr_8k 0
  expect_mirror MIR_V

.elseif MAPPER = 174
  expect_prg 0, 1, 0, 1          ; power-on: NROM-128, bank 0
  lda #0
  sta $8000 | (5 << 4) | (3 << 1) | 1
  expect_prg 10, 11, 10, 11
  expect_chr_8k 3
  expect_mirror MIR_H
  lda #0
  sta $8000 | $80 | (5 << 4) | (6 << 1)
  expect_prg 8, 9, 10, 11
  expect_chr_8k 6
  expect_mirror MIR_V

.elseif MAPPER = 204
  expect_prg 0, 1, 0, 1
  lda #0
  sta $8000 | $10 | 7
  expect_prg 14, 15, 14, 15
  expect_chr_8k 7
  expect_mirror MIR_H
  lda #0
  sta $8000 | $20 | 5
  expect_prg 8, 9, 10, 11
  expect_chr_8k 5
  expect_mirror MIR_V

.elseif MAPPER = 234
  expect_prg32 0
  expect_chr_8k 0
  wr $FFE8, $20                  ; inner: CHR 2 (ROM bytes here are $FF: no conflict)
  expect_chr_8k 2
  wr $FF80, $80                  ; horizontal, block 0: not locked
  expect_mirror MIR_H
  wr $FF80, $43                  ; NINA-03 mode, block 3: locked
  expect_prg32 2
  expect_chr_8k 10
  expect_mirror MIR_V
  wr $FF88, $05                  ; locked
  expect_prg32 2
  wr $FFF0, $71                  ; the inner register is never locked
  expect_prg32 3
  expect_chr_8k 15
  wr $FFE8, 0
  expect_prg32 2
  expect_chr_8k 8
  lda $FFE8                      ; a read latches the byte read ($FF)
  expect_prg32 3
  expect_chr_8k 15

.elseif MAPPER = 235
  ; A13 mirroring (1 V), A12 half, A11 32 KiB, A10 one screen, A9-A8 chip, A4-A0 bank
  .macro m235 mir, half, wide, single, chip, b
    lda #0
    sta $8000 | ((mir) << 13) | ((half) << 12) | ((wide) << 11) | ((single) << 10) | ((chip) << 8) | (b)
  .endmacro
  expect_prg 0, 1, 0, 1          ; power-on: the first 16 KiB in both halves
  m235 1, 0, 1, 0, 0, 3
  expect_prg32 3
  expect_mirror MIR_V
  m235 0, 1, 0, 0, 2, 5          ; chip 2 is the file's second MiB: 16 KiB bank 75
  expect_prg 150, 151, 150, 151
  expect_mirror MIR_H
  m235 0, 0, 0, 1, 2, 5
  expect_prg 148, 149, 148, 149
  expect_mirror MIR_SINGLE
  ; chip 1 is not fitted: run from RAM while it is selected, then select chip 0 again
  ldx #open_chip_end - open_chip - 1
@copy:
  lda open_chip, x
  sta $0300, x
  dex
  bpl @copy
  jsr $0300
  lda tmp
  expect_a $80                   ; open bus: the high byte of the address read
  expect_prg32 0
  jmp done_235
open_chip:
  .byte $8D, $00, $81            ; sta $8100: chip 1
  .byte $AD, $10, $80            ; lda $8010
  .byte $85, tmp                 ; sta tmp
  .byte $8D, $00, $88            ; sta $8800: chip 0, 32 KiB bank 0
  .byte $60                      ; rts
open_chip_end:
done_235:

.elseif MAPPER = 236
  .macro m236lo mir, v
    lda #0
    sta $8000 | ((mir) << 5) | (v)
  .endmacro
  .macro m236hi mode, b
    lda #0
    sta $C000 | ((mode) << 4) | (b)
  .endmacro
  expect_prg 0, 1, 14, 15        ; power-on: UNROM, bank 0
  .if CHR = 0
    m236lo 0, 5                  ; PRG A19-A17: the 128 KiB block 5
    expect_prg 80, 81, 94, 95
    m236hi 0, 2
    expect_prg 84, 85, 94, 95
    m236hi 2, 3                  ; NROM-256 drops the bank's low bit
    expect_prg 84, 85, 86, 87
    m236hi 3, 3
    expect_prg 86, 87, 86, 87
    ppu_wr $0000, $5A
    expect_ppu $0000, $5A
    expect_mirror MIR_V
  .else
    m236lo 1, 5
    expect_chr_8k 5
    expect_mirror MIR_H
    m236hi 0, 3
    expect_prg 6, 7, 14, 15
    m236hi 2, 5
    expect_prg 8, 9, 10, 11
    m236hi 3, 5
    expect_prg 10, 11, 10, 11
    m236lo 0, 7                  ; with CHR ROM the low latch does not touch PRG
    expect_chr_8k 7
    expect_prg 10, 11, 10, 11
    expect_mirror MIR_V
  .endif
.else
  ; $8000-$BFFF bits 3-4 the 64 KiB block, $C000-$FFFF bits 0-1 the 16 KiB page in it
  .repeat 4, blk
    wr $8000, blk << 3
    .repeat 4, page
      wr $C000, page
      expect_prg (blk * 4 + page) * 2, (blk * 4 + page) * 2 + 1, blk * 8 + 6, blk * 8 + 7
    .endrepeat
  .endrepeat
  wr $A000, $08
  expect_prg 14, 15, 14, 15
  ppu_wr $0000, $5A
  expect_ppu $0000, $5A

.endif
  rts
