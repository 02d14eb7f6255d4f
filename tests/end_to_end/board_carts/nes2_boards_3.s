; More boards numbered above 255 (NES 2.0 headers).
; LittleCom 160-in-1 (541): an address latch at $C000-$FFFF only: every bank bit, NROM-128
; and NROM-256, the reversed mirroring bit, the ignored address bits A13-A8 and that writes
; to $8000-$BFFF change nothing; 8 KiB of CHR RAM.
; NJ064 (534): an MMC3 whose RAM enable guards an NROM register at $6000 (the MMC3's $8000
; and $A000 banks in both halves, A14 from the CPU or held high) and a CHR RAM register at
; $6003 (write protection and a lock of both); the CHR RAM ignores the MMC3's CHR banks.
; NC3000M (443): an MMC3 with an address-latched outer register at $6000-$7FFF behind $A001
; bit 7 alone: PRG A17/A18 and CHR A18 apart, the 128 KiB inner PRG limit, NROM-256 and
; NROM-128 from register 6, and its mirrors across $6000-$7FFF.
; KN-42 (381): UOROM from a data latch with scrambled bits and bus conflicts, ignored bits;
; the PRG A18 flip on reset is checked in the reset tests.
; 135-in-1 (375): an address latch with a data latch beside it: the power-on banks, UNROM
; with fixed bank 0 or 7, NROM-128 and NROM-256, every outer bank bit, mirroring, and the
; lock bit that freezes the address and hands the $8000 bank to the data latch.
; YUNG-08 (368): the fixed banks, the $C000 table, the $F1FF decoding, the $4122 read-back
; and the 12-bit M2 counter's IRQ to the cycle, held until acknowledged.
; Cocoma Pack (516): an MMC3 inside 128 KiB of PRG and CHR, with the outer PRG and CHR banks
; from the address of writes to $8010-$801F, which the MMC3 does not see.
; 60-1064-16L (538): the $6000 and $8000 banks from every nibble written to $C000-$DFFF
; (and to none elsewhere), the three fixed banks, CHR RAM and the fixed mirroring.
; Lucky Rabbit (415): the last 32 KiB fixed, the $6000 bank and mirroring from a data latch.
; Super Games King (449): address and data latched together: the power-on UNROM bank 0, every
; bank bit, UNROM, NROM-128 and NROM-256, mirroring, and the four 8 KiB CHR RAM banks.
; GN-45 (366): an MMC3 inside 128 KiB with an outer register latched from the address of any
; write to $6000-$7FFF, RAM enabled or not, which also reaches the RAM, and its lock.
;
;@ bmc_541    bmc-541    MAPPER=541 NES2=1 PRG=64 CHR=0
;@ bmc_534    bmc-534    MAPPER=534 NES2=1 PRG=16 CHR=0
;@ bmc_443    bmc-443    MAPPER=443 NES2=1 PRG=32 CHR=64
;@ bmc_381    bmc-381    MAPPER=381 NES2=1 PRG=32 CHR=0
;@ bmc_375    bmc-375    MAPPER=375 NES2=1 PRG=128 CHR=0
;@ yung_368   yung-368   MAPPER=368 NES2=1 PRG=8 CHR=1 MIRROR=1
;@ edubank_516 edubank-516 MAPPER=516 NES2=1 PRG=32 CHR=64
;@ fds_538    fds-538    MAPPER=538 NES2=1 PRG=8 CHR=0 MIRROR=1
;@ fds_415    fds-415    MAPPER=415 NES2=1 PRG=8 CHR=0
;@ bmc_449    bmc-449    MAPPER=449 NES2=1 PRG=64 CHR=0 CHRRAM=9
;@ bmc_366    bmc-366    MAPPER=366 NES2=1 PRG=64 CHR=128

.include "cart.inc"

.macro bank r, v
  wr $8000, r
  wr $8001, v
.endmacro

