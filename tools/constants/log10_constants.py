#!/usr/bin/env python3
"""Prints the constants of exact/exact_log10.cpp: the reduction table of the
fast path and the 256-bit fixed-point constants of its exact fallback.

Run it to check the committed constants: its output must match the source.
"""
from decimal import Decimal, getcontext

getcontext().prec = 120

LN2 = Decimal(2).ln()
LN10 = Decimal(10).ln()


def round_bits(x, bits):
    """x rounded to `bits` significant bits, as a Decimal (exact)."""
    e = 0
    while x >= 2:
        x /= 2
        e += 1
    while x < 1:
        x *= 2
        e -= 1
    scaled = (x * (1 << (bits - 1))).to_integral_value()
    return scaled * Decimal(2) ** (e - bits + 1)


def dd(x):
    hi = float(x)
    lo = float(x - Decimal(hi))
    return hi, lo


def fixed256(x):
    """floor(x * 2^256) as eight 32-bit limbs, least significant first."""
    v = int(x * (Decimal(2) ** 256))
    return [(v >> (32 * i)) & 0xFFFFFFFF for i in range(8)]


print("// index j: the top 7 fraction bits of the mantissa in [1, 2)")
print("constexpr ReductionEntry kReduction[128] = {")
for j in range(128):
    centre = 1 + (Decimal(j) + Decimal("0.5")) / 128
    if j >= 53:
        centre /= 2
    if j in (0, 127):
        inv = Decimal(1)
    else:
        inv = round_bits(1 / centre, 10)
    hi, lo = dd(-inv.ln())
    print(f"    {{{float(inv).hex()}, {hi.hex()}, {lo.hex()}}},")
print("};")

hi42 = round_bits(LN2, 42)
print(f"constexpr double kLn2Hi = {float(hi42).hex()};")
print(f"constexpr double kLn2Lo = {float(LN2 - hi42).hex()};")
print("constexpr DoubleDouble kInvLn10 = {%s, %s};" % tuple(v.hex() for v in dd(1 / LN10)))
for name, value in (("kLn2Fixed", LN2), ("kInvLn10Fixed", 1 / LN10)):
    limbs = ", ".join(f"0x{v:08x}" for v in fixed256(value))
    print(f"constexpr Fixed {name} = {{{{{limbs}, 0}}}};")
