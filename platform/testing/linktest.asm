; LINKTEST.EXE: a two-to-eight player game's multiplayer driver in small, for
; the link tests. Started as COMMIT.EXE, it reads COMMIT.DAT from its current
; directory and meets the other players over the link it names:
;
;   COMMTYPE = 1  a serial cable on COMPORT at PORTSPEED (the UART's ports)
;   COMMTYPE = 2  a Hayes modem there: INITSTRING, then CONNECTTYPE 0 dials
;                 PHONENUMBER ("ATDT" or, with USETONE = 0, "ATDP"), 1 waits
;                 for RING and answers; a call that is lost after CONNECT
;                 (our own message echoed by a modem back in its command
;                 mode: the other side's modem took the call before its
;                 program was there, and hung up) is dialled again
;   COMMTYPE = 3  IPX through the driver of INT 2Fh AX=7A00h, NUMPLAYERS in
;                 all, on the socket SOCKETNUMBER
;
; LINK.IN holds its message (line 1, at most 60 characters, none of "#$!")
; and, on line 2, how often a modem dials before it gives up (a digit,
; default 1), "Q" to wait 2 s for the others rather than 60, or "P" and a
; number of rounds: after the exchange it measures
; that many round trips of a one-byte packet and writes their BIOS ticks; the
; other side answers them ("E" on line 2). Over a serial link, "B" on line 2
; sends a burst of 16384 bytes after the exchange, and "R" reads it as a slow
; program would, stopping for a quarter of a second after each 1024 bytes.
; Line 3 may hold "S" and a number of seconds to stay silent before anything
; is done (on an IPX network already joined: a player who waits). Each side
; sends its message until
; the others have it and says when it has theirs; a serial link frames it
; "#message$" and acknowledges with "!", IPX broadcasts it after a byte that
; counts the players heard from.
;
; LINK.OUT receives one line for each thing seen: "M:" and a modem's result
; ("M:CONNECT 57600", "M:NO CARRIER", "M:LOST"), "R:" and a message
; received, "T:" and the ticks of the round trips, "B:" and how many bytes of
; a burst came whole and in order, then "D:DONE", or "E:" and
; why it stopped ("E:TIMEOUT", "E:NO IPX", "E:NO ANSWER").
        cpu     8086
        org     0E0h
header:
        db      'MZ'
        dw      (file_end - header) % 512
        dw      (file_end - header + 511) / 512
        dw      0                       ; relocations
        dw      2                       ; header paragraphs
        dw      1000h                   ; paragraphs needed past the image
        dw      0FFFFh
        dw      0FFF0h                  ; SS: the PSP's segment
        dw      0FFFEh                  ; SP
        dw      0
        dw      start                   ; IP
        dw      0FFF0h                  ; CS: the PSP's segment
        dw      28
        dw      0
        dd      0

WAIT_TICKS      equ     1092            ; 60 s for the other side
QUICK_TICKS     equ     36              ; 2 s, for a test that expects nobody
ROUND_TICKS     equ     9               ; half a second between repeats
LINGER_TICKS    equ     18              ; a second for the others after done
MAX_MSG         equ     60
BURST_BYTES     equ     16384
STALL_TICKS     equ     5               ; a slow reader's pause
BURST_START     equ     0FEh            ; never a byte of the burst's pattern
BURST_END       equ     0FDh
BURST_READY     equ     0FCh

start:
        mov     ax, cs
        mov     ds, ax
        mov     es, ax
        cld
        mov     word [out_ptr], out_buf
        call    read_inputs
        call    stay_silent
        mov     al, [commtype]
        cmp     al, '1'
        je      serial_game
        cmp     al, '2'
        je      modem_game
        cmp     al, '3'
        je      ipx_game
        mov     si, e_commtype
        jmp     fail

; ---- Inputs ----------------------------------------------------------------

read_inputs:
        mov     dx, dat_name
        mov     di, dat_buf
        mov     cx, 4000
        call    read_file
        mov     dx, in_name
        mov     di, in_buf
        mov     cx, 200
        call    read_file
        ; the message: LINK.IN's first line
        mov     si, in_buf
        mov     di, message
        mov     cx, MAX_MSG
.msg:   lodsb
        cmp     al, 13
        je      .msg_end
        cmp     al, 10
        je      .msg_end
        or      al, al
        jz      .msg_end
        stosb
        loop    .msg
.msg_end:
        mov     byte [di], 0
        sub     di, message
        mov     [msg_len], di
        ; line 2
        dec     si
.skip:  lodsb
        or      al, al
        jz      .no_mode
        cmp     al, 13
        je      .skip
        cmp     al, 10
        je      .skip
        cmp     al, 'P'
        je      .pinger
        cmp     al, 'E'
        je      .echoer
        cmp     al, 'Q'
        je      .quick
        cmp     al, 'B'
        je      .burst
        cmp     al, 'R'
        je      .burst
        sub     al, '0'
        mov     [dials], al
        jmp     .no_mode
.burst: mov     [mode], al
        jmp     .no_mode
.pinger:
        mov     byte [mode], 'P'
        call    parse_dec
        mov     [rounds], ax
        jmp     .no_mode
.echoer:
        mov     byte [mode], 'E'
        jmp     .no_mode
.quick: mov     word [wait_ticks], QUICK_TICKS
.no_mode:
        ; line 3: the silence before the game
        mov     si, in_buf
        mov     cx, 2
.eol:   lodsb
        or      al, al
        jz      .no_silence
        cmp     al, 10
        jne     .eol
        loop    .eol
        cmp     byte [si], 'S'
        jne     .no_silence
        inc     si
        call    parse_dec
        mov     cx, 182                 ; ticks: seconds * 18.2
        mul     cx
        mov     cx, 10
        div     cx
        mov     [silence], ax
.no_silence:
        mov     si, k_commtype
        call    find_value
        mov     al, [si]
        mov     [commtype], al
        mov     si, k_numplayers
        call    find_value
        mov     al, [si]
        sub     al, '0'
        mov     [players], al
        mov     si, k_socket
        call    find_value
        call    parse_dec
        xchg    al, ah                  ; network order
        mov     [socket], ax
        mov     si, k_comport
        call    find_value
        call    parse_dec
        mov     [comport], ax
        mov     si, k_speed
        call    find_value
        call    parse_dec
        mov     [speed], ax
        mov     si, k_connect
        call    find_value
        mov     al, [si]
        mov     [connect], al
        mov     si, k_tone
        call    find_value
        mov     al, [si]
        mov     [tone], al
        mov     si, k_init
        call    find_value
        mov     di, init_str
        call    copy_unquoted
        mov     si, k_phone
        call    find_value
        mov     di, phone
        call    copy_unquoted
        ret

; dx: file name, di: buffer, cx: room; the buffer ends with a NUL.
read_file:
        push    di
        mov     byte [di], 0
        mov     ax, 3D00h
        int     21h
        jc      .none
        mov     bx, ax
        mov     dx, di
        mov     ah, 3Fh
        int     21h
        jc      .close
        add     di, ax
        mov     byte [di], 0
.close: mov     ah, 3Eh
        int     21h
.none:  pop     di
        ret

; si: a key ("COMPORT = "); gives si at its value in COMMIT.DAT, or at an
; empty string.
find_value:
        mov     bx, si
        mov     di, dat_buf
.line:  mov     si, bx
        push    di
.cmp:   lodsb
        or      al, al
        jz      .found
        cmp     al, [di]
        jne     .next
        inc     di
        jmp     .cmp
.found: pop     ax
        mov     si, di
        ret
.next:  pop     di
.eol:   mov     al, [di]
        or      al, al
        jz      .missing
        inc     di
        cmp     al, 10
        jne     .eol
        jmp     .line
.missing:
        mov     si, empty
        ret

; A decimal number at si (blanks before it skipped); gives ax.
parse_dec:
        xor     ax, ax
        mov     cx, 10
.blank: cmp     byte [si], ' '
        jne     .digit
        inc     si
        jmp     .blank
.digit: mov     bl, [si]
        sub     bl, '0'
        cmp     bl, 9
        ja      .end
        mul     cx
        xor     bh, bh
        add     ax, bx
        inc     si
        jmp     .digit
.end:   ret

; The value at si to di without its double quotes, up to the line's end.
copy_unquoted:
.c:     lodsb
        cmp     al, '"'
        je      .c
        cmp     al, 13
        je      .end
        cmp     al, 10
        je      .end
        or      al, al
        jz      .end
        stosb
        jmp     .c
.end:   mov     byte [di], 0
        ret

; The silence that LINK.IN asks for, if any.
stay_silent:
        mov     ax, [silence]
        or      ax, ax
        jz      .none
        call    set_deadline
.wait:  call    past_deadline
        jnc     .wait
.none:  ret

; ---- Output ----------------------------------------------------------------

; Appends the text at si (ASCIIZ) to the report.
put_text:
        push    di
        mov     di, [out_ptr]
.c:     lodsb
        or      al, al
        jz      .end
        stosb
        jmp     .c
.end:   mov     [out_ptr], di
        pop     di
        ret

put_crlf:
        push    di
        mov     di, [out_ptr]
        mov     ax, 0A0Dh
        stosw
        mov     [out_ptr], di
        pop     di
        ret

; A report line: the tag at si, the text at bx.
put_line:
        call    put_text
        mov     si, bx
        call    put_text
        jmp     put_crlf

put_dec:
        push    di
        mov     di, [out_ptr]
        mov     bx, 10
        xor     cx, cx
.d:     xor     dx, dx
        div     bx
        push    dx
        inc     cx
        or      ax, ax
        jnz     .d
.o:     pop     ax
        add     al, '0'
        stosb
        loop    .o
        mov     [out_ptr], di
        pop     di
        ret

; Ends with an error line: "E:" and the text at si.
fail:
        mov     bx, si
        mov     si, t_error
        call    put_line
        jmp     finish

; A second for the last bytes sent to leave before the program ends.
linger_done:
        mov     ax, LINGER_TICKS
        call    set_deadline
.wait:  call    past_deadline
        jnc     .wait
done:
        mov     si, t_done
        call    put_text
        call    put_crlf
finish:
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, out_name
        int     21h
        jc      .quit
        mov     bx, ax
        mov     dx, out_buf
        mov     cx, [out_ptr]
        sub     cx, dx
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.quit:  mov     ax, 4C00h
        int     21h

; ---- Time ------------------------------------------------------------------

ticks:
        push    es
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:46Ch]
        pop     es
        ret