.macro chr_ram_holds
  ppu_wr $0010, $5A
  ppu_wr $1FF0, $A5
  expect_ppu $0010, $5A
  expect_ppu $1FF0, $A5
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 541
  chr_ram_holds
  wr $C000 + ($2B << 2) + 2, 0   ; NROM-128, 16 KiB bank $2B, horizontal
  expect_prg $56, $57, $56, $57
  expect_mirror MIR_H
  wr $8000 + ($10 << 2) + 1, 0   ; below $C000: nothing
  wr $BFFF, 0
  expect_prg $56, $57, $56, $57
  expect_mirror MIR_H
  wr $FF00 + ($2B << 2) + 1, 0   ; A13-A8 ignored; NROM-256 ($2A/$2B), vertical
  expect_prg $54, $55, $56, $57
  expect_mirror MIR_V
  .repeat 6, i                   ; each bank bit on its own, NROM-128
    wr $C000 + ((1 << i) << 2) + 2, 0
    expect_prg 2 << i, (2 << i) + 1, 2 << i, (2 << i) + 1
  .endrepeat
  wr $E000 + ($3F << 2) + 3, 0   ; the last bank, NROM-128, vertical
  expect_prg $7E, $7F, $7E, $7F
  expect_mirror MIR_V
  wr $D000 + ($3F << 2), 0       ; NROM-256: the last 32 KiB, horizontal
  expect_prg $7C, $7D, $7E, $7F
  expect_mirror MIR_H
  chr_ram_holds

.elseif MAPPER = 534
  bank 6, 5
  bank 7, 9
  expect_prg 5, 9, 30, 31
  wr $A001, $C0                  ; RAM write-protected: the registers are deaf
  wr $6000, $40
  expect_prg 5, 9, 30, 31
  wr $A001, $00                  ; RAM off: deaf
  wr $6000, $40
  expect_prg 5, 9, 30, 31
  wr $A001, $80
  bank 6, 4
  bank 7, 5
  wr $6000, $40                  ; NROM-256 from registers 6 and 7
  expect_prg 4, 5, 6, 7
  bank 6, $1A
  bank 7, $1B
  expect_prg $18, $19, $1A, $1B
  wr $6000, $41                  ; NROM-128: PRG A14 held high
  expect_prg $1A, $1B, $1A, $1B
  bank 6, $18
  bank 7, $19
  expect_prg $1A, $1B, $1A, $1B
  wr $6003, $41                  ; not the NROM register
  expect_prg $1A, $1B, $1A, $1B
  wr $6000, $00                  ; back to the MMC3
  expect_prg $18, $19, 30, 31
  wr $8000, $46                  ; the MMC3's own PRG swap works as usual
  expect_prg 30, $19, $18, 31
  wr $8000, $06
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H
  chr_ram_holds
  bank 0, 4                      ; the CHR RAM is not banked
  bank 5, 9
  expect_ppu $0010, $5A
  expect_ppu $1FF0, $A5
  wr $6003, $10                  ; write-protected
  ppu_wr $0010, $77
  ppu_wr $1FF0, $77
  expect_ppu $0010, $5A
  expect_ppu $1FF0, $A5
  wr $6000, $10                  ; not the CHR register
  ppu_wr $0010, $77
  expect_ppu $0010, $5A
  wr $6003, $00
  chr_ram_holds
  wr $6003, $80                  ; the lock
  wr $6000, $41
  wr $6003, $10
  expect_prg $18, $19, 30, 31
  chr_ram_holds

