// Test support: small frames whose unwind tables name the library's
// personality routine, so that its cleanup path runs for real. Include in one
// source file per program only (they are definitions).
//
//     void quon_test_cleanup_frame(void (*f)(void*), void* data, CleanupFn on_cleanup);
//         Calls f(data). Its table has one record covering that call with
//         action 0: an unwinding exception lands on a pad that calls
//         on_cleanup(data, rax, rdx) with the two landing-pad registers,
//         then resumes unwinding.
//
//     void quon_test_trap_frame(CleanupFn on_cleanup, void* data);
//         Executes `ud2` (SIGILL). The only record covers exactly that
//         instruction, as a cleanup: the pad runs only when the lookup uses
//         the interrupted instruction itself, not the byte before it. A
//         SIGILL handler that panics unwinds through it.
#pragma once

#include "base/core/types.hpp"
// Also the data word through which the frames name the personality routine.
#include "hosted/unwind/catch_frame.hpp"

extern "C" {
using QuonTestCleanupFn = void (*)(void* data, quon::usize register0, quon::usize register1);
void quon_test_cleanup_frame(void (*f)(void*), void* data, QuonTestCleanupFn on_cleanup);
void quon_test_trap_frame(QuonTestCleanupFn on_cleanup, void* data);
}

asm(R"(
    .pushsection .text
    .globl  quon_test_cleanup_frame
    .type   quon_test_cleanup_frame, @function
    .p2align 4
quon_test_cleanup_frame:
.Lqtc_begin:
    .cfi_startproc
    .cfi_personality 0x9b, DW.ref.quon_eh_personality
    .cfi_lsda 0x1b, .Lqtc_lsda
    pushq   %rbx
    .cfi_def_cfa_offset 16
    .cfi_offset %rbx, -16
    pushq   %r12
    .cfi_def_cfa_offset 24
    .cfi_offset %r12, -24
    pushq   %r13
    .cfi_def_cfa_offset 32
    .cfi_offset %r13, -32
    movq    %rsi, %rbx
    movq    %rdx, %r12
    movq    %rdi, %rax
    movq    %rsi, %rdi
.Lqtc_call_begin:
    call    *%rax
.Lqtc_call_end:
    popq    %r13
    popq    %r12
    popq    %rbx
    .cfi_remember_state
    .cfi_def_cfa_offset 8
    ret
    .cfi_restore_state
.Lqtc_pad:
    movq    %rax, %r13
    movq    %rbx, %rdi
    movq    %rax, %rsi
    call    *%r12
    movq    %r13, %rdi
    call    _Unwind_Resume@PLT
    ud2
    .cfi_endproc
    .size   quon_test_cleanup_frame, . - quon_test_cleanup_frame

    .globl  quon_test_trap_frame
    .type   quon_test_trap_frame, @function
    .p2align 4
quon_test_trap_frame:
.Lqtt_begin:
    .cfi_startproc
    .cfi_personality 0x9b, DW.ref.quon_eh_personality
    .cfi_lsda 0x1b, .Lqtt_lsda
    pushq   %rbx
    .cfi_def_cfa_offset 16
    .cfi_offset %rbx, -16
    pushq   %r12
    .cfi_def_cfa_offset 24
    .cfi_offset %r12, -24
    pushq   %r13
    .cfi_def_cfa_offset 32
    .cfi_offset %r13, -32
    movq    %rdi, %rbx
    movq    %rsi, %r12
.Lqtt_trap_begin:
    ud2
.Lqtt_trap_end:
    popq    %r13
    popq    %r12
    popq    %rbx
    .cfi_remember_state
    .cfi_def_cfa_offset 8
    ret
    .cfi_restore_state
.Lqtt_pad:
    movq    %rax, %r13
    movq    %r12, %rdi
    movq    %rax, %rsi
    call    *%rbx
    movq    %r13, %rdi
    call    _Unwind_Resume@PLT
    ud2
    .cfi_endproc
    .size   quon_test_trap_frame, . - quon_test_trap_frame

    .section .gcc_except_table, "a", @progbits
.Lqtc_lsda:
    .byte   0xff
    .byte   0xff
    .byte   0x01
    .uleb128 .Lqtc_cs_end - .Lqtc_cs_begin
.Lqtc_cs_begin:
    .uleb128 .Lqtc_call_begin - .Lqtc_begin
    .uleb128 .Lqtc_call_end - .Lqtc_call_begin
    .uleb128 .Lqtc_pad - .Lqtc_begin
    .uleb128 0
.Lqtc_cs_end:
.Lqtt_lsda:
    .byte   0xff
    .byte   0xff
    .byte   0x01
    .uleb128 .Lqtt_cs_end - .Lqtt_cs_begin
.Lqtt_cs_begin:
    .uleb128 .Lqtt_trap_begin - .Lqtt_begin
    .uleb128 .Lqtt_trap_end - .Lqtt_trap_begin
    .uleb128 .Lqtt_pad - .Lqtt_begin
    .uleb128 0
.Lqtt_cs_end:

    .popsection
)");
