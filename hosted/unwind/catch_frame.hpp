// The catch frame, x86-64 System V:
//
//     int __quon_try(void (*f)(void* data), void* data, void** exception);
//
// Calls f(data). Returns 0 when f returned. When an exception unwinds out of
// f, the landing pad stores the exception's address (which the personality
// routine placed in rax) in *exception and the call returns 1.
//
// Frames built by the C++ compilers name the C++ runtime's personality
// routine; this one is written in assembly so that its unwind information
// names `quon_eh_personality`. Its call-site table holds one record: the
// call of f, with a non-zero action, so that the search phase stops here
// and the cleanup phase lands on the pad.
//
// The frame is emitted by every source that includes this header, into a
// section group of its own that the linker keeps once per image; with the
// symbol hidden, each image calls its own copy directly. That keeps
// `catch_unwind` to one extra call: a call into the shared library and back
// would cost about as much again. The personality routine is reached
// through a data word of the image (`DW.ref.quon_eh_personality`, merged
// the same way), so the text needs no relocation.
//
// The unwind information goes to `.eh_frame`, as every source built with
// exceptions or unwind tables (the default here) emits it.
#pragma once

extern "C" __attribute__((visibility("hidden"))) int __quon_try(void (*f)(void* data), void* data,
                                                                 void** exception);

asm(R"(
    .pushsection .text.__quon_try, "axG", @progbits, __quon_try, comdat
    .weak   __quon_try
    .hidden __quon_try
    .type   __quon_try, @function
    .p2align 4
__quon_try:
.Lquon_try_begin:
    .cfi_startproc
    .cfi_personality 0x9b, DW.ref.quon_eh_personality
    .cfi_lsda 0x1b, .Lquon_try_lsda
    pushq   %rbx
    .cfi_def_cfa_offset 16
    .cfi_offset %rbx, -16
    movq    %rdx, %rbx
    movq    %rdi, %rax
    movq    %rsi, %rdi
.Lquon_try_call_begin:
    call    *%rax
.Lquon_try_call_end:
    xorl    %eax, %eax
    popq    %rbx
    .cfi_remember_state
    .cfi_def_cfa_offset 8
    ret
    .cfi_restore_state
.Lquon_try_pad:
    movq    %rax, (%rbx)
    movl    $1, %eax
    popq    %rbx
    .cfi_def_cfa_offset 8
    ret
    .cfi_endproc
    .size   __quon_try, . - __quon_try
    .popsection

    .pushsection .gcc_except_table.__quon_try, "aG", @progbits, __quon_try, comdat
    .p2align 2
.Lquon_try_lsda:
    .byte   0xff
    .byte   0x9b
    .uleb128 .Lquon_try_ttbase - .Lquon_try_ttbase_ref
.Lquon_try_ttbase_ref:
    .byte   0x01
    .uleb128 .Lquon_try_cs_end - .Lquon_try_cs_begin
.Lquon_try_cs_begin:
    .uleb128 .Lquon_try_call_begin - .Lquon_try_begin
    .uleb128 .Lquon_try_call_end - .Lquon_try_call_begin
    .uleb128 .Lquon_try_pad - .Lquon_try_begin
    .uleb128 1
.Lquon_try_cs_end:
    .byte   1
    .byte   0
    .p2align 2
    .long   0
.Lquon_try_ttbase:
    .popsection

    .pushsection .data.rel.local.DW.ref.quon_eh_personality, "awG", @progbits, DW.ref.quon_eh_personality, comdat
    .hidden DW.ref.quon_eh_personality
    .weak   DW.ref.quon_eh_personality
    .p2align 3
    .type   DW.ref.quon_eh_personality, @object
    .size   DW.ref.quon_eh_personality, 8
DW.ref.quon_eh_personality:
    .quad   quon_eh_personality
    .popsection
)");

// The table above, field by field:
//   0xff        landing-pad base omitted: the function's start
//   0x9b        type-table encoding (indirect | pcrel | sdata4), then its offset
//   0x01        call-site encoding: ULEB128
//   length      of the call-site table
//   record      start and length of the call, landing pad, action 1
//   1, 0        the action record: type 1, no further record
//   0           type 1: null, catching everything
