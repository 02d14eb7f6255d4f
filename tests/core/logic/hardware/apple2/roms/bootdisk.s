; A boot disk's first three sectors (track 0, physical sectors 0-2), loaded at $0800-$0AFF.
; Sector 0 is what the slot firmware loads: it writes "BOOT" on text row 0, then reads
; sectors 1 and 2 through the firmware's sector read at $Cn5C and runs them; they write
; "STAGE 2" and "STAGE 3" on rows 1 and 2. $06 keeps X as the boot code found it (the
; firmware's buffers in pages 2 and 3 change with every read).

        .setcpu "6502"

        .segment "CODE"
        .org $0800

        .byte 1                 ; sectors the firmware loads before it runs $0801
entry:  ldy stage
        bne more
        inc stage
        stx $06                 ; slot * 16 as the firmware left it in X
        ldy #0
boot1:  lda msg1,y
        beq read1
        ora #$80
        sta $0400,y
        iny
        bne boot1
read1:  lda $2B                 ; $Cn5C from slot * 16
        lsr a
        lsr a
        lsr a
        lsr a
        ora #$C0
        sta $3F
        lda #$5C
        sta $3E
        lda #1
        sta $3D
        lda #$09
        sta $27
        ldx $2B
        jmp ($003E)
more:   lda $3D                 ; the firmware comes back here after each sector
        cmp #3
        bcc next
        jmp $0900
next:   ldx $2B
        jmp ($003E)
stage:  .byte 0
msg1:   .byte "BOOT", 0

        .res $0900 - *, 0
        ldy #0
s2:     lda msg2,y
        beq s2done
        ora #$80
        sta $0480,y
        iny
        bne s2
s2done: jmp $0A00
msg2:   .byte "STAGE 2", 0

        .res $0A00 - *, 0
        ldy #0
s3:     lda msg3,y
        beq s3done
        ora #$80
        sta $0500,y
        iny
        bne s3
s3done: jmp s3done
msg3:   .byte "STAGE 3", 0

        .res $0B00 - *, 0