; Sets the deadline ax ticks from now.
set_deadline:
        push    ax
        call    ticks
        pop     bx
        add     ax, bx
        mov     [deadline], ax
        ret

; Carry set when the deadline has passed.
past_deadline:
        call    ticks
        sub     ax, [deadline]
        cmp     ax, 8000h               ; now - deadline >= 0
        ret

; Carry set when the next repeat is due (and the one after it planned).
repeat_due:
        call    ticks
        mov     bx, ax
        sub     ax, [next_round]
        cmp     ax, 8000h
        jae     .no
        add     bx, ROUND_TICKS
        mov     [next_round], bx
        stc
        ret
.no:    clc
        ret

; ---- The UART ----------------------------------------------------------------

uart_init:
        mov     bx, [comport]
        dec     bx
        and     bx, 3
        shl     bx, 1
        mov     ax, [uart_bases + bx]
        mov     [base], ax
        mov     dx, ax
        add     dx, 3
        mov     al, 80h                 ; the divisor latch
        out     dx, al
        mov     ax, [speed]
        or      ax, ax
        jnz     .speed
        mov     ax, 9600
.speed: mov     cx, ax
        mov     dx, 1                   ; 115200 / speed
        mov     ax, 0C200h
        div     cx
        mov     dx, [base]
        out     dx, al
        inc     dx
        mov     al, ah
        out     dx, al
        add     dx, 2
        mov     al, 3                   ; 8 bits, no parity, 1 stop bit
        out     dx, al
        mov     dx, [base]
        inc     dx
        xor     al, al                  ; no interrupts: polled
        out     dx, al
        inc     dx
        mov     al, 7                   ; FIFOs on and cleared
        out     dx, al
        add     dx, 2
        mov     al, 0Bh                 ; DTR, RTS, OUT2
        out     dx, al
        ret

