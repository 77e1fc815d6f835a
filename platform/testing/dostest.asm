; DOSTEST.COM: a DOS program for the program-start tests.
;
; It writes DOSTEST.OUT into its current directory: its command tail as DOS
; gave it (the length byte, the bytes and the closing CR), its current drive
; and directory as ASCIIZ ("C:\GAMES"), then the bytes of the file that
; DOSTEST.IN names. DOSTEST.IN holds the exit code to end with as its first
; byte, then the ASCIIZ name of the file to read. Without DOSTEST.IN it
; reads nothing and ends with 0.
;
; Assembled as it stands it is a .COM program; with -DEXE it gets an "MZ"
; header whose code and stack segments are the PSP's, so that the same code
; runs as an .EXE program.
        cpu     8086
%ifdef EXE
        org     0E0h
header:
        db      'MZ'
        dw      (file_end - header) % 512       ; bytes in the last page
        dw      (file_end - header + 511) / 512 ; pages
        dw      0                               ; relocations
        dw      2                               ; header paragraphs
        dw      1000h                           ; paragraphs needed past the image
        dw      0FFFFh                          ; paragraphs wanted past the image
        dw      0FFF0h                          ; SS: the PSP's segment
        dw      0FFFEh                          ; SP
        dw      0                               ; checksum
        dw      start                           ; IP
        dw      0FFF0h                          ; CS: the PSP's segment
        dw      28                              ; relocation table
        dw      0                               ; overlay
        dd      0
%else
        org     100h
%endif

start:
        mov     di, out_buf
        ; the tail: length byte, bytes, CR
        mov     si, 80h
        mov     cl, [si]
        xor     ch, ch
        add     cx, 2
        rep     movsb
        ; the current drive and directory
        mov     ah, 19h
        int     21h
        add     al, 'A'
        stosb
        mov     ax, ':\'
        stosw
        mov     si, di
        mov     ah, 47h
        xor     dl, dl
        int     21h
find_end:
        lodsb
        or      al, al
        jnz     find_end
        mov     di, si                  ; past the directory's NUL

        ; the control file and the file it names
        mov     ax, 3D00h
        mov     dx, in_name
        int     21h
        jc      write_out
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, 80
        mov     dx, control
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     al, [control]
        mov     [exit_code], al
        mov     ax, 3D00h
        mov     dx, control + 1
        int     21h
        jc      write_out
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, 8000
        mov     dx, di
        int     21h
        jc      close_read
        add     di, ax
close_read:
        mov     ah, 3Eh
        int     21h

write_out:
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, out_name
        int     21h
        jc      quit
        mov     bx, ax
        mov     cx, di
        sub     cx, out_buf
        mov     dx, out_buf
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
quit:
        mov     al, [exit_code]
        mov     ah, 4Ch
        int     21h

in_name         db      'DOSTEST.IN', 0
out_name        db      'DOSTEST.OUT', 0
exit_code       db      0
file_end:

section .bss
control         resb    81
out_buf         resb    8400
