// Double-double evaluation: the argument is reduced by the nearest multiple
// of pi/2 without error, the reduced sine and cosine are summed as Taylor
// series in about 106 bits, and the pair is rounded once to a double.
// Everything here is exact IEEE double arithmetic (no FMA, no wider
// intermediates), so every build gives the same bits.
#include "exact_trig.h"

#include "double_double.h"

#include <bit>
#include <cstdint>

namespace {

// pi/2 in four pieces of at most 48 significant bits, so that k times a
// piece is exact for every k up to 8; together they carry about 200 bits.
constexpr double kHalfPi1 = 0x1.921fb54442d20p+0;
constexpr double kHalfPi2 = -0x1.ee59d9cceba40p-50;
constexpr double kHalfPi3 = 0x1.b839a252049c0p-104;
constexpr double kHalfPi4 = 0x1.114cf98e80420p-156;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// (-1)^j / (2j+1)! and (-1)^j / (2j)! as double-doubles; enough terms for
// 2^-110 relative accuracy on |r| <= pi/4 (a little beyond, for a k chosen
// one off at a quadrant boundary).
constexpr DoubleDouble kSinTerms[] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
};
constexpr DoubleDouble kCosTerms[] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {-0x1.0000000000000p-1, 0x0.0p+0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {-0x1.3932c5047d60ep-108, -0x1.832b7b530a627p-162},
};

template <int Count>
DoubleDouble horner(const DoubleDouble (&terms)[Count], DoubleDouble r2)
{
    DoubleDouble p = terms[Count - 1];
    for (int j = Count - 2; j >= 0; --j)
        p = add(terms[j], mul(p, r2));
    return p;
}

DoubleDouble sinOfReduced(DoubleDouble r)
{
    return mul(r, horner(kSinTerms, mul(r, r)));
}

DoubleDouble cosOfReduced(DoubleDouble r)
{
    return horner(kCosTerms, mul(r, r));
}

struct Reduced {
    DoubleDouble r;  // x - quadrant * pi/2, |r| about pi/4 at most
    int quadrant;    // 0 to 3
};

Reduced reduce(double x)
{
    int k = static_cast<int>(x * kTwoOverPi + 0.5);
    double kd = k;
    // x and k*pi/2 lie within a factor of two of each other, so this
    // subtraction is exact (Sterbenz); the later pieces go in as double-doubles.
    DoubleDouble r = twoSum(x - kd * kHalfPi1, -kd * kHalfPi2);
    r = add(r, {-kd * kHalfPi3, 0.0});
    r = add(r, {-kd * kHalfPi4, 0.0});
    return {r, k & 3};
}

// The same to about 2^-100 of r, enough for the fast path, where r is not
// small: the third piece only rounded into the low part, the fourth left
// out. Next to a multiple of pi/2 (|r| below 1/32) it is reduce itself.
Reduced reduceForFastPath(double x)
{
    int k = static_cast<int>(x * kTwoOverPi + 0.5);
    double kd = k;
    DoubleDouble r = twoSum(x - kd * kHalfPi1, -kd * kHalfPi2);
    if (r.hi < 0x1p-5 && r.hi > -0x1p-5)
        return reduce(x);
    r.lo += -kd * kHalfPi3;
    return {r, k & 3};
}

// The fast path: r = a + t with a = j/64 the nearest point of a table of
// sin a and cos a (double-doubles from the series above, made once), so
// that |t| <= 1/128 and short series in plain double suffice for the small
// parts: sin t = t + t*q, cos t = 1 + p. The sum carries a proven bound on
// its error; when it cannot tell the rounding apart, the exact series
// above decide. The DOS program has no room for the table and takes the
// exact series always: the bits are the same.
constexpr int kTablePoints = 52;  // a up to 51/64 = 0.797, past pi/4 + 1/128
constexpr double kTableStep = 1.0 / 64;

// The reduced angle r = +-(a + t), a = j/64, and the small parts of
// sin t = t + t*q and cos t = 1 + p in plain double (|p| <= 2^-15, |t q| <=
// 2^-23.6, each to about 2^-50 of itself).
struct SinCosParts {
    bool negative;
    int j;
    DoubleDouble t;
    double p, tq;
};

SinCosParts partsOf(DoubleDouble r)
{
    SinCosParts parts;
    parts.negative = r.hi < 0;
    if (parts.negative)
        r = {-r.hi, -r.lo};
    parts.j = static_cast<int>(r.hi * 64 + 0.5);
    // Exact: r.hi and j/64 are within a factor of two (or j is 0).
    parts.t = quickTwoSum(r.hi - parts.j * kTableStep, r.lo);
    const double t2 = parts.t.hi * parts.t.hi;
    const double q = t2 * (-0x1.5555555555555p-3 +
                           t2 * (0x1.1111111111111p-7 + t2 * (-0x1.a01a01a01a01ap-13 + t2 * 0x1.71de3a556c734p-19)));
    parts.p = t2 * (-0.5 + t2 * (0x1.5555555555555p-5 + t2 * (-0x1.6c16c16c16c17p-10 + t2 * 0x1.a01a01a01a01ap-16)));
    parts.tq = parts.t.hi * q;
    return parts;
}