; Sends al.
uart_send:
        push    ax
        mov     dx, [base]
        add     dx, 5
.wait:  in      al, dx
        test    al, 20h
        jz      .wait
        pop     ax
        mov     dx, [base]
        out     dx, al
        ret

; Sends the ASCIIZ text at si.
uart_send_text:
.c:     lodsb
        or      al, al
        jz      .end
        call    uart_send
        jmp     .c
.end:   ret

; A received byte in al with carry clear, or carry set when there is none.
uart_receive:
        mov     dx, [base]
        add     dx, 5
        in      al, dx
        test    al, 1
        jz      .none
        mov     dx, [base]
        in      al, dx
        clc
        ret
.none:  stc
        ret

; ---- Serial cable ----------------------------------------------------------------

serial_game:
        call    uart_init
        call    exchange
        jmp     after_exchange

; The framed exchange over the UART: sends "#message$" until "!" comes
; back, answers each frame received with "!", and records the first.
exchange:
        mov     ax, [wait_ticks]
        call    set_deadline
        mov     byte [got_msg], 0
        mov     byte [got_ack], 0
        mov     byte [in_frame], 0
        mov     byte [lingering], 0
        mov     byte [echoed], 0
        call    ticks
        mov     [next_round], ax
.loop:  call    uart_receive
        jc      .quiet
        call    frame_byte
        cmp     byte [echoed], 0
        je      .loop
        stc                             ; our own frame: the call is lost
        ret
