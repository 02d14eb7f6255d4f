; Multicarts numbered above 255 (NES 2.0 headers). 60311C (289): a mode register and an
; outer register at $6000/$6001 and an inner latch over the ROM, ORed, in NROM-128, NROM-256
; and UNROM modes and with the latch turned off. GG1 / 8157 (301): everything from the
; address: inner bank, 128 KiB and 512 KiB outer banks, the four $C000 modes and mirroring.
; Each checks its power-on banks, every outer bank bit and that CHR RAM holds a byte.
; K-3006 and kin (339, submappers 0-4): an MMC3 with an outer register latched from the
; address at $6000-$7FFF behind the MMC3's RAM enable; NROM-128 or NROM-256 (by the
; submapper's address bits) until a write picks the MMC3's PRG banks, which locks it.
; 830118C (348): an MMC3 whose PRG and CHR A18-A17 come from a register at $6800 behind the
; RAM enable; the last of the four outer banks turns on the GNROM-like mode. 820732C /
; 830134C (315): the same with CHR A18 replaced and CHR A17-A16 ORed from the register.
; 830928C (382): the address latches the outer bank, UNROM or BNROM mode, mirroring and a
; lock, the data (with bus conflicts) the inner bank. BS-110 (391): an MMC3 with an outer
; register behind the RAM enable: PRG and CHR A17 from the MMC3 or the register, CHR A18
; from the written address, a GNROM-like mode in NROM-128 and NROM-256 forms, and a lock.
; 970630C / KN-35A (380, submappers 0 and 1): bank, UNROM (or UOROM on submapper 1) and NROM
; modes, mirroring and CHR RAM write protection, all from the address. K-1053 (310): a data
; latch over $8000-$BFFF (PRG A19-A13, mirroring) and an address and data latch over
; $C000-$FFFF (PRG A21-A20, the four modes, 32 KiB of CHR RAM, protected in two modes).
; Super HiK 6-in-1 (320): UNROM or UOROM, the inner bank from every write's data, the outer
; bank and size from the address of writes that match $F0E0; mirroring from the header.
;
;@ bmc_289    bmc-289    MAPPER=289 NES2=1 PRG=32 CHR=0
;@ bmc_301    bmc-8157   MAPPER=301 NES2=1 PRG=64 CHR=0
;@ bmc_339    bmc-339    MAPPER=339 NES2=1 PRG=32 CHR=64
;@ bmc_339_1  bmc-339    MAPPER=339 SUB=1 PRG=32 CHR=64
;@ bmc_339_2  bmc-339    MAPPER=339 SUB=2 PRG=32 CHR=64
;@ bmc_339_3  bmc-339    MAPPER=339 SUB=3 PRG=32 CHR=64
;@ bmc_339_4  bmc-339    MAPPER=339 SUB=4 PRG=32 CHR=64
;@ bmc_348    bmc-348    MAPPER=348 NES2=1 PRG=32 CHR=64
;@ bmc_315    bmc-315    MAPPER=315 NES2=1 PRG=32 CHR=64
;@ bmc_382    bmc-382    MAPPER=382 NES2=1 PRG=64 CHR=0
;@ bmc_391    bmc-391    MAPPER=391 NES2=1 PRG=32 CHR=64
;@ bmc_380    bmc-380    MAPPER=380 NES2=1 PRG=32 CHR=0
;@ bmc_380_1  bmc-380    MAPPER=380 SUB=1 PRG=32 CHR=0
;@ bmc_310    bmc-310    MAPPER=310 NES2=1 PRG=256 CHR=0 CHRRAM=9
;@ bmc_320    bmc-320    MAPPER=320 NES2=1 PRG=128 CHR=0 MIRROR=1

.include "cart.inc"

.macro bank r, v
  wr $8000, r
  wr $8001, v
.endmacro

.macro expect_not_ppu addr, value
  ppu_rd addr
  expect_not_a value
.endmacro

.macro chr_ram_holds
  ppu_wr $0010, $5A
  ppu_wr $1FF0, $A5
  expect_ppu $0010, $5A
  expect_ppu $1FF0, $A5
.endmacro

.segment "CODE"
run_test:
.if MAPPER = 289
  expect_prg 0, 1, 0, 1          ; NROM-128, bank 0
  expect_mirror MIR_V
  chr_ram_holds
  wr $8000, 5
  expect_prg 10, 11, 10, 11
  wr $6001, $10                  ; outer 16, ORed: 21
  expect_prg 42, 43, 42, 43
  wr $6000, $09                  ; NROM-256, horizontal
  expect_prg 40, 41, 42, 43
  expect_mirror MIR_H
  wr $6000, $02                  ; UNROM: 21 and 16 | 7
  expect_prg 42, 43, 46, 47
  expect_mirror MIR_V
  wr $6000, $06                  ; the inner latch off: 16 and 23
  expect_prg 32, 33, 46, 47
  wr $6000, $00
  wr $6003, $03                  ; $6001's mirror; 3 | 5 = 7 (ORed, not added)
  expect_prg 14, 15, 14, 15
  wr $8000, 6                    ; 3 | 6 = 7
  expect_prg 14, 15, 14, 15
  wr $7FFE, $01                  ; $6000's mirror: NROM-256, 6 and 7
  expect_prg 12, 13, 14, 15

