; DOSPROBE.COM: reports what the DOS machine it runs on was set up with, for
; the tests of DOSBox's settings.
;
; It writes DOSPROBE.OUT into its current directory, five little-endian
; words: the free extended memory that the XMS driver reports in KB (0
; without one), then the I/O addresses of COM1 to COM4 from the BIOS data
; area (0 for a port that is not there). It ends with exit code 0.
        cpu     8086
        org     100h

start:
        xor     ax, ax
        mov     [report], ax
        ; The XMS driver, when there is one, and its free memory.
        mov     ax, 4300h
        int     2Fh
        cmp     al, 80h
        jne     ports
        mov     ax, 4310h
        int     2Fh
        mov     [xms_entry], bx
        mov     [xms_entry + 2], es
        push    cs
        pop     es
        mov     ah, 08h
        call    far [xms_entry]
        mov     [report], dx

ports:
        ; COM1 to COM4 at 0040:0000.
        push    ds
        mov     ax, 40h
        mov     ds, ax
        xor     si, si
        mov     di, report + 2
        mov     cx, 4
        cld
        rep     movsw
        pop     ds

        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, out_name
        int     21h
        jc      quit
        mov     bx, ax
        mov     ah, 40h
        mov     cx, 10
        mov     dx, report
        int     21h
        mov     ah, 3Eh
        int     21h
quit:
        mov     ax, 4C00h
        int     21h

out_name        db      'DOSPROBE.OUT', 0

section .bss
xms_entry       resd    1
report          resw    5