.quiet: call    repeat_due
        jnc     .check
        cmp     byte [got_ack], 0
        jne     .check
        mov     al, '#'
        call    uart_send
        mov     si, message
        call    uart_send_text
        mov     al, '$'
        call    uart_send
.check: cmp     byte [lingering], 0
        jne     .linger
        cmp     byte [got_msg], 0
        je      .time
        cmp     byte [got_ack], 0
        je      .time
        mov     byte [lingering], 1
        mov     ax, LINGER_TICKS
        call    set_deadline
        jmp     .loop
.linger:
        call    past_deadline
        jnc     .loop
        clc
        ret
.time:  call    past_deadline
        jnc     .loop
        mov     si, e_timeout
        jmp     fail

frame_byte:
        cmp     al, '!'
        jne     .hash
        mov     byte [got_ack], 1
        ret
.hash:  cmp     al, '#'
        jne     .dollar
        mov     byte [in_frame], 1
        mov     word [frame_len], 0
        ret
.dollar:
        cmp     al, '$'
        jne     .text
        cmp     byte [in_frame], 0
        je      .out
        mov     byte [in_frame], 0
        call    own_frame
        jne     .theirs
        mov     byte [echoed], 1
        ret
.theirs:
        mov     al, '!'
        call    uart_send
        cmp     byte [got_msg], 0
        jne     .out
        mov     byte [got_msg], 1
        mov     bx, [frame_len]
        mov     byte [frame + bx], 0
        mov     si, t_received
        mov     bx, frame
        call    put_line
.out:   ret
.text:  cmp     byte [in_frame], 0
        je      .out
        mov     bx, [frame_len]
        cmp     bx, MAX_MSG
        jae     .out
        mov     [frame + bx], al
        inc     word [frame_len]
        ret

; Whether the frame is our own message (zero flag set): a modem that lost
; its call is back in its command mode and echoes what we send.
own_frame:
        mov     bx, [frame_len]
        mov     byte [frame + bx], 0
        mov     si, frame
        mov     di, message
.next:  lodsb
        cmp     al, [di]
        jne     .done
        inc     di
        or      al, al
        jnz     .next
.done:  ret

; After the exchange: the round trips or the burst, if asked for.
after_exchange:
        cmp     byte [mode], 'P'
        je      ping_serial
        cmp     byte [mode], 'E'
        je      echo_serial
        cmp     byte [mode], 'B'
        je      send_burst
        cmp     byte [mode], 'R'
        je      read_burst
        jmp     done

; The burst's byte number [count] in al: the number modulo 251.
burst_byte:
        mov     ax, [count]
        xor     dx, dx
        mov     bx, 251
        div     bx
        mov     al, dl
        ret

; Once the reader is ready (the other side may still be in the exchange),
; sends the start, BURST_BYTES bytes as fast as the UART takes them, and
; waits for the reader to say it has them.
send_burst:
        mov     ax, [wait_ticks]
        call    set_deadline
.ready: call    uart_receive
        jc      .r_idle
        cmp     al, BURST_READY
        je      .go
        jmp     .ready
.r_idle:
        call    past_deadline
        jnc     .ready
        mov     si, e_timeout
        jmp     fail
.go:    mov     al, BURST_START
        call    uart_send
        mov     word [count], 0
.send:  call    burst_byte
        call    uart_send
        inc     word [count]
        cmp     word [count], BURST_BYTES
        jb      .send
        mov     ax, [wait_ticks]
        call    set_deadline