.elseif MAPPER = 443
  bank 6, 3
  bank 7, $0A
  expect_prg 3, $0A, $0E, $0F    ; 128 KiB inner PRG: the fixed banks of the first 128 KiB
  bank 6, $13                    ; register 6 bit 4 does not reach the ROM
  expect_prg 3, $0A, $0E, $0F
  wr $6010, 0                    ; A4: PRG A17
  expect_prg $13, $1A, $1E, $1F
  wr $6002, 0                    ; A1: PRG A18
  expect_prg $23, $2A, $2E, $2F
  wr $7FF2, 0                    ; decoded over $6000-$7FFF: A18 and A17
  expect_prg $33, $3A, $3E, $3F
  wr $A001, $00                  ; RAM off: the register is deaf
  wr $6000, 0
  expect_prg $33, $3A, $3E, $3F
  wr $A001, $C0                  ; enabled though write-protected: taken
  wr $6000, 0
  expect_prg 3, $0A, $0E, $0F
  wr $A001, $80
  bank 6, $0B
  wr $6004, 0                    ; NROM-256: register 6 bits 3-2
  expect_prg 8, 9, $0A, $0B
  wr $6014, 0
  expect_prg $18, $19, $1A, $1B
  wr $600C, 0                    ; NROM-128: register 6 bits 3-1
  expect_prg $0A, $0B, $0A, $0B
  bank 6, $04
  expect_prg 4, 5, 4, 5
  wr $600E, 0                    ; with PRG A18
  expect_prg $24, $25, $24, $25
  wr $6000, 0
  bank 6, 3
  expect_prg 3, $0A, $0E, $0F
  bank 0, $12                    ; CHR A17-A10 from the MMC3, A18 from A0
  bank 2, $FF
  bank 5, $80
  chr_at $0000, $12
  chr_at $0400, $13
  chr_at $1000, $FF
  chr_at $1C00, $80
  wr $6001, 0
  chr_at $0000, $112
  chr_at $0400, $113
  chr_at $1000, $1FF
  chr_at $1C00, $180
  expect_prg 3, $0A, $0E, $0F    ; A0 moves no PRG
  wr $7FE2, 0                    ; A18 alone, A0 clear
  chr_at $0000, $12
  expect_prg $23, $2A, $2E, $2F
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 381
  chr_ram_holds
  wbc $8000, $01                 ; D2-D0: PRG A17-A15
  expect_prg 4, 5, 30, 31
  wbc $8000, $02
  expect_prg 8, 9, 30, 31
  wbc $8000, $04
  expect_prg 16, 17, 30, 31
  wbc $8000, $10                 ; D4: PRG A14
  expect_prg 2, 3, 30, 31
  wbc $C000, $17                 ; anywhere in $8000-$FFFF: the last bank
  expect_prg 30, 31, 30, 31
  wbc $A000, $E8                 ; D7-D5 and D3 do nothing
  expect_prg 0, 1, 30, 31
  wconflict $8000, $17, $05      ; bus conflict: $17 AND $05
  expect_prg 20, 21, 30, 31
  wconflict $E000, $13, $1E      ; $13 AND $1E = $12
  expect_prg 10, 11, 30, 31
  expect_mirror MIR_H

.elseif MAPPER = 375
  expect_prg 0, 1, 0, 1          ; power-on 0: bank 0 and the fixed bank 0
  expect_mirror MIR_V
  chr_ram_holds
  wr $8000 + $200 + (5 << 2), 6  ; UNROM: 5 and 7; the data latch does nothing yet
  expect_prg 10, 11, 14, 15
  wr $F000 + (5 << 2), 0         ; A9 clear: fixed bank 0; A14-A12 ignored
  expect_prg 10, 11, 0, 1
  wr $8000 + $200 + (5 << 2) + 1, 0 ; A0 set: PRG A14 from the CPU, 4 and 7
  expect_prg 8, 9, 14, 15
  wr $8000 + $80 + (5 << 2), 0   ; NROM-128
  expect_prg 10, 11, 10, 11
  wr $8000 + $80 + (5 << 2) + 1, 0 ; NROM-256: 4 and 5
  expect_prg 8, 9, 10, 11
  wr $8000 + $80 + 2, 0          ; horizontal
  expect_mirror MIR_H
  wr $8000 + $80 + $20, 0        ; A5: PRG A17
  expect_prg 16, 17, 16, 17
  expect_mirror MIR_V
  wr $8000 + $80 + $40, 0        ; A6: PRG A18
  expect_prg 32, 33, 32, 33
  wr $8000 + $80 + $100, 0       ; A8: PRG A19
  expect_prg 64, 65, 64, 65
  wr $8000 + $80 + $400, 0       ; A10: PRG A20
  expect_prg 128, 129, 128, 129
  wr $8000 + $400 + $200 + $100 + $40 + $20 + (2 << 2), 0 ; the last outer bank
  expect_prg 244, 245, 254, 255
  wr $8000 + $800 + $200 + $20 + (3 << 2), 6 ; lock: the data latch gives 6
  expect_prg 28, 29, 30, 31
  wr $8000 + $80 + $2, 2         ; the address is frozen, the data still moves: 2
  expect_prg 20, 21, 30, 31
  expect_mirror MIR_V
  wr $C000, 5
  expect_prg 26, 27, 30, 31

.elseif MAPPER = 368
  .macro ack_irq
    wr $4122, 0
  .endmacro
  .macro start_irq
    wr $4122, 1
  .endmacro
  .macro start_mirror            ; A11-A9 are not decoded
    wr $4F22, $FF
  .endmacro
  expect_bank $6000, 2
  expect_bank $8000, 1
  expect_bank $A000, 0
  expect_bank $E000, 8
  expect $6100 + $37, $37
  wr $4022, 1                    ; the board's table
  expect_bank $C000, 3
  wr $4022, 2
  expect_bank $C000, 5
  wr $4022, 4
  expect_bank $C000, 6
  wr $4022, 6
  expect_bank $C000, 7
  wr $4022, 7
  expect_bank $C000, 3
  wr $4022, 0
  expect_bank $C000, 4
  wr $4022, $FE                  ; only bits 2-0
  expect_bank $C000, 7
  wr $4E22, 2                    ; mask $F1FF
  expect_bank $C000, 5
  wr $4023, 4                    ; A0, A8 and A12 are decoded
  wr $4122, $34
  wr $5022, 4
  expect_bank $C000, 5
  expect $4122, $BE              ; 10LL 1L1L from bits 5, 4, 2
  wr $4122, $CA                  ; bits 7, 6, 3 and 1 are not kept
  expect $4122, $8A
  wr $4122, $01
  expect $4F22, $8B
  ack_irq
  expect_bank $6000, 2
  expect_bank $8000, 1
  expect_bank $A000, 0
  expect_bank $E000, 8
  expect_mirror MIR_V
  expect_chr_8k 0

  expect_irq_at start_irq, 4096
  expect_irq_at start_mirror, 4096
  irq_at start_irq, 9000, 1      ; held until acknowledged
  irq_at_with start_irq, 1000, start_irq, 4095, 0 ; a second start does not restart it
  irq_at_with start_irq, 1000, start_irq, 4096, 1
  irq_at_with start_irq, 4200, ack_irq, 4300, 0
  ack_irq

.elseif MAPPER = 516
  bank 6, $13                    ; the MMC3 stays inside 128 KiB
  bank 7, $0A
  expect_prg 3, $0A, $0E, $0F
  bank 0, $92
  bank 5, $FF
  chr_at $0000, $12
  chr_at $0400, $13
  chr_at $1C00, $7F
  wr $8011, 0                    ; A1-A0: outer PRG bank
  expect_prg $13, $1A, $1E, $1F
  chr_at $0000, $12
  wr $8012, 0
  expect_prg $23, $2A, $2E, $2F
  wr $801B, 0                    ; A3-A2: outer CHR bank
  expect_prg $33, $3A, $3E, $3F
  chr_at $0000, $112
  chr_at $1C00, $17F
  wr $8014, 0
  expect_prg 3, $0A, $0E, $0F
  chr_at $0000, $92
  wr $801C, 0
  chr_at $0400, $193
  wr $8000, 6                    ; the PAL's writes do not reach the MMC3
  wr $8010, $46
  wr $8011, $05
  expect_prg $13, $1A, $1E, $1F
  chr_at $0000, $12
  wr $8001, 5                    ; its own still do
  expect_prg $15, $1A, $1E, $1F
  wr $8000, $46
  expect_prg $1E, $1A, $15, $1F
  wr $8000, $06
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 538
  expect_bank $A000, 13
  expect_bank $C000, 14
  expect_bank $E000, 15
  expect_mirror MIR_V
  chr_ram_holds
  ; the board's table
  wbc $C000, $00
  expect_bank $6000, 1
  expect_bank $8000, 0
  wbc $C000, $01
  expect_bank $6000, 1
  expect_bank $8000, 10
  wbc $C000, $02
  expect_bank $6000, 3
  expect_bank $8000, 2
  wbc $C000, $03
  expect_bank $6000, 3
  expect_bank $8000, 10
  wbc $C000, $04
  expect_bank $6000, 5
  expect_bank $8000, 4
  wbc $C000, $05
  expect_bank $6000, 5
  expect_bank $8000, 10
  wbc $C000, $06
  expect_bank $6000, 7
  expect_bank $8000, 6
  wbc $C000, $07
  expect_bank $6000, 7
  expect_bank $8000, 10
  wbc $C000, $08
  expect_bank $6000, 9
  expect_bank $8000, 8
  wbc $C000, $09
  expect_bank $6000, 9
  expect_bank $8000, 8
  wbc $C000, $0A
  expect_bank $6000, 11
  expect_bank $8000, 10
  wbc $C000, $0B
  expect_bank $6000, 11
  expect_bank $8000, 10
  wbc $C000, $0C
  expect_bank $6000, 13
  expect_bank $8000, 12
  wbc $C000, $0D
  expect_bank $6000, 13
  expect_bank $8000, 12
  wbc $C000, $0E
  expect_bank $6000, 15
  expect_bank $8000, 14
  wbc $C000, $0F
  expect_bank $6000, 15
  expect_bank $8000, 14
  wbc $D000, $F4                 ; the low nibble only, anywhere in $C000-$DFFF
  expect_bank $6000, 5
  expect_bank $8000, 4
  wbc $8000, $02                 ; elsewhere: nothing
  wbc $A000, $02
  wbc $E000, $02
  expect_bank $6000, 5
  expect_bank $8000, 4
  expect $6100 + $5C, $5C
  expect_bank $A000, 13
  expect_bank $C000, 14
  expect_bank $E000, 15