#ifndef SATBEEP_DOS

double magnitudeOf(double x)
{
    return x < 0 ? -x : x;
}

// sin a and cos a as double-doubles, their high parts also split in two
// halves of 26 bits for Dekker's product.
struct TableEntry {
    DoubleDouble value;
    DoubleDouble halves;
};

struct AngleTable {
    TableEntry sin[kTablePoints];
    TableEntry cos[kTablePoints];
};

const AngleTable& angleTable()
{
    static const AngleTable table = [] {
        AngleTable t;
        for (int j = 0; j < kTablePoints; j++) {
            const DoubleDouble sine = sinOfReduced({j * kTableStep, 0.0});
            const DoubleDouble cosine = cosOfReduced({j * kTableStep, 0.0});
            t.sin[j] = {sine, split(sine.hi)};
            t.cos[j] = {cosine, split(cosine.hi)};
        }
        return t;
    }();
    return table;
}

// Whether hi is the double nearest to every value within `bound` of
// hi + lo (|lo| at most half an ulp of hi): the whole interval lies inside
// hi's rounding interval. Zero and tiny results are left to the exact code.
bool roundsToHi(DoubleDouble v, double bound)
{
    const double magnitude = magnitudeOf(v.hi);
    if (!(magnitude >= 0x1p-900))
        return false;
    // The spacing below |hi|, the smaller of its two neighbours' (exact).
    const double below = magnitude - std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) - 1);
    return magnitudeOf(v.lo) + 2 * bound < 0.5 * below;
}

// A fast result and a bound on its absolute error.
struct Bounded {
    DoubleDouble value;
    double bound;
};

double magnitudeSum(double a, double b, double c, double d, double e)
{
    return magnitudeOf(a) + magnitudeOf(b) + magnitudeOf(c) + magnitudeOf(d) + magnitudeOf(e);
}

// base + factor * t + the small parts, for base = S, factor = C (the sine)
// or base = C, factor = -S (the cosine): the product's leading part exact
// (Dekker's, on the table's split), the five terms below 2^-14 of the
// result summed in plain double. Their error, with p's and t q's own and
// the terms left out (products of low parts), is at most 16 units of 2^-53
// of the terms' magnitudes (bounded with 2^-48 of them), besides 2^-104
// from the table and the double-double steps (bounded with 2^-96).
Bounded tableSum(const TableEntry& base, const TableEntry& factor, double sign, const SinCosParts& parts)
{
    const DoubleDouble th = split(parts.t.hi);
    const double fh = sign * factor.value.hi;
    const double product = fh * parts.t.hi;
    const double error = ((sign * factor.halves.hi * th.hi - product) + sign * factor.halves.hi * th.lo +
                          sign * factor.halves.lo * th.hi) +
                         sign * factor.halves.lo * th.lo;
    const double terms[5] = {base.value.hi * parts.p, fh * parts.tq, fh * parts.t.lo,
                             sign * factor.value.lo * parts.t.hi, error};
    const double small = terms[0] + terms[1] + terms[2] + terms[3] + terms[4];
    const DoubleDouble sum = twoSum(base.value.hi, product);
    return {quickTwoSum(sum.hi, sum.lo + (base.value.lo + small)),
            0x1p-48 * magnitudeSum(terms[0], terms[1], terms[2], terms[3], terms[4]) + 0x1p-96};
}

// sin(a + t) = S + C t + S p + C t q, with S and C from the table. For
// a = 0 it is t + t*q, accurate to 2^-62 of itself.
Bounded fastSin(const SinCosParts& parts)
{
    Bounded sine;
    if (parts.j == 0) {
        sine.value = add(parts.t, {parts.tq, 0.0});
        sine.bound = 0x1p-62 * magnitudeOf(sine.value.hi);
    } else {
        sine = tableSum(angleTable().sin[parts.j], angleTable().cos[parts.j], 1.0, parts);
    }
    if (parts.negative)
        sine.value = {-sine.value.hi, -sine.value.lo};
    return sine;
}

// cos(a + t) = C - S t + C p - S t q. For a = 0 it is 1 + p, exact but
// for p's own error (2^-51 of p, bounded with 2^-48).
Bounded fastCos(const SinCosParts& parts)
{
    if (parts.j == 0)
        return {quickTwoSum(1.0, parts.p), 0x1p-48 * magnitudeOf(parts.p) + 0x1p-96};
    return tableSum(angleTable().cos[parts.j], angleTable().sin[parts.j], -1.0, parts);
}