.wait:  call    uart_receive
        jc      .idle
        cmp     al, BURST_END
        je      linger_done
        jmp     .wait
.idle:  call    past_deadline
        jnc     .wait
        mov     si, e_timeout
        jmp     fail

; Says it is ready until the burst starts, then reads it, pausing after
; each 1024 bytes, up to its
; end or its first byte out of place, and reports how many came in order.
read_burst:
        mov     ax, [wait_ticks]
        call    set_deadline
        call    ticks
        mov     [next_round], ax
.start: call    uart_receive
        jc      .s_idle
        cmp     al, BURST_START
        je      .go
        jmp     .start
.s_idle:
        call    repeat_due              ; "ready", every half second
        jnc     .s_late
        mov     al, BURST_READY
        call    uart_send
.s_late:
        call    past_deadline
        jnc     .start
        mov     si, e_timeout
        jmp     fail
.go:    mov     word [count], 0
        mov     ax, [wait_ticks]
        call    set_deadline
.read:  call    uart_receive
        jc      .idle
        mov     cl, al
        call    burst_byte
        cmp     al, cl
        jne     .report
        inc     word [count]
        cmp     word [count], BURST_BYTES
        je      .report
        test    word [count], 1023
        jnz     .read
        push    word [deadline]         ; the slow program's pause
        mov     ax, STALL_TICKS
        call    set_deadline
.stall: call    past_deadline
        jnc     .stall
        pop     word [deadline]
        jmp     .read
.idle:  call    past_deadline
        jnc     .read
.report:
        mov     si, t_burst
        call    put_text
        mov     ax, [count]
        call    put_dec
        call    put_crlf
        mov     al, BURST_END
        call    uart_send
        jmp     linger_done

; The serial side of the round trips.
ping_serial:
        mov     word [link_send], uart_send
        mov     word [link_receive], uart_receive
        jmp     ping_rounds

; Sends a sequence byte ("0" to "o") and waits for it to come back,
; [rounds] times; the first that goes unanswered for a round is sent again.
; The link's own routines stand in [link_send] (the byte in al) and
; [link_receive] (a byte in al with carry clear; carry set if none).
ping_rounds:
        call    ticks
        mov     [t_start], ax
        mov     ax, [wait_ticks]
        call    set_deadline
        mov     cx, [rounds]
        mov     byte [seq], '0'
.round: push    cx
.send:  call    ticks
        add     ax, ROUND_TICKS
        mov     [next_round], ax
        mov     al, [seq]
        call    word [link_send]
.wait:  call    word [link_receive]
        jc      .idle
        cmp     al, [seq]
        je      .back
        jmp     .wait
.idle:  call    past_deadline
        jc      .late
        call    repeat_due
        jc      .send
        jmp     .wait
.back:  inc     byte [seq]
        cmp     byte [seq], 'p'
        jb      .next
        mov     byte [seq], '0'
.next:  pop     cx
        loop    .round
        call    ticks
        sub     ax, [t_start]
        push    ax
        mov     si, t_ticks
        call    put_text
        pop     ax
        call    put_dec
        call    put_crlf
        mov     al, 'x'
        call    word [link_send]
        jmp     linger_done
.late:  pop     cx
        mov     si, e_timeout
        jmp     fail

; Sends back every sequence byte until "x" comes.
echo_serial:
        mov     ax, [wait_ticks]
        call    set_deadline
.wait:  call    uart_receive
        jc      .idle
        cmp     al, 'x'
        je      done
        cmp     al, '0'
        jb      .wait
        cmp     al, 'o'
        ja      .wait
        call    uart_send
        jmp     .wait
.idle:  call    past_deadline
        jnc     .wait
        mov     si, e_timeout
        jmp     fail

; ---- Modem -----------------------------------------------------------------------

modem_game:
        call    uart_init
        mov     si, init_str
        cmp     byte [si], 0
        je      .dial
        call    uart_send_text
        mov     al, 13
        call    uart_send
        mov     ax, 36
        call    modem_result            ; its OK (or nothing in two seconds)
.dial:  cmp     byte [connect], '1'
        je      .answer
        cmp     byte [dials], 0
        jne     .call
        mov     byte [dials], 1
.call:  mov     si, at_dial
        call    uart_send_text
        mov     al, 'T'
        cmp     byte [tone], '0'
        jne     .tone
        mov     al, 'P'
