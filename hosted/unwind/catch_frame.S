/*
 * The catch frame of the library, x86-64 System V.
 *
 *     int __quon_try(void (*f)(void* data), void* data, void** exception);
 *
 * Calls f(data). Returns 0 when f returned. When an exception unwinds out of
 * f, the landing pad stores the exception's address (which the personality
 * routine placed in rax) in *exception and the call returns 1.
 *
 * The frame's unwind information names quon_eh_personality, so the
 * library's own routine decides for this frame; compiled C++ frames name
 * the C++ runtime's routine instead. Its table holds one call-site record:
 * the call of f, with a non-zero action, so that the search phase stops
 * here and the cleanup phase lands on the pad.
 */

    .text
    .globl  __quon_try
    .type   __quon_try, @function
    .p2align 4
__quon_try:
.Lquon_try_begin:
    .cfi_startproc
    .cfi_personality 0x9b, DW.ref.quon_eh_personality  /* indirect | pcrel | sdata4 */
    .cfi_lsda 0x1b, .Lquon_try_lsda                     /* pcrel | sdata4 */
    pushq   %rbx                 /* also aligns the stack for the call */
    .cfi_def_cfa_offset 16
    .cfi_offset %rbx, -16
    movq    %rdx, %rbx           /* the exception slot outlives the call */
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
    /* The unwinder restored rbx and the stack as they were at the call. */
    movq    %rax, (%rbx)
    movl    $1, %eax
    popq    %rbx
    .cfi_def_cfa_offset 8
    ret
    .cfi_endproc
    .size   __quon_try, . - __quon_try

/* The table, in the layout of the LSB exception-handling specification. */
    .section .gcc_except_table, "a", @progbits
    .p2align 2
.Lquon_try_lsda:
    .byte   0xff                 /* landing-pad base: the function's start */
    .byte   0x9b                 /* type table: indirect | pcrel | sdata4 */
    .uleb128 .Lquon_try_ttbase - .Lquon_try_ttbase_ref
.Lquon_try_ttbase_ref:
    .byte   0x01                 /* call sites: uleb128 */
    .uleb128 .Lquon_try_cs_end - .Lquon_try_cs_begin
.Lquon_try_cs_begin:
    .uleb128 .Lquon_try_call_begin - .Lquon_try_begin   /* start */
    .uleb128 .Lquon_try_call_end - .Lquon_try_call_begin   /* length */
    .uleb128 .Lquon_try_pad - .Lquon_try_begin          /* landing pad */
    .uleb128 1                   /* action: the first action record */
.Lquon_try_cs_end:
    .byte   1                    /* action record: type index 1 */
    .byte   0                    /* no further record */
    .p2align 2
    .long   0                    /* type 1: null, catches everything */
.Lquon_try_ttbase:

/*
 * The personality routine's address, in one data word of this image: the
 * frame names the routine through it, so the text needs no relocation.
 */
    .hidden DW.ref.quon_eh_personality
    .weak   DW.ref.quon_eh_personality
    .section .data.rel.local.DW.ref.quon_eh_personality, "awG", @progbits, DW.ref.quon_eh_personality, comdat
    .p2align 3
    .type   DW.ref.quon_eh_personality, @object
    .size   DW.ref.quon_eh_personality, 8
DW.ref.quon_eh_personality:
    .quad   quon_eh_personality

    .section .note.GNU-stack, "", @progbits
