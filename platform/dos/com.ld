/* SATBEEP.COM: code at CS:0100 in the PSP's segment; static data, heap and
   stack in one 64 KB data segment of their own, which the start-up code
   points DS, ES and SS at. Every data address is an offset below 64 KB,
   as a real 386 in real mode demands (an emulator may not check). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The deepest call chain (the report header's %.0f of a threshold near
   FLT_MAX: main, printText, the formatter, the exact fixed-point digits) takes
   about 4.3 KB of stack. */
STACK_BYTES = 6 * 1024;
/* The run's allocations at N = 2048: two stream buffers of 512 bytes, three
   work buffers of 16 KB and the two file names of an 8.3 base name, 50208
   bytes, so that the documented outcome there is the FFT table's message,
   not the work buffers'; with some room to spare. */
MIN_HEAP_BYTES = 49 * 1024 + 512;

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.start)) *(.text .text.*) }
    . = ALIGN(16);
    __text_end = .;
    __data_paragraph = __text_end / 16;

    .data 0 : AT(__text_end)
    {
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*) .init_array))
        __init_array_end = .;
    }
    .bss (NOLOAD) : ALIGN(16)
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    __heap_start = ALIGN(__bss_end, 16);
    __heap_end = 0x10000 - STACK_BYTES;
    __stack_top = 0xfff0;

    ASSERT(__heap_end - __heap_start >= MIN_HEAP_BYTES, "SATBEEP.COM: static data leave the heap too small")
    ASSERT(__text_end - 0x100 + SIZEOF(.data) <= 0xfe00, "SATBEEP.COM: the image must stay below 64 KB")
    ASSERT(__text_end <= 0x10000, "SATBEEP.COM: the code must fit one 64 KB segment")

    /DISCARD/ : { *(.comment) *(.eh_frame*) *(.note*) *(.gnu.*) *(.fini_array*) }
}
