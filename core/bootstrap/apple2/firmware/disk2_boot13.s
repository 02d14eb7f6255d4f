; Disk II boot firmware for 13-sector (5-and-3) disks, written for this program.
;
; The card sits in slot 6 on every machine here, so the firmware is assembled for $C600 and
; reads the data latch at its slot-6 address ($C0EC), which leaves X free for the disk bytes.
; What boot code relies on, as documented for the card:
; - $Cn01 = $20, $Cn03 = $00, $Cn05 = $03, $Cn07 = $3C identify a disk card to slot scans;
; - entered at $Cn00, it turns drive 1 on, steps the head out to track 0, reads sector 0
;   into $0800 and jumps to $0801 with X = slot * 16 (also kept in $2B);
; - the first byte of the boot sector counts the sectors to load: after each sector the
;   page ($27) and the sector ($3D) go up by one, and while the sector is below ($0800) the
;   next one is read into the next page;
; - boot code reads further sectors by setting the sector in $3D and the page in $27 and
;   jumping to $Cn5C; each read ends as above, in $0801 once the count is reached. The
;   firmware never moves the head after the recalibration: the sector is taken from the
;   track under the head, and boot code that steps the head keeps its track in $41 itself.
;
; Disk bytes: a field starts with $D5 $AA and a mark ($B5 address, $AD data). The address
; field holds volume, track, sector and checksum, each as two bytes (odd bits then even
; bits, each with the other bits set). The data field holds 410 five-bit values chained by
; XOR and a checksum value that ends the chain in zero. With the 255 bytes 0-254 taken as
; 51 groups of five (g0-g4 = bytes 5n..5n+4), the values are:
;   b255 AND 7;
;   for n = 0..50: the low three bits of g2, then bit 0 of g3, then bit 0 of g4;
;   for n = 0..50: the low three bits of g1, then bit 1 of g3, then bit 1 of g4;
;   for n = 0..50: the low three bits of g0, then bit 2 of g3, then bit 2 of g4;
;   the top five bits of bytes 250, 245, ..., 0, then of 251, ..., 1, and so on to 254, ..., 4;
;   the top five bits of b255.
; Stepping an index by 5 modulo 256 walks both lists: from 2 upwards it meets 5n+2, 5n+1 and
; 5n in turn (the three groups of low bits land under the byte they belong to), and from
; 250 downwards it meets the bytes in the order of the top bits, b255 last.
;
; Memory: the decode table in page zero at $AB-$FF (indexed by the disk byte; rebuilt at each
; entry, so boot code may use those bytes between reads), the low bits of the sector at
; $0200-$02FF, laid out as the bytes they belong to. The table sits in page zero because
; indexing it there costs no page-crossing cycle: the loop that stores the top bits must take
; fewer than 32 cycles a byte, the time of a disk byte, to stay with the disk.

        .setcpu "6502"

LATCH   = $C0EC                 ; slot 6 read latch (Q6 low)
PTR     = $26                   ; page being filled
SLOTX   = $2B
TEMP    = $3C
SECTOR  = $3D
BOOT    = $0800

LOW     = $0200                 ; low bits, indexed as their bytes
DECODE  = $00                   ; + disk byte, in page zero

        .segment "PROM"
        .org $C600
        ldx #$20                ; the identification bytes are these operands
        ldy #$00
        ldx #$03
        ldx #$3C

; Drive 1 on and out to track 0: each phase in turn, downwards, pulls the head one
; half-track out when it is the phase just below the head; 84 steps cover the 80
; half-tracks from any position. Then the boot sector's place: sector 0, page $08.
        lda $C0EE               ; read mode (Q7 low)
        lda $C0EA               ; drive 1
        lda $C0E9               ; motor on
        ldy #84
recal:  tya
        and #3
        asl a
        tax
        lda $C0E1,x             ; phase on
        lda $C0E0,x             ; and off
        dey
        bpl recal
        stx PTR                 ; x = 0 after phase 0
        stx SECTOR
        ldx #>BOOT
        stx PTR+1
        ldx #$60
        stx SLOTX
        bne read

; field: the byte after the next $D5 $AA.
field:  jsr byte
f0:     cmp #$D5
        bne field
        jsr byte
        cmp #$AA
        bne f0
byte:   lda LATCH
        bpl byte
        rts

; Decode table: the valid disk bytes, in ascending order, are those without two adjacent
; zeros, but for the marks' $AA and $D5; they take the values 0-31.
table:  ldy #0
        ldx #$AB
candidate:
        txa
        lsr a
        stx TEMP
        ora TEMP
        cmp #$FF
        bne next
        cpx #$D5
        beq next
        sty DECODE,x
        iny
next:   inx
        bne candidate
        rts

        .res $5C - (* - $C600), $EA

; $Cn5C: reads sector SECTOR into page PTR+1.
        .assert * = $C65C, error, "the sector read must start at $Cn5C"
read:   jsr table
find:   jsr field
        cmp #$B5
        bne find
        ldx #3                  ; volume, track, sector (carry is set)
header: jsr byte
        rol a
        sta TEMP
        jsr byte
        and TEMP
        dex
        bne header
        cmp SECTOR
        bne find
        jsr field
        eor #$AD
        bne find

; The low bits, stepping up by 5 from 253 (b255's, moved to 255 below) until 255.
        ldy #253
low:    ldx LATCH
        bpl low
        eor DECODE,x
        sta LOW,y
        iny
        iny
        iny
        iny
        iny
        cpy #$FF
        bne low
; The top bits, straight into the page, stepping down by 5 from 250 until 255.
top:    ldx LATCH
        bpl top
        eor DECODE,x
        dey
        dey
        dey
        dey
        dey
        sta (PTR),y
        cpy #$FF
        bne top
sum:    ldx LATCH
        bpl sum
        eor DECODE,x
        bne find

; Bytes 5n+3 and 5n+4 take their low bits from bits 1 and 0 of the three values under 5n,
; 5n+1 and 5n+2, which keep their low three bits.
        lda LOW+253
        sta LOW+255
        ldx #250
groups: jsr bits
        sta LOW+4,x
        jsr bits
        sta LOW+3,x
        txa
        sbc #4                  ; the carry is clear: x - 5, set while x >= 5
        tax
        bcs groups
        iny                     ; y runs 0..255
join:   lda (PTR),y
        asl a
        asl a
        asl a
        ora LOW,y
        sta (PTR),y
        iny
        bne join

        inc PTR+1
        inc SECTOR
        lda SECTOR
        cmp BOOT
        ldx SLOTX
        bcs boot
        jmp find
boot:   jmp BOOT+1

; bits: the lowest bits of the values at x, x+1 and x+2, shifted out of them, as bits 2-0;
; leaves the carry clear.
bits:   lda #0
        lsr LOW,x
        rol a
        lsr LOW+1,x
        rol a
        lsr LOW+2,x
        rol a
        rts

; $CnFF tells a 13-sector card from a 16-sector one ($00) to software that scans the slots.
        .res $FF - (* - $C600), $00
        .byte $FF