.elseif MAPPER = 301
  ; A9 and A7 the $C000 mode, A8 the 512 KiB half, A6-A5 the 128 KiB outer bank,
  ; A4-A2 the inner bank, A1 mirroring (1 H)
  .macro m301 mode, half, outer, inner, mir
    lda #0
    sta $8000 | (((mode) >> 1) << 9) | ((half) << 8) | (((mode) & 1) << 7) | ((outer) << 5) | ((inner) << 2) | ((mir) << 1)
  .endmacro
  expect_prg 0, 1, 0, 1          ; mode 0: inner bank 0 at $C000
  expect_mirror MIR_V
  chr_ram_holds
  m301 1, 0, 2, 5, 1             ; NROM-128: 21 twice
  expect_prg 42, 43, 42, 43
  expect_mirror MIR_H
  m301 2, 1, 1, 3, 0             ; UNROM: 43 and 47
  expect_prg 86, 87, 94, 95
  expect_mirror MIR_V
  m301 3, 1, 3, 6, 0             ; UNROM: 62 and 63
  expect_prg 124, 125, 126, 127
  m301 0, 0, 3, 4, 1             ; mode 0: 28 and 24
  expect_prg 56, 57, 48, 49
  expect_mirror MIR_H

.elseif MAPPER = 339
  ; a write to `addr` in NROM mode: the 16 KiB bank from A4-A0, NROM-256 as the submapper says
  .macro n339 addr
    .local b, big
    b = (addr) & $1F
    .if SUB = 0
      big = ((addr) & $06) = $06
    .elseif SUB = 1
      big = ((addr) & $04) <> 0
    .elseif SUB = 2
      big = ((addr) & $11) <> 0
    .elseif SUB = 3
      big = ((addr) & $18) <> 0
    .else
      big = ((addr) & $14) <> 0
    .endif
    lda #0
    sta addr
    .if big
      expect_prg 2 * (b & $1E), 2 * (b & $1E) + 1, 2 * (b | 1), 2 * (b | 1) + 1
    .else
      expect_prg 2 * b, 2 * b + 1, 2 * b, 2 * b + 1
    .endif
  .endmacro
  bank 6, $15
  bank 7, $0A
  bank 0, $C4
  bank 5, $3B
  expect_prg 0, 1, 0, 1          ; NROM-128, bank 0, whatever the MMC3 holds
  chr_at $0000, $44
  chr_at $0400, $45
  chr_at $1C00, $3B
  wr $A001, $00                  ; RAM off: not taken
  lda #0
  sta $6013
  expect_prg 0, 1, 0, 1
  wr $A001, $C0                  ; write-protected: not taken
  lda #0
  sta $6013
  expect_prg 0, 1, 0, 1
  wr $A001, $80
  n339 $6013
  chr_at $0000, $144             ; CHR A18 from bit 4
  chr_at $1C00, $13B
  n339 $6006
  n339 $6004
  n339 $6011
  n339 $6018
  chr_at $0000, $1C4
  n339 $6014
  n339 $6002
  n339 $7F0D                     ; anywhere in $6000-$7FFF
  lda #$FF
  sta $6002                      ; the data lines do not count: NROM-128, bank 2
  expect_prg 4, 5, 4, 5
  lda #0
  sta $6028                      ; the MMC3's banks in the second 128 KiB, and locked
  expect_prg $15, $1A, $1E, $1F
  chr_at $0000, $C4
  lda #0
  sta $6000
  expect_prg $15, $1A, $1E, $1F
  wr $8000, $40                  ; the MMC3's PRG swap still acts
  expect_prg $1E, $1A, $15, $1F
  wr $A000, 1
  expect_mirror MIR_H
  wr $A000, 0
  expect_mirror MIR_V