#endif  // SATBEEP_DOS

// The results of the quadrant's reduced sine and cosine.
double quadrantSin(int quadrant, double s, double c)
{
    switch (quadrant) {
    case 0:
        return s;
    case 1:
        return c;
    case 2:
        return -s;
    default:
        return -c;
    }
}

double quadrantCos(int quadrant, double s, double c)
{
    return quadrantSin((quadrant + 1) & 3, s, c);
}

// One of the two reduced results (the cosine, or the sine): the fast
// path's when its rounding test holds, else the exact series', which always
// start from reduce's r, so that they give the same bits however reached.
template <bool Cosine>
double reduced(double x, const SinCosParts& parts)
{
#ifndef SATBEEP_DOS
    const Bounded fast = Cosine ? fastCos(parts) : fastSin(parts);
    if (roundsToHi(fast.value, fast.bound))
        return fast.value.hi;
#endif
    (void)parts;
    const DoubleDouble r = reduce(x).r;
    return (Cosine ? cosOfReduced(r) : sinOfReduced(r)).hi;
}

double reducedSin(double x, const SinCosParts& parts)
{
    return reduced<false>(x, parts);
}

double reducedCos(double x, const SinCosParts& parts)
{
    return reduced<true>(x, parts);
}

// sin of x from its reduction: +-sin r or +-cos r as the quadrant has it,
// only that one of the two made.
double sinOfQuadrant(double x, int quadrant, const SinCosParts& parts)
{
    switch (quadrant) {
    case 0:
        return reducedSin(x, parts);
    case 1:
        return reducedCos(x, parts);
    case 2:
        return -reducedSin(x, parts);
    default:
        return -reducedCos(x, parts);
    }
}

// Blocks of angles step by step, each step over the whole block: the
// steps of neighbouring angles are independent, so the processor overlaps
// their long chains of dependent operations.
// The DOS program has a small stack and no fast path: one at a time.
#ifdef SATBEEP_DOS
constexpr int kBlock = 1;
#else
constexpr int kBlock = 16;
#endif

// Each block's reductions, then its small parts, then `finish` of each
// angle with them.
template <class Finish>
void inBlocks(const double* angles, int count, Finish finish)
{
    for (int start = 0; start < count; start += kBlock) {
        const int size = count - start < kBlock ? count - start : kBlock;
        const double* x = angles + start;
        Reduced red[kBlock];
        SinCosParts parts[kBlock];
        for (int b = 0; b < size; b++)
            red[b] = reduceForFastPath(x[b]);
        for (int b = 0; b < size; b++)
            parts[b] = partsOf(red[b].r);
        for (int b = 0; b < size; b++)
            finish(start + b, red[b].quadrant, parts[b]);
    }
}

}  // namespace

double exactSin(double x)
{
    const Reduced red = reduceForFastPath(x);
    return sinOfQuadrant(x, red.quadrant, partsOf(red.r));
}

// cos x is sin(x + pi/2): one quadrant on.
double exactCos(double x)
{
    const Reduced red = reduceForFastPath(x);
    return sinOfQuadrant(x, (red.quadrant + 1) & 3, partsOf(red.r));
}

void exactSinCos(double x, double* sine, double* cosine)
{
    const Reduced red = reduceForFastPath(x);
    const SinCosParts parts = partsOf(red.r);
    const double s = reducedSin(x, parts);
    const double c = reducedCos(x, parts);
    *sine = quadrantSin(red.quadrant, s, c);
    *cosine = quadrantCos(red.quadrant, s, c);
}

void exactCosOfEach(const double* angles, double* cosines, int count)
{
    inBlocks(angles, count, [angles, cosines](int i, int quadrant, const SinCosParts& parts) {
        cosines[i] = sinOfQuadrant(angles[i], (quadrant + 1) & 3, parts);
    });
}

void exactSinCosOfEach(const double* angles, double* sines, double* cosines, int count)
{
    inBlocks(angles, count, [angles, sines, cosines](int i, int quadrant, const SinCosParts& parts) {
        const double s = reducedSin(angles[i], parts);
        const double c = reducedCos(angles[i], parts);
        sines[i] = quadrantSin(quadrant, s, c);
        cosines[i] = quadrantCos(quadrant, s, c);
    });
}

// The exact series alone, for the tests of the fast path.
void exactSinCosBySeries(double x, double* sine, double* cosine)
{
    const Reduced red = reduce(x);
    const double s = sinOfReduced(red.r).hi;
    const double c = cosOfReduced(red.r).hi;
    *sine = quadrantSin(red.quadrant, s, c);
    *cosine = quadrantCos(red.quadrant, s, c);
}
