; KOVLOAD.COM: starts one DOS program with its command tail exactly as the
; suite gave it, and keeps the program's exit code for the suite.
;
; A:\KOVRUN.IN holds, at fixed offsets:
;     0  the drive and directory to start in, ASCIIZ ("C:\GAMES\DUKE3D")
;   128  the program's path, ASCIIZ ("C:\GAMES\DUKE3D\COMMIT.EXE")
;   256  the command tail: its length byte, its bytes, a CR
;   384  IPXNET's command tail that joins an IPX network, as the program's
;        (a length of 0: none)
;   512  what to show while that network's server is not there, "$"-ended
; A:\KOVRUN.OUT receives three bytes: 0, the exit code and how the program
; ended (DOS function 4Dh); or 1, the DOS error code of the step that
; failed, and the number of that step (1 reading the request, 2 the drive,
; 3 the directory, 4 the program start). From the moment the request has
; been read until then it holds 2, 0, 0: a DOSBox that ends meanwhile was
; ended while the start was under way.
        cpu     8086
        org     100h

REQUEST_SIZE    equ     640
JOIN            equ     384
JOIN_WAIT       equ     512

start:
        mov     sp, stack_top
        ; The memory past this image goes back to DOS for the program.
        mov     bx, image_end + 15
        mov     cl, 4
        shr     bx, cl
        mov     ah, 4Ah
        int     21h

        mov     byte [step], 1
        mov     ax, 3D00h
        mov     dx, in_name
        int     21h
        jc      failed
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, REQUEST_SIZE
        mov     dx, request
        int     21h
        jc      failed
        mov     ah, 3Eh
        int     21h
        mov     byte [result], 2
        mov     word [result + 1], 0
        call    write_result

        mov     byte [step], 2
        mov     dl, [request]
        and     dl, 0DFh
        sub     dl, 'A'
        mov     ah, 0Eh
        int     21h
        mov     ah, 19h
        int     21h
        cmp     al, dl
        mov     ax, 15                  ; invalid drive
        jne     failed

        mov     byte [step], 3
        mov     ah, 3Bh
        mov     dx, request
        int     21h
        jc      failed

        call    join_network

        ; The two file control blocks, filled from the tail as the command
        ; interpreter fills them.
        mov     si, request + 257
        mov     di, fcb1
        mov     ax, 2901h
        int     21h
        mov     di, fcb2
        mov     ax, 2901h
        int     21h

        mov     byte [step], 4
        mov     word [pb_tail], request + 256
        mov     dx, request + 128
        call    exec
        jc      failed

        mov     ah, 4Dh
        int     21h
        mov     byte [result], 0
        mov     [result + 1], al
        mov     [result + 2], ah
        jmp     report

failed:
        mov     byte [result], 1
        mov     [result + 1], al
        mov     al, [step]
        mov     [result + 2], al

report:
        call    write_result
        mov     ax, 4C00h
        int     21h

; Writes the three bytes of result as A:\KOVRUN.OUT, anew.
write_result:
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, out_name
        int     21h
        jc      .done
        mov     bx, ax
        mov     ah, 40h
        mov     cx, 3
        mov     dx, result
        int     21h
        mov     ah, 3Eh
        int     21h
.done:  ret

; Runs the program dx names with the tail pb_tail points to; carry set and
; the DOS error in ax when it cannot be started.
exec:
        mov     [pb_tail + 2], cs
        mov     [pb_fcb1 + 2], cs
        mov     [pb_fcb2 + 2], cs
        mov     [saved_sp], sp
        mov     bx, param_block
        mov     ax, 4B00h
        int     21h
        ; Early DOS versions keep no register across the call but CS and IP.
        mov     bx, cs
        cli
        mov     ss, bx
        mov     sp, [cs:saved_sp]
        sti
        mov     ds, bx
        mov     es, bx
        ret

; Joins the IPX network the request names: DOSBox's IPXNET tries to connect
; (for some seconds each time) until the server answers, which gives this
; machine its node address, or until Esc is typed; the program then starts
; all the same, and finds out for itself.
join_network:
        cld
        cmp     byte [request + JOIN], 0
        je      .done
        mov     ax, 7A00h
        int     2Fh
        cmp     al, 0FFh
        jne     .done
        mov     [ipx_entry], di
        mov     [ipx_entry + 2], es
        push    cs
        pop     es
.try:   mov     word [pb_tail], request + JOIN
        mov     dx, ipxnet_name
        call    exec
        jc      .done
        mov     bx, 9
        mov     si, ipx_address
        call    far [ipx_entry]
        mov     si, ipx_address + 4     ; the node: 0 until connected
        mov     cx, 3
.node:  lodsw
        or      ax, ax
        jnz     .done
        loop    .node
        mov     dx, request + JOIN_WAIT
        mov     ah, 9
        int     21h
        mov     ah, 1
        int     16h
        jz      .try
        xor     ah, ah
        int     16h
        cmp     al, 27
        jne     .try
.done:  ret

in_name         db      'A:\KOVRUN.IN', 0
ipxnet_name     db      'Z:\IPXNET.COM', 0
out_name        db      'A:\KOVRUN.OUT', 0

param_block:
                dw      0               ; the caller's environment
pb_tail         dw      0, 0
pb_fcb1         dw      fcb1, 0
pb_fcb2         dw      fcb2, 0

section .bss
step            resb    1
result          resb    3
saved_sp        resw    1
ipx_entry       resd    1
ipx_address     resb    10
fcb1            resb    37
fcb2            resb    37
request         resb    REQUEST_SIZE
                resb    512
stack_top:
image_end:
