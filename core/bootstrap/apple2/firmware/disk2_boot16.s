; Disk II boot firmware for 16-sector (6-and-2) disks, written for this program.
;
; The card sits in slot 6 on every machine here, so the firmware is assembled for $C600 and
; may jump within itself. What boot code relies on, as documented for the card:
; - $Cn01 = $20, $Cn03 = $00, $Cn05 = $03, $Cn07 = $3C identify a disk card to slot scans;
; - entered at $Cn00, it turns drive 1 on, steps the head out to track 0, reads track 0
;   sector 0 into $0800 and jumps to $0801 with X = slot * 16;
; - the first byte of the boot sector counts the sectors to load: after each sector the
;   page ($27) and the sector ($3D) go up by one, and while the sector is below ($0800) the
;   next one is read into the next page;
; - boot code reads further sectors by setting the sector in $3D, the page in $27 and the
;   track in $41 and jumping to $Cn5C with X = slot * 16 (slot * 16 is kept in $2B); each
;   read ends as above, in $0801 once the count is reached.
;
; Disk bytes: a field starts with $D5 $AA and a mark ($96 address, $AD data). The address
; field holds volume, track, sector and checksum, each as two bytes (odd bits then even bits,
; each with the other bits set). The data field holds 342 six-bit values chained by XOR and a
; checksum value that ends the chain in zero: first the 86 groups of the low two bits (bits
; swapped) of bytes i, i+86 and i+172, then the top six bits of the 256 bytes. The decode
; table is left at $0356-$03BF (indexed by the disk byte) and the groups at $0300-$0355,
; where boot code finds them.

        .setcpu "6502"

SLOT16  = $60                   ; slot 6 * 16
DATA    = $C08C                 ; read latch (Q6 low), indexed by slot * 16
PTR     = $26                   ; page being filled
SLOTX   = $2B
TEMP    = $3C
SECTOR  = $3D
TRACK   = $41
FOUND   = $2C                   ; $2C sector, $2D track, $2E volume as read
BOOT    = $0800

GROUPS  = $0300                 ; the 86 two-bit groups
DECODE  = $02C0                 ; + disk byte

        .segment "PROM"
        .org $C600
        ldx #$20                ; the identification bytes are these operands
        ldy #$00
        ldx #$03
        stx TEMP

; Decode table: the valid disk bytes, in ascending order, are those with two adjacent ones
; in bits 0-6 and at most one pair of adjacent zeros; they take the values 0-63.
        ldy #0
        ldx #$80
candidate:
        txa
        lsr a
        sta TEMP
        txa
        and TEMP
        and #$3F
        beq next
        txa
        eor #$FF
        sta TEMP
        lsr a
        and TEMP                ; pairs of adjacent zeros
        sta TEMP
        sec
        sbc #1
        and TEMP                ; more than one?
        bne next
        tya
        sta DECODE,x
        iny
next:   inx
        bne candidate

; Drive 1 on, read mode, and out to track 0: each phase in turn, downwards, pulls the head
; one half-track out when it is the phase just below the head; 84 steps cover the 80
; half-tracks from any position. The last step leaves phase 0 off. Then the boot sector's
; place: track 0, sector 0, page $08.
        ldx #SLOT16
        stx SLOTX
        lda $C08E,x             ; read mode (Q7 low)
        lda $C08A,x             ; drive 1
        lda $C089,x             ; motor on
        ldy #84
recal:  tya
        and #3
        asl a
        ora #SLOT16
        tax
        lda $C081,x             ; phase on
        lda $C080,x             ; and off
        dey
        bpl recal
        lda #0
        sta PTR
        sta SECTOR
        sta TRACK
        lda #>BOOT
        sta PTR+1
        .res $5C - (* - $C600), $EA

; $Cn5C: reads sector SECTOR of TRACK into page PTR+1; X = slot * 16.
        .assert * = $C65C, error, "the sector read must start at $Cn5C"
read:   lda #$96
        jsr field
        ldy #3                  ; volume, track, sector (carry is set)
header: jsr byte
        rol a
        sta TEMP
        jsr byte
        and TEMP
        dey
        sta FOUND,y
        bne header
        cmp SECTOR
        bne read
        lda FOUND+1
        cmp TRACK
        bne read
        lda #$AD
        jsr field
        ldy #86                 ; the groups, stored from $0355 down
        lda #0
groups: sty TEMP
g1:     ldy DATA,x
        bpl g1
        eor DECODE,y
        ldy TEMP
        dey
        sta GROUPS,y
        bne groups
tops:   sty TEMP                ; the top six bits, into the page
t1:     ldy DATA,x
        bpl t1
        eor DECODE,y
        ldy TEMP
        sta (PTR),y
        iny
        bne tops
c1:     ldy DATA,x
        bpl c1
        eor DECODE,y
        bne retry

        ldy #0
        ldx #86                 ; byte i takes its low bits from group 85 - i mod 86
join:   dex
        bpl j1
        ldx #85
j1:     lda (PTR),y
        lsr GROUPS,x
        rol a
        lsr GROUPS,x
        rol a
        sta (PTR),y
        iny
        bne join

        inc PTR+1
        inc SECTOR
        lda SECTOR
        cmp BOOT
        ldx SLOTX
        bcs boot
retry:  jmp read
boot:   jmp BOOT+1

; field: waits for $D5 $AA and the mark in A; leaves the carry set. byte: the next disk byte.
field:  sta TEMP
f0:     jsr byte
f1:     cmp #$D5
        bne f0
        jsr byte
        cmp #$AA
        bne f1
        jsr byte
        cmp TEMP
        bne f1
        rts
byte:   lda DATA,x
        bpl byte
        rts
