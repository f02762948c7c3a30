# The DOS program's entry. A .COM program starts with CS = DS = ES = SS =
# its PSP and IP = 100h. Its code stays in that segment; its static data,
# heap and stack get a 64 KB segment of their own, right after the code in
# the image (the linker script lays it out), as a small-model program has.
    .code16
    .section .start, "ax"
    .globl _start
_start:
    cld
    # A math coprocessor, asked of the BIOS (INT 11h, bit 1), before any
    # x87 instruction: without one an x87 instruction would not return.
    int $0x11
    testb $2, %al
    jz no_coprocessor

    # The data segment and its 64 KB must lie below the top of the memory
    # DOS gave the program (PSP:0002).
    movw %cs, %ax
    addw $__data_paragraph, %ax
    movw %ax, %bx
    addw $0x1000, %bx
    jc no_memory
    cmpw 2, %bx
    ja no_memory

    # The static data zeroed, then the command tail copied into them.
    movw %ax, %es
    movw %ax, %bx
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw $0x80, %si
    movw $dosCommandTail, %di
    movw $128, %cx
    rep movsb

    movw %bx, %ds
    cli
    movw %bx, %ss
    movl $__stack_top, %esp
    sti

    # The x87 rounds to 53 bits, as the other builds' double arithmetic.
    fninit
    pushl $0x027f
    fldcw (%esp)
    addl $4, %esp
    calll dosMain

no_coprocessor:
    movw $coprocessor_message, %dx
    jmp fail
no_memory:
    movw $memory_message, %dx
fail:
    movb $0x09, %ah
    int $0x21
    movw $0x4c01, %ax
    int $0x21

    # Ctrl-C and Ctrl-Break reach the program as INT 23h: noted here, in the
    # code segment that CS holds whatever DS is, and the interrupted DOS call
    # goes on; the decoder stops after the chunk in hand.
    .globl dosBreakHandler
dosBreakHandler:
    movb $1, %cs:dosBreakSeen
    iret
    .globl dosBreakSeen
dosBreakSeen:
    .byte 0

coprocessor_message:
    .ascii "SATBEEP needs a math coprocessor (a 387, or a 486DX or later)\r\n$"
memory_message:
    .ascii "Not enough memory for SATBEEP (it needs 64 KB above its code)\r\n$"

    .section .note.GNU-stack, "", @progbits