.elseif MAPPER = 415
  expect_prg 12, 13, 14, 15      ; the last 32 KiB
  chr_ram_holds
  wbc $8000, $05
  expect_bank $6000, 5
  expect $6100 + $A5, $A5
  expect_mirror MIR_V
  wbc $C000, $13                 ; D4: horizontal
  expect_bank $6000, 3
  expect_mirror MIR_H
  wbc $E000, $EA                 ; D7-D5 do nothing
  expect_bank $6000, 10
  expect_mirror MIR_V
  wbc $A000, $0F
  expect_bank $6000, 15
  expect_prg 12, 13, 14, 15

.elseif MAPPER = 449
  expect_prg 0, 1, 14, 15        ; power-on 0: UNROM, bank 0
  expect_mirror MIR_V
  wr $8000 + (5 << 2), 0         ; UNROM: 5 and 7
  expect_prg 10, 11, 14, 15
  wr $8000 + $100 + (5 << 2), 0  ; A8: PRG A19
  expect_prg 74, 75, 78, 79
  wr $8000 + $80 + (5 << 2), 0   ; NROM-128
  expect_prg 10, 11, 10, 11
  wr $8000 + $80 + (5 << 2) + 1, 0 ; NROM-256: 4 and 5
  expect_prg 8, 9, 10, 11
  .repeat 5, i                   ; A6-A2 one at a time, NROM-128
    wr $8000 + $80 + ((1 << i) << 2), 0
    expect_prg 2 << i, (2 << i) + 1, 2 << i, (2 << i) + 1
  .endrepeat
  wr $C000 + $100 + $80 + $7C + 2, 0 ; the last bank, horizontal; A14-A10 ignored
  expect_prg 126, 127, 126, 127
  expect_mirror MIR_H
  wr $8000, 1                    ; data D1-D0: the CHR RAM bank
  ppu_wr $0010, $11
  ppu_wr $1FF0, $91
  wr $8000, 2
  ppu_wr $0010, $22
  wr $8000, 3
  ppu_wr $0010, $33
  wr $8000, 0
  ppu_wr $0010, $44
  wr $8000, 1
  expect_ppu $0010, $11
  expect_ppu $1FF0, $91
  wr $8000, 2
  expect_ppu $0010, $22
  wr $8000, $FB                  ; D7-D2 do nothing: 3
  expect_ppu $0010, $33
  wr $8000, 0
  expect_ppu $0010, $44

.elseif MAPPER = 366
  bank 6, $13                    ; the MMC3 stays inside 128 KiB
  bank 7, $0A
  bank 0, $92
  expect_prg 3, $0A, $0E, $0F
  chr_at $0000, $12
  wr $A001, $00                  ; RAM off: the register still listens
  wr $6810, 0                    ; A6-A4: the outer bank
  expect_prg $13, $1A, $1E, $1F
  chr_at $0400, $93
  wr $7F60, 0
  expect_prg $63, $6A, $6E, $6F
  chr_at $0000, $312
  wr $6070, 0
  expect_prg $73, $7A, $7E, $7F
  chr_at $0400, $393
  wr $A001, $80                  ; a RAM write moves the outer bank too
  wr $6005, $55
  expect_prg 3, $0A, $0E, $0F
  expect $6005, $55
  wr $6025, $5A
  expect_prg $23, $2A, $2E, $2F
  expect $6025, $5A
  expect $6005, $55
  wr $60B3, $A5                  ; A7: the lock, with outer bank 3
  expect_prg $33, $3A, $3E, $3F
  wr $6013, $66                  ; locked: the RAM still takes writes
  expect_prg $33, $3A, $3E, $3F
  chr_at $0000, $192
  expect $6013, $66
  expect $60B3, $A5
  wr $A001, $C0                  ; RAM write-protected by the MMC3
  wr $6013, $77
  expect $6013, $66
  wr $A000, 0
  expect_mirror MIR_V
  wr $A000, 1
  expect_mirror MIR_H
.endif
  rts