.tone:  call    uart_send
        mov     si, phone
        call    uart_send_text
        mov     al, 13
        call    uart_send
        mov     ax, 364                 ; twenty seconds for the call
        call    modem_result
        cmp     byte [result], 'C'
        je      .connected
        dec     byte [dials]
        jz      .gave_up
        mov     ax, 18
        call    set_deadline
.pause: call    past_deadline
        jnc     .pause
        jmp     .call
.gave_up:
        mov     si, e_no_answer
        jmp     fail
.answer:
        mov     ax, [wait_ticks]
        call    modem_result
        cmp     byte [result], 'R'
        jne     .answer_failed
        mov     si, at_answer
        call    uart_send_text
        mov     al, 13
        call    uart_send
        mov     ax, 182
        call    modem_result
        cmp     byte [result], 'C'
        je      .connected
.answer_failed:
        mov     si, e_no_answer
        jmp     fail
.connected:
        call    exchange
        jnc     after_exchange
        mov     si, e_lost
        mov     bx, empty
        call    put_line
        cmp     byte [connect], '1'
        je      .answer_failed
        mov     al, 13                  ; what the modem took as a command
        call    uart_send
        mov     ax, 18
        call    modem_result
        dec     byte [dials]
        jz      .gave_up
        jmp     .call

; Reads the modem's lines for at most ax ticks, up to its first result
; code, which goes to the report; [result] is its first letter, or 0.
modem_result:
        call    set_deadline
        mov     byte [result], 0
        mov     word [frame_len], 0
.loop:  call    uart_receive
        jc      .idle
        cmp     al, 13
        je      .line
        cmp     al, 10
        je      .line
        mov     bx, [frame_len]
        cmp     bx, MAX_MSG
        jae     .loop
        mov     [frame + bx], al
        inc     word [frame_len]
        jmp     .loop
.line:  mov     bx, [frame_len]
        mov     byte [frame + bx], 0
        mov     word [frame_len], 0
        mov     si, result_codes
.code:  lodsb                           ; the length of the next code
        or      al, al
        jz      .loop                   ; no result: the echo of a command
        xor     ah, ah
        mov     cx, ax
        mov     bx, si
        add     bx, ax                  ; the code after it
        mov     di, frame
        repe    cmpsb
        je      .found
        mov     si, bx
        jmp     .code
.found: mov     al, [frame]
        mov     [result], al
        mov     si, t_modem
        mov     bx, frame
        jmp     put_line
.idle:  call    past_deadline
        jnc     .loop
        ret

; ---- IPX -------------------------------------------------------------------------

ipx_game:
        mov     ax, 7A00h
        int     2Fh
        cmp     al, 0FFh
        je      .there
        mov     si, e_no_ipx
        jmp     fail
.there: mov     [ipx_entry], di
        mov     [ipx_entry + 2], es
        push    cs
        pop     es
        mov     bx, 0                   ; open the socket
        mov     al, 0
        mov     dx, [socket]
        call    far [ipx_entry]
        or      al, al
        jz      .open
        mov     si, e_no_socket
        jmp     fail
.open:  mov     bx, 9                   ; our own address
        mov     si, own_address
        call    far [ipx_entry]
        ; the packet we send: to every node of our network, on our socket
        mov     si, own_address
        mov     di, send_header + 6
        movsw
        movsw
        mov     ax, 0FFFFh
        stosw
        stosw
        stosw
        mov     ax, [socket]
        stosw
        mov     word [send_header], 0FFFFh
        mov     byte [send_header + 5], 4
        mov     di, send_ecb
        call    ecb_common
        mov     di, send_ecb + 28
        mov     ax, 0FFFFh
        stosw
        stosw
        stosw
        mov     word [send_ecb + 36], send_header
        mov     [send_ecb + 38], cs
        mov     ax, [msg_len]
        add     ax, 32                  ; header, count, text and NUL
        mov     [send_ecb + 40], ax
        ; the listening blocks
        mov     cx, 4
        mov     di, listen_ecbs
.post:  push    cx
        push    di
        call    ecb_common
        pop     di
        push    di
        mov     ax, di                  ; its buffer
        sub     ax, listen_ecbs
        add     ax, listen_bufs
        mov     [di + 36], ax
        mov     [di + 38], cs
        mov     word [di + 40], 128
        mov     si, di
        mov     bx, 4
        call    far [ipx_entry]
        pop     di
        pop     cx
        add     di, 128
        loop    .post

        mov     ax, [wait_ticks]
        call    set_deadline
        mov     byte [lingering], 0
        call    ticks
        mov     [next_round], ax
