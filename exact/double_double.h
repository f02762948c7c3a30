// Double-double arithmetic: a value carried as an unevaluated sum hi + lo
// of two doubles, about 106 bits. Every step is exact IEEE double
// arithmetic (no FMA, no wider intermediates), so every build gives the
// same bits.
#pragma once

struct DoubleDouble {
    double hi;
    double lo;
};

// s + e == a + b exactly.
inline DoubleDouble twoSum(double a, double b)
{
    double s = a + b;
    double bb = s - a;
    double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// As twoSum, for |a| >= |b| (or a == 0).
inline DoubleDouble quickTwoSum(double a, double b)
{
    double s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp's split: hi holds the upper 26 bits of a, lo the rest.
inline DoubleDouble split(double a)
{
    double c = 134217729.0 * a;
    double hi = c - (c - a);
    return {hi, a - hi};
}

// p + e == a * b exactly (Dekker), without relying on a fused multiply-add.
inline DoubleDouble twoProd(double a, double b)
{
    double p = a * b;
    DoubleDouble as = split(a);
    DoubleDouble bs = split(b);
    double e = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, e};
}

inline DoubleDouble add(DoubleDouble x, DoubleDouble y)
{
    DoubleDouble s = twoSum(x.hi, y.hi);
    DoubleDouble t = twoSum(x.lo, y.lo);
    s.lo += t.hi;
    s = quickTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return quickTwoSum(s.hi, s.lo);
}

inline DoubleDouble mul(DoubleDouble x, DoubleDouble y)
{
    DoubleDouble p = twoProd(x.hi, y.hi);
    p.lo += x.hi * y.lo + x.lo * y.hi;
    return quickTwoSum(p.hi, p.lo);
}