.elseif MAPPER = 348
  bank 6, $15
  bank 7, $0A
  bank 0, $C4
  bank 5, $3B
  expect_prg $05, $0A, $0E, $0F  ; the first 128 KiB
  chr_at $0000, $44
  chr_at $1C00, $3B
  wr $A001, $00                  ; RAM off: not taken
  wr $6800, $04
  expect_prg $05, $0A, $0E, $0F
  wr $A001, $C0                  ; write-protected: not taken
  wr $6800, $04
  expect_prg $05, $0A, $0E, $0F
  wr $A001, $80
  wr $6800, $04                  ; A17
  expect_prg $15, $1A, $1E, $1F
  chr_at $0000, $C4
  chr_at $1C00, $BB
  wr $7FFF, $08                  ; A18, anywhere in $6000-$7FFF
  expect_prg $25, $2A, $2E, $2F
  chr_at $0000, $144
  bank 6, $17
  wr $6000, $0C                  ; GNROM-like: R6 and R7 with bit 1 clear, then set
  expect_prg $35, $38, $37, $3A
  chr_at $0000, $1C4
  wr $8000, $40                  ; the MMC3's swap moves the fixed bank into $8000
  expect_prg $3C, $38, $3E, $3A
  wr $8000, $00
  wr $6000, $F3                  ; only bits 3-2 count
  expect_prg $07, $0A, $0E, $0F
  chr_at $0000, $44
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 315
  bank 6, $15
  bank 7, $0A
  bank 0, $04
  bank 5, $BB
  expect_prg $05, $0A, $0E, $0F
  chr_at $0000, $04
  chr_at $1C00, $BB
  wr $A001, $C0                  ; write-protected: not taken
  wr $6800, $01
  chr_at $0000, $04
  wr $A001, $80
  wr $6800, $01                  ; CHR A18
  chr_at $0000, $104
  chr_at $1C00, $1BB
  expect_prg $05, $0A, $0E, $0F
  wr $6800, $02                  ; PRG A17, ORed into CHR A17
  expect_prg $15, $1A, $1E, $1F
  chr_at $0000, $84
  chr_at $1C00, $BB
  wr $6800, $08                  ; ORed into CHR A16
  expect_prg $05, $0A, $0E, $0F
  chr_at $0000, $44
  chr_at $1C00, $FB
  wr $7FFF, $04                  ; PRG A18, anywhere in $6000-$7FFF
  expect_prg $25, $2A, $2E, $2F
  chr_at $0000, $04
  wr $6000, $06                  ; GNROM-like: R6 and R7 with bit 1 clear, then set
  expect_prg $35, $38, $37, $3A
  chr_at $0000, $84
  wr $A001, $00                  ; RAM off: not taken
  wr $6000, $00
  expect_prg $35, $38, $37, $3A
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 382
  ; address A5 lock, A4 mirroring (1 H), A3 BNROM, A2-A0 outer bank; the data meets the ROM
  ; byte at $8100 + the address's low byte, which is that byte
  .macro m382 low, value
    lda #value
    sta $8100 + (low)
  .endmacro
  expect_prg 0, 1, 14, 15        ; UNROM, outer 0
  expect_mirror MIR_V
  chr_ram_holds
  m382 $17, 5                    ; UNROM in outer 7, horizontal: 61 and 63
  expect_prg 122, 123, 126, 127
  expect_mirror MIR_H
  m382 $05, 7                    ; the conflict leaves 7 AND 5: 45 and 47
  expect_prg 90, 91, 94, 95
  expect_mirror MIR_V
  m382 $CA, 2                    ; BNROM in outer 2: 32 KiB bank 2
  expect_prg 40, 41, 42, 43
  m382 $33, 3                    ; locked UNROM in outer 3: 27 and 31
  expect_prg 54, 55, 62, 63
  m382 $FF, 6                    ; the address is held, the data still taken: 30
  expect_prg 60, 61, 62, 63
  expect_mirror MIR_H

.elseif MAPPER = 391
  bank 6, $15
  bank 7, $0A
  bank 0, $C4
  bank 5, $3B
  expect_prg $15, $0A, $1E, $1F  ; PRG and CHR A17 from the MMC3
  chr_at $0000, $C4
  chr_at $1C00, $3B
  wr $A001, $C0                  ; write-protected: not taken
  wr $6000, $02
  expect_prg $15, $0A, $1E, $1F
  wr $A001, $80
  wr $6000, $02                  ; PRG A18
  expect_prg $35, $2A, $3E, $3F
  wr $6000, $08                  ; PRG A17 from bit 0
  expect_prg $05, $0A, $0E, $0F
  wr $7FFF, $09                  ; $7FFF's A8 is set: CHR A18 too
  expect_prg $15, $1A, $1E, $1F
  chr_at $0000, $1C4
  wr $6000, $40                  ; CHR A17 from bit 4
  chr_at $0000, $44
  chr_at $1C00, $3B
  wr $6000, $50
  chr_at $0000, $C4
  chr_at $1C00, $BB
  wr $6100, $00                  ; the address's A8: CHR A18
  chr_at $0000, $1C4
  chr_at $1C00, $13B
  expect_prg $15, $0A, $1E, $1F
  wr $6000, $20                  ; GNROM-like, NROM-128: R6 and R7 in both halves
  expect_prg $15, $0A, $15, $0A
  chr_at $0000, $C4
  wr $6000, $24                  ; NROM-256: bit 1 from CPU A14
  expect_prg $15, $08, $17, $0A
  wr $6000, $80                  ; locked in MMC3 mode
  expect_prg $15, $0A, $1E, $1F
  wr $6000, $02
  expect_prg $15, $0A, $1E, $1F
  wr $A000, 1
  expect_mirror MIR_H