.loop:  call    ipx_receive
        call    repeat_due
        jnc     .check
        cmp     byte [send_ecb + 8], 0
        jne     .check
        mov     al, [peer_count]
        mov     [send_header + 30], al
        mov     si, message
        mov     di, send_header + 31
        mov     cx, [msg_len]
        inc     cx
        rep     movsb
        mov     bx, 3
        mov     si, send_ecb
        call    far [ipx_entry]
.check: mov     bx, 0Ah                 ; let the driver work
        call    far [ipx_entry]
        cmp     byte [lingering], 0
        jne     .linger
        call    all_heard
        jnc     .time
        mov     byte [lingering], 1
        mov     ax, LINGER_TICKS
        call    set_deadline
        jmp     .loop
.linger:
        call    past_deadline
        jnc     .loop
        jmp     after_ipx
.time:  call    past_deadline
        jnc     .loop
        mov     si, e_timeout
        jmp     fail

; The ECB at di: no service routine, our socket.
ecb_common:
        push    di
        xor     ax, ax
        mov     cx, 18
        rep     stosw
        pop     di
        mov     ax, [socket]
        mov     [di + 10], ax
        mov     word [di + 34], 1       ; one fragment
        ret

; Takes in every packet that has come: a new sender is recorded with its
; message, and each sender's count of players heard is kept.
ipx_receive:
        mov     cx, 4
        mov     di, listen_ecbs
.ecb:   push    cx
        push    di
        cmp     byte [di + 8], 0
        jne     .next
        mov     si, [di + 36]           ; the packet
        cmp     byte [di + 9], 0
        jne     .again
        call    take_packet
.again: pop     di
        push    di
        mov     si, di
        mov     bx, 4
        call    far [ipx_entry]
.next:  pop     di
        pop     cx
        add     di, 128
        loop    .ecb
        ret

; The packet at si: from node si+22, count at si+30, message at si+31.
take_packet:
        cmp     byte [si + 31], '#'     ; a round trip's packet
        je      .out
        lea     bx, [si + 22]
        push    si
        mov     si, bx
        mov     di, own_address + 4
        mov     cx, 6
        repe    cmpsb
        pop     si
        je      .out                    ; our own
        mov     di, peers
        xor     cx, cx
        mov     cl, [peer_count]
        jcxz    .new
.find:  push    si
        push    di
        push    cx
        lea     si, [si + 22]
        mov     cx, 6
        repe    cmpsb
        pop     cx
        pop     di
        pop     si
        je      .known
        add     di, 8
        loop    .find
.new:   cmp     byte [peer_count], 7
        jae     .out
        push    si
        lea     si, [si + 22]
        mov     cx, 3
        rep     movsw
        pop     si
        mov     al, [si + 30]
        mov     [di], al
        inc     byte [peer_count]
        lea     bx, [si + 31]
        mov     byte [si + 127], 0
        mov     si, t_received
        jmp     put_line
.known: mov     al, [si + 30]
        mov     [di + 6], al
.out:   ret

; Carry set when every other player has been heard and has heard all.
all_heard:
        mov     al, [players]
        dec     al
        cmp     al, [peer_count]
        jne     .no
        xor     cx, cx
        mov     cl, [peer_count]
        mov     di, peers
.peer:  cmp     [di + 6], al
        jb      .no
        add     di, 8
        loop    .peer
        stc
        ret
.no:    clc
        ret

; After the exchange: the round trips over IPX, if asked for.
after_ipx:
        cmp     byte [mode], 0
        jne     .rounds
        mov     bx, 1                   ; the socket closed
        mov     dx, [socket]
        call    far [ipx_entry]
        jmp     done
.rounds:
        mov     byte [send_header + 31], '#'
        mov     word [send_ecb + 40], 34
        cmp     byte [mode], 'E'
        je      echo_ipx
        mov     word [link_send], ipx_send_seq
        mov     word [link_receive], ipx_seq_in
        jmp     ping_rounds

echo_ipx:
        mov     ax, [wait_ticks]
        call    set_deadline
.wait:  call    ipx_seq_in
        jc      .idle
        cmp     al, 'x'
        je      done
        call    ipx_send_seq
        jmp     .wait
.idle:  call    past_deadline
        jnc     .wait
        mov     si, e_timeout
        jmp     fail

; Sends a round trip's packet with the byte al (waiting for the last send).
ipx_send_seq:
        push    ax
.busy:  mov     bx, 0Ah
        call    far [ipx_entry]
        cmp     byte [send_ecb + 8], 0
        jne     .busy
        pop     ax
        mov     [send_header + 32], al
        mov     bx, 3
        mov     si, send_ecb
        call    far [ipx_entry]
        ret

; A round trip's byte received in al with carry clear; carry set if none.
ipx_seq_in:
        mov     bx, 0Ah
        call    far [ipx_entry]
        mov     cx, 4
        mov     di, listen_ecbs
.ecb:   cmp     byte [di + 8], 0
        jne     .next
        mov     si, [di + 36]
        mov     al, [si + 32]
        mov     ah, [si + 31]
        push    ax
        push    cx
        push    di
        lea     si, [si + 22]           ; our own packet comes back too
        mov     di, own_address + 4
        mov     cx, 3
        repe    cmpsw
        pushf
        pop     dx
        pop     di
        push    di
        push    dx
        mov     si, di
        mov     bx, 4
        call    far [ipx_entry]
        popf
        pop     di
        pop     cx
        pop     ax
        je      .next
        cmp     ah, '#'
        jne     .next
        clc
        ret
.next:  add     di, 128
        loop    .ecb
        stc
        ret

; ---- Data --------------------------------------------------------------------------

dat_name        db      'COMMIT.DAT', 0
in_name         db      'LINK.IN', 0
out_name        db      'LINK.OUT', 0
k_commtype      db      'COMMTYPE = ', 0
k_numplayers    db      'NUMPLAYERS = ', 0
k_socket        db      'SOCKETNUMBER = ', 0
k_comport       db      'COMPORT = ', 0
k_speed         db      'PORTSPEED = ', 0
k_connect       db      'CONNECTTYPE = ', 0
k_tone          db      'USETONE = ', 0
k_init          db      'INITSTRING = ', 0
k_phone         db      'PHONENUMBER = ', 0
at_dial         db      'ATD', 0
at_answer       db      'ATA', 0
t_error         db      'E:', 0
t_done          db      'D:DONE', 0
t_received      db      'R:', 0
t_modem         db      'M:', 0
t_ticks         db      'T:', 0
t_burst         db      'B:', 0
e_timeout       db      'TIMEOUT', 0
e_no_ipx        db      'NO IPX', 0
e_no_socket     db      'NO SOCKET', 0
e_no_answer     db      'NO ANSWER', 0
e_lost          db      'M:LOST', 0
e_commtype      db      'NO COMMTYPE', 0
; Each result code after its length; a 0 ends the list.
result_codes    db      2, 'OK', 7, 'CONNECT', 10, 'NO CARRIER', 5, 'ERROR'
                db      4, 'BUSY', 11, 'NO DIALTONE', 4, 'RING', 0
empty           dw      0
uart_bases      dw      3F8h, 2F8h, 3E8h, 2E8h
dials           db      0
mode            db      0
wait_ticks      dw      WAIT_TICKS
silence         dw      0
file_end:

section .bss
commtype        resb    1
players         resb    1
connect         resb    1
tone            resb    1
result          resb    1
got_msg         resb    1
got_ack         resb    1
in_frame        resb    1
lingering       resb    1
echoed          resb    1
seq             resb    1
peer_count      resb    1
                resb    1
socket          resw    1
comport         resw    1
speed           resw    1
base            resw    1
msg_len         resw    1
frame_len       resw    1
rounds          resw    1
count           resw    1
deadline        resw    1
next_round      resw    1
t_start         resw    1
out_ptr         resw    1
link_send       resw    1
link_receive    resw    1
ipx_entry       resd    1
own_address     resb    12
peers           resb    8 * 8           ; node, its count, one spare byte
message         resb    MAX_MSG + 2
frame           resb    MAX_MSG + 2
init_str        resb    128
phone           resb    128
send_ecb        resb    48
send_header     resb    128
                alignb  128
listen_ecbs     resb    4 * 128
listen_bufs     resb    4 * 128
in_buf          resb    202
dat_buf         resb    4002
out_buf         resb    4000
