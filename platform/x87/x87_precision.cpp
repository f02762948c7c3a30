// For builds whose floating point is the x87: its registers round to 64
// mantissa bits unless told otherwise. Set to 53 bits before anything is
// computed, its + - * / and sqrt round as SSE2's do over the decoder's
// range of values; stores to single precision are made exact by
// -ffloat-store.
namespace {

__attribute__((constructor)) void roundToDoublePrecision()
{
    unsigned short control;
    asm volatile("fnstcw %0" : "=m"(control));
    control = static_cast<unsigned short>((control & ~0x0300u) | 0x0200u);
    asm volatile("fldcw %0" : : "m"(control));
}

}  // namespace