.elseif MAPPER = 380
  ; A9 NROM, A8 UOROM (submapper 1), A7 CHR RAM protect, A6-A2 bank, A1 mirroring (1 H),
  ; A0 NROM-128
  .macro m380 nrom, uo, protect, b, mir, small
    lda #0
    sta $8000 | ((nrom) << 9) | ((uo) << 8) | ((protect) << 7) | ((b) << 2) | ((mir) << 1) | (small)
  .endmacro
  expect_prg 0, 1, 14, 15        ; UNROM, bank 0
  expect_mirror MIR_V
  chr_ram_holds
  m380 0, 0, 0, 21, 1, 0         ; UNROM: 21 and 23
  expect_prg 42, 43, 46, 47
  expect_mirror MIR_H
  m380 0, 1, 0, 18, 0, 0         ; A8: UOROM on submapper 1 (31), UNROM on 0 (23)
  .if SUB = 1
    expect_prg 36, 37, 62, 63
  .else
    expect_prg 36, 37, 46, 47
  .endif
  expect_mirror MIR_V
  m380 1, 0, 0, 13, 0, 1         ; NROM-128: 13 twice
  expect_prg 26, 27, 26, 27
  m380 1, 0, 0, 13, 0, 0         ; NROM-256: 12 and 13
  expect_prg 24, 25, 26, 27
  m380 1, 0, 1, 6, 0, 1          ; CHR RAM write-protected
  expect_prg 12, 13, 12, 13
  ppu_wr $0010, $77
  expect_ppu $0010, $5A
  m380 1, 0, 0, 6, 0, 1
  ppu_wr $0010, $77
  expect_ppu $0010, $77

.elseif MAPPER = 310
  expect_prg 0, 1, 2, 3          ; NROM-256, bank 0
  expect_mirror MIR_V
  ppu_wr $0010, $5A              ; CHR RAM protected in mode 0
  expect_not_ppu $0010, $5A
  wr $C001, 0                    ; UNROM, CHR bank 0
  wr $8000, 5
  expect_prg 10, 11, 14, 15
  ppu_wr $0010, $5A
  expect_ppu $0010, $5A
  wr $C001, 1                    ; CHR bank 1
  ppu_wr $0010, $A5
  wr $C001, 3
  ppu_wr $0010, $33
  wr $C001, 1
  expect_ppu $0010, $A5
  wr $C001, 0
  expect_ppu $0010, $5A
  wr $8000, $45                  ; horizontal
  expect_mirror MIR_H
  wr $C00D, 0                    ; PRG A21-A20: 197 and 199 (8 KiB banks 394 and 398)
  expect_prg <394, <395, <398, <399
  expect $8001, >394
  expect $E001, >399
  wr $C006, 0                    ; NROM-64 in the second MiB: 8 KiB half 1 of 67
  wr $8000, $83
  expect_prg 135, 135, 135, 135
  ppu_wr $0010, $66              ; writable in mode 2
  expect_ppu $0010, $66
  wr $C003, 0                    ; NROM-128: 3 twice, CHR RAM protected
  expect_prg 6, 7, 6, 7
  ppu_wr $0010, $99
  expect_ppu $0010, $66
  wr $C000, 0                    ; NROM-256: 2 and 3
  expect_prg 4, 5, 6, 7

.elseif MAPPER = 320
  expect_prg 0, 1, 30, 31        ; UOROM, outer 0
  expect_mirror MIR_V
  chr_ram_holds
  wr $8000, 5
  expect_prg 10, 11, 30, 31
  wr $8000, $0D                  ; UOROM reaches the second 128 KiB
  expect_prg 26, 27, 30, 31
  wr $F0F3, 6                    ; UNROM in outer 3: 30 and 31
  expect_prg 60, 61, 62, 63
  wr $8000, $0E                  ; bit 3 unused in UNROM
  expect_prg 60, 61, 62, 63
  wr $F0C5, 2                    ; A5 clear: the inner bank alone
  expect_prg 52, 53, 62, 63
  wr $E0FF, 3                    ; A12 clear: the inner bank alone
  expect_prg 54, 55, 62, 63
  wr $FFEA, 9                    ; UOROM in outer 10: 89 and 95
  expect_prg 178, 179, 190, 191
  wr $F0FF, 0                    ; UNROM in the last outer bank
  expect_prg 240, 241, 254, 255
  expect_mirror MIR_V
.endif
  rts
