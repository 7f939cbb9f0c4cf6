; Prints a greeting, on a Spectrum from a tape or under CP/M as a
; command file. Assemble with pasmo --equ CPM=0 (tape) or CPM=1 (.COM).
; The message always sits 32 bytes after the start, so one patch address
; serves: 0x8020 on the tape, 0x0120 in the command file.

        if CPM
        org 0x0100
        else
        org 0x8000
        endif

start:
        if CPM
        ld de, message
        ld c, 9                 ; BDOS: print the string up to '$'
        call 5
        ret
        else
        ld a, 2
        call 0x1601             ; ROM: open the upper screen
        ld hl, message
print:  ld a, (hl)
        cp '$'
        ret z
        rst 0x10                ; ROM: print the character in a
        inc hl
        jr print
        endif

        ds start + 32 - $
message:
        defb "Hello from Z80!", 13, '$'

        end start
